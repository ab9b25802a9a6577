// The workspace driven as a user would: figures and cards from a real database file, the commands
// of the dashboard, search with its drop-down and results dialog, the compact layout and the
// accessibility of every command.
#include "GuiTestSupport.h"
#include "ScriptedHttpServer.h"
#include "app/backup/KelvaraBackupFilesManagementScreen.h"
#include "app/backup/KelvaraBackupProjectSelectionScreen.h"
#include "app/backup/KelvaraRestoreProjectScreen.h"
#include "app/help/KelvaraHelpScreen.h"
#include "app/projects/KelvaraProjectCreateScreen.h"
#include "app/projects/KelvaraProjectListScreen.h"
#include "app/projects/KelvaraProjectTreeScreen.h"
#include "app/rebar_entry/KelvaraRebarEntryScreen.h"
#include "app/reports/KelvaraReportScreen.h"
#include "app/settings/SettingsScreen.h"
#include "app/shell/AuthGate.h"
#include "app/shell/Navigator.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/Notices.h"
#include "app/workspace/ActivityCard.h"
#include "app/workspace/ContinueWorkCard.h"
#include "app/workspace/MetricCard.h"
#include "app/workspace/QuickActionsCard.h"
#include "app/workspace/RecentProjectsCard.h"
#include "app/workspace/SearchResultsDialog.h"
#include "app/workspace/TypewriterTagline.h"
#include "app/workspace/WorkspaceActions.h"
#include "app/workspace/WorkspaceScreen.h"
#include "app/workspace/WorkspaceSearchBox.h"
#include "app/workspace/WorkspaceSidebar.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/QtHttpTransport.h"
#include "core/backup/KelvaraBackupService.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/util/Clock.h"
#include "core/workspace/WorkspaceController.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kelvara;

namespace {

// Fixed starting time. init resets the manual clock to it, so every test's projects get the same
// timestamps.
const QDateTime kStart(QDate(2024, 3, 20), QTime(9, 0, 0));

// Returns null when the navigator's top screen is of another type. QVERIFY(top<X>(...)) therefore
// checks which screen is showing.
template <typename T> T* top(Navigator* navigator)
{
    return qobject_cast<T*>(navigator->top());
}

// Names in the order the recent card shows its rows, so ordering can be compared as one list.
QStringList rowNames(RecentProjectsCard* card)
{
    QStringList names;
    for (ProjectRow* row : card->rows())
        names << row->project().name;
    return names;
}

} // namespace

class TestWorkspaceScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void emptyDashboard();
    void figuresAndCards();
    void clickingARowMovesTheSelection();
    void newProjectOpensTheFormThenTheTree_data();
    void newProjectOpensTheFormThenTheTree();
    void openingAndComingBackReloadsOnce();
    void openingAVanishedProject();
    void copySuggestsAFreeName();
    void copyRefusesATakenName_data();
    void copyRefusesATakenName();
    void copyToastOpensTheCopy();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void commandsEndSilentlyWhenTheWorkspaceIsGone();
    void pickerCommandsNeedProjects();
    void typingFiltersAndSuggests();
    void searchButtonAndResultsDialog_data();
    void searchButtonAndResultsDialog();
    void signOut();
    void compactLayout_data();
    void compactLayout();
    void commandsAreAccessibleByTheirText();
    void hubCommandsOpenTheirScreens_data();
    void hubCommandsOpenTheirScreens();
    void taglineTypesOut();
    void screenshots();
    void backupLinesArriveAfterTheirRead();

private:
    qint64 addProject(const QString& name, const QString& employer = QString(), int rows = 0);
    void openScreen();
    QString currentNotice() const;
    ProjectRow* row(const QString& name) const;

    // Each of these is rebuilt in init and reset in cleanup in a fixed order, so no test sees
    // another's database, server or session.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KelvaraDatabase> m_database;
    // Installed as the current clock in init. addProject advances it one minute per project, so
    // creation times are distinct and ordered.
    ManualClock m_clock{kStart};
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<AuthService> m_service;
    std::unique_ptr<DornikaAuthController> m_session;
    std::unique_ptr<Navigator> m_navigator;
    // Handed to the navigator in openScreen and cleared in cleanup right after the navigator is
    // destroyed; it is never deleted here.
    WorkspaceScreen* m_screen = nullptr;
};

void TestWorkspaceScreen::initTestCase()
{
    // Assets and the right-to-left direction are set once for the whole run, as the application
    // sets them at start-up.
    GuiTest::loadAppAssets();
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

void TestWorkspaceScreen::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Each test gets its own database file inside a new temporary folder.
    m_database = std::make_unique<KelvaraDatabase>(m_dir->filePath(QStringLiteral("kelvara.db")));
    m_clock.set(kStart);
    Clock::setCurrent(&m_clock);
    m_server = std::make_unique<ScriptedHttpServer>();
    AuthService::Options options;
    // The cheapest hash cost keeps password work short in the sign-in test. The in-memory stores
    // keep nothing between tests.
    options.hashCost = PasswordHashCost::minimum();
    m_service = std::make_unique<AuthService>(
        std::make_shared<MemoryPreferenceStore>(), std::make_shared<MemorySecureStore>(),
        std::make_shared<QtHttpTransport>(), m_server->baseUrl(), options);
    m_session = std::make_unique<DornikaAuthController>(m_service.get());
}

void TestWorkspaceScreen::cleanup()
{
    // An open popup (suggestion list or context menu) is closed first so it does not outlive the
    // screen it belongs to.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    m_navigator.reset();
    m_screen = nullptr;
    // The screen was built on m_session and m_database. Flushing deferred deletions here removes
    // it, and anything it scheduled with deleteLater, before those objects are reset below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_session.reset();
    m_service.reset();
    m_server.reset();
    m_database.reset();
    m_dir.reset();
    // Cleared last, after everything that could read the time is gone.
    Clock::setCurrent(nullptr);
}

