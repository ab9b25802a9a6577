#pragma once

#include "core/backup/KelvaraBackupFile.h"
#include "core/backup/KelvaraProjectImportService.h"

#include <QWidget>
#include <vector>

class QGridLayout;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace kelvara {

class DesktopPageFrame;

// The library of backup files: summaries, a copy saved anywhere, details, and deletion.
class KelvaraBackupFilesManagementScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraBackupFilesManagementScreen(QWidget* parent = nullptr);
    // Over an explicit import service (tests).
    explicit KelvaraBackupFilesManagementScreen(KelvaraProjectImportService service,
                                                QWidget* parent = nullptr);

    const std::vector<KelvaraBackupFile>& files() const { return m_files; }
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    QString workingPath() const { return m_working; }

    // Reads the library again, off the window's thread.
    void loadFiles();
    void shareFile(const KelvaraBackupFile& file);
    // Asks first; only the file goes, the projects in the program stay.
    void deleteFile(const KelvaraBackupFile& file);
    void showFileDetails(const KelvaraBackupFile& file);

    // «A»، «A و B»، «A، B و ۱ پروژهٔ دیگر», or the file name when it names no project.
    static QString titleOf(const KelvaraBackupFile& file);

    DesktopPageFrame* frame() const { return m_frame; }
    QToolButton* refreshButton() const { return m_refresh; }
    QWidget* currentPage() const;
    QWidget* listPage() const { return m_listPage; }

Q_SIGNALS:
    void loaded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void showState();
    void rebuildList();
    QWidget* buildCard(const KelvaraBackupFile& file, QWidget* parent);

    KelvaraProjectImportService m_service;
    std::vector<KelvaraBackupFile> m_files;
    bool m_loading = true;
    bool m_fetching = false;
    QString m_error;
    QString m_working;
    int m_columns = 0;

    DesktopPageFrame* m_frame = nullptr;
    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_listContent = nullptr;
};

} // namespace kelvara
