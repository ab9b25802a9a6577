/*
 * Carries out the workspace's commands: opening, creating, editing, copying and deleting projects,
 * picking a project for rebar entry or reports, and importing, backing up and restoring. Screens
 * open as full pages through push, which reloads the WorkspaceController when a screen closes and
 * can then run a follow-up. Before acting, project data is read fresh from ProjectRepository on
 * m_database, and a project that has gone shows a toast. The context widget can be gone by the
 * time a dialog returns or a screen closes, so steps after those points re-check it through a
 * QPointer.
 */
#include "app/workspace/WorkspaceActions.h"

#include "app/backup/KelvaraBackupFilesManagementScreen.h"
#include "app/backup/KelvaraBackupProjectSelectionScreen.h"
#include "app/backup/KelvaraRestoreProjectScreen.h"
#include "app/help/KelvaraHelpScreen.h"
#include "app/projects/KelvaraProjectCreateScreen.h"
#include "app/projects/KelvaraProjectListScreen.h"
#include "app/projects/KelvaraProjectTreeScreen.h"
#include "app/projects/ProjectListCommon.h"
#include "app/rebar_entry/KelvaraRebarEntryScreen.h"
#include "app/reports/KelvaraReportScreen.h"
#include "app/settings/SettingsScreen.h"
#include "app/widgets/DesktopDialogs.h"
#include "app/widgets/DesktopFileExport.h"
#include "app/widgets/Notices.h"
#include "app/widgets/ProjectPickerDialog.h"
#include "core/backup/KelvaraProjectImportService.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/ProjectRepository.h"
#include "core/util/Errors.h"
#include "core/workspace/WorkspaceController.h"

#include <QWidget>
#include <algorithm>
#include <memory>

