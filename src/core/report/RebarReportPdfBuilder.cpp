#include "core/report/RebarReportPdfBuilder.h"
#include "core/util/Errors.h"

#include "core/report/PdfCompressionScope.h"
#include "core/report/PdfStreamPacker.h"
#include "core/report/PdfTextLayer.h"
#include "core/report/RebarReportDocument.h"
#include "core/report/RebarReportPdfFonts.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QScopeGuard>
#include <memory>
#include <mutex>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kelvara {

namespace {

void setA4(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

// The PDF writer sets up and frees several hundred kilobytes for every page. With the C library's
// defaults that memory goes back to the system after each page and comes back as fresh pages on the
// next: a long report then takes more than twice as long. Set once for the whole program, so the
// desktop program and the command-line tool write as fast.
void keepWriterMemory()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
    });
#endif
}

} // namespace

QByteArray RebarReportPdfBuilder::build(const RebarReportData& data,
                                        const std::function<bool(int, int)>& progress)
{
    RebarReportPdfFonts::ensureLoaded();
    keepWriterMemory();
    QByteArray bytes;
    // The pages' streams are compressed on the other cores while the later pages are painted.
    PdfStreamPacker packer(&bytes);
    auto document = std::make_unique<const RebarReportDocument>(data);
    {
        // About 45 kB a page before the streams are compressed; growing the buffer copies it each time.
        bytes.reserve(qsizetype(document->pageCount()) * 48 * 1024 + (1 << 20));
        const PdfCompressionScope storedStreams(PdfCompressionScope::stored);
        QPdfWriter writer(packer.device());
        writer.setCreator(QStringLiteral("Kelvara"));
        writer.setTitle(data.project.name);
        // One device unit per point: the pages are drawn without a scale, which the file would
        // otherwise repeat for every element.
        writer.setResolution(72);
        setA4(writer);
        const int pages = document->pageCount();
        bool stopped = false;
        const bool finished = document->paintAll(writer, [&](int done) {
            stopped = progress && !progress(done, pages);
            return !stopped;
        });
        if (stopped)
            return {};
        if (!finished)
            throw KelvaraError(QStringLiteral("فایل PDF ساخته نشد."));
    }
    // The laid-out report, as large as the finished file in many small pieces, is freed meanwhile.
    std::thread freeing([laidOut = std::move(document)]() mutable { laidOut.reset(); });
    const auto freed = qScopeGuard([&] { freeing.join(); });
    QByteArray packed = packer.finish();
    bytes = QByteArray();
    // Copied text reads as typed, not as the glyphs' presentation forms.
    return PdfTextLayer::withTypedText(std::move(packed));
}

void RebarReportPdfBuilder::paint(const RebarReportData& data, QPagedPaintDevice& device,
                                  const std::function<bool(int, int)>& progress)
{
    RebarReportPdfFonts::ensureLoaded();
    keepWriterMemory();
    const PdfCompressionScope fastCompression; // a PDF printer compresses as the writer does
    const RebarReportDocument document(data);
    setA4(device);
    const int pages = document.pageCount();
    if (!document.paintAll(device, [&](int done) { return !progress || progress(done, pages); }))
        throw KelvaraError(QStringLiteral("چاپگر یا فایل خروجی آماده نیست."));
}

} // namespace kelvara
