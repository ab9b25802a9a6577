#pragma once

#include "core/model/KelvaraProject.h"

#include <QSet>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kelvara {

class DesktopPageFrame;
class KelvaraDatabase;

// Lets the user pick projects and writes them to one backup file in the library, then offers a copy
// at a place of the user's choice.
class KelvaraBackupProjectSelectionScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraBackupProjectSelectionScreen(std::vector<KelvaraProject> projects,
                                                 QWidget* parent = nullptr);
    // Over an explicit database (tests).
    KelvaraBackupProjectSelectionScreen(std::vector<KelvaraProject> projects, KelvaraDatabase& database,
                                        QWidget* parent = nullptr);

    bool hasSelection() const { return !m_selected.isEmpty(); }
    bool allSelected() const;
    bool isBusy() const { return m_busy; }

    void toggleProject(const KelvaraProject& project);
    void toggleAll();
    // Writes the backup of the selected projects; the work runs off the window's thread.
    void createBackup();

    QPushButton* createButton() const { return m_create; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QList<QCheckBox*> checkBoxes() const { return m_checks; }
    QProgressBar* progress() const { return m_progress; }

Q_SIGNALS:
    // A backup attempt has ended, whatever its outcome.
    void backupFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    QWidget* buildList();
    void refresh();
    void setBusy(bool busy);
    void offerCopy(const QString& path);

    std::vector<KelvaraProject> m_projects;
    KelvaraDatabase& m_database;
    QSet<qint64> m_selected;
    bool m_busy = false;

    DesktopPageFrame* m_frame = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_create = nullptr;
    QProgressBar* m_progress = nullptr;
    QList<QCheckBox*> m_checks;
    QList<QWidget*> m_cards;
};

} // namespace kelvara
