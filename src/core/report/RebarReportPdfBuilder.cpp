#include "core/report/RebarReportPdfBuilder.h"

#include "core/report/RebarReportDocument.h"
#include "core/report/RebarReportPdfFonts.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace kelvara {

namespace {

void setA4(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

} // namespace

QByteArray RebarReportPdfBuilder::build(const RebarReportData& data,
                                        const std::function<bool(int, int)>& progress)
{
    RebarReportPdfFonts::ensureLoaded();
    const RebarReportDocument document(data);
    QByteArray bytes;
    // About 8 kB a page; growing the buffer copies it each time.
    bytes.reserve(qsizetype(document.pageCount()) * 8192 + (1 << 20));
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Kelvara"));
        writer.setTitle(data.project.name);
        // One device unit per point: the pages are drawn without a scale, which the file would
        // otherwise repeat for every element.
        writer.setResolution(72);
        setA4(writer);
        const int pages = document.pageCount();
        bool stopped = false;
        document.paintAll(writer, [&](int done) {
            stopped = progress && !progress(done, pages);
            return !stopped;
        });
        if (stopped)
            return {};
    }
    return bytes;
}

void RebarReportPdfBuilder::paint(const RebarReportData& data, QPagedPaintDevice& device)
{
    RebarReportPdfFonts::ensureLoaded();
    const RebarReportDocument document(data);
    setA4(device);
    document.paintAll(device);
}

} // namespace kelvara
