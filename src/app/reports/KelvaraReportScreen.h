#pragma once

#include "app/reports/ReportRenderWorker.h"
#include "core/model/KelvaraProject.h"
#include "core/report/RebarReportData.h"

#include <QByteArray>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QListWidget;
class QStackedWidget;
class QThread;

namespace kelvara {

class DesktopPageFrame;
class KelvaraDatabase;
class PreferenceStore;
class ReportPreview;

// Turns one project into the PDF rebar schedule: the user picks the scope (the whole project or a
// node with everything beneath it), sees the document page by page, prints it or saves it as a PDF,
// or saves the same rows as a workbook, as CSV or as a BVBS file for bending machines. Layout, page
// rendering and the files are made on a worker thread.
class KelvaraReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraReportScreen(const KelvaraProject& project, QWidget* parent = nullptr);
    // Over an explicit database (tests, benchmarks).
    KelvaraReportScreen(const KelvaraProject& project, KelvaraDatabase& database, QWidget* parent = nullptr);
    ~KelvaraReportScreen() override;

    const KelvaraProject& project() const { return m_project; }
    const QList<RebarReportScopeOption>& scopeOptions() const { return m_options; }
    bool isLoading() const { return m_loading; }
    bool isPreviewShown() const { return m_previewShown; }
    bool isWholeProjectSelected() const { return m_wholeProject; }
    std::optional<qint64> selectedNodeId() const { return m_selectedNodeId; }
    // "کل پروژه", the selected option's label, or "نامشخص".
    QString selectedScopeName() const;
    // The suggested file name: the project name with the characters files may not hold replaced.
    QString pdfFileName() const;
    static QString pdfFileName(const QString& projectName);
    // The same name with the extension of another file: "xlsx", "csv", "abs".
    static QString exportFileName(const QString& projectName, const QString& extension);

    // Where the BVBS file's settings (steel grade, mandrels) are read; the program's preferences
    // unless set.
    void setPreferences(std::shared_ptr<PreferenceStore> preferences);

    QListWidget* scopeList() const { return m_scopeList; }
    QAbstractButton* generateButton() const { return m_generate; }
    QAbstractButton* changeScopeButton() const { return m_changeScope; }
    QAbstractButton* saveButton() const { return m_save; }
    QAbstractButton* printButton() const { return m_print; }
    QAbstractButton* exportButton(ReportExportFormat format) const { return m_export[int(format)]; }
    // «برنامه برش در گزارش»: the preview, the PDF and the print-out carry the cutting plan.
    QAbstractButton* cuttingPlanCheck() const { return m_cuttingCheck; }
    bool isExporting() const { return m_exporting.has_value(); }
    bool isPrinting() const { return m_printing; }
    ReportPreview* preview() const { return m_preview; }
    // Pages of the document in the preview; 0 until it is laid out.
    int previewPageCount() const;

    void selectScope(int optionIndex);
    void generateReport();
    void backToScopeSelection();
    // Builds the document afresh and saves it through the save dialog; the outcome is a notice.
    void savePdf();
    void printReport();
    // Builds the scope's rows in `format` off the UI thread and saves them through the save dialog;
    // the outcome is a notice, and for BVBS the rows the file could not hold are listed.
    void exportReport(ReportExportFormat format);
    void goBack();

Q_SIGNALS:
    // The preview was laid out; `pages` pages.
    void previewReady(int pages);
    // A save finished: the path written, or an empty text when cancelled or failed.
    void saveFinished(const QString& path);
    // A print-out went to the printer (true), or failed (false). Not sent when the dialog is cancelled.
    void printFinished(bool printed);
    // An export finished: the path written, or an empty text when cancelled or failed.
    void exportFinished(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Tells the worker, ahead of a request, which cutting plan the report gets: the one of the
    // production settings when the check box asks for it; a workbook always gets it.
    void sendCuttingPlan();
    void build();
    void finishPrint(const QString& error);
    QWidget* buildScopeView();
    QWidget* buildPreviewView();
    void loadNodes();
    void refreshScopeList();
    void refreshTexts();
    std::optional<RebarReportData> readReport(QString* error);
    void finishSave(const QByteArray& bytes);
    void finishExport(const QByteArray& bytes, const QStringList& leftOut);
    void failExport(const QString& message);

    KelvaraDatabase& m_database;
    KelvaraProject m_project;
    QList<RebarReportScopeOption> m_options;
    bool m_loading = true;
    bool m_loadStarted = false;
    bool m_previewShown = false;
    bool m_wholeProject = true;
    std::optional<qint64> m_selectedNodeId;

    DesktopPageFrame* m_frame = nullptr;
    QStackedWidget* m_views = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_scopeView = nullptr;
    QWidget* m_previewView = nullptr;
    QListWidget* m_scopeList = nullptr;
    QAbstractButton* m_generate = nullptr;
    QLabel* m_scopeBand = nullptr;
    QAbstractButton* m_changeScope = nullptr;
    QAbstractButton* m_save = nullptr;
    QAbstractButton* m_print = nullptr;
    QAbstractButton* m_export[3] = {};
    QAbstractButton* m_cuttingCheck = nullptr;
    QWidget* m_previewBusy = nullptr;
    QLabel* m_previewMessage = nullptr;
    ReportPreview* m_preview = nullptr;

    QThread* m_thread = nullptr;
    ReportRenderWorker* m_worker = nullptr;
    int m_generation = 0;
    int m_saveRequest = 0;
    int m_printRequest = 0;
    bool m_printing = false;
    int m_exportRequest = 0;
    std::optional<ReportExportFormat> m_exporting;
    std::shared_ptr<PreferenceStore> m_preferences;
    int m_previewPages = 0;
};

} // namespace kelvara
