#pragma once

#include "core/model/KelvaraProject.h"
#include "core/model/WorkspaceProject.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace kelvara {

class DornikaAuthController;
class KelvaraDatabase;
class WorkspaceController;

// Every command of the workspace: opens the other screens, asks what a command needs, copies and
// deletes projects, and reloads the dashboard whenever the user comes back or data changed. Each
// command takes the workspace screen as its context; when that screen is gone or hidden after a
// wait (the session ended meanwhile), the command ends without a word.
class WorkspaceActions {
public:
    WorkspaceActions(WorkspaceController& controller, KelvaraDatabase& database);

    void newProject(QWidget* context);
    void openProject(QWidget* context, qint64 projectId);
    void editProject(QWidget* context, qint64 projectId);
    // Asks for a name (a free one is offered) and copies the project with its tree, and its rebar
    // rows when `withRebars`.
    void copyProject(QWidget* context, const WorkspaceProject& project, bool withRebars);
    void deleteProject(QWidget* context, const WorkspaceProject& project);
    void openProjects(QWidget* context);
    // Continues the selected or offered project: rebar entry at the branch of its last changed row,
    // its structure tree while it has no rows, or a new project when there is none.
    void resumeLast(QWidget* context);
    void openRebarEntry(QWidget* context);
    void exportPdf(QWidget* context);
    void importFile(QWidget* context);
    void backup(QWidget* context);
    void restore(QWidget* context);
    void manageBackups(QWidget* context);
    void help(QWidget* context);
    void settings(QWidget* context, DornikaAuthController& session);

    // The first of "name - کپی", "name - کپی 2", … that no project of the last load uses.
    QString suggestCopyName(const QString& name) const;

    // Shows `screen` as a full page above the workspace and reloads the dashboard once it has
    // closed (in steps, unless `onClosed` follows: that runs after a complete reload, only while
    // the workspace is still shown).
    void push(QWidget* context, QWidget* screen, std::function<void()> onClosed = {});

    static bool stillShown(const QPointer<QWidget>& context);

private:
    bool nameIsLoaded(const QString& name) const;
    // The project read again from the store for opening it; nothing after a notice when it cannot be
    // read or is gone (the dashboard then reloads) and selected on the dashboard otherwise.
    std::optional<KelvaraProject> freshProject(QWidget* context, qint64 projectId);
    // A project picked from the dashboard's list, read again from the store; nothing when the
    // list is empty (with a notice), the picker was cancelled or the project is gone.
    std::optional<KelvaraProject> pickProject(QWidget* context, const QString& icon, const QString& title,
                                              const QString& subtitle);

    // Screens built elsewhere; each opens one of them for its command.
    void showRebarEntryScreen(QWidget* context, const KelvaraProject& project);
    void showReportScreen(QWidget* context, const KelvaraProject& project);
    void showBackupProjectSelectionScreen(QWidget* context, std::vector<KelvaraProject> projects);
    void showBackupFilesManagementScreen(QWidget* context);
    void showRestoreProjectScreen(QWidget* context);
    void showSettingsScreen(QWidget* context, DornikaAuthController& session);
    void showHelpScreen(QWidget* context);
    // Takes an outside backup file into the backup library; true when it was taken.
    bool importBackupFile(QWidget* context);

    WorkspaceController& m_controller;
    KelvaraDatabase& m_database;
};

} // namespace kelvara
