#include "core/export/BvbsWriter.h"

namespace kelvara {

BvbsExport BvbsWriter::write(const RebarReportData& data, const BvbsOptions& options)
{
    Q_UNUSED(data);
    Q_UNUSED(options);
    return {};
}

} // namespace kelvara
