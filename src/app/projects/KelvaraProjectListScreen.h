#pragma once

#include "app/projects/ProjectListCards.h"
#include "core/model/KelvaraProject.h"
#include "core/repo/ProjectRepository.h"

#include <QWidget>
#include <optional>
#include <vector>

class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace kelvara {

class DesktopPageFrame;
class KelvaraDatabase;
class TextBlock;

// All projects, most recently changed first, with create, open, edit, copy and delete. Opens the
// project form and the project detail screen as full pages and reloads when they close.
class KelvaraProjectListScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraProjectListScreen(QWidget* parent = nullptr);
    // Over an explicit database (tests, benchmarks). The projects are read before this returns.
    explicit KelvaraProjectListScreen(KelvaraDatabase& database, QWidget* parent = nullptr);
    ~KelvaraProjectListScreen() override;

    const std::vector<KelvaraProject>& projects() const;
    bool isLoading() const { return m_loading; }

    // Reads the projects again. A lock held by another program is waited out in short tries that
    // leave the window answering. A failure keeps a list already shown and says so in a notice;
    // with nothing shown yet, the error page shows the message and a retry, and creating is off
    // (an unreadable file is not an empty one).
    void reload();
    // Opens the form; a project created there goes on to its structure tree.
    void createProject();
    void openProjectTree(const KelvaraProject& project);
    void openProject(const KelvaraProject& project);
    void editProject(const KelvaraProject& project);
    // Asks for a name and what to copy, then copies the project with its tree (and rebar rows).
    void cloneProject(const KelvaraProject& project);
    // Asks for confirmation, then deletes the project with everything under it.
    void deleteProject(const KelvaraProject& project);
    void runAction(const KelvaraProject& project, ProjectAction action);

    // The first of "name - کپی", "name - کپی 2", … that no listed project uses.
    QString suggestCloneName(const QString& name) const;

    // Pops up the menu of the project in `row` at `globalPos`; the menu deletes itself when closed.
    QMenu* showProjectMenu(int row, const QPoint& globalPos);

    DesktopPageFrame* frame() const { return m_frame; }
    QListView* listView() const { return m_list; }
    ProjectListModel* model() const { return m_model; }
    // The page the body shows: the list, the empty note, or the progress indicator.
    QWidget* currentPage() const;
    QWidget* emptyPage() const { return m_emptyPage; }
    QWidget* errorPage() const { return m_errorPage; }
    // The message the error page shows; empty when the last reading succeeded.
    const QString& loadError() const { return m_loadError; }

    // Tries at reading while another program holds the file, and the pause between them.
    static constexpr int kLockedTries = 12;
    static constexpr int kLockedRetryMs = 400;

Q_SIGNALS:
    void reloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void updatePage();
    void showMenuForButton(const QModelIndex& index, const QRect& buttonRect);
    void showMenuForCurrent(int row);
    // After a reload: a current card, and where the keyboard goes.
    void followPage();
    bool nameIsListed(const QString& name) const;

    KelvaraDatabase& m_database;
    ProjectRepository m_repository;
    bool m_loading = true;
    bool m_inConstructor = true;
    QString m_loadError;
    int m_lockedTries = 0;
    QTimer* m_lockedRetry = nullptr;

    DesktopPageFrame* m_frame = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_errorPage = nullptr;
    TextBlock* m_errorText = nullptr;
    ProjectCardList* m_list = nullptr;
    std::optional<qint64> m_currentId;
    ProjectListModel* m_model = nullptr;
    ProjectCardDelegate* m_delegate = nullptr;
    QToolButton* m_refresh = nullptr;
    QPushButton* m_create = nullptr;
};

} // namespace kelvara
