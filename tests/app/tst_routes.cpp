// Every screen from every place that opens it, in the real program: its start-up, its theme and its
// gate, signed in against the local account server. Each route opens its screen as a user would,
// checks that the window is alive and shows the screen asked for, and comes back to the dashboard
// through each screen's back button. A new screen or a new way to it is one more row in routes_data.

#include "AccountServerProcess.h"
#include "app/auth/LoginScreen.h"
#include "app/projects/KelvaraProjectDetailScreen.h"
#include "app/projects/KelvaraProjectListScreen.h"
#include "app/projects/ProjectTreeView.h"
#include "app/rebar_entry/KelvaraRebarEntryScreen.h"
#include "app/shell/AuthGate.h"
#include "app/shell/KelvaraDesktopApp.h"
#include "app/shell/Navigator.h"
#include "app/shell/Startup.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/FileDialogSeam.h"
#include "app/workspace/ContinueWorkCard.h"
#include "app/workspace/QuickActionsCard.h"
#include "app/workspace/RecentProjectsCard.h"
#include "app/workspace/WorkspaceScreen.h"
#include "app/workspace/WorkspaceSearchBox.h"
#include "app/workspace/WorkspaceSidebar.h"
#include "core/backup/KelvaraBackupService.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/workspace/WorkspaceController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kelvara;

namespace {

const QString kAssets = QStringLiteral(KELVARA_BIN_DIR "/data/assets");
const QString kServer = QStringLiteral(KELVARA_BIN_DIR "/kelvara-account-server");
const QString kUser = QStringLiteral("route");
const QString kPassword = QStringLiteral("Route-Pass-2024");
const QString kProject = QStringLiteral("برج آزادی");
// The project's first node, and the branch its last row was written under.
const QString kFirstNode = QStringLiteral("بلوک A");
const QString kLastBranch = QStringLiteral("طبقه ۲");

KelvaraRebarItem row(qint64 projectId, qint64 nodeId, const QString& usage)
{
    KelvaraRebarItem item;
    item.projectId = projectId;
    item.nodeId = nodeId;
    item.usage = usage;
    item.diameter = 12;
    item.quantity = 10;
    item.length = 3;
    item.unitWeight = 0.889;
    item.totalLength = 30;
    item.totalWeight = 26.67;
    return item;
}

} // namespace

class TestRoutes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void routes_data();
    void routes();

private:
    void seed();
    void signIn();
    WorkspaceScreen* workspace() const;
    Navigator* navigator() const { return m_root->navigator(); }
    QWidget* top() const { return navigator()->top(); }
    // Does one step of a route on the screen on top.
    void act(const QString& step);
    void comeBack();

    QTemporaryDir m_dir;
    QProcess m_server;
    std::unique_ptr<QWidget> m_window;
    KelvaraDesktopApp* m_root = nullptr;
    qint64 m_projectId = 0;
    qint64 m_lastBranchId = 0;
    QString m_backupFile;
};