qint64 TestWorkspaceScreen::addProject(const QString& name, const QString& employer, int rows)
{
    // Without this step, projects made in one test would share a timestamp and "newest first"
    // orders would not be fixed.
    m_clock.advanceMs(60'000); // each project a minute after the one before
    KelvaraProject project;
    project.name = name;
    project.employer = employer;
    const qint64 id = ProjectRepository(*m_database).create(project);
    // With rows, one layer node is made and every rebar row hangs on it. Each row weighs 250 kg,
    // so rows = 4 gives 1,000 kg, shown as 1.00 tonnes.
    if (rows > 0) {
        const qint64 node = LayerRepository(*m_database).create(id, std::nullopt, QStringLiteral("بلوک"));
        for (int i = 0; i < rows; ++i) {
            KelvaraRebarItem item;
            item.projectId = id;
            item.nodeId = node;
            item.diameter = 12;
            item.quantity = 10;
            item.length = 3;
            item.unitWeight = 0.889;
            item.totalLength = 30;
            item.totalWeight = 250;
            RebarRepository(*m_database).create(item);
        }
    }
    return id;
}

// Builds the dashboard on the test's session and database. It then waits until the window is
// exposed and the controller reports a finished load.
void TestWorkspaceScreen::openScreen()
{
    m_screen = new WorkspaceScreen(*m_session, *m_database);
    m_navigator = std::make_unique<Navigator>(m_screen);
    m_navigator->resize(1280, 720);
    m_navigator->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_navigator.get()));
    QTRY_VERIFY(m_screen->controller().isLoaded());
    QTest::qWait(10); // the rows built by the load are shown
}

QString TestWorkspaceScreen::currentNotice() const
{
    // Empty when no NoticeHost is found, so "no notice" and "empty notice" compare alike.
    NoticeHost* host = NoticeHost::find(m_navigator.get());
    return host ? host->currentMessage() : QString();
}

// Returns null when the name is not among the card's current rows. Those rows depend on the search
// query and on how many rows the card shows.
ProjectRow* TestWorkspaceScreen::row(const QString& name) const
{
    for (ProjectRow* r : m_screen->recentCard()->rows()) {
        if (r->project().name == name)
            return r;
    }
    return nullptr;
}

void TestWorkspaceScreen::emptyDashboard()
{
    openScreen();
    const QList<MetricCard*> metrics = m_screen->metricCards();
    // Zero projects: the count reads ۰ and the weight figure reads a dash with no unit.
    QCOMPARE(metrics[0]->value(), QStringLiteral("۰"));
    QCOMPARE(metrics[0]->sub(), QStringLiteral("هنوز پروژه‌ای ثبت نشده است"));
    QCOMPARE(metrics[1]->value(), QStringLiteral("—"));
    QCOMPARE(metrics[1]->unit(), QString());
    QCOMPARE(metrics[2]->sub(), QStringLiteral("ویرایشی ثبت نشده است"));
    // With nothing to continue, the continue card's button starts a new project instead; the click
    // below checks where it leads.
    QCOMPARE(m_screen->continueCard()->actionButton()->text(), QStringLiteral("ایجاد پروژه جدید"));
    QVERIFY(m_screen->continueCard()->texts().contains(QStringLiteral("برای شروع، یک پروژه جدید بسازید.")));
    QCOMPARE(m_screen->recentCard()->emptyText(),
             QStringLiteral("هنوز پروژه‌ای ثبت نشده است."));
    QCOMPARE(m_screen->activityCard()->emptyText(), QStringLiteral("هنوز فعالیتی ثبت نشده است."));

    // Continuing without projects starts a new one.
    m_screen->continueCard()->actionButton()->click();
    QVERIFY(top<KelvaraProjectCreateScreen>(m_navigator.get()));
}

void TestWorkspaceScreen::figuresAndCards()
{
    addProject(QStringLiteral("بدون ردیف"), QStringLiteral("شهرداری"));
    // Made one minute after the first project, so it is the newest and heads the lists below.
    addProject(QStringLiteral("مسکونی"), QString(), 4); // 1,000 kg
    openScreen();
    const QList<MetricCard*> metrics = m_screen->metricCards();
    QCOMPARE(metrics[0]->value(), QStringLiteral("۲"));
    // Of the two projects, the one without rows counts as in progress; its status below differs
    // from the one with rows.
    QCOMPARE(metrics[0]->sub(), QStringLiteral("۱ پروژه در حال تکمیل"));
    QCOMPARE(metrics[1]->title(), QStringLiteral("وزن کل ثبت‌شده پروژه مسکونی"));
    // Four rows at 250 kg each give 1,000 kg, shown as ۱٫۰۰ tonnes for the selected, newest
    // project.
    QCOMPARE(metrics[1]->value(), QStringLiteral("۱٫۰۰"));
    QCOMPARE(metrics[1]->unit(), QStringLiteral("تن"));
    QCOMPARE(metrics[2]->value(), QStringLiteral("۲"));
    QCOMPARE(metrics[3]->value(), QStringLiteral("۱"));
    QCOMPARE(metrics[3]->sub(), QStringLiteral("قابل خروجی PDF"));

    // Newest first: the project with rows was created after the one without.
    QCOMPARE(rowNames(m_screen->recentCard()),
             (QStringList{QStringLiteral("مسکونی"), QStringLiteral("بدون ردیف")}));
    QCOMPARE(row(QStringLiteral("مسکونی"))->statusText(), QStringLiteral("فعال"));
    QCOMPARE(row(QStringLiteral("بدون ردیف"))->statusText(), QStringLiteral("نیمه‌تمام"));
    QCOMPARE(row(QStringLiteral("بدون ردیف"))->detailText(), QStringLiteral("کارفرما: شهرداری · امروز"));
    // With no choice made yet, the newest project is the highlighted, current one.
    QVERIFY(row(QStringLiteral("مسکونی"))->isHighlighted());

    const QStringList continueTexts = m_screen->continueCard()->texts();
    QVERIFY(continueTexts.contains(QStringLiteral("مسکونی")));
    QVERIFY(continueTexts.contains(QStringLiteral("۴ ردیف میلگرد · جمع وزن ۱٫۰۰ تن")));
    QCOMPARE(m_screen->continueCard()->actionButton()->text(), QStringLiteral("ادامه ورود میلگرد"));
    const QStringList activity = m_screen->activityCard()->rowTexts();
    QCOMPARE(activity.size(), 6); // three rows, text and time each
    // The first activity line concerns the newest change, the weight update of the project with
    // rows.
    QCOMPARE(activity.front(),
             QStringLiteral("وزن میلگرد پروژه مسکونی به‌روزرسانی شد"));
}

