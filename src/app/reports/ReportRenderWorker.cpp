/*
 * Turns report data into a laid-out document for the preview, single page images, PDF bytes, a
 * print-out, or workbook, CSV and BVBS bytes. Each answer and failure goes out as a signal tagged
 * with the caller's generation or request number, so the caller can match replies. setCuttingPlan
 * must come before a request, because withPlan reads the stored plan options. A std::exception
 * from building becomes a failure signal carrying errorMessage's text.
 */
#include "app/reports/ReportRenderWorker.h"

#include "core/export/ScheduleCsv.h"
#include "core/export/ScheduleXlsx.h"
#include "core/report/RebarReportDocument.h"
#include "core/report/RebarReportPdfBuilder.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QPainter>
#include <QPrinter>
#include <QThread>

namespace kelvara {

ReportRenderWorker::ReportRenderWorker() = default;
ReportRenderWorker::~ReportRenderWorker() = default;

void ReportRenderWorker::setCuttingPlan(const std::optional<CuttingOptions>& options,
                                        const CuttingOptions& workbook)
{
    // Kept for every later request until set again.
    m_cutting = options;
    m_workbookCutting = workbook;
}

RebarReportData ReportRenderWorker::withPlan(const RebarReportData& data,
                                             const std::optional<CuttingOptions>& options) const
{
    // A copy, so the caller's data is left alone; a plan is added only when options are given and
    // there are rows.
    RebarReportData planned = data;
    if (options && !planned.rows.isEmpty())
        planned.cuttingPlan = planOfReport(planned, *options);
    return planned;
}

void ReportRenderWorker::layOut(const RebarReportData& data, int generation)
{
    try {
        // Cleared first, so if building throws, m_document stays empty and renderPage ignores
        // requests.
        m_document.reset();
        m_document = std::make_unique<RebarReportDocument>(withPlan(data, m_cutting));
        // Updated only on success; page requests tagged with any other generation are ignored.
        m_generation = generation;
        Q_EMIT laidOut(m_document->pageCount(), generation);
    } catch (const std::exception& error) {
        Q_EMIT failed(errorMessage(error), generation);
    }
}

void ReportRenderWorker::renderPage(int page, int width, qreal pixelRatio, int generation)
{
    if (!m_document || generation != m_generation || page < 0 || page >= m_document->pageCount())
        return;
    const QSizeF points = RebarReportDocument::pageSize();
    // At width 600 and ratio 2, the image is 1200 px wide and its height is the page height in
    // points times 1200 / page width.
    const double scale = width * pixelRatio / points.width();
    QImage image(QSize(int(width * pixelRatio), int(points.height() * scale)), QImage::Format_RGB32);
    // The ratio makes the image's device-independent width equal `width`, which the preview checks
    // before keeping it.
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The painter already scales by the device pixel ratio, so only scale / pixelRatio is added,
    // mapping points to logical pixels.
    painter.scale(scale / pixelRatio, scale / pixelRatio);
    m_document->paintPage(painter, page);
    painter.end();
    Q_EMIT pageRendered(page, image, generation);
}

void ReportRenderWorker::buildPdf(const RebarReportData& data, int request)
{
    try {
        // A screen that closes interrupts the thread; the build then stops at the next page.
        const QByteArray bytes =
            RebarReportPdfBuilder::build(withPlan(data, m_cutting), [&](int done, int total) {
                Q_EMIT pdfProgress(done, total, request);
                // Returning false stops the build.
                return !QThread::currentThread()->isInterruptionRequested();
            });
        // An interrupted build sends neither bytes nor failure.
        if (!QThread::currentThread()->isInterruptionRequested())
            Q_EMIT pdfBuilt(bytes, request);
    } catch (const std::exception& error) {
        Q_EMIT pdfFailed(errorMessage(error), request);
    }
}

void ReportRenderWorker::print(const std::shared_ptr<QPrinter>& printer, const RebarReportData& data,
                               int request)
{
    try {
        const auto progress = [&](int done, int total) {
            Q_EMIT printProgress(done, total, request);
            // Printing never stops early.
            return true;
        };
        // A printer that writes a PDF file gets the program's own file: the printer's writer would
        // leave the glyphs' presentation forms as the text copied out of it, and compress on one core.
        if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
            writeWholeFile(printer->outputFileName(),
                           RebarReportPdfBuilder::build(withPlan(data, m_cutting), progress),
                           QStringLiteral("فایل PDF نوشته نشد:"));
        } else {
            RebarReportPdfBuilder::paint(withPlan(data, m_cutting), *printer, progress);
        }
        // Sent after either branch.
        Q_EMIT printed(request);
    } catch (const std::exception& error) {
        Q_EMIT printFailed(errorMessage(error), request);
    }
}

void ReportRenderWorker::buildExport(const RebarReportData& data, ReportExportFormat format,
                                     const BvbsOptions& bvbs, int request)
{
    try {
        switch (format) {
        case ReportExportFormat::xlsx:
            // Only the workbook gets a cutting plan, from the workbook options; CSV and BVBS take
            // the rows unplanned.
            Q_EMIT exportBuilt(ScheduleXlsx::write(withPlan(data, m_workbookCutting)), {}, request);
            return;
        case ReportExportFormat::csv:
            Q_EMIT exportBuilt(ScheduleCsv::write(data), {}, request);
            return;
        case ReportExportFormat::bvbs: {
            const BvbsExport written = BvbsWriter::write(data, bvbs);
            // leftOut holds the rows the BVBS file could not hold.
            Q_EMIT exportBuilt(written.bytes, written.leftOut, request);
            return;
        }
        }
    } catch (const std::exception& error) {
        Q_EMIT exportFailed(errorMessage(error), request);
    }
}

} // namespace kelvara
