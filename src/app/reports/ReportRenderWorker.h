#pragma once

#include "core/cutting/CuttingPlan.h"
#include "core/export/BvbsWriter.h"
#include "core/report/RebarReportData.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPrinter>
#include <memory>
#include <optional>

namespace kelvara {

class RebarReportDocument;

// The files beside the PDF that carry the same schedule.
enum class ReportExportFormat { xlsx, csv, bvbs };

// Lives on a thread of its own: lays reports out, renders preview pages and writes whole PDFs, so the
// window stays responsive on a large project. Requests arrive as queued calls and are answered by
// signals; every answer carries the generation of the request so late answers can be dropped.
class ReportRenderWorker : public QObject {
    Q_OBJECT
public:
    ReportRenderWorker();
    ~ReportRenderWorker() override;

public Q_SLOTS:
    // The cutting plan the next requests hang on their report (worked out here, off the window's
    // thread): made with `options`, or none. A workbook always gets one, with `workbook`.
    void setCuttingPlan(const std::optional<kelvara::CuttingOptions>& options,
                        const kelvara::CuttingOptions& workbook);
    // Lays out the report the preview shows from now on.
    void layOut(const kelvara::RebarReportData& data, int generation);
    // Renders one page of the laid-out report `width` pixels wide.
    void renderPage(int page, int width, qreal pixelRatio, int generation);
    // Builds the whole PDF file of a report.
    void buildPdf(const kelvara::RebarReportData& data, int request);
    // Prints a report on a printer the user has set up. A print once begun is finished even when the
    // screen closes meanwhile: the user asked for the paper.
    void print(const std::shared_ptr<QPrinter>& printer, const kelvara::RebarReportData& data, int request);
    // Writes a report in one of the other formats; `bvbs` is what a BVBS file is told beside the rows.
    void buildExport(const kelvara::RebarReportData& data, kelvara::ReportExportFormat format,
                     const kelvara::BvbsOptions& bvbs, int request);

Q_SIGNALS:
    void laidOut(int pageCount, int generation);
    void pageRendered(int page, const QImage& image, int generation);
    void pdfProgress(int done, int total, int request);
    void pdfBuilt(const QByteArray& bytes, int request);
    void failed(const QString& message, int generation);
    void pdfFailed(const QString& message, int request);
    void printProgress(int done, int total, int request);
    void printed(int request);
    void printFailed(const QString& message, int request);
    // The file's bytes and, for BVBS, the rows it could not hold (one Persian line each).
    void exportBuilt(const QByteArray& bytes, const QStringList& leftOut, int request);
    void exportFailed(const QString& message, int request);

private:
    RebarReportData withPlan(const RebarReportData& data, const std::optional<CuttingOptions>& options) const;

    std::unique_ptr<RebarReportDocument> m_document;
    std::optional<CuttingOptions> m_cutting;
    CuttingOptions m_workbookCutting;
    int m_generation = -1;
};

} // namespace kelvara

Q_DECLARE_METATYPE(kelvara::RebarReportData)