void TestWorkspaceScreen::clickingARowMovesTheSelection()
{
    // The older project gets two rows so the weight figure has something to show once it is
    // selected.
    const qint64 older = addProject(QStringLiteral("قدیمی"), QString(), 2);
    addProject(QStringLiteral("جدید"));
    openScreen();
    QVERIFY(row(QStringLiteral("جدید"))->isHighlighted());
    QTest::mouseClick(row(QStringLiteral("قدیمی")), Qt::LeftButton);
    // A single click only selects. The metric title and continue card follow the selection, and no
    // screen is pushed.
    QCOMPARE(m_screen->controller().currentProjectId(), older);
    QVERIFY(row(QStringLiteral("قدیمی"))->isHighlighted());
    QVERIFY(!row(QStringLiteral("جدید"))->isHighlighted());
    QCOMPARE(m_screen->metricCards()[1]->title(),
             QStringLiteral("وزن کل ثبت‌شده پروژه قدیمی"));
    QVERIFY(m_screen->continueCard()->texts().contains(QStringLiteral("قدیمی")));
    // A reload keeps the choice.
    m_screen->controller().load();
    QCOMPARE(m_screen->controller().currentProjectId(), older);

    // Space on a focused row selects it and leaves the focus there.
    QApplication::setActiveWindow(m_navigator.get());
    ProjectRow* newer = row(QStringLiteral("جدید"));
    newer->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_navigator->focusWidget(), newer);
    QTest::keyClick(newer, Qt::Key_Space);
    // QTRY because the highlight may be applied after the key event is handled.
    QTRY_VERIFY(newer->isHighlighted());
    QCOMPARE(m_navigator->focusWidget(), newer);
    QCOMPARE(m_screen->controller().currentProjectId(), newer->project().id);
}

void TestWorkspaceScreen::newProjectOpensTheFormThenTheTree_data()
{
    // Each row runs the test once: save the new project, or cancel the form.
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("cancelled") << false;
}

void TestWorkspaceScreen::newProjectOpensTheFormThenTheTree()
{
    QFETCH(bool, save);
    openScreen();
    m_screen->findChild<QPushButton*>(QStringLiteral("newProject"))->click();
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QVERIFY(form);
    QSignalSpy changes(&m_screen->controller(), &WorkspaceController::changed);
    // Cancelling pops the form and reloads the dashboard. A load emits changed at least twice (see
    // the count in openingAndComingBackReloadsOnce). With no projects, nothing is selected.
    if (!save) {
        form->cancel();
        QTRY_COMPARE(m_navigator->depth(), 1);
        QTRY_VERIFY(changes.count() >= 2); // reloaded
        QCOMPARE(m_screen->controller().selectedProjectId(), std::nullopt);
        return;
    }
    form->field(KelvaraProjectCreateScreen::Field::name)->setText(QStringLiteral("برج نو"));
    // Saving does not stack a screen. Depth stays 2, workspace plus tree, so the form is replaced
    // by the new project's tree.
    form->save();
    KelvaraProjectTreeScreen* tree = nullptr;
    QTRY_VERIFY((tree = top<KelvaraProjectTreeScreen>(m_navigator.get())));
    QCOMPARE(tree->project().name, QStringLiteral("برج نو"));
    QCOMPARE(m_navigator->depth(), 2);
    // The new project also becomes the dashboard's current project, so it is selected when the
    // user comes back.
    QCOMPARE(m_screen->controller().currentProjectId(), tree->project().id.value());
    m_navigator->pop();
    // Popping the tree reloads the dashboard, and the one new project is its only row.
    QTRY_COMPARE(rowNames(m_screen->recentCard()), QStringList{QStringLiteral("برج نو")});
}

void TestWorkspaceScreen::openingAndComingBackReloadsOnce()
{
    const qint64 id = addProject(QStringLiteral("برج"));
    openScreen();
    // A double click opens the project's tree, unlike the single click that only selects.
    QTest::mouseDClick(row(QStringLiteral("برج")), Qt::LeftButton);
    QTRY_VERIFY(top<KelvaraProjectTreeScreen>(m_navigator.get()));
    QCOMPARE(top<KelvaraProjectTreeScreen>(m_navigator.get())->project().id, id);
    addProject(QStringLiteral("دیگری")); // changed while away

    // The spy is made after the extra project was added, so it counts only the reload caused by
    // returning.
    QSignalSpy changes(&m_screen->controller(), &WorkspaceController::changed);
    m_navigator->pop();
    QTRY_COMPARE(rowNames(m_screen->recentCard()).size(), 2);
    // Waits long enough for a second reload to show up. The count staying 2 proves there was just
    // one.
    QTest::qWait(50);
    QCOMPARE(changes.count(), 2); // one load: cleared error, then data

    // Enter on a focused row opens it as well; the sidebar opens the project list.
    row(QStringLiteral("برج"))->setFocus();
    QTest::keyClick(row(QStringLiteral("برج")), Qt::Key_Return);
    QVERIFY(top<KelvaraProjectTreeScreen>(m_navigator.get()));
    m_navigator->pop();
    m_screen->sidebar()->item(QStringLiteral("پروژه‌ها"))->click();
    // The sidebar item leads to the full project list screen.
    QVERIFY(top<KelvaraProjectListScreen>(m_navigator.get()));
}