void TestRoutes::initTestCase()
{
    // Every path set below points inside this folder, so an invalid folder stops the run before
    // anything is written elsewhere.
    QVERIFY(m_dir.isValid());
    // The program's folders, its database and its settings, all fresh; no message box waits for a
    // click, and no secret service is asked for.
    qputenv("KELVARA_DATA_DIR", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
    // These variables are set before seed opens the database and before startApplication runs, so
    // anything either reads from the environment is already in place.
    qputenv("KELVARA_DOCUMENTS_DIR", m_dir.filePath(QStringLiteral("Documents")).toUtf8());
    qputenv("KELVARA_CONFIG", m_dir.filePath(QStringLiteral("kelvara.conf")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("KELVARA_NO_MESSAGE_BOXES", "1");
    // With no session bus address left in the environment, nothing this process starts can find a
    // session bus.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    // The user is written into the accounts file by the server binary's add-user mode before the
    // server is started on that same file.
    const QString accounts = m_dir.filePath(QStringLiteral("accounts.db"));
    QProcess add;
    add.start(kServer,
              {QStringLiteral("--db"), accounts, QStringLiteral("--add-user"), kUser,
               QStringLiteral("--password"), kPassword, QStringLiteral("--name"), QStringLiteral("سارا")});
    // Waits up to 60 s for the binary to finish; a nonzero exit fails with the binary's standard
    // error as the message.
    QVERIFY(add.waitForFinished(60000));
    QVERIFY2(add.exitCode() == 0, add.readAllStandardError().constData());
    QString baseUrl;
    // QVERIFY inside a helper only returns from that helper, so a failure in startAccountServer,
    // seed or signIn shows here as currentTestFailed and ends initTestCase early.
    startAccountServer(m_server, accounts, &baseUrl);
    if (QTest::currentTestFailed())
        return;
    // The address the server reported is published in the environment before seed and
    // startApplication run.
    qputenv("KELVARA_ACCOUNT_URL", baseUrl.toUtf8());

    seed();
    if (QTest::currentTestFailed())
        return;

    // The application is built into this plain top-level widget at 1280×800; its root is then
    // looked up among the widget's children by type.
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 800);
    // startApplication must return 0, and must leave a KelvaraDesktopApp among the window's
    // children.
    QCOMPARE(startApplication(kAssets, m_window.get()), 0);
    m_root = m_window->findChild<KelvaraDesktopApp*>();
    QVERIFY(m_root);
    m_window->show();
    // The window must be both exposed and active: later steps send Return to the search field, the
    // list view and popup menus.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // signIn is the last step of initTestCase, so every data row of routes begins signed in, on
    // the dashboard.
    signIn();
}

void TestRoutes::cleanupTestCase()
{
    // The window is destroyed first, and objects queued with deleteLater are deleted now while the
    // event loop still exists. Only then is the server killed.
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The server is killed and reaped with a 5 s wait, and only if it is still running.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

// One project with a small tree: rows under two branches, the later one under «طبقه ۲», which is
// not the first node of the tree. A backup of it lies outside the library, to be taken in.
void TestRoutes::seed()
{
    // The data folder is created before the database instance is first asked for.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("appdata"))));
    KelvaraDatabase& db = KelvaraDatabase::instance();
    KelvaraProject project;
    project.name = kProject;
    project.employer = QStringLiteral("شرکت عمران");
    // Tree shape: a root named kFirstNode with no parent (std::nullopt) and two children, the
    // first branch and kLastBranch. routes_data expects kFirstNode where rebar entry opens fresh
    // and kLastBranch where the continue card resumes.
    m_projectId = ProjectRepository(db).create(project);
    LayerRepository layers(db);
    const qint64 top = layers.create(m_projectId, std::nullopt, kFirstNode);
    const qint64 first = layers.create(m_projectId, top, QStringLiteral("طبقه ۱"));
    m_lastBranchId = layers.create(m_projectId, top, kLastBranch);
    RebarRepository rows(db);
    // The row under kLastBranch is written second, so it is the later of the two rows; the
    // continue card must name its branch.
    rows.create(row(m_projectId, first, QStringLiteral("ستون")));
    rows.create(row(m_projectId, m_lastBranchId, QStringLiteral("تیر")));

    // The backup is built from the project as read back from the repository, not from the local
    // object passed to create.
    const std::optional<KelvaraProject> stored = ProjectRepository(db).getById(m_projectId);
    QVERIFY(stored);
    m_backupFile = m_dir.filePath(QStringLiteral("outside.kvb"));
    // QSaveFile writes to a temporary file and replaces m_backupFile only on commit, so a failed
    // write never leaves a partial backup at that path.
    QSaveFile file(m_backupFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(KelvaraBackupService(db).buildBackup({*stored}, QDateTime::currentDateTime()));
    QVERIFY(file.commit());
}

void TestRoutes::signIn()
{
    // The gate may show other views while the application starts; this waits up to 15 s for the
    // login view.
    QTRY_COMPARE_WITH_TIMEOUT(m_root->gate()->currentKey(), QStringLiteral("login"), 15000);
    // The cast fails, and so does the test, if the login key shows a view that is not a
    // LoginScreen.
    auto* login = qobject_cast<LoginScreen*>(m_root->gate()->currentView());
    QVERIFY(login);
    login->loginEdit()->setText(kUser);
    login->passwordEdit()->setText(kPassword);
    // A real mouse click, so the login screen's own sign-in path runs against the account server.
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    // Waits up to 30 s for the gate to switch to its signed-in view.
    QTRY_COMPARE_WITH_TIMEOUT(m_root->gate()->currentKey(), QStringLiteral("signed-in"), 30000);
    QVERIFY(workspace());
    // The workspace can be shown before its controller has loaded. The dashboard steps read the
    // recent projects and the continue card, so this waits up to 10 s for the load.
    QTRY_VERIFY_WITH_TIMEOUT(workspace()->controller().isLoaded(), 10000);
}

// A route that failed half-way leaves the next one on the dashboard all the same.
void TestRoutes::cleanup()
{
    // Depth 1 is the dashboard alone. popToFirst drops every screen a failed row left above it in
    // one call, and the wait lets the navigator settle.
    if (m_root && navigator()->depth() > 1) {
        navigator()->popToFirst();
        QTRY_COMPARE(navigator()->depth(), 1);
    }
}

WorkspaceScreen* TestRoutes::workspace() const
{
    // Null whenever the gate shows anything but the workspace, for example the login view.
    return qobject_cast<WorkspaceScreen*>(m_root->gate()->currentView());
}

void TestRoutes::routes_data()
{
    // A row holds its steps in order, the class name of the screen that must be on top at the end,
    // whether a project picker is expected, and an optional node name for rebar entry.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("screen");
    // The project picker is asked (and answered with the project) on the way.
    QTest::addColumn<bool>("picks");
    // Rebar entry: the node it opens at.
    QTest::addColumn<QString>("branch");

    // A step is written "kind:label", or just "kind" when it needs no label. The expected screen
    // gets the namespace prefix because className() gives qualified names, so "SettingsScreen" is
    // compared as "kelvara::SettingsScreen".
    const auto route = [](const char* name, QStringList steps, const char* screen, bool picks = false,
                          const QString& branch = QString()) {
        QTest::newRow(name) << steps << QStringLiteral("kelvara::%1").arg(QLatin1String(screen)) << picks
                            << branch;
    };
    // The sidebar.
    route("sidebar projects", {"sidebar:پروژه‌ها"}, "KelvaraProjectListScreen");
    // From the sidebar, rebar entry needs a project: the picker is answered with the seeded
    // project, and the screen must open at the tree's first node.
    route("sidebar rebar entry", {"sidebar:ورود اطلاعات لیستوفر"}, "KelvaraRebarEntryScreen", true,
          kFirstNode);
    route("sidebar reports", {"sidebar:گزارش‌ها"}, "KelvaraReportScreen", true);
    route("sidebar backup files", {"sidebar:ورود و خروج فایل"}, "KelvaraBackupFilesManagementScreen");
    route("sidebar backup", {"sidebar:پشتیبان‌گیری و بازیابی"},
          "KelvaraBackupProjectSelectionScreen");
    route("sidebar help", {"sidebar:راهنما"}, "KelvaraHelpScreen");
    // The quick tiles.
    route("tile import", {"tile:ورود فایل"}, "KelvaraRestoreProjectScreen");
    route("tile PDF", {"tile:خروجی PDF"}, "KelvaraReportScreen", true);
    route("tile backup", {"tile:پشتیبان‌گیری"}, "KelvaraBackupProjectSelectionScreen");
    route("tile restore", {"tile:بازیابی"}, "KelvaraRestoreProjectScreen");
    route("tile settings", {"tile:تنظیمات"}, "SettingsScreen");
    route("tile help", {"tile:راهنمای سریع"}, "KelvaraHelpScreen");
    // The header, the continue card, the recent projects and the search.
    route("header new project", {"new project"}, "KelvaraProjectCreateScreen");
    // No picker on this route: the continue card carries its own project and must resume at the
    // branch of the later-written row.
    route("continue rebar entry", {"continue"}, "KelvaraRebarEntryScreen", false, kLastBranch);
    route("recent view all", {"view all"}, "KelvaraProjectListScreen");
    route("recent row", {"row"}, "KelvaraProjectTreeScreen");
    route("search", {"search"}, "KelvaraProjectTreeScreen");
    // A project's menu.
    route("menu open", {"menu:باز کردن پروژه"}, "KelvaraProjectTreeScreen");
    route("menu edit", {"menu:ویرایش اطلاعات پروژه"}, "KelvaraProjectCreateScreen");
    // Deeper: the project list, the detail screen, the tree's buttons, rebar entry's report.
    route("list new project", {"sidebar:پروژه‌ها", "list:new"}, "KelvaraProjectCreateScreen");
    route("list open", {"sidebar:پروژه‌ها", "list:open"}, "KelvaraProjectDetailScreen");
    route("list menu open", {"sidebar:پروژه‌ها", "list:menu باز کردن پروژه"}, "KelvaraProjectDetailScreen");
    route("list menu edit", {"sidebar:پروژه‌ها", "list:menu ویرایش اطلاعات پروژه"},
          "KelvaraProjectCreateScreen");
    route("detail tree", {"sidebar:پروژه‌ها", "list:open", "detail:tree"},
          "KelvaraProjectTreeScreen");
    route("tree rebar entry", {"row", "tree:rebar entry"}, "KelvaraRebarEntryScreen", false, kFirstNode);
    route("entry report", {"row", "tree:rebar entry", "entry:report"}, "KelvaraReportScreen");
    route("continue report", {"continue", "entry:report"}, "KelvaraReportScreen");
    // treemenu opens the first node's context menu in the tree and chooses the entry whose text
    // matches the label.
    route("tree node cutting plan", {"row", "treemenu:برنامه برش"}, "KelvaraCuttingPlanScreen");
    route("report cutting plan", {"row", "tree:rebar entry", "entry:report", "report:cutting"},
          "KelvaraCuttingPlanScreen");
    // The longest route, five screens deep; comeBack must then press five back buttons in turn.
    route("list to report",
          {"sidebar:پروژه‌ها", "list:open", "detail:tree", "tree:rebar entry", "entry:report"},
          "KelvaraReportScreen");
}

void TestRoutes::routes()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, screen);
    QFETCH(bool, picks);
    QFETCH(QString, branch);
    // Each row must start on the dashboard with nothing pushed; cleanup after a failed row makes
    // sure of that.
    QVERIFY(workspace());
    QCOMPARE(navigator()->depth(), 1);

    QElapsedTimer clock;
    clock.start();
    // The seams are live only inside this function. dialogs records every request and, when picks
    // is set, answers with m_projectId. files answers every file dialog with the backup written by
    // seed.
    DialogSeam dialogs;
    if (picks)
        dialogs.answer(m_projectId);
    FileDialogSeam files;
    files.answer(m_backupFile);

    // The depth is read before each step, so a step that pushes no screen, or two screens, fails
    // with the step's text.
    for (const QString& step : steps) {
        const int depth = navigator()->depth();
        act(step);
        // act reports through QVERIFY, which only returns from act; the failed flag stops the row
        // here.
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2(navigator()->depth() == depth + 1,
                     qPrintable(QStringLiteral("no screen after ") + step));
    }
    // The top screen is compared by class-name string, so routes_data can name any screen without
    // a cast.
    QTRY_COMPARE(QString::fromLatin1(top()->metaObject()->className()), screen);
    QVERIFY(m_window->isVisible());
    QVERIFY(top()->isVisible());
    // Exactly one dialog request when the row picks and none otherwise. The one request must be
    // the project picker.
    QCOMPARE(dialogs.requests().size(), picks ? 1 : 0);
    if (picks)
        QCOMPARE(dialogs.requests().front().kind, DialogKind::projectPicker);
    // Only rows with a branch get here. The top must be rebar entry; after loading, the selected
    // node must be named branch, and the node menu must show that node's path.
    if (!branch.isEmpty()) {
        auto* entry = qobject_cast<KelvaraRebarEntryScreen*>(top());
        QVERIFY(entry);
        // Waits for loading to end before the selection is read.
        QTRY_VERIFY(!entry->isLoading());
        // An id of zero fails: rebar entry must have chosen a node.
        QVERIFY(entry->selectedNodeId());
        const auto node =
            std::find_if(entry->nodes().begin(), entry->nodes().end(),
                         [&](const KelvaraProjectNode& n) { return n.id == entry->selectedNodeId(); });
        QVERIFY(node != entry->nodes().end());
        QCOMPARE(node->name, branch);
        QCOMPARE(entry->nodeMenu()->currentText(), entry->nodePath(*node));
    }

    // Goes back to the dashboard through the screens' back buttons, then logs the row's elapsed
    // milliseconds under its data tag.
    comeBack();
    qDebug("%s: %lld ms", QTest::currentDataTag(), qint64(clock.elapsed()));
}

void TestRoutes::act(const QString& step)
{
    // The dashboard steps act on the workspace. The list, detail, tree, treemenu, report and entry
    // steps act on top() instead.
    WorkspaceScreen* home = workspace();
    // section splits at the first colon only: "list:menu X" gives kind "list" and label "menu X".
    // A step with no colon gives the whole string as the kind and an empty label.
    const QString what = step.section(QLatin1Char(':'), 0, 0);
    const QString label = step.section(QLatin1Char(':'), 1);
    if (what == u"sidebar") {
        WorkspaceNavItem* item = home->sidebar()->item(label);
        QVERIFY2(item, qPrintable(step));
        QTest::mouseClick(item, Qt::LeftButton);
    } else if (what == u"tile") {
        QuickTile* tile = home->quickActions()->tile(label);
        QVERIFY2(tile, qPrintable(step));
        QTest::mouseClick(tile, Qt::LeftButton);
    } else if (what == u"new project") {
        auto* button = home->findChild<QPushButton*>(QStringLiteral("newProject"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (what == u"continue") {
        // Before the click, the continue card must offer the resume action, and its text must
        // mention kLastBranch.
        QCOMPARE(home->continueCard()->actionButton()->text(), QStringLiteral("ادامه ورود میلگرد"));
        QVERIFY(home->continueCard()->texts().join(QLatin1Char(' ')).contains(kLastBranch));
        QTest::mouseClick(home->continueCard()->actionButton(), Qt::LeftButton);
    } else if (what == u"view all") {
        QTest::mouseClick(home->recentCard()->viewAllButton(), Qt::LeftButton);
    } else if (what == u"row") {
        QVERIFY(!home->recentCard()->rows().isEmpty());
        // A double-click on the first recent row opens that project's tree.
        QTest::mouseDClick(home->recentCard()->rows().front(), Qt::LeftButton);
    } else if (what == u"search") {
        // The field needs focus before its text is set, and the suggestions must be shown before
        // Return chooses one.
        QLineEdit* field = home->searchBox()->field();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->setText(kProject);
        QTRY_VERIFY(home->searchBox()->suggestionsShown());
        QTest::keyClick(field, Qt::Key_Return);
    } else if (what == u"menu") {
        QVERIFY(!home->recentCard()->rows().isEmpty());
        ProjectRow* projectRow = home->recentCard()->rows().front();
        // The card builds the menu for the first row's project at a point over the row. The action
        // is matched by exact text, then triggered after the menu is closed.
        QMenu* menu =
            home->recentCard()->showMenu(projectRow->project(), projectRow->mapToGlobal(QPoint(20, 20)));
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == label)
                chosen = action;
        }
        QVERIFY2(chosen, qPrintable(step));
        menu->close();
        chosen->trigger();
    } else if (what == u"list") {
        auto* list = qobject_cast<KelvaraProjectListScreen*>(top());
        QVERIFY(list);
        // The list must finish loading before its first row is used. open, the menu entries and
        // the new-project button all act on the list as loaded.
        QTRY_VERIFY(!list->isLoading());
        if (label == u"new") {
            auto* button = list->findChild<QPushButton*>(QStringLiteral("newProject"));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (label.startsWith(u"menu ")) {
            // The card's own menu, by the entry's text.
            QMenu* menu = list->showProjectMenu(0, list->mapToGlobal(QPoint(20, 20)));
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                // mid(5) drops the five characters of "menu ", leaving the entry text to match.
                if (action->text() == label.mid(5))
                    chosen = action;
            }
            QVERIFY2(chosen, qPrintable(step));
            menu->close();
            chosen->trigger();
        } else {
            QListView* view = list->listView();
            // Opened by keyboard: row 0 becomes current, the view takes focus, and Return
            // activates the row.
            view->setCurrentIndex(view->model()->index(0, 0));
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Return);
        }
    } else if (what == u"detail") {
        auto* detail = qobject_cast<KelvaraProjectDetailScreen*>(top());
        QVERIFY(detail);
        QTest::mouseClick(detail->treeButton(), Qt::LeftButton);
    } else if (what == u"tree") {
        // The tree screen's rebar entry button is found by object name and must be enabled before
        // it is clicked.
        auto* button = top()->findChild<QPushButton*>(QStringLiteral("rebarEntryButton"));
        QVERIFY(button);
        QTRY_VERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (what == u"treemenu") {
        // The first node's own menu, the entry chosen by its text.
        auto* view = top()->findChild<ProjectTreeView*>();
        QVERIFY(view);
        // Waits until the tree's model has at least one row, since node 0 is the one whose menu is
        // opened.
        QTRY_VERIFY(view->model() && view->model()->rowCount() > 0);
        bool found = false;
        // The timer is armed before showNodeMenu is called. 50 ms later it takes the active popup,
        // marks the entry whose text matches and presses Return. found is read after showNodeMenu
        // returns, so the lambda must have run by then; it captures by reference.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                if (action->text() == label) {
                    menu->setActiveAction(action);
                    found = true;
                }
            }
            // Return is sent even when nothing matched; found then stays false and the step fails
            // below.
            QTest::keyClick(menu, Qt::Key_Return);
        });
        view->showNodeMenu(0, view->mapToGlobal(QPoint(20, 20)), true);
        QVERIFY2(found, qPrintable(step));
    } else if (what == u"report") {
        // The cutting plan control is looked up as any button kind, by object name, and must be
        // visible before the click.
        auto* button = top()->findChild<QAbstractButton*>(QStringLiteral("cuttingPlanButton"));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (what == u"entry") {
        auto* entry = qobject_cast<KelvaraRebarEntryScreen*>(top());
        QVERIFY(entry);
        QTRY_VERIFY(!entry->isLoading());
        QTest::mouseClick(entry->reportButton(), Qt::LeftButton);
    } else {
        // Any unknown kind fails the row and names the step.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// Back through every screen of the route with its own back button, down to the dashboard.
void TestRoutes::comeBack()
{
    // Each pass finds the top screen's first visible button whose accessible name is the back
    // label and clicks it. It then waits for the depth to drop by one and for that screen to be
    // deleted.
    while (navigator()->depth() > 1) {
        // The QPointer turns null when the screen is deleted, which shows that the popped screen
        // was destroyed, not merely hidden.
        QPointer<QWidget> screen = top();
        const int depth = navigator()->depth();
        QAbstractButton* back = nullptr;
        for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->accessibleName() == u"بازگشت") {
                back = button;
                break;
            }
        }
        // A screen with no visible back button fails the row with its class name.
        QVERIFY2(back, screen->metaObject()->className());
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_COMPARE(navigator()->depth(), depth - 1);
        QTRY_VERIFY(screen.isNull());
    }
    // At depth 1 the navigator's top is the gate itself. The gate must still show the signed-in
    // workspace, visible, in a visible window.
    QCOMPARE(top(), static_cast<QWidget*>(m_root->gate()));
    QVERIFY(m_window->isVisible());
    QVERIFY(workspace() && workspace()->isVisible());
    QCOMPARE(m_root->gate()->currentKey(), QStringLiteral("signed-in"));
}

// QTEST_MAIN provides main and the QApplication that these widget tests need.
QTEST_MAIN(TestRoutes)
#include "tst_routes.moc"
