#pragma once

#include "core/report/RebarReportData.h"

#include <QByteArray>
#include <functional>

class QPagedPaintDevice;

namespace kelvara {

// Writes a report as an A4 PDF document. One code path draws the file, a print-out and the preview:
// RebarReportDocument painting on any paged device. Holds no state.
class RebarReportPdfBuilder {
public:
    // The whole PDF file. Loads the report fonts on first use (call first on the main thread when
    // building on another). `progress(pagesDone, pageCount)` after each page; when it returns false
    // the build stops and gives no bytes.
    static QByteArray build(const RebarReportData& data, const std::function<bool(int, int)>& progress = {});

    // Paints the report on a printer or any other paged device, set to A4 portrait without margins;
    // `progress` as for build(). Throws when the device cannot be painted on or fails to finish (a
    // printer that is gone, an output file that cannot be written).
    static void paint(const RebarReportData& data, QPagedPaintDevice& device,
                      const std::function<bool(int, int)>& progress = {});
};

} // namespace kelvara