void TestWorkspaceScreen::openingAVanishedProject()
{
    const qint64 id = addProject(QStringLiteral("برج"));
    openScreen();
    // Removed behind the dashboard's back, so the loaded data still lists it when the open is
    // asked for.
    ProjectRepository(*m_database).remove(id);
    m_screen->actions().openProject(m_screen, id);
    QCOMPARE(currentNotice(), QStringLiteral("این پروژه دیگر وجود ندارد."));
    // Nothing is pushed. The notice is shown and a reload drops the vanished row.
    QCOMPARE(m_navigator->depth(), 1);
    QTRY_VERIFY(m_screen->recentCard()->rows().isEmpty());
}

void TestWorkspaceScreen::copySuggestsAFreeName()
{
    // Names "Tower - کپی" and "Tower - کپی 2" are taken, so the suggestion for Tower goes on to 3.
    addProject(QStringLiteral("Tower - کپی"));
    addProject(QStringLiteral("Tower - کپی 2"));
    addProject(QStringLiteral("  "));
    const qint64 tower = addProject(QStringLiteral("Tower"), QString(), 2);
    openScreen();
    QCOMPARE(m_screen->actions().suggestCopyName(QStringLiteral("Tower")), QStringLiteral("Tower - کپی 3"));
    // A blank name is not used as the base; the suggestion falls back to a fixed default name.
    QCOMPARE(m_screen->actions().suggestCopyName(QStringLiteral("  ")), QStringLiteral("پروژه - کپی"));

    DialogSeam seam;
    seam.answer(QStringLiteral("Tower - کپی 3"));
    // projects.front() is Tower, the newest project, since it was added last.
    QMenu* menu =
        m_screen->recentCard()->showMenu(m_screen->controller().data()->projects.front(), QPoint(10, 10));
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // Separators are listed as "-", so index 5 is the third copy entry, the one that copies rebar
    // rows too.
    QCOMPARE(entries, (QStringList{"باز کردن پروژه", "ویرایش اطلاعات پروژه", "-", "کپی پروژه",
                                   "کپی با ساختار", "کپی با ساختار و اطلاعات میلگرد", "-", "حذف پروژه"}));
    menu->actions().at(5)->trigger(); // with rebar rows
    // The trigger ran the whole copy, dialog included, before the menu is closed here.
    menu->close();
    QCOMPARE(seam.requests().size(), 1);
    QCOMPARE(seam.requests().front().kind, DialogKind::text);
    // The text dialog opens with the suggested free name already filled in; the seam's answer
    // accepts it.
    QCOMPARE(seam.requests().front().text, QStringLiteral("Tower - کپی 3"));
    QCOMPARE(seam.requests().front().confirmLabel, QStringLiteral("ایجاد کپی"));
    QCOMPARE(currentNotice(), QStringLiteral("کپی پروژه «Tower - کپی 3» با موفقیت ساخته شد."));

    const std::optional<WorkspaceContinue> selected = m_screen->controller().selected();
    QVERIFY(selected);
    QCOMPARE(selected->project.name, QStringLiteral("Tower - کپی 3"));
    QVERIFY(selected->project.id != tower);
    // The copy is selected and keeps Tower's two rebar rows, which shows the rows were copied with
    // it.
    QCOMPARE(selected->project.rowCount, 2);
}

void TestWorkspaceScreen::copyRefusesATakenName_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("projects");
    // A name equal to an existing one after trimming is refused, and the project count stays 2.
    QTest::newRow("taken after trimming")
        << QStringLiteral("  Depot ")
        << QStringLiteral("این نام پروژه قبلاً استفاده شده است. لطفاً نام دیگری وارد کنید.") << 2;
    // Names differing only in letter case count as free, so the copy is made and there are 3
    // projects.
    QTest::newRow("other letter case")
        << QStringLiteral("depot") << QStringLiteral("کپی پروژه «depot» با موفقیت ساخته شد.") << 3;
    // A blank answer makes nothing and shows no notice.
    QTest::newRow("blank") << QStringLiteral("   ") << QString() << 2;
}

void TestWorkspaceScreen::copyRefusesATakenName()
{
    QFETCH(QString, answer);
    QFETCH(QString, notice);
    QFETCH(int, projects);
    addProject(QStringLiteral("Depot"));
    addProject(QStringLiteral("Tower"));
    openScreen();
    DialogSeam seam;
    seam.answer(answer);
    // Copies Tower, the newest project, without rebar rows.
    m_screen->actions().copyProject(m_screen, m_screen->controller().data()->projects.front(), false);
    QCOMPARE(currentNotice(), notice);
    QCOMPARE(m_screen->controller().activeProjects(), projects);
    // The count is checked both on the dashboard and in the database, so a refusal cannot hide
    // behind a stale screen.
    QCOMPARE(int(ProjectRepository(*m_database).getAll().size()), projects);
}

void TestWorkspaceScreen::copyToastOpensTheCopy()
{
    addProject(QStringLiteral("Tower"));
    openScreen();
    {
        DialogSeam seam;
        seam.answer(QStringLiteral("Tower 2"));
        m_screen->actions().copyProject(m_screen, m_screen->controller().data()->projects.front(), false);
    }
    NoticeHost* host = NoticeHost::find(m_navigator.get());
    QVERIFY(host && host->current());
    // The notice carries a button that opens the new copy's tree.
    auto* open = host->current()->findChild<QPushButton*>();
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("باز کردن پروژه"));
    open->click();
    KelvaraProjectTreeScreen* tree = nullptr;
    QTRY_VERIFY((tree = top<KelvaraProjectTreeScreen>(m_navigator.get())));
    QCOMPARE(tree->project().name, QStringLiteral("Tower 2"));
}