namespace kelvara {

namespace {

// Shown whenever an id no longer matches any stored project.
const QString kProjectGone = QStringLiteral("این پروژه دیگر وجود ندارد.");
const QString kCreateFirst = QStringLiteral("ابتدا یک پروژه بسازید.");

} // namespace

WorkspaceActions::WorkspaceActions(WorkspaceController& controller, KelvaraDatabase& database)
    : m_controller(controller)
    , m_database(database)
{
}

bool WorkspaceActions::stillShown(const QPointer<QWidget>& context)
{
    return ProjectScreens::stillOpen(context);
}

void WorkspaceActions::push(QWidget* context, QWidget* screen, std::function<void()> onClosed)
{
    const QPointer<QWidget> guard(context);
    ProjectScreens::openFullPage(context, screen, [this, guard, onClosed = std::move(onClosed)] {
        // The workspace owns these actions: once it is gone, so is `this`.
        if (!stillShown(guard))
            return;
        // There are two reload paths: with no follow-up the controller uses loadInSteps, while a
        // follow-up gets a full load first.
        if (!onClosed) {
            m_controller.loadInSteps();
            return;
        }
        // What follows works on the fresh list.
        m_controller.load();
        // The context is checked again after load, before the follow-up runs.
        if (stillShown(guard))
            onClosed();
    });
}

void WorkspaceActions::newProject(QWidget* context)
{
    auto* form = new KelvaraProjectCreateScreen(std::nullopt, m_database);
    // Shared, because both the saved slot and the close callback use the same value and both
    // outlive this call.
    auto saved = std::make_shared<std::optional<KelvaraProject>>();
    // The context is the receiver, so the connection is dropped if the workspace goes away.
    QObject::connect(form, &KelvaraProjectCreateScreen::saved, context,
                     [saved](const KelvaraProject& project) { *saved = project; });
    const QPointer<QWidget> guard(context);
    push(context, form, [this, guard, saved] {
        // Closing the form without saving leaves this empty, so nothing follows. A saved project
        // is selected when it has an id, and then its tree opens.
        if (!*saved)
            return;
        const KelvaraProject project = **saved;
        if (project.id)
            m_controller.selectProject(*project.id);
        // Opened through push again, so closing the tree also reloads the list.
        if (stillShown(guard))
            push(guard, new KelvaraProjectTreeScreen(project, m_database));
    });
}

// Reads the project, shows a toast on error, and shows a toast and reloads when the project is
// gone. On success it selects the project, so callers only need to check for nullopt.
std::optional<KelvaraProject> WorkspaceActions::freshProject(QWidget* context, qint64 projectId)
{
    std::optional<KelvaraProject> project;
    try {
        project = ProjectRepository(m_database).getById(projectId);
    } catch (const std::exception& error) {
        showWorkspaceToast(context, errorMessage(error));
        return std::nullopt;
    }
    if (!project) {
        showWorkspaceToast(context, kProjectGone);
        m_controller.load();
        return std::nullopt;
    }
    m_controller.selectProject(projectId);
    return project;
}

void WorkspaceActions::openProject(QWidget* context, qint64 projectId)
{
    if (const std::optional<KelvaraProject> project = freshProject(context, projectId))
        push(context, new KelvaraProjectTreeScreen(*project, m_database));
}

void WorkspaceActions::editProject(QWidget* context, qint64 projectId)
{
    // Unlike freshProject, a missing project is silently skipped and nothing is selected.
    std::optional<KelvaraProject> project;
    try {
        project = ProjectRepository(m_database).getById(projectId);
    } catch (const std::exception& error) {
        showWorkspaceToast(context, errorMessage(error));
        return;
    }
    if (project)
        push(context, new KelvaraProjectCreateScreen(*project, m_database));
}

// The caller's name must already be trimmed. Only the controller's current list is searched, not
// the database.
bool WorkspaceActions::nameIsLoaded(const QString& name) const
{
    const QList<WorkspaceProject> projects = m_controller.projects();
    return std::any_of(projects.begin(), projects.end(),
                       [&name](const WorkspaceProject& p) { return p.name.trimmed() == name; });
}

QString WorkspaceActions::suggestCopyName(const QString& name) const
{
    // With a base of "A", this gives "A - کپی", then "A - کپی 2", "A - کپی 3" and so on while each
    // is taken. A blank name falls back to a default base.
    QString base = name.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("پروژه");
    QString candidate = base + QStringLiteral(" - کپی");
    for (int n = 2; nameIsLoaded(candidate); ++n)
        candidate = base + QStringLiteral(" - کپی ") + QString::number(n);
    return candidate;
}

void WorkspaceActions::copyProject(QWidget* context, const WorkspaceProject& source, bool withRebars)
{
    ProjectRepository repository(m_database);
    std::optional<KelvaraProject> project;
    try {
        project = repository.getById(source.id);
    } catch (const std::exception&) {
        showWorkspaceToast(context, QStringLiteral("کپی پروژه انجام نشد. لطفاً دوباره تلاش کنید."));
        return;
    }
    if (!project) {
        showWorkspaceToast(context, kProjectGone);
        m_controller.load();
        return;
    }
    const QPointer<QWidget> guard(context);
    const std::optional<QString> answer =
        showDesktopTextDialog(context, QStringLiteral("ایجاد کپی"), suggestCopyName(project->name));
    // A dialog that was cancelled, or a context that is gone, ends the copy here; a name that
    // trims to blank ends it too.
    if (!stillShown(guard) || !answer)
        return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    // Duplicates are checked only against the loaded list, and the user is asked for another name.
    if (nameIsLoaded(name)) {
        showWorkspaceToast(context,
                           QStringLiteral("این نام پروژه قبلاً استفاده شده است. لطفاً نام دیگری وارد کنید."));
        return;
    }
    try {
        // withRebars chooses which copy cloneDeep makes. The list is reloaded before selecting, so
        // the new id is in it.
        const qint64 newId = repository.cloneDeep(*project, name, withRebars);
        m_controller.load();
        m_controller.selectProject(newId);
        // The toast offers an action that opens the copy, provided the context still exists when
        // it is pressed.
        showWorkspaceToast(context,
                           QStringLiteral("کپی پروژه «") + name + QStringLiteral("» با موفقیت ساخته شد."),
                           QStringLiteral("باز کردن پروژه"), [this, guard, newId] {
                               if (stillShown(guard))
                                   openProject(guard, newId);
                           });
    } catch (const std::exception&) {
        showWorkspaceToast(context, QStringLiteral("کپی پروژه انجام نشد. لطفاً دوباره تلاش کنید."));
    }
}

void WorkspaceActions::deleteProject(QWidget* context, const WorkspaceProject& project)
{
    const QPointer<QWidget> guard(context);
    const QString message = QStringLiteral("آیا پروژه «") + project.name + QStringLiteral("» حذف شود؟\n") +
                            QStringLiteral("ساختار پروژه و اطلاعات میلگردهای آن نیز حذف خواهد شد.\n") +
                            QStringLiteral("این عملیات قابل بازگشت نیست.");
    const std::optional<bool> confirmed =
        showWorkspaceConfirmDialog(context, QStringLiteral("حذف"), message, QStringLiteral("حذف پروژه"));
    // A decline (false) and a dismissed dialog (nullopt) both stop here.
    if (!stillShown(guard) || confirmed != true)
        return;
    try {
        // The list reloads and the success toast shows only when removal does not throw.
        ProjectRepository(m_database).remove(project.id);
        m_controller.load();
        showWorkspaceToast(context, QStringLiteral("پروژه با موفقیت حذف شد."));
    } catch (const std::exception&) {
        showWorkspaceToast(context, QStringLiteral("حذف پروژه انجام نشد. لطفاً دوباره تلاش کنید."));
    }
}

void WorkspaceActions::openProjects(QWidget* context)
{
    push(context, new KelvaraProjectListScreen(m_database));
}

void WorkspaceActions::resumeLast(QWidget* context)
{
    const std::optional<WorkspaceContinue> entry = m_controller.continueEntry();
    // With nothing to continue, the user is taken to creating a new project.
    if (!entry) {
        newProject(context);
        return;
    }
    // Without rows there is no branch to go back to: its structure comes first.
    if (!entry->nodeId) {
        openProject(context, entry->project.id);
        return;
    }
    // freshProject also selects the project and reports it if it has gone.
    const std::optional<KelvaraProject> project = freshProject(context, entry->project.id);
    if (!project)
        return;
    auto* screen = new KelvaraRebarEntryScreen(*project, m_database);
    // The branch the card names; a branch deleted meanwhile leaves the first one open.
    screen->selectNode(*entry->nodeId);
    push(context, screen);
}

std::optional<KelvaraProject> WorkspaceActions::pickProject(QWidget* context, const QString& icon,
                                                            const QString& title, const QString& subtitle)
{
    const QList<WorkspaceProject> projects = m_controller.projects();
    // The picker opens only when the controller has projects; otherwise a toast asks the user to
    // create one first.
    if (projects.isEmpty()) {
        showWorkspaceToast(context, kCreateFirst);
        return std::nullopt;
    }
    const QPointer<QWidget> guard(context);
    const std::optional<qint64> chosen = showProjectPickerDialog(context, icon, projects, subtitle, title);
    if (!stillShown(guard) || !chosen)
        return std::nullopt;
    try {
        // May still return nullopt for a project deleted in the meantime, and callers check for
        // that.
        return ProjectRepository(m_database).getById(*chosen);
    } catch (const std::exception& error) {
        showWorkspaceToast(context, errorMessage(error));
        return std::nullopt;
    }
}

void WorkspaceActions::openRebarEntry(QWidget* context)
{
    const std::optional<KelvaraProject> project = pickProject(
        context, QStringLiteral("table"), QStringLiteral("ورود اطلاعات لیستوفر"),
        QStringLiteral(
            "پروژه‌ای را که می‌خواهید برایش میلگرد ثبت کنید "
            "انتخاب "
            "کنید."));
    // A project without an id cannot be selected, so nothing opens.
    if (!project || !project->id)
        return;
    m_controller.selectProject(*project->id);
    showRebarEntryScreen(context, *project);
}

void WorkspaceActions::exportPdf(QWidget* context)
{
    const std::optional<KelvaraProject> project = pickProject(
        context, QStringLiteral("pdf"), QStringLiteral("گزارش‌ها و خروجی PDF"),
        QStringLiteral("پروژه‌ای را که می‌خواهید گزارش لیستوفر آن را "
                       "بگیرید "
                       "انتخاب "
                       "کنید."));
    if (project)
        showReportScreen(context, *project);
}

void WorkspaceActions::importFile(QWidget* context)
{
    const QPointer<QWidget> guard(context);
    // The restore screen opens only after a successful import and only while the context still
    // exists.
    if (importBackupFile(context) && stillShown(guard))
        showRestoreProjectScreen(context);
}

void WorkspaceActions::backup(QWidget* context)
{
    // Reads every project from the database rather than the controller's list.
    std::vector<KelvaraProject> projects;
    try {
        projects = ProjectRepository(m_database).getAll();
    } catch (const std::exception& error) {
        showWorkspaceToast(context, errorMessage(error));
        return;
    }
    if (projects.empty()) {
        showWorkspaceToast(
            context,
            QStringLiteral("پروژه‌ای برای پشتیبان‌گیری وجود ندارد."));
        return;
    }
    showBackupProjectSelectionScreen(context, std::move(projects));
}

void WorkspaceActions::restore(QWidget* context)
{
    showRestoreProjectScreen(context);
}

void WorkspaceActions::manageBackups(QWidget* context)
{
    showBackupFilesManagementScreen(context);
}

void WorkspaceActions::help(QWidget* context)
{
    showHelpScreen(context);
}

void WorkspaceActions::settings(QWidget* context, DornikaAuthController& session)
{
    showSettingsScreen(context, session);
}

// ---------------------------------------------------------------------------------------------
// The screens the hub opens. Each pushes its screen; the dashboard reloads when it closes.
// ---------------------------------------------------------------------------------------------

void WorkspaceActions::showRebarEntryScreen(QWidget* context, const KelvaraProject& project)
{
    push(context, new KelvaraRebarEntryScreen(project, m_database));
}

void WorkspaceActions::showReportScreen(QWidget* context, const KelvaraProject& project)
{
    push(context, new KelvaraReportScreen(project, m_database));
}

void WorkspaceActions::showBackupProjectSelectionScreen(QWidget* context,
                                                        std::vector<KelvaraProject> projects)
{
    push(context, new KelvaraBackupProjectSelectionScreen(std::move(projects), m_database));
}

void WorkspaceActions::showBackupFilesManagementScreen(QWidget* context)
{
    // Each call builds a new import service over a new restore service on m_database.
    push(context, new KelvaraBackupFilesManagementScreen(
                      KelvaraProjectImportService(KelvaraRestoreService(m_database))));
}

void WorkspaceActions::showRestoreProjectScreen(QWidget* context)
{
    push(context,
         new KelvaraRestoreProjectScreen(KelvaraProjectImportService(KelvaraRestoreService(m_database))));
}

void WorkspaceActions::showSettingsScreen(QWidget* context, DornikaAuthController& session)
{
    push(context, new SettingsScreen(session));
}

void WorkspaceActions::showHelpScreen(QWidget* context)
{
    push(context, new KelvaraHelpScreen);
}

bool WorkspaceActions::importBackupFile(QWidget* context)
{
    const std::optional<QString> path = pickBackupFilePath(context);
    // A cancelled or blank path returns false without showing a toast.
    if (!path || path->trimmed().isEmpty())
        return false;
    try {
        KelvaraProjectImportService(KelvaraRestoreService(m_database)).importBackupFile(*path);
    } catch (const std::exception& error) {
        showWorkspaceToast(context, errorMessage(error));
        // On failure the error is shown and false is returned, so importFile does not open the
        // restore screen.
        return false;
    }
    return true;
}

} // namespace kelvara
