#pragma once

#include "core/backup/KelvaraBackupFile.h"
#include "core/backup/KelvaraProjectImportService.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kelvara {

class DesktopPageFrame;

// Restores a backup file of the library, or an outside file imported into it, as new projects.
// Closes itself after a successful restore; result() then reads true.
class KelvaraRestoreProjectScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraRestoreProjectScreen(QWidget* parent = nullptr);
    // Over an explicit import service (tests).
    explicit KelvaraRestoreProjectScreen(KelvaraProjectImportService service, QWidget* parent = nullptr);

    const std::vector<KelvaraBackupFile>& files() const { return m_files; }
    std::optional<KelvaraBackupFile> selectedFile() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    bool isImporting() const { return m_importing; }
    bool isRestoring() const { return m_restoring; }
    QString errorText() const { return m_error; }
    // True once a restore succeeded.
    bool result() const { return m_result; }

    void loadFiles();
    void selectFile(const KelvaraBackupFile& file);
    // Asks for confirmation, then restores the selected file off the window's thread.
    void restoreSelectedFile();
    // Asks for an outside file and copies it into the library.
    void pickExternalFile();
    void importExternalPath(const QString& path);

    DesktopPageFrame* frame() const { return m_frame; }
    QToolButton* pickButton() const { return m_pick; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* restoreButton() const { return m_restore; }
    QProgressBar* progress() const { return m_progress; }
    QWidget* currentPage() const;
    QList<QWidget*> fileCards() const { return m_cards; }

Q_SIGNALS:
    void loaded();
    // The restore ended; `restored` tells whether projects were added.
    void restoreFinished(bool restored);
    void importFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void showState();
    void rebuildList();
    QWidget* buildCard(const KelvaraBackupFile& file, QWidget* parent);
    bool confirmRestore(const KelvaraBackupFile& file);

    KelvaraProjectImportService m_service;
    std::vector<KelvaraBackupFile> m_files;
    std::optional<KelvaraBackupFile> m_selected;
    bool m_loading = true;
    bool m_fetching = false;
    bool m_importing = false;
    bool m_restoring = false;
    bool m_result = false;
    QString m_error;
    QString m_selectAfterLoad;

    DesktopPageFrame* m_frame = nullptr;
    QToolButton* m_pick = nullptr;
    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_emptyPage = nullptr;
    QPushButton* m_emptyPick = nullptr;
    QWidget* m_listPage = nullptr;
    QPushButton* m_introPick = nullptr;
    QWidget* m_bottomBar = nullptr;
    QPushButton* m_restore = nullptr;
    QProgressBar* m_progress = nullptr;
    QList<QWidget*> m_cards;
};

} // namespace kelvara