void TestWorkspaceScreen::deleteAsksFirst_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("confirmed") << QVariant(true) << true;
    QTest::newRow("declined") << QVariant(false) << false;
    // An invalid QVariant stands for closing the dialog without an answer; the test then calls
    // dismiss instead of answer.
    QTest::newRow("dismissed") << QVariant() << false;
}

void TestWorkspaceScreen::deleteAsksFirst()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, deleted);
    addProject(QStringLiteral("Tower"), QString(), 1);
    openScreen();
    DialogSeam seam;
    if (answer.isValid())
        seam.answer(answer);
    else
        seam.dismiss();
    m_screen->actions().deleteProject(m_screen, m_screen->controller().data()->projects.front());
    QCOMPARE(seam.requests().size(), 1);
    const DialogRequest& request = seam.requests().front();
    // One confirmation is asked before anything is removed, whatever the answer is.
    QCOMPARE(request.kind, DialogKind::confirm);
    QCOMPARE(request.title, QStringLiteral("حذف پروژه"));
    QCOMPARE(request.confirmLabel, QStringLiteral("حذف"));
    QCOMPARE(request.text,
             QStringLiteral("آیا پروژه «Tower» حذف شود؟\nساختار پروژه و اطلاعات میلگردهای آن نیز حذف "
                            "خواهد شد.\nاین عملیات قابل بازگشت نیست."));
    // Only a confirmed answer removes the project, and only then is a success notice shown.
    QCOMPARE(ProjectRepository(*m_database).getAll().empty(), deleted);
    QCOMPARE(m_screen->controller().activeProjects(), deleted ? 0 : 1);
    QCOMPARE(currentNotice(), deleted ? QStringLiteral("پروژه با موفقیت حذف شد.") : QString());
}

void TestWorkspaceScreen::commandsEndSilentlyWhenTheWorkspaceIsGone()
{
    addProject(QStringLiteral("Tower"));
    openScreen();
    // The session ends while the confirmation is open: the gate takes the workspace away.
    GuiTest::whenDialogShows([this](OverlayDialog* dialog) {
        m_screen->hide();
        // The screen is hidden before the dialog is confirmed, as when the gate takes the
        // workspace away during the dialog.
        dialog->finish(true);
    });
    m_screen->actions().deleteProject(m_screen, m_screen->controller().data()->projects.front());
    // The confirmation arrived after the screen was hidden, so the project stays and no notice
    // appears.
    QCOMPARE(ProjectRepository(*m_database).getAll().size(), size_t(1));
    QCOMPARE(currentNotice(), QString());
}

void TestWorkspaceScreen::pickerCommandsNeedProjects()
{
    openScreen();
    DialogSeam seam;
    m_screen->sidebar()->item(QStringLiteral("ورود اطلاعات لیستوفر"))->click();
    QCOMPARE(currentNotice(), QStringLiteral("ابتدا یک پروژه بسازید."));
    // Dismissed so the next comparison reads a fresh notice. The next message is the same text,
    // and the old notice would pass the check on its own.
    NoticeHost::find(m_navigator.get())->dismiss();
    m_screen->quickActions()->tile(QStringLiteral("خروجی PDF"))->click();
    QCOMPARE(currentNotice(), QStringLiteral("ابتدا یک پروژه بسازید."));
    m_screen->quickActions()->tile(QStringLiteral("پشتیبان‌گیری"))->click();
    QCOMPARE(currentNotice(),
             QStringLiteral("پروژه‌ای برای پشتیبان‌گیری وجود ندارد."));
    // Each command stopped at its notice; no picker or other dialog was asked.
    QVERIFY(seam.requests().isEmpty());

    // With projects the picker is asked, with the dashboard's projects in their order.
    const qint64 a = addProject(QStringLiteral("A"));
    const qint64 b = addProject(QStringLiteral("B"));
    // The projects were added after the screen loaded, so a reload is needed before the picker can
    // list them.
    m_screen->controller().load();
    seam.answer(a);
    m_screen->sidebar()->item(QStringLiteral("ورود اطلاعات لیستوفر"))->click();
    QCOMPARE(seam.requests().size(), 1);
    QCOMPARE(seam.requests().front().kind, DialogKind::projectPicker);
    QCOMPARE(seam.requests().front().title, QStringLiteral("ورود اطلاعات لیستوفر"));
    // B was created after A, so the picker lists the newest first. Answering A makes A current.
    QCOMPARE(seam.requests().front().options, (QVariantList{b, a}));
    QCOMPARE(m_screen->controller().currentProjectId(), a);
}

void TestWorkspaceScreen::typingFiltersAndSuggests()
{
    // Eleven projects, ten of them named "برج" 1 to 10. The card shows 5 rows before any search.
    for (int i = 1; i <= 10; ++i)
        addProject(QStringLiteral("برج %1").arg(i), i == 3 ? QStringLiteral("کارفرما ۳") : QString());
    addProject(QStringLiteral("مدرسه"));
    openScreen();
    QCOMPARE(m_screen->recentCard()->rows().size(), 5);
    WorkspaceSearchBox* box = m_screen->searchBox();
    QApplication::setActiveWindow(m_navigator.get());
    box->field()->setFocus();
    // Ten names match, but both the card and the drop-down show 8.
    GuiTest::typeText(box->field(), QStringLiteral("برج"));
    QCOMPARE(m_screen->controller().query(), QStringLiteral("برج"));
    QCOMPARE(m_screen->recentCard()->rows().size(), 8);
    QVERIFY(box->suggestionsShown());
    QCOMPARE(box->suggestionList()->count(), 8);
    QVERIFY(box->clearButton()->isVisibleTo(box));

    // No match: the card says so and no list opens.
    GuiTest::typeText(box->field(), QStringLiteral("ی"));
    QCOMPARE(m_screen->recentCard()->emptyText(),
             QStringLiteral("نتیجه‌ای برای این جست‌وجو پیدا نشد."));
    QVERIFY(!box->suggestionsShown());

    QTest::keyClick(box->field(), Qt::Key_Backspace);
    QVERIFY(box->suggestionsShown());
    // Newest first: "برج 10" is at row 0 and "برج 9" at row 1, so row 2 holds "برج 8".
    QCOMPARE(box->suggestionList()->item(1)->text(), QStringLiteral("برج 9"));
    QTest::keyClick(box->field(), Qt::Key_Down);
    QTest::keyClick(box->field(), Qt::Key_Down);
    QTest::keyClick(box->field(), Qt::Key_Down);
    QTest::keyClick(box->field(), Qt::Key_Up);
    // Three Downs and one Up leave row 2 current, and Return opens that project.
    QCOMPARE(box->suggestionList()->currentRow(), 2);
    QTest::keyClick(box->field(), Qt::Key_Return);
    KelvaraProjectTreeScreen* tree = nullptr;
    QTRY_VERIFY((tree = top<KelvaraProjectTreeScreen>(m_navigator.get())));
    QCOMPARE(tree->project().name, QStringLiteral("برج 8"));
    // Opening from the drop-down empties the field and the controller's query. Back on the
    // dashboard, the card returns to its 5 unfiltered rows.
    QCOMPARE(box->field()->text(), QString());
    QCOMPARE(m_screen->controller().query(), QString());
    m_navigator->pop();
    QCOMPARE(m_screen->recentCard()->rows().size(), 5);
}

void TestWorkspaceScreen::searchButtonAndResultsDialog_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("choose");
    // Three projects match; their count appears in the summary. A query with no match gives no
    // list.
    QTest::newRow("three results") << QStringLiteral("برج")
                                   << QStringLiteral("3 پروژه پیدا شد؛ برای باز کردن روی آن کلیک کنید.")
                                   << true;
    QTest::newRow("nothing") << QStringLiteral("بیمارستان")
                             << QStringLiteral("پروژه‌ای پیدا نشد.") << false;
}

void TestWorkspaceScreen::searchButtonAndResultsDialog()
{
    QFETCH(QString, query);
    QFETCH(QString, summary);
    QFETCH(bool, choose);
    for (int i = 1; i <= 3; ++i)
        addProject(QStringLiteral("برج %1").arg(i));
    openScreen();
    WorkspaceSearchBox* box = m_screen->searchBox();
    QApplication::setActiveWindow(m_navigator.get());

    // A blank field only takes the focus.
    box->field()->setText(QStringLiteral("   "));
    box->searchButton()->click();
    QVERIFY(box->field()->hasFocus());

    box->field()->setText(query);
    QString seenTitle;
    QString seenSummary;
    // The handler runs when the results dialog opens and records its title and summary before
    // acting.
    GuiTest::whenDialogShows([&](OverlayDialog* dialog) {
        auto* results = qobject_cast<SearchResultsDialog*>(dialog);
        QVERIFY(results);
        seenTitle = results->findChild<QLabel*>(QStringLiteral("dialogTitle"))->accessibleName();
        seenSummary = results->findChild<QLabel*>(QStringLiteral("resultSummary"))->text();
        if (choose) {
            QCOMPARE(results->resultList()->count(), 3);
            QListWidget* list = results->resultList();
            // Newest first, so item 2 is "برج 1".
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(2)).center());
        } else {
            QVERIFY(!results->resultList());
            results->findChild<QPushButton*>(QStringLiteral("closeResults"))->click();
        }
    });
    box->searchButton()->click();
    QCOMPARE(seenTitle,
             QStringLiteral("نتایج جست‌وجو برای «") + query + QStringLiteral("»"));
    QCOMPARE(seenSummary, summary);
    // Choosing a result opens it and clears the field; closing the dialog leaves the query in the
    // field and the dashboard on top.
    if (choose) {
        KelvaraProjectTreeScreen* tree = nullptr;
        QTRY_VERIFY((tree = top<KelvaraProjectTreeScreen>(m_navigator.get())));
        QCOMPARE(tree->project().name, QStringLiteral("برج 1"));
        QCOMPARE(box->field()->text(), QString());
    } else {
        QCOMPARE(m_navigator->depth(), 1);
        QCOMPARE(box->field()->text(), query);
    }
}

void TestWorkspaceScreen::signOut()
{
    // The scripted server answers both the login and the logout request with success.
    m_server->reply("POST", QStringLiteral("/api/auth/login"), 200,
                    R"({"token":"tok","user":{"username":"reza","name":"رضا"}})");
    m_server->reply("POST", QStringLiteral("/api/auth/logout"), 200, R"({})");
    bool signedIn = false;
    // Sign-in completes through the callback. QTRY waits until it has reported success.
    m_session->signIn(QStringLiteral("reza"), QStringLiteral("Rebar#2026"), [&](bool ok) { signedIn = ok; });
    QTRY_VERIFY(signedIn);

    // The gate shows the workspace to a signed-in user, and the login screen once the sidebar signed out.
    AuthGate gate(m_session.get());
    gate.resize(1280, 720);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));
    // A signed-in session makes the gate show its signed-in view, which is the workspace.
    QCOMPARE(gate.currentKey(), QStringLiteral("signed-in"));
    auto* workspace = qobject_cast<WorkspaceScreen*>(gate.currentView());
    QVERIFY(workspace);
    workspace->sidebar()->item(QStringLiteral("خروج از حساب"))->click();
    // The sidebar command ends the session through the logout request. The gate then switches back
    // to the login view.
    QTRY_VERIFY(!m_session->isSignedIn());
    QTRY_COMPARE(gate.currentKey(), QStringLiteral("login"));
}

void TestWorkspaceScreen::compactLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("sidebar");
    QTest::addColumn<bool>("stacked");
    // Compact below 1080, where the sidebar narrows from 260 to 210. The stacked header does not
    // follow width alone: 1079 (compact, narrower sidebar) keeps it in one line, while 1080 stacks
    // it.
    QTest::newRow("1000") << 1000 << true << 210 << true;
    QTest::newRow("1079") << 1079 << true << 210 << false;
    QTest::newRow("1080") << 1080 << false << 260 << true;
    QTest::newRow("1280") << 1280 << false << 260 << false;
    QTest::newRow("1920") << 1920 << false << 260 << false;
}

void TestWorkspaceScreen::compactLayout()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    QFETCH(int, sidebar);
    QFETCH(bool, stacked);
    addProject(QStringLiteral("برج"));
    openScreen();
    m_navigator->resize(width, 800);
    // QTRY waits for the resize to reach the screen before the layout flags are read.
    QTRY_COMPARE(m_screen->width(), width);
    QCOMPARE(m_screen->isCompact(), compact);
    QCOMPARE(m_screen->sidebar()->width(), sidebar);
    QCOMPARE(m_screen->isHeaderStacked(), stacked);
    const QList<MetricCard*> metrics = m_screen->metricCards();
    // Two figures to a row in the compact layout, four otherwise.
    QTRY_COMPARE(metrics[2]->y() == metrics[0]->y(), !compact);
    // The first two figures share a row in both layouts.
    QCOMPARE(metrics[1]->y(), metrics[0]->y());
    // One column of cards: quick actions below continue work.
    auto* quick = m_screen->quickActions()->parentWidget();
    auto* resume = m_screen->continueCard()->parentWidget();
    // In the compact layout quick actions sit below the continue card; otherwise they are level
    // with it or above.
    QTRY_COMPARE(quick->y() > resume->y(), compact);
}

void TestWorkspaceScreen::commandsAreAccessibleByTheirText()
{
    addProject(QStringLiteral("برج"));
    openScreen();
    QList<QAbstractButton*> commands;
    // The active item stands for the current page and is left out. The 7 other sidebar items are
    // commands.
    for (WorkspaceNavItem* item : m_screen->sidebar()->items()) {
        if (!item->isActive())
            commands << item;
    }
    QCOMPARE(commands.size(), 7);
    for (QuickTile* tile : m_screen->quickActions()->tiles())
        commands << tile;
    for (ProjectRow* r : m_screen->recentCard()->rows())
        commands << r;
    // 14 in all: 7 sidebar commands, one row for the single project, so 6 quick-action tiles.
    QCOMPARE(commands.size(), 14);
    for (QAbstractButton* button : commands) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), button->text());
        QVERIFY(face->actionInterface());
        QVERIFY2(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                 qPrintable(button->text()));
        // Every command can also be reached with Tab.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
    }
    // Pressing through the accessibility interface runs the command.
    QAccessibleInterface* help =
        QAccessible::queryAccessibleInterface(m_screen->quickActions()->tile(QStringLiteral("راهنمای سریع")));
    help->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(top<KelvaraHelpScreen>(m_navigator.get()));
    m_navigator->pop();
    QAccessibleInterface* rowFace = QAccessible::queryAccessibleInterface(row(QStringLiteral("برج")));
    // Rows expose an accessibility interface too; the list above already checked their name and
    // press action.
    QVERIFY(rowFace);
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(m_screen->sidebar()->item(QStringLiteral("پروژه‌ها")));
    list->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(top<KelvaraProjectListScreen>(m_navigator.get()));
}

void TestWorkspaceScreen::taglineTypesOut()
{
    openScreen();
    TypewriterTagline* tagline = m_screen->tagline();
    QVERIFY(tagline->fullText().startsWith(QStringLiteral("دورنیکا")));
    // Shortly after opening, the tagline has not shown all its characters yet. It must finish
    // within 5 seconds.
    QVERIFY(tagline->visibleCount() < tagline->fullText().size());
    QTRY_COMPARE_WITH_TIMEOUT(tagline->visibleCount(), int(tagline->fullText().size()), 5000);
    QVERIFY(!tagline->isTyping());
    // Restarting sets the visible count back to zero and starts typing again.
    tagline->restart();
    QCOMPARE(tagline->visibleCount(), 0);
    QVERIFY(tagline->isTyping());
}

// Pictures of a dashboard with a dozen projects for looking at by eye; only when
// KELVARA_SCREENSHOT_DIR names a folder.
// The backup library is read on a thread of its own; the dashboard shows its lines once it is done.
void TestWorkspaceScreen::backupLinesArriveAfterTheirRead()
{
    QTemporaryDir documents;
    const QByteArray before = qgetenv("KELVARA_DOCUMENTS_DIR");
    // Backup files go to a temporary documents folder. The scope guard puts the old value back
    // even when a failing QTRY returns early.
    qputenv("KELVARA_DOCUMENTS_DIR", documents.path().toUtf8());
    const auto restore = qScopeGuard([&before] { qputenv("KELVARA_DOCUMENTS_DIR", before); });
    const qint64 id = addProject(QStringLiteral("برج"));
    // The backup is made before the screen opens, so its activity line can only come from the read
    // done after opening.
    KelvaraBackupService(*m_database).createBackupFile({*ProjectRepository(*m_database).getById(id)});
    openScreen();
    QTRY_VERIFY(m_screen->activityCard()->rowTexts().contains(QStringLiteral("پشتیبان پروژه برج ساخته شد")));
}

void TestWorkspaceScreen::screenshots()
{
    const QString folder = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    // Skipped unless the variable names a folder, so ordinary runs write no files.
    if (folder.isEmpty())
        QSKIP("KELVARA_SCREENSHOT_DIR is not set");
    const QStringList names = {"برج مسکونی کیان",
                               "مجتمع اداری پارس",
                               "بیمارستان ۲۲۰ تختخوابی شهید رجایی",
                               "مدرسه ۱۲ کلاسه",
                               "پل عابر پیاده میدان آزادی",
                               "ساختمان پزشکان نور",
                               "انبار مرکزی",
                               "هتل ساحلی",
                               "پارکینگ طبقاتی",
                               "سالن ورزشی",
                               "مسجد محله",
                               "ویلای شمال"};
    // Every third project (i = 0, 3, 6, 9) has no employer, and i divisible by 4 gets no rows. For
    // example, i = 5 gets employer "منطقه 5" and 15 rows, while i = 4 gets an employer but no
    // rows.
    for (int i = 0; i < names.size(); ++i)
        addProject(names[i], i % 3 ? QStringLiteral("شهرداری منطقه %1").arg(i) : QString(),
                   i % 4 ? i * 3 : 0);
    openScreen();
    QTest::qWait(3500); // the tagline has typed out
    for (const QSize& size : {QSize(1280, 720), QSize(1920, 1080), QSize(1000, 720)}) {
        m_navigator->resize(size);
        // Gives the layout time to settle at the new size before grabbing.
        QTest::qWait(300);
        m_navigator->grab().save(
            QStringLiteral("%1/workspace-%2x%3.png").arg(folder).arg(size.width()).arg(size.height()));
        // The whole dashboard, scrolled content included.
        QWidget* content = m_screen->scrollArea()->widget();
        content->grab().save(QStringLiteral("%1/workspace-%2-full.png").arg(folder).arg(size.width()));
    }
    m_navigator->resize(1280, 720);
    QApplication::setActiveWindow(m_navigator.get());
    m_screen->searchBox()->field()->setFocus();
    // One letter opens the suggestion list for the search picture.
    GuiTest::typeText(m_screen->searchBox()->field(), QStringLiteral("م"));
    QTest::qWait(200);
    m_navigator->grab().save(QStringLiteral("%1/workspace-search.png").arg(folder));
    QMenu* menu =
        m_screen->recentCard()->showMenu(m_screen->controller().data()->projects.front(), QPoint(300, 300));
    QTest::qWait(200);
    menu->grab().save(QStringLiteral("%1/workspace-menu.png").arg(folder));
    menu->close();
    m_screen->searchBox()->field()->setText(QStringLiteral("م"));
    // The results dialog is grabbed and then rejected, so the click below returns with the dialog
    // closed.
    GuiTest::whenDialogShows([&](OverlayDialog* dialog) {
        dialog->grab().save(QStringLiteral("%1/workspace-results.png").arg(folder));
        dialog->reject();
    });
    m_screen->searchBox()->searchButton()->click();
}

QTEST_MAIN(TestWorkspaceScreen)
// Every command of the hub ends on its own screen, with the project the user picked where it asks
// for one, and the dashboard shows again when that screen closes.
void TestWorkspaceScreen::hubCommandsOpenTheirScreens_data()
{
    // picksProject marks the commands that ask the project picker first. screenClass is the
    // namespace-qualified name the pushed screen's meta-object reports.
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("picksProject");
    QTest::addColumn<QString>("screenClass");
    QTest::newRow("rebar entry") << "openRebarEntry" << true << "kelvara::KelvaraRebarEntryScreen";
    QTest::newRow("PDF report") << "exportPdf" << true << "kelvara::KelvaraReportScreen";
    QTest::newRow("backup") << "backup" << false << "kelvara::KelvaraBackupProjectSelectionScreen";
    QTest::newRow("restore") << "restore" << false << "kelvara::KelvaraRestoreProjectScreen";
    QTest::newRow("backup files") << "manageBackups" << false
                                  << "kelvara::KelvaraBackupFilesManagementScreen";
    QTest::newRow("settings") << "settings" << false << "kelvara::SettingsScreen";
    QTest::newRow("help") << "help" << false << "kelvara::KelvaraHelpScreen";
}

void TestWorkspaceScreen::hubCommandsOpenTheirScreens()
{
    QFETCH(QString, command);
    QFETCH(bool, picksProject);
    QFETCH(QString, screenClass);
    // The one project has two rebar rows and is the id the picker answers with.
    const qint64 id = addProject(QStringLiteral("برج"), QString(), 2);
    openScreen();
    DialogSeam dialogs;
    if (picksProject)
        dialogs.answer(id);
    WorkspaceActions& actions = m_screen->actions();
    // The command name picks the WorkspaceActions method. Settings also needs the session.
    if (command == u"openRebarEntry")
        actions.openRebarEntry(m_screen);
    else if (command == u"exportPdf")
        actions.exportPdf(m_screen);
    else if (command == u"backup")
        actions.backup(m_screen);
    else if (command == u"restore")
        actions.restore(m_screen);
    else if (command == u"manageBackups")
        actions.manageBackups(m_screen);
    else if (command == u"settings")
        actions.settings(m_screen, *m_session);
    else
        actions.help(m_screen);
    // QTRY because a command may push its screen after returning to the event loop.
    QTRY_COMPARE(QString::fromLatin1(m_navigator->top()->metaObject()->className()), screenClass);
    if (picksProject) {
        // Only the commands that need a project ask exactly one picker question.
        QCOMPARE(dialogs.requests().size(), 1);
        QCOMPARE(dialogs.requests()[0].kind, DialogKind::projectPicker);
    }
    m_navigator->pop();
    // Popping the command's screen leaves the dashboard on top again.
    QTRY_COMPARE(m_navigator->top(), static_cast<QWidget*>(m_screen));
}

#include "tst_workspacescreen.moc"
