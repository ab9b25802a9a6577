// The project list, the project form and the project detail screen over a database of their own:
// listing, creating, editing, copying and deleting projects, the refusals and failures on the way,
// and the contract data of one project. With KELVARA_SCREENSHOT_DIR set, the screenshots test writes
// pictures of the screens there for a visual check.

#include "GuiTestSupport.h"
#include "app/projects/KelvaraProjectCreateScreen.h"
#include "app/projects/KelvaraProjectDetailScreen.h"
#include "app/projects/KelvaraProjectListScreen.h"
#include "app/shell/Navigator.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "app/widgets/TextBlock.h"
#include "core/db/KelvaraDatabase.h"
#include "core/model/KelvaraRebarItem.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/util/Clock.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <SQLiteCpp/Database.h>

using namespace kelvara;
using namespace GuiTest;

// Drives the project screens through a Navigator the way a user would, each test and each data row
// on a fresh temporary database file. init builds the temporary directory, database,
// ProjectRepository, ManualClock and a shown right-to-left Navigator, and cleanup takes them down
// in the reverse order, navigator first. Tests seed rows with addProject, which moves the clock a
// minute per row so the change order is fixed, then push a list screen with openList and check
// what it shows. DialogSeam scripts the answers to the screens' dialogs and records each question,
// sabotage runs raw SQL so the store refuses or fails, and the detail screen's tree factory is
// replaced once by a stub that records project ids. The metatype declaration lets a QSignalSpy's
// saved argument be read back with value<KelvaraProject>().
Q_DECLARE_METATYPE(kelvara::KelvaraProject)

namespace {

// Every test's clock starts here. A project created through the form before any addProject call is
// stamped exactly this instant, as createSavesAPersianNameAndReturnsIt checks.
const QDateTime kStart(QDate(2025, 3, 1), QTime(10, 0));

// Keeps the vector's order, so a comparison against it checks the listing order as well as which
// projects are shown; an empty vector gives an empty list.
QStringList names(const std::vector<KelvaraProject>& projects)
{
    QStringList list;
    for (const KelvaraProject& project : projects)
        list << project.name;
    return list;
}

// qobject_cast yields null when the top screen is of another type, so QVERIFY on the result checks
// which kind of screen is showing.
template <typename T> T* top(Navigator* navigator)
{
    return qobject_cast<T*>(navigator->top());
}

// Texts come back in the order of the given list; the detail test relies on the first label of the
// contract panel being its heading.
QStringList textsOf(const QList<QLabel*>& labels)
{
    QStringList texts;
    for (const QLabel* label : labels)
        texts << label->text();
    return texts;
}

// Every QLabel of a screen shows plain text, so names with markup read as typed.
bool allLabelsPlain(const QWidget* screen)
{
    // findChildren searches recursively, so labels nested inside cards and panels count too; a
    // screen with no labels at all passes, since all_of is true on an empty range.
    const QList<QLabel*> labels = screen->findChildren<QLabel*>();
    return std::all_of(labels.begin(), labels.end(),
                       [](const QLabel* label) { return label->textFormat() == Qt::PlainText; });
}

// Depth-first and pre-order, the root first; a child index that gives no interface is skipped
// rather than followed.
QList<QAccessibleInterface*> accessibleNodes(QAccessibleInterface* root)
{
    QList<QAccessibleInterface*> nodes{root};
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface* child = root->child(i))
            nodes += accessibleNodes(child);
    }
    return nodes;
}

// Controls on screen that a screen reader could not name.
QStringList unnamedControls(QWidget* screen)
{
    // Only these roles count as controls that need a name; labels, panes and other roles are never
    // checked.
    static const QList<QAccessible::Role> controls = {
        QAccessible::PushButton, QAccessible::CheckBox, QAccessible::EditableText, QAccessible::ComboBox,
        QAccessible::List,       QAccessible::ListItem, QAccessible::Tree,         QAccessible::TreeItem};
    QStringList unnamed;
    // Walks the whole accessibility tree under the screen, not just its direct children.
    for (QAccessibleInterface* node : accessibleNodes(QAccessible::queryAccessibleInterface(screen))) {
        // Hidden nodes are left out, and a name of only spaces counts as missing because it is
        // trimmed first.
        if (controls.contains(node->role()) && !node->state().invisible &&
            node->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << (node->object() ? node->object()->objectName() : QStringLiteral("item"));
    }
    return unnamed;
}

} // namespace

// QtTest runs each private slot as a test: initTestCase once, init before and cleanup after every
// test function and every data row.
class TestProjectScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listShowsNewestChangeFirst();
    // Each _data slot fills a table whose rows the paired test runs once each, under the row's
    // name.
    void cardSummary_data();
    void cardSummary();
    void emptyListOffersTheFirstProject();
    void cardsOpenOnClickAndOfferTheirCommands();
    void listIsUsedFromTheKeyboard();
    void cardsAreItemsForTheAccessibilityBus();

    void createRefusesABlankName_data();
    void createRefusesABlankName();
    void createSavesAPersianNameAndReturnsIt();
    void formRefusesAContractDateTheCalendarHasNot_data();
    void formRefusesAContractDateTheCalendarHasNot();
    void fieldsTakeWhatTheScheduleLaysOut();
    void editKeepsCreatedAt();
    void formPutsThePreviewBelowWhenNarrow();
    void leavingTheFormAsksBeforeDroppingChanges_data();
    void leavingTheFormAsksBeforeDroppingChanges();
    void failingSaveKeepsWhatWasTyped_data();
    void failingSaveKeepsWhatWasTyped();

    void suggestCloneName_data();
    void suggestCloneName();
    void copy_data();
    void copy();
    void copyEndsWithoutCopying_data();
    void copyEndsWithoutCopying();

    void deleteActsOnlyOnConfirmation_data();
    void deleteActsOnlyOnConfirmation();
    void failuresShowTheirNotice_data();
    void failuresShowTheirNotice();
    void unreadableFileIsNotAnEmptyList_data();
    void unreadableFileIsNotAnEmptyList();

    void detailShowsTheContractData_data();
    void detailShowsTheContractData();

    void screenshots();

private:
    qint64 addProject(const QString& name, const QString& employer = {}, const QString& contractNumber = {});
    KelvaraProjectListScreen* openList();
    QString currentNotice() const;
    void sabotage(const QString& sql);

    // Built first in init and dropped last in cleanup, so the database file lives in a directory
    // that exists for the whole test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Opened with the same short busy timeout the program's window uses, so lock waits in these
    // tests are the window's own.
    std::unique_ptr<KelvaraDatabase> m_database;
    std::unique_ptr<ProjectRepository> m_repository;
    std::unique_ptr<Navigator> m_navigator;
    // Installed as the current Clock in init and removed in cleanup; tests move it forward to give
    // rows distinct change stamps.
    ManualClock m_clock{kStart};
    // Ids the stub tree factory was called with, -1 for a project without an id; cleared in init,
    // so each test sees only its own openings.
    QList<qint64> m_treeOpenedFor;
};

// Runs once for the whole file: the assets, the right-to-left direction and the tree factory stay
// in place across all tests.
void TestProjectScreens::initTestCase()
{
    loadAppAssets();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The factory captures this, which lives for the whole run; it ignores the database and
    // returns a widget named treeStub, so tests check the navigator's top by object name instead
    // of building the real tree screen.
    KelvaraProjectDetailScreen::setTreeScreenFactory([this](const KelvaraProject& project, KelvaraDatabase&) {
        m_treeOpenedFor << project.id.value_or(-1);
        auto* stub = new QWidget;
        stub->setObjectName(QStringLiteral("treeStub"));
        return stub;
    });
}

void TestProjectScreens::init()
{
    // A new directory per test and per data row, so each starts from a file with no projects.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // As the program's own: the window's connection waits only a moment for a lock.
    m_database = std::make_unique<KelvaraDatabase>(m_dir->filePath(QStringLiteral("kelvara.db")),
                                                   KelvaraDatabase::kUiBusyTimeoutMs);
    // The repository works on the same database object the screens are given, so rows it writes
    // are what the screens read.
    m_repository = std::make_unique<ProjectRepository>(*m_database);
    // Earlier tests moved the clock on; without this reset, created and updated stamps would
    // depend on the test order.
    m_clock.set(kStart);
    Clock::setCurrent(&m_clock);
    m_treeOpenedFor.clear();

    m_navigator = std::make_unique<Navigator>(new QWidget);
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    // 1280 by 720 is wide enough for the form's side-by-side layout;
    // formPutsThePreviewBelowWhenNarrow shrinks the window to cross into the narrow one.
    m_navigator->resize(1280, 720);
    m_navigator->show();
    // Waiting for exposure makes geometry, hit tests and grabs work on a real on-screen window.
    QVERIFY(QTest::qWaitForWindowExposed(m_navigator.get()));
}

void TestProjectScreens::cleanup()
{
    // A menu left open by a failed check would otherwise still be the active popup when the next
    // test checks for one.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // The navigator goes first and deferred deletions are flushed right after, so screens queued
    // with deleteLater are destroyed while the database they were built on still exists.
    m_navigator.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_repository.reset();
    m_database.reset();
    m_dir.reset();
    // Clock::current no longer points at this test's ManualClock once the test is over.
    Clock::setCurrent(nullptr);
}

// Moves the clock before creating, so each row gets a later stamp than the previous one; after
// init, three calls stamp kStart plus one, two and three minutes. Only the name, employer and
// contract number are set, and the repository's id is returned.
qint64 TestProjectScreens::addProject(const QString& name, const QString& employer,
                                      const QString& contractNumber)
{
    m_clock.advanceMs(60'000); // each project changes a minute after the one before
    KelvaraProject project;
    project.name = name;
    project.employer = employer;
    project.contractNumber = contractNumber;
    return m_repository->create(project);
}

KelvaraProjectListScreen* TestProjectScreens::openList()
{
    // The screen reads the database while it is being built and pushed; tests read projects()
    // right after this call, and listShowsNewestChangeFirst checks the load has already finished
    // when the file is readable.
    auto* list = new KelvaraProjectListScreen(*m_database);
    m_navigator->push(list);
    return list;
}

QString TestProjectScreens::currentNotice() const
{
    NoticeHost* host = NoticeHost::find(m_navigator.get());
    // Empty both when no notice host exists and when it shows nothing, so comparing with QString()
    // accepts either.
    return host ? host->currentMessage() : QString();
}

void TestProjectScreens::sabotage(const QString& sql)
{
    // Runs the SQL on the very connection the screens use, past the repository: adding aborting
    // triggers, renaming the table, or writing values longer than the form accepts.
    m_database->database().execute(sql);
}

// ---------------------------------------------------------------------------------------------
// The list

void TestProjectScreens::listShowsNewestChangeFirst()
{
    // Created at kStart plus one minute, the oldest of the three.
    const qint64 first = addProject(QStringLiteral("برج کیان"));
    addProject(QStringLiteral("مجتمع یاس"));
    addProject(QStringLiteral("Tower 12"));
    // The update is stamped at plus four minutes, after all three creations, so the first project
    // moves to the top; then Tower 12 at plus three and the second project at plus two, which is
    // the order checked below.
    m_clock.advanceMs(60'000);
    KelvaraProject changed = *m_repository->getById(first);
    changed.employer = QStringLiteral("شرکت نیک سازان");
    m_repository->update(changed);

    KelvaraProjectListScreen* list = openList();
    // With a readable file the load has finished by the time the screen is on top.
    QVERIFY(!list->isLoading());
    // With rows present the list page is shown, not the empty page.
    QCOMPARE(list->currentPage(), list->listView());
    QCOMPARE(names(list->projects()), (QStringList{QStringLiteral("برج کیان"), QStringLiteral("Tower 12"),
                                                   QStringLiteral("مجتمع یاس")}));
    QCOMPARE(list->frame()->breadcrumb(), QStringLiteral("میز کار / پروژه‌ها"));
    QCOMPARE(list->frame()->title(), QStringLiteral("پروژه‌های کلوارا"));

    // Cards follow one another downwards, at most 1000 wide and centred.
    QListView* view = list->listView();
    const QRect firstCard = view->visualRect(view->model()->index(0, 0));
    const QRect secondCard = view->visualRect(view->model()->index(1, 0));
    // The first card's bottom lies above the second's top: they do not overlap.
    QVERIFY(firstCard.bottom() < secondCard.top());
    auto* delegate = qobject_cast<ProjectCardDelegate*>(view->itemDelegate());
    QVERIFY(delegate);
    // The window is 1280 wide, so the card only reaches the maximum width because it is capped.
    QCOMPARE(delegate->cardRect(firstCard).width(), ProjectCardDelegate::kMaxCardWidth);

    // The refresh button reads the store again.
    addProject(QStringLiteral("پروژه تازه"));
    auto* refresh = list->findChild<QToolButton*>(QStringLiteral("refreshProjects"));
    QCOMPARE(refresh->toolTip(), QStringLiteral("بارگذاری مجدد"));
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(list->projects().front().name, QStringLiteral("پروژه تازه"));
    // Three earlier projects and the new one: the refresh read the whole store again rather than
    // adding to what was shown.
    QCOMPARE(list->projects().size(), std::size_t(4));
}

void TestProjectScreens::cardSummary_data()
{
    QTest::addColumn<QString>("contractNumber");
    QTest::addColumn<QString>("employer");
    QTest::addColumn<QString>("summary");
    QTest::newRow("nothing") << QString() << QString() << QStringLiteral("شماره قرارداد ثبت نشده");
    QTest::newRow("blank number, employer")
        << QStringLiteral("   ") << QStringLiteral("شرکت آبادگران")
        << QStringLiteral("شماره قرارداد ثبت نشده  ·  کارفرما: شرکت آبادگران");
    QTest::newRow("number in Persian digits")
        << QStringLiteral("1403/57") << QStringLiteral("  ") << QStringLiteral("قرارداد: ۱۴۰۳/۵۷");
    QTest::newRow("both, trimmed") << QStringLiteral(" ق-12 ") << QStringLiteral(" شرکت راهساز ")
                                   << QStringLiteral("قرارداد: ق-۱۲  ·  کارفرما: شرکت راهساز");
}

void TestProjectScreens::cardSummary()
{
    QFETCH(QString, contractNumber);
    QFETCH(QString, employer);
    QFETCH(QString, summary);
    addProject(QStringLiteral("برج کیان"), employer, contractNumber);
    KelvaraProjectListScreen* list = openList();
    // The only project sits in row 0; the summary is read straight from the model's SummaryRole,
    // not from the painted card.
    QCOMPARE(list->model()->index(0, 0).data(ProjectListModel::SummaryRole).toString(), summary);
}

void TestProjectScreens::emptyListOffersTheFirstProject()
{
    KelvaraProjectListScreen* list = openList();
    // No projects, so the empty page is current instead of the list.
    QCOMPARE(list->currentPage(), list->emptyPage());
    QStringList texts;
    // Collects every TextBlock of the empty page in child order, so the heading and the hint are
    // both checked and in that order.
    for (const TextBlock* block : list->emptyPage()->findChildren<TextBlock*>())
        texts << block->text();
    QCOMPARE(texts, (QStringList{
                        QStringLiteral("هنوز پروژه‌ای ساخته نشده است"),
                        QStringLiteral("اولین پروژه را ایجاد کنید تا اطلاعات قرارداد و ساختار آن را "
                                       "مرحله‌به‌مرحله بسازید."),
                    }));
    auto* first = list->findChild<QPushButton*>(QStringLiteral("createFirstProject"));
    QCOMPARE(first->text(), QStringLiteral("ایجاد اولین پروژه"));
    // The first-project button opens the form for a new project, not for editing.
    QTest::mouseClick(first, Qt::LeftButton);
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QVERIFY(form);
    QVERIFY(!form->isEditing());

    // Leaving the form without saving stores nothing and shows the empty list again.
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    // QTRY because the navigator may pop on a later pass of the event loop.
    QTRY_COMPARE(m_navigator->top(), list);
    QCOMPARE(list->currentPage(), list->emptyPage());
    // Back on the empty page, the header's new-project button is present as well.
    QCOMPARE(list->findChild<QPushButton*>(QStringLiteral("newProject"))->text(),
             QStringLiteral("پروژه جدید"));
}

void TestProjectScreens::cardsOpenOnClickAndOfferTheirCommands()
{
    // Added first, so it lists second, in row 1, under the newer project.
    const qint64 older = addProject(QStringLiteral("مجتمع یاس"));
    addProject(QStringLiteral("برج کیان"), QStringLiteral("شرکت نیک سازان"));
    KelvaraProjectListScreen* list = openList();
    QListView* view = list->listView();
    auto* delegate = qobject_cast<ProjectCardDelegate*>(view->itemDelegate());

    // A click on the card opens the project.
    const QRect second = view->visualRect(view->model()->index(1, 0));
    // Clicks the centre of the card drawn inside row 1's item rectangle; the test expects this to
    // open the older project.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, delegate->cardRect(second).center());
    auto* detail = top<KelvaraProjectDetailScreen>(m_navigator.get());
    QVERIFY(detail);
    QCOMPARE(detail->project().id, std::optional<qint64>(older));
    // The detail screen's back button returns to the same list screen object.
    QTest::mouseClick(detail->backButton(), Qt::LeftButton);
    QTRY_COMPARE(m_navigator->top(), list);

    // A right click shows the menu at the pointer.
    const QRect first = view->visualRect(view->model()->index(0, 0));
    const QPoint inside = delegate->cardRect(first).center();
    // A mouse-reason context event at the card's centre, with its global position, stands in for a
    // right click.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, inside, view->viewport()->mapToGlobal(inside));
    QApplication::sendEvent(view->viewport(), &rightClick);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("—") : action->text());
    QCOMPARE(entries, (QStringList{QStringLiteral("باز کردن پروژه"), QStringLiteral("ویرایش اطلاعات پروژه"),
                                   QStringLiteral("کپی کردن پروژه"), QStringLiteral("—"),
                                   QStringLiteral("حذف پروژه")}));
    // Closing is waited for, so the next step does not find this menu still active.
    menu->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());

    // The menu button shows the same menu; its edit entry opens the form on that project.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, delegate->menuButtonRect(first).center());
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QVERIFY(m_navigator->top() == list); // the button does not open the card
    // Entry 1 is the edit entry, by the order checked above.
    menu->actions().at(1)->trigger();
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QVERIFY(form);
    QVERIFY(form->isEditing());
    // Row 0 is the newer project, so the form is filled with its name and employer.
    QCOMPARE(form->field(KelvaraProjectCreateScreen::Field::name)->text(), QStringLiteral("برج کیان"));
    QCOMPARE(form->field(KelvaraProjectCreateScreen::Field::employer)->text(),
             QStringLiteral("شرکت نیک سازان"));
}

void TestProjectScreens::listIsUsedFromTheKeyboard()
{
    addProject(QStringLiteral("مجتمع یاس"));
    addProject(QStringLiteral("برج کیان"));
    addProject(QStringLiteral("پل عابر"));
    // Key events and focus only reach the widgets while the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
    KelvaraProjectListScreen* list = openList();
    QListView* view = list->listView();
    // The cards have the keyboard as soon as the list opens, with a current card.
    QTRY_COMPARE(QApplication::focusWidget(), view);
    QCOMPARE(view->currentIndex().row(), 0);

    // Keys go to whatever holds focus, as a real key press would, not straight to the view.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Down moves to row 1, the second newest project.
    QCOMPARE(view->currentIndex().row(), 1);
    // The current card is drawn apart from the others.
    const QImage picture = view->viewport()->grab().toImage();
    auto* delegate = qobject_cast<ProjectCardDelegate*>(view->itemDelegate());
    // Samples the pixel one row below the card's top edge, in the middle: the border line of that
    // card in the grabbed viewport.
    const auto borderColour = [&](int row) {
        const QRect card = delegate->cardRect(view->visualRect(view->model()->index(row, 0)));
        return picture.pixelColor(card.center().x(), card.top() + 1);
    };
    // The current card's border is teal and the first card's is not, so the highlight follows the
    // keyboard.
    QCOMPARE(borderColour(1), KitStyle::teal());
    QVERIFY(borderColour(0) != KitStyle::teal());

    // Return opens the current card, row 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* detail = top<KelvaraProjectDetailScreen>(m_navigator.get());
    QVERIFY(detail);
    QCOMPARE(detail->project().name, QStringLiteral("برج کیان"));
    // Escape goes back; the keyboard is on the same card again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(m_navigator->top(), list);
    QTRY_COMPARE(QApplication::focusWidget(), view);
    // After coming back, the current row is still 1, not reset to the top.
    QCOMPARE(view->currentIndex().row(), 1);

    // The menu key, and Shift+F10, open the current card's menu.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("projectMenu"));
        menu->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
}

void TestProjectScreens::cardsAreItemsForTheAccessibilityBus()
{
    // Contract number only, added first, so it lists second; the next project has only an employer
    // and lists first.
    addProject(QStringLiteral("مجتمع یاس"), QString(), QStringLiteral("12"));
    addProject(QStringLiteral("برج کیان"), QStringLiteral("شرکت نیک سازان"));
    KelvaraProjectListScreen* list = openList();
    // On the list screen every control from the listed roles has a name.
    QCOMPARE(unnamedControls(list).join(u','), QString());

    QAccessibleInterface* cards = QAccessible::queryAccessibleInterface(list->listView());
    QCOMPARE(cards->role(), QAccessible::List);
    // One accessible child per card, with the list role on the view.
    QCOMPARE(cards->childCount(), 2);
    QStringList shown;
    for (int i = 0; i < cards->childCount(); ++i) {
        QAccessibleInterface* card = cards->child(i);
        QCOMPARE(card->role(), QAccessible::ListItem);
        QCOMPARE(card->parent(), cards);
        // Each card reports the list as its parent and its own position back, so a screen reader
        // can walk the list both ways.
        QCOMPARE(cards->indexOfChild(card), i);
        // The name is the project name and the description is the same summary text the model
        // gives the card.
        shown << card->text(QAccessible::Name) + QStringLiteral(" | ") + card->text(QAccessible::Description);
    }
    QCOMPARE(shown,
             (QStringList{QStringLiteral("برج کیان | شماره قرارداد ثبت نشده  ·  کارفرما: شرکت نیک سازان"),
                          QStringLiteral("مجتمع یاس | قرارداد: ۱۲")}));

    // The card's menu button has its tooltip.
    QListView* view = list->listView();
    // The button's rectangle on row 0's card, from the delegate, since the button is painted and
    // not a widget.
    const QRect button = qobject_cast<ProjectCardDelegate*>(view->itemDelegate())
                             ->menuButtonRect(view->visualRect(view->model()->index(0, 0)));
    // A tooltip help event at the button's centre, sent to the viewport, stands in for hovering
    // there.
    QHelpEvent tip(QEvent::ToolTip, button.center(), view->viewport()->mapToGlobal(button.center()));
    QApplication::sendEvent(view->viewport(), &tip);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("عملیات پروژه"));
    // Hidden so the tooltip does not stay up into later steps.
    QToolTip::hideText();

    // Its menu and its press go where the mouse would.
    QAccessibleActionInterface* actions = cards->child(1)->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                                  QAccessibleActionInterface::showMenuAction()}));
    // The show-menu action opens a popup menu just as the menu button does.
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    QApplication::activePopupWidget()->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(top<KelvaraProjectDetailScreen>(m_navigator.get()));
    QCOMPARE(top<KelvaraProjectDetailScreen>(m_navigator.get())->project().name, QStringLiteral("مجتمع یاس"));
    // The opened detail screen has no unnamed controls either.
    QCOMPARE(unnamedControls(m_navigator->top()).join(u','), QString());

    // The form's fields are named by their labels.
    m_navigator->pop();
    list->createProject();
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QCOMPARE(unnamedControls(form).join(u','), QString());
    // The name field's accessible name is its label's text.
    QCOMPARE(QAccessible::queryAccessibleInterface(form->field(KelvaraProjectCreateScreen::Field::name))
                 ->text(QAccessible::Name),
             QStringLiteral("نام پروژه"));
}

// ---------------------------------------------------------------------------------------------
// The form

void TestProjectScreens::createRefusesABlankName_data()
{
    QTest::addColumn<QString>("name");
    // An empty name and one of only spaces both count as blank, since the name is trimmed before
    // checking.
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << QStringLiteral("    ");
}

void TestProjectScreens::createRefusesABlankName()
{
    QFETCH(QString, name);
    KelvaraProjectListScreen* list = openList();
    list->createProject();
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QVERIFY(form);
    // typeText from the test support types into the field; the employer below is filled so the
    // check covers keeping other input.
    typeText(form->field(KelvaraProjectCreateScreen::Field::name), name);
    typeText(form->field(KelvaraProjectCreateScreen::Field::employer), QStringLiteral("شرکت آبادگران"));
    // The spy starts before saving, so any emission from the click is counted.
    QSignalSpy saved(form, &KelvaraProjectCreateScreen::saved);

    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QCOMPARE(form->nameError(), QStringLiteral("نام پروژه الزامی است."));
    QCOMPARE(saved.count(), 0);
    // Nothing was written, and the form stays on top.
    QVERIFY(m_repository->getAll().empty());
    QCOMPARE(m_navigator->top(), form);
    QCOMPARE(form->field(KelvaraProjectCreateScreen::Field::employer)->text(),
             QStringLiteral("شرکت آبادگران"));
    // While the name is blank the preview shows its prompt instead of a name.
    QCOMPARE(form->previewText(), QStringLiteral("نام پروژه را وارد کنید"));

    // A name clears the message.
    typeText(form->field(KelvaraProjectCreateScreen::Field::name), QStringLiteral("ب"));
    QCOMPARE(form->nameError(), QString());
}

void TestProjectScreens::createSavesAPersianNameAndReturnsIt()
{
    KelvaraProjectListScreen* list = openList();
    QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("newProject")), Qt::LeftButton);
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QVERIFY(form);
    // The header shows the new-project wording, which editKeepsCreatedAt contrasts with the edit
    // wording.
    QCOMPARE(form->frame()->breadcrumb(), QStringLiteral("پروژه‌ها / پروژه جدید"));
    QCOMPARE(form->frame()->title(), QStringLiteral("پروژه جدید"));
    QCOMPARE(form->frame()->subtitle(),
             QStringLiteral("نام پروژه اجباری است؛ سایر اطلاعات را می‌توانید بعداً ویرایش کنید."));
    QCOMPARE(form->findChild<TextBlock*>(QStringLiteral("nextStep"))->text(),
             QStringLiteral("بعد از ذخیره، صفحهٔ ساختار پروژه باز می‌شود تا بخش‌ها و زیرشاخه‌ها را بسازید؛ بعد "
                            "وارد جدول ورود اطلاعات می‌شوید."));
    // All labels are plain text, so names with markup would show as typed.
    QVERIFY(allLabelsPlain(form));

    using F = KelvaraProjectCreateScreen::Field;
    QLineEdit* name = form->field(F::name);
    QCOMPARE(name->placeholderText(), QStringLiteral("مثلاً پروژه ساختمان اداری مرکزی"));
    QCOMPARE(form->field(F::contractDate)->placeholderText(), QStringLiteral("مثلاً ۱۴۰۵/۰۵/۲۵"));
    // The preview shows the name trimmed, without the leading and trailing spaces.
    typeText(name, QStringLiteral("  برج مسکونی نگین "));
    QCOMPARE(form->previewText(), QStringLiteral("برج مسکونی نگین"));
    typeText(form->field(F::employer), QStringLiteral("شرکت عمران پارس "));
    typeText(form->field(F::contractNumber), QStringLiteral("ق-۱۴۰۳/۷۷"));
    // A date in Persian digits with a one-digit month; it is stored exactly as typed.
    typeText(form->field(F::contractDate), QStringLiteral("۱۴۰۵/۵/۲۵"));
    QSignalSpy saved(form, &KelvaraProjectCreateScreen::saved);

    // Return in the name field saves, as the save button would.
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(saved.count(), 1);
    const auto project = saved.at(0).at(0).value<KelvaraProject>();
    QVERIFY(project.id.has_value());
    QCOMPARE(project.name, QStringLiteral("برج مسکونی نگین"));
    // The employer's trailing space is trimmed on save.
    QCOMPARE(project.employer, QStringLiteral("شرکت عمران پارس"));
    QCOMPARE(project.contractNumber, QStringLiteral("ق-۱۴۰۳/۷۷"));
    QCOMPARE(project.contractDate, QStringLiteral("۱۴۰۵/۵/۲۵")); // as typed
    QCOMPARE(project.consultant, QString());
    // No addProject ran, so the clock still stands at kStart.
    QCOMPARE(project.createdAt, std::optional<QDateTime>(kStart));
    // The stored row equals the emitted project in every field.
    QCOMPARE(m_repository->getById(*project.id), std::optional<KelvaraProject>(project));

    // As the form promises, the new project's structure opens; the list waits below it.
    QTRY_COMPARE(m_navigator->top()->objectName(), QStringLiteral("treeStub"));
    // The factory ran once, for the new project's id.
    QCOMPARE(m_treeOpenedFor, QList<qint64>{*project.id});
    // The list under the tree already shows the new project before it is uncovered.
    QCOMPARE(names(list->projects()), QStringList{QStringLiteral("برج مسکونی نگین")});
    m_navigator->pop();
    QTRY_COMPARE(m_navigator->top(), list);
    QCOMPARE(names(list->projects()), QStringList{QStringLiteral("برج مسکونی نگین")});
}

void TestProjectScreens::formRefusesAContractDateTheCalendarHasNot_data()
{
    QTest::addColumn<QString>("date");
    // One row each for a month and day out of range, Esfand 30 in a common year, a date in words,
    // and Esfand 30 in a leap year, the last being accepted.
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::newRow("month 13, day 40")
        << QStringLiteral("۱۴۰۳/۱۳/۴۰")
        << QStringLiteral("تاریخ قرارداد معتبر نیست: ماه باید از ۱ تا ۱۲ باشد.");
    QTest::newRow("Esfand 30 of common 1404")
        << QStringLiteral("۱۴۰۴/۱۲/۳۰")
        << QStringLiteral("تاریخ قرارداد معتبر نیست: اسفند سال ۱۴۰۴ فقط ۲۹ روز دارد.");
    QTest::newRow("words")
        << QStringLiteral("25 مرداد 1405")
        << QStringLiteral("تاریخ قرارداد باید به شکل سال/ماه/روز و به تقویم شمسی باشد، مثلاً ۱۴۰۳/۰۵/۲۵.");
    QTest::newRow("Esfand 30 of leap 1403") << QStringLiteral("۱۴۰۳/۱۲/۳۰") << QString();
}

void TestProjectScreens::formRefusesAContractDateTheCalendarHasNot()
{
    QFETCH(QString, date);
    QFETCH(QString, message);
    KelvaraProjectListScreen* list = openList();
    list->createProject();
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QVERIFY(form);
    using F = KelvaraProjectCreateScreen::Field;
    typeText(form->field(F::name), QStringLiteral("برج کیان"));
    typeText(form->field(F::contractDate), date);
    QSignalSpy saved(form, &KelvaraProjectCreateScreen::saved);

    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // An accepted date: one save, and the stored date is the string as typed.
    if (message.isEmpty()) {
        QCOMPARE(saved.count(), 1);
        QCOMPARE(m_repository->getAll().front().contractDate, date);
        return;
    }
    // The message stands under the date, the keyboard is in it, and nothing is stored.
    QCOMPARE(form->fieldError(F::contractDate), message);
    QVERIFY(form->findChild<QLabel*>(QStringLiteral("fieldError6"))->isVisible());
    QCOMPARE(form->nameError(), QString());
    // The keyboard is moved into the date field the message is about.
    QVERIFY(form->field(F::contractDate)->hasFocus());
    QCOMPARE(saved.count(), 0);
    QVERIFY(m_repository->getAll().empty());
    QCOMPARE(m_navigator->top(), form);

    // Mending the date clears the message, and the project saves.
    form->field(F::contractDate)->clear();
    QCOMPARE(form->fieldError(F::contractDate), QString());
    // Latin digits are accepted too, and stored as typed.
    typeText(form->field(F::contractDate), QStringLiteral("1403/12/30"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(m_repository->getAll().front().contractDate, QStringLiteral("1403/12/30"));
}

// Each field takes as much as the printed schedule lays out; a longer value stored before the limit
// is shown whole and named on saving, not cut unseen.
void TestProjectScreens::fieldsTakeWhatTheScheduleLaysOut()
{
    using F = KelvaraProjectCreateScreen::Field;
    // Five name fields take 150 characters and the contract number takes 50.
    const std::pair<F, int> limits[] = {
        {F::name, 150},       {F::employer, 150},           {F::consultant, 150},
        {F::contractor, 150}, {F::residentSupervisor, 150}, {F::contractNumber, 50}};
    const qint64 id = addProject(QStringLiteral("برج"));
    // 170 characters, past the 150 the employer field allows, written with raw SQL as older data
    // might hold.
    const QString older = QString(170, u'ک');
    sabotage(QStringLiteral("UPDATE projects SET employer = '%1' WHERE id = %2").arg(older).arg(id));
    KelvaraProjectListScreen* list = openList();
    // The form opens on the stored row, long employer included.
    list->editProject(*m_repository->getById(id));
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QVERIFY(form);
    for (const auto& [field, limit] : limits) {
        QLineEdit* edit = form->field(field);
        // The employer shows all 170 characters, so its limit is only enforced on saving; the loop
        // skips its typing check.
        if (field == F::employer) {
            QCOMPARE(edit->text(), older);
            continue;
        }
        QCOMPARE(edit->maxLength(), limit);
        edit->clear();
        // One character more than the limit is typed and one fewer kept: 151 typed into the name
        // leaves 150.
        typeText(edit, QString(limit + 1, u'ن'));
        QCOMPARE(edit->text(), QString(limit, u'ن'));
    }
    QSignalSpy saved(form, &KelvaraProjectCreateScreen::saved);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The save is refused, naming the employer and its 150-character limit.
    QCOMPARE(form->fieldError(F::employer), QStringLiteral("کارفرما نباید بیشتر از ۱۵۰ کاراکتر باشد."));
    QVERIFY(form->field(F::employer)->hasFocus());
    QCOMPARE(saved.count(), 0);
    // The stored row is untouched by the refused save.
    QCOMPARE(m_repository->getById(id)->name, QStringLiteral("برج"));

    // Cutting the employer to 150 characters makes the form valid.
    form->field(F::employer)->setText(older.left(150));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    const KelvaraProject stored = *m_repository->getById(id);
    QCOMPARE(stored.name, QString(150, u'ن'));
    QCOMPARE(stored.employer, older.left(150));
    // Each field is stored at its limit: 150 for the name, 50 for the contract number.
    QCOMPARE(stored.contractNumber, QString(50, u'ن'));
    QTRY_COMPARE(m_navigator->top(), list);
}

void TestProjectScreens::editKeepsCreatedAt()
{
    // Created at kStart plus one minute.
    const qint64 edited = addProject(QStringLiteral("مجتمع یاس"));
    const QDateTime created = m_clock.now();
    addProject(QStringLiteral("برج کیان"));
    // One hour on, the edit is stamped at kStart plus 62 minutes, clearly apart from both
    // creations.
    m_clock.advanceMs(3'600'000);

    KelvaraProjectListScreen* list = openList();
    // The second project is newer, so it lists first, and at(1) below is the one being edited.
    QCOMPARE(list->projects().front().name, QStringLiteral("برج کیان"));
    list->runAction(list->projects().at(1), ProjectAction::edit);
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QVERIFY(form);
    QCOMPARE(form->frame()->breadcrumb(), QStringLiteral("پروژه‌ها / ویرایش اطلاعات پروژه"));
    QCOMPARE(form->frame()->title(), QStringLiteral("ویرایش اطلاعات پروژه"));
    QCOMPARE(form->findChild<TextBlock*>(QStringLiteral("nextStep"))->text(),
             QStringLiteral("بعد از ذخیره به صفحهٔ قبل برمی‌گردید. اطلاعات پروژه را هر زمان می‌توانید با "
                            "راست‌کلیک روی پروژه دوباره ویرایش کنید."));

    QLineEdit* consultant = form->field(KelvaraProjectCreateScreen::Field::consultant);
    typeText(consultant, QStringLiteral("مهندسین مشاور طرح"));
    QSignalSpy saved(form, &KelvaraProjectCreateScreen::saved);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    const auto project = saved.at(0).at(0).value<KelvaraProject>();
    QCOMPARE(project.id, std::optional<qint64>(edited));
    QCOMPARE(project.consultant, QStringLiteral("مهندسین مشاور طرح"));
    QCOMPARE(project.createdAt, std::optional<QDateTime>(created));
    // updatedAt is the clock's time at saving, while createdAt stays at the creation stamp.
    QCOMPARE(project.updatedAt, std::optional<QDateTime>(m_clock.now()));

    QTRY_COMPARE(m_navigator->top(), list);
    // The stub tree factory was never called.
    QVERIFY(m_treeOpenedFor.isEmpty()); // an edit returns to the list
    // The edited project's new stamp is the newest, so it now lists first; still two rows, so the
    // edit inserted nothing.
    QCOMPARE(names(list->projects()), (QStringList{QStringLiteral("مجتمع یاس"), QStringLiteral("برج کیان")}));
    QCOMPARE(m_repository->getAll().size(), std::size_t(2));
}

void TestProjectScreens::formPutsThePreviewBelowWhenNarrow()
{
    // A form for a new project, built directly rather than through the list.
    auto* form = new KelvaraProjectCreateScreen(std::nullopt, *m_database);
    m_navigator->push(form);
    QTRY_VERIFY(form->isWideLayout());
    // Maps a widget's top-left corner into form coordinates, so panels in different parents
    // compare.
    const auto place = [form](QWidget* w) { return w->mapTo(form, QPoint(0, 0)); };
    // Right to left: the form first, on the right; the preview beside it.
    QVERIFY(place(form->previewPanel()).x() + form->previewPanel()->width() <= place(form->formPanel()).x());
    QCOMPARE(place(form->previewPanel()).y(), place(form->formPanel()).y());

    m_navigator->resize(900, 720);
    // At 900 wide the form switches to its narrow layout.
    QTRY_VERIFY(!form->isWideLayout());
    // The preview starts at or below the form panel's bottom edge.
    QTRY_VERIFY(place(form->previewPanel()).y() >=
                place(form->formPanel()).y() + form->formPanel()->height());
}

void TestProjectScreens::leavingTheFormAsksBeforeDroppingChanges_data()
{
    QTest::addColumn<QString>("how");     // escape, cancel or back
    // true discards the changes, false keeps them, and an invalid answer closes the question
    // unanswered, which keeps them too.
    QTest::addColumn<QVariant>("answer"); // discard? invalid: dismissed
    QTest::addColumn<bool>("left");
    QTest::newRow("Escape, keep") << QStringLiteral("escape") << QVariant(false) << false;
    QTest::newRow("Escape, dismissed") << QStringLiteral("escape") << QVariant() << false;
    QTest::newRow("Escape, discard") << QStringLiteral("escape") << QVariant(true) << true;
    QTest::newRow("cancel button, keep") << QStringLiteral("cancel") << QVariant(false) << false;
    QTest::newRow("cancel button, discard") << QStringLiteral("cancel") << QVariant(true) << true;
    QTest::newRow("back button, discard") << QStringLiteral("back") << QVariant(true) << true;
}

void TestProjectScreens::leavingTheFormAsksBeforeDroppingChanges()
{
    QFETCH(QString, how);
    QFETCH(QVariant, answer);
    QFETCH(bool, left);
    // Escape only reaches the focused field while the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
    KelvaraProjectListScreen* list = openList();
    const auto leave = [&](KelvaraProjectCreateScreen* form) {
        if (how == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        else
            QTest::mouseClick(form->frame()->backButton(), Qt::LeftButton);
    };

    // Untouched, the form goes at once.
    {
        // The seam lives only in this block, so its records are gone before the next part sets up
        // its own.
        DialogSeam seam;
        list->createProject();
        auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
        QVERIFY(form);
        // The name field takes focus when the form opens, so Escape goes to it.
        QTRY_COMPARE(QApplication::focusWidget(), form->field(KelvaraProjectCreateScreen::Field::name));
        leave(form);
        QTRY_COMPARE(m_navigator->top(), list);
        // No question was asked for an untouched form.
        QVERIFY(seam.requests().isEmpty());
    }

    // With something typed it asks first.
    list->createProject();
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QTRY_COMPARE(QApplication::focusWidget(), form->field(KelvaraProjectCreateScreen::Field::name));
    // The name field holds focus, so this types the name.
    typeText(QApplication::focusWidget(), QStringLiteral("برج کیان"));
    QVERIFY(form->hasChanges());
    DialogSeam seam;
    if (answer.isValid())
        seam.answer(answer);
    else
        seam.dismiss();
    leave(form);
    QCOMPARE(seam.requests().size(), 1);
    const DialogRequest& question = seam.requests().front();
    QCOMPARE(question.kind, DialogKind::choice);
    QCOMPARE(question.title, QStringLiteral("خروج از فرم"));
    // The choice offers keep and discard, in that order.
    QCOMPARE(question.options, (QVariantList{false, true}));
    if (left) {
        QTRY_COMPARE(m_navigator->top(), list);
    } else {
        // A short wait lets a deferred pop run, so the checks below would see a form that had
        // left.
        QTest::qWait(20);
        QCOMPARE(m_navigator->top(), form);
        QCOMPARE(form->field(KelvaraProjectCreateScreen::Field::name)->text(), QStringLiteral("برج کیان"));
    }
    // Nothing is stored in any row, whether the form stayed or left.
    QVERIFY(m_repository->getAll().empty());
}

void TestProjectScreens::failingSaveKeepsWhatWasTyped_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("trigger");
    // The trigger aborts the insert with a message of its own; the edit row aborts the update
    // instead.
    QTest::newRow("create") << false
                            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON projects "
                                              "BEGIN SELECT RAISE(ABORT, 'دیسک پر است'); END");
    QTest::newRow("edit") << true
                          << QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON projects "
                                            "BEGIN SELECT RAISE(ABORT, 'دیسک پر است'); END");
}

void TestProjectScreens::failingSaveKeepsWhatWasTyped()
{
    QFETCH(bool, editing);
    QFETCH(QString, trigger);
    // Filled only in the edit row: a stored project the form edits.
    std::optional<KelvaraProject> edited;
    if (editing)
        edited = m_repository->getById(addProject(QStringLiteral("برج")));
    KelvaraProjectListScreen* list = openList();
    if (editing)
        list->editProject(*edited);
    else
        list->createProject();
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    QVERIFY(form);
    using F = KelvaraProjectCreateScreen::Field;
    // Typing adds to the field's text: in the edit row it joins the stored name into a two-word
    // name, in the create row it keeps its leading space.
    typeText(form->field(F::name), QStringLiteral(" کیان"));
    typeText(form->field(F::contractor), QStringLiteral("پیمانکار پایدار"));
    // The trigger goes in after the form is filled, so only the save meets it.
    sabotage(trigger);
    QSignalSpy saved(form, &KelvaraProjectCreateScreen::saved);

    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The notice is the screen's prefix followed by the store's own message.
    QCOMPARE(currentNotice(), QStringLiteral("ذخیره پروژه انجام نشد: دیسک پر است"));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(m_navigator->top(), form);
    // After the failure the form is usable again: not saving, save button enabled with its usual
    // label, back button enabled.
    QVERIFY(!form->isSaving());
    QVERIFY(form->saveButton()->isEnabled());
    QCOMPARE(form->saveButton()->text(), QStringLiteral("ذخیره و ادامه"));
    QVERIFY(form->frame()->backButton()->isEnabled());
    const QString typedName = editing ? QStringLiteral("برج کیان") : QStringLiteral(" کیان");
    QCOMPARE(form->field(F::name)->text(), typedName);
    QCOMPARE(form->field(F::contractor)->text(), QStringLiteral("پیمانکار پایدار"));

    // Once the store takes it again, the same values are saved.
    sabotage(QStringLiteral("DROP TRIGGER refuse"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    const auto project = saved.at(0).at(0).value<KelvaraProject>();
    // The saved name is the typed name trimmed.
    QCOMPARE(project.name, typedName.trimmed());
    QCOMPARE(project.contractor, QStringLiteral("پیمانکار پایدار"));
    // Only a new project goes on to the tree stub; an edit goes straight back to the list.
    if (!editing) {
        QTRY_COMPARE(m_navigator->top()->objectName(), QStringLiteral("treeStub"));
        m_navigator->pop();
    }
    QTRY_COMPARE(m_navigator->top(), list);
}

// ---------------------------------------------------------------------------------------------
// Copying

void TestProjectScreens::suggestCloneName_data()
{
    // Listed names are stored before the list opens, since suggestions are made against the names
    // the list holds.
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suggestion");
    // X, its first copy and copy 2 exist, so copy 3 is the first free name.
    QTest::newRow("first free number")
        << QStringList{QStringLiteral("X"), QStringLiteral("X - کپی"), QStringLiteral("X - کپی 2")}
        << QStringLiteral("X") << QStringLiteral("X - کپی 3");
    QTest::newRow("no copy yet") << QStringList{QStringLiteral("برج کیان")} << QStringLiteral("برج کیان")
                                 << QStringLiteral("برج کیان - کپی");
    // A blank name falls back to a default word before the suffix.
    QTest::newRow("blank name") << QStringList{QStringLiteral("  ")} << QStringLiteral("  ")
                                << QStringLiteral("پروژه - کپی");
    // Listed names are trimmed before comparing, so the padded first copy counts as taken and copy
    // 2 is suggested.
    QTest::newRow("listed names compare trimmed")
        << QStringList{QStringLiteral(" برج "), QStringLiteral("  برج - کپی ")} << QStringLiteral(" برج ")
        << QStringLiteral("برج - کپی 2");
    // A copy's name is still one the store takes.
    QTest::newRow("a long name gives way")
        << QStringList{QString(150, u'ب'), QString(144, u'ب') + QStringLiteral(" - کپی")}
        << QString(150, u'ب') << QString(142, u'ب') + QStringLiteral(" - کپی 2");
}

void TestProjectScreens::suggestCloneName()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, name);
    QFETCH(QString, suggestion);
    for (const QString& each : listed)
        addProject(each);
    KelvaraProjectListScreen* list = openList();
    // The suggestion comes from the list screen, using the names it loaded.
    QCOMPARE(list->suggestCloneName(name), suggestion);
}

void TestProjectScreens::copy_data()
{
    QTest::addColumn<bool>("includeRebars");
    QTest::newRow("structure only") << false;
    QTest::newRow("structure and rebar rows") << true;
}

void TestProjectScreens::copy()
{
    QFETCH(bool, includeRebars);
    // The source has an employer, two layers, a building and a floor under it, and one rebar row
    // on the floor.
    const qint64 source = addProject(QStringLiteral("برج کیان"), QStringLiteral("شرکت نیک سازان"));
    LayerRepository layers(*m_database);
    const qint64 building = layers.create(source, std::nullopt, QStringLiteral("ساختمان A"));
    const qint64 floor = layers.create(source, building, QStringLiteral("طبقه اول"));
    KelvaraRebarItem row;
    row.projectId = source;
    row.nodeId = floor;
    row.diameter = 16;
    row.quantity = 12;
    row.length = 6.5;
    RebarRepository rebars(*m_database);
    rebars.create(row);

    KelvaraProjectListScreen* list = openList();
    DialogSeam seam;
    // The first dialog receives a padded name, trimmed when used; the second receives whether
    // rebar rows come along.
    seam.answer(QStringLiteral("  برج کیان - کپی ")).answer(includeRebars);
    list->cloneProject(list->projects().front());

    // Exactly two questions: the name, then what to copy.
    QCOMPARE(seam.requests().size(), 2);
    const DialogRequest& naming = seam.requests().at(0);
    QCOMPARE(naming.kind, DialogKind::text);
    QCOMPARE(naming.title, QStringLiteral("نام پروژه جدید"));
    // The name dialog is filled in advance with the name suggestCloneName gives.
    QCOMPARE(naming.text, QStringLiteral("برج کیان - کپی"));
    QCOMPARE(naming.confirmLabel, QStringLiteral("ادامه"));
    const DialogRequest& mode = seam.requests().at(1);
    QCOMPARE(mode.kind, DialogKind::choice);
    QCOMPARE(mode.title, QStringLiteral("اطلاعات کپی پروژه"));
    QCOMPARE(mode.text, QStringLiteral("چه چیزی همراه پروژهٔ جدید کپی شود؟"));
    QCOMPARE(mode.options, (QVariantList{false, true}));

    // The copy is the newest row, so it lists first.
    QCOMPARE(names(list->projects()),
             (QStringList{QStringLiteral("برج کیان - کپی"), QStringLiteral("برج کیان")}));
    const KelvaraProject copy = list->projects().front();
    QCOMPARE(copy.employer, QStringLiteral("شرکت نیک سازان"));
    // Both layers are copied with the project, and its employer comes along too.
    QCOMPARE(layers.getAllByProject(*copy.id).size(), std::size_t(2));
    // Rebar rows are copied only when that choice was made.
    QCOMPARE(rebars.getByProject(*copy.id).size(), std::size_t(includeRebars ? 1 : 0));
    // The source keeps its own rebar row.
    QCOMPARE(rebars.getByProject(source).size(), std::size_t(1));

    // The notice stays and opens the copy.
    NoticeHost* host = NoticeHost::find(m_navigator.get());
    QCOMPARE(host->currentMessage(), QStringLiteral("کپی پروژه «برج کیان - کپی» با موفقیت ساخته شد."));
    // A persistent notice stays until dismissed, with a button to open the copy.
    QVERIFY(host->isPersistent());
    auto* open = host->current()->findChild<QPushButton*>(QStringLiteral("noticeAction"));
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("باز کردن پروژه"));
    QTest::mouseClick(open, Qt::LeftButton);
    auto* detail = top<KelvaraProjectDetailScreen>(m_navigator.get());
    QVERIFY(detail);
    // The button opens the copy, not the source.
    QCOMPARE(detail->project().id, copy.id);
}

void TestProjectScreens::copyEndsWithoutCopying_data()
{
    QTest::addColumn<QVariantList>("answers"); // an invalid QVariant dismisses that dialog
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("notice");
    // Dismissing the name dialog ends at once; dismissing the mode dialog ends after two
    // questions; neither shows a notice.
    QTest::newRow("name dismissed") << QVariantList{QVariant()} << 1 << QString();
    QTest::newRow("mode dismissed") << QVariantList{QStringLiteral("نام تازه"), QVariant()} << 2 << QString();
    // The answer matches the padded stored name once spaces are trimmed, so the copy is refused
    // after the first question with a notice.
    QTest::newRow("name of a listed project, spaces aside")
        << QVariantList{QStringLiteral("مجتمع یاس")} << 1
        << QStringLiteral("این نام پروژه قبلاً استفاده شده است. لطفاً نام دیگری وارد کنید.");
}

void TestProjectScreens::copyEndsWithoutCopying()
{
    QFETCH(QVariantList, answers);
    QFETCH(int, asked);
    QFETCH(QString, notice);
    // Stored with spaces around it, so the duplicate check has to trim the stored name as well.
    addProject(QStringLiteral("  مجتمع یاس "));
    addProject(QStringLiteral("برج کیان"));
    KelvaraProjectListScreen* list = openList();
    DialogSeam seam;
    for (const QVariant& answer : answers) {
        if (answer.isValid())
            seam.answer(answer);
        else
            seam.dismiss();
    }
    // The front project is the newer one, the one with no padding.
    list->cloneProject(list->projects().front());
    QCOMPARE(seam.requests().size(), asked);
    QCOMPARE(currentNotice(), notice);
    // Nothing was added in any row, in the store or on the list.
    QCOMPARE(m_repository->getAll().size(), std::size_t(2));
    QCOMPARE(list->projects().size(), std::size_t(2));
}

// ---------------------------------------------------------------------------------------------
// Deleting and failures

void TestProjectScreens::deleteActsOnlyOnConfirmation_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("confirmed") << QVariant(true) << true;
    QTest::newRow("cancelled") << QVariant(false) << false;
    QTest::newRow("dismissed") << QVariant() << false;
}

void TestProjectScreens::deleteActsOnlyOnConfirmation()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, deleted);
    addProject(QStringLiteral("مجتمع یاس"));
    const qint64 doomed = addProject(QStringLiteral("برج کیان"));
    // The project to delete is given a structure row.
    LayerRepository(*m_database).create(doomed, std::nullopt, QStringLiteral("ساختمان A"));
    KelvaraProjectListScreen* list = openList();
    DialogSeam seam;
    if (answer.isValid())
        seam.answer(answer);
    else
        seam.dismiss();

    // The project to delete is the newest, so it is first.
    list->runAction(list->projects().front(), ProjectAction::remove);
    QCOMPARE(seam.requests().size(), 1);
    const DialogRequest& request = seam.requests().front();
    QCOMPARE(request.kind, DialogKind::confirm);
    QCOMPARE(request.title, QStringLiteral("حذف پروژه"));
    QCOMPARE(request.confirmLabel, QStringLiteral("حذف"));
    // The confirmation names the project and warns that its structure and rebar data go with it.
    QCOMPARE(request.text, QStringLiteral("آیا پروژه «برج کیان» حذف شود؟\n"
                                          "ساختار پروژه و اطلاعات میلگردهای آن نیز حذف خواهد شد.\n"
                                          "این عملیات قابل بازگشت نیست."));

    // The row is gone only when the deletion was confirmed.
    QCOMPARE(m_repository->getById(doomed).has_value(), !deleted);
    QCOMPARE(names(list->projects()),
             deleted ? QStringList{QStringLiteral("مجتمع یاس")}
                     : (QStringList{QStringLiteral("برج کیان"), QStringLiteral("مجتمع یاس")}));
    // A success notice only after a deletion; otherwise no notice.
    QCOMPARE(currentNotice(), deleted ? QStringLiteral("پروژه با موفقیت حذف شد.") : QString());
}

void TestProjectScreens::failuresShowTheirNotice_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("notice");
    const QString refuse = QStringLiteral("BEGIN SELECT RAISE(ABORT, 'دیسک پر است'); END");
    // Renaming the table makes reading fail with SQLite's own message; the copy and delete rows
    // use aborting triggers.
    QTest::newRow("load") << QStringLiteral("ALTER TABLE projects RENAME TO projects_gone")
                          << QStringLiteral("reload") << QStringLiteral("بارگذاری پروژه‌ها ناموفق بود: ");
    QTest::newRow("copy") << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON projects ") + refuse
                          << QStringLiteral("copy") << QStringLiteral("کپی پروژه انجام نشد: دیسک پر است");
    QTest::newRow("delete") << QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON projects ") + refuse
                            << QStringLiteral("delete") << QStringLiteral("حذف پروژه انجام نشد: دیسک پر است");
}

void TestProjectScreens::failuresShowTheirNotice()
{
    QFETCH(QString, sql);
    QFETCH(QString, command);
    QFETCH(QString, notice);
    addProject(QStringLiteral("برج کیان"));
    KelvaraProjectListScreen* list = openList();
    // The list has already loaded its one row before the store is changed.
    sabotage(sql);
    DialogSeam seam;
    if (command == QLatin1String("reload")) {
        QTest::mouseClick(list->findChild<QToolButton*>(QStringLiteral("refreshProjects")), Qt::LeftButton);
    } else if (command == QLatin1String("copy")) {
        // A new name, then structure only.
        seam.answer(QStringLiteral("برج نو")).answer(false);
        list->cloneProject(list->projects().front());
    } else {
        seam.answer(true);
        // Confirms the deletion so the delete statement is actually run.
        list->deleteProject(list->projects().front());
    }
    // The store's own message follows the screen's words; for a missing table it is SQLite's.
    if (notice.endsWith(QStringLiteral(": "))) {
        // SQLite's wording for a missing table is not set by this test, so only the prefix and
        // that something follows it are checked.
        QVERIFY2(currentNotice().startsWith(notice) && currentNotice().size() > notice.size(),
                 qPrintable(currentNotice()));
    } else {
        QCOMPARE(currentNotice(), notice);
    }
    // The list stays as it was and usable.
    QVERIFY(!list->isLoading());
    QCOMPARE(names(list->projects()), QStringList{QStringLiteral("برج کیان")});
    QCOMPARE(list->currentPage(), list->listView());
    QVERIFY(list->findChild<QPushButton*>(QStringLiteral("newProject"))->isEnabled());
}

void TestProjectScreens::unreadableFileIsNotAnEmptyList_data()
{
    QTest::addColumn<QString>("fault");
    // -1 keeps the lock until the tries have ended; 900 lets go while they are still going.
    QTest::addColumn<int>("releaseAfterMs"); // when the other program lets go; -1: after the tries end
    QTest::newRow("damaged file") << QStringLiteral("damaged") << -1;
    QTest::newRow("locked past the tries") << QStringLiteral("locked") << -1;
    QTest::newRow("locked for a moment") << QStringLiteral("locked") << 900;
}

void TestProjectScreens::unreadableFileIsNotAnEmptyList()
{
    QFETCH(QString, fault);
    QFETCH(int, releaseAfterMs);
    // The file the screen opens is the one this test damages or locks.
    const QString path = m_database->path();
    std::unique_ptr<SQLite::Database> other;
    if (fault == QLatin1String("damaged")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of one letter replace the file's content, so it no longer reads as a
        // database.
        file.write(QByteArray(8192, 'x'));
    } else {
        // One row to see once the lock is released.
        addProject(QStringLiteral("برج کیان"));
        // Another program writing to the file: nobody may read it until it is done.
        other = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        // An exclusive transaction on a second connection keeps the screen's connection from
        // reading.
        other->exec("BEGIN EXCLUSIVE");
    }

    QElapsedTimer opening;
    opening.start();
    KelvaraProjectListScreen* list = openList();
    // The screen must be on top within a second even while the file cannot be read, so reading
    // does not hold up the push.
    QVERIFY2(opening.elapsed() < 1000, qPrintable(QString::number(opening.elapsed())));
    auto* create = list->findChild<QPushButton*>(QStringLiteral("newProject"));
    if (other) {
        // While locked, the list is still loading and creating a project is disabled.
        QVERIFY(list->isLoading());
        QVERIFY(!create->isEnabled());
        if (releaseAfterMs >= 0)
            QTimer::singleShot(releaseAfterMs, list, [&other] { other->exec("ROLLBACK"); });
        // The window keeps answering while the tries go on: no tick of a fast timer waits long.
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        // Records the longest gap between ticks of a 20 ms timer; a blocked event loop would show
        // up as a long gap.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        ticker.start(20);
        // Allows up to 15 seconds for the tries to end.
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), 15000);
        // Every gap stays below 400 ms, so the window kept responding during the tries.
        QVERIFY2(longestGap < 400, qPrintable(QString::number(longestGap)));
    }

    // The lock ended during the tries, so no error is shown.
    if (releaseAfterMs >= 0) {
        // The lock ended during the tries: the list, as if nothing happened.
        QVERIFY(list->loadError().isEmpty());
        QCOMPARE(list->currentPage(), list->listView());
        QCOMPARE(names(list->projects()), QStringList{QStringLiteral("برج کیان")});
        QVERIFY(create->isEnabled());
        return;
    }

    // The damaged row reaches here without waiting: its failure is already settled when the screen
    // opens.
    QVERIFY(!list->isLoading());
    // A failed read shows the error page, not an empty list.
    QCOMPARE(list->currentPage(), list->errorPage());
    QVERIFY(list->errorPage()->isVisible());
    QVERIFY(!create->isEnabled());
    QVERIFY(!list->loadError().isEmpty());
    // The message names the cause that fits the fault: damage for the damaged file, another
    // program for the lock.
    QVERIFY2(list->loadError().contains(fault == QLatin1String("damaged") ? QStringLiteral("آسیب")
                                                                          : QStringLiteral("برنامهٔ دیگری")),
             qPrintable(list->loadError()));
    // The error page shows the same message the screen reports.
    QCOMPARE(list->errorPage()->findChild<TextBlock*>(QStringLiteral("unreadableMessage"))->text(),
             list->loadError());
    QVERIFY(list->projects().empty());
    // Takes a picture only when the screenshot directory is set.
    if (const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(m_navigator->grab().save(dir + QStringLiteral("/projects-unreadable-%1.png").arg(fault)));
    list->createProject(); // a shortcut reaching it anyway opens nothing
    QCOMPARE(m_navigator->top(), list);

    // Once the file can be read again, the retry shows what it holds.
    if (other)
        other->exec("ROLLBACK");
    else
        QVERIFY(QFile::remove(path));
    auto* retry = list->errorPage()->findChild<QPushButton*>(QStringLiteral("retryProjects"));
    // The retry button is on the error page and visible.
    QVERIFY(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(!list->isLoading());
    QVERIFY(list->loadError().isEmpty());
    QVERIFY(create->isEnabled());
    // The locked row shows its stored project; after the damaged file is removed, the retry finds
    // no projects and shows the empty page.
    QCOMPARE(list->currentPage(), other ? list->listView() : list->emptyPage());
}

// ---------------------------------------------------------------------------------------------
// The detail screen

void TestProjectScreens::detailShowsTheContractData_data()
{
    // Six values in a fixed order, empty where a field is blank.
    QTest::addColumn<QStringList>("fields"); // employer, consultant, contractor, supervisor, number, date
    QTest::addColumn<QStringList>("lines");  // label: value, in order
    QTest::addColumn<QStringList>("chips");
    // Lines appear only for filled fields, each as its caption and value; the number and date
    // chips use Persian digits.
    QTest::newRow("most fields")
        << QStringList{QStringLiteral("شرکت نیک سازان"),  QStringLiteral("مشاور طرح"),
                       QStringLiteral("پیمانکار پایدار"), QString(),
                       QStringLiteral("1403-77"),         QStringLiteral("1405/05/25")}
        << QStringList{QStringLiteral("کارفرما: شرکت نیک سازان"), QStringLiteral("مشاور: مشاور طرح"),
                       QStringLiteral("پیمانکار: پیمانکار پایدار")}
        << QStringList{QStringLiteral("۱۴۰۳-۷۷"), QStringLiteral("۱۴۰۵/۰۵/۲۵")};
    // A date not in digits is shown in its chip as it stands.
    QTest::newRow("only the supervisor and the date")
        << QStringList{QString(), QString(),
                       QString(), QStringLiteral("مهندس کریمی"),
                       QString(), QStringLiteral("اردیبهشت ۱۴۰۴")}
        << QStringList{QStringLiteral("ناظر مقیم: مهندس کریمی")}
        << QStringList{QStringLiteral("اردیبهشت ۱۴۰۴")};
    // With nothing but a name there are no lines and no chips, and the contract panel is hidden.
    QTest::newRow("nothing but the name")
        << QStringList{QString(), QString(), QString(), QString(), QString(), QString()} << QStringList{}
        << QStringList{};
}

void TestProjectScreens::detailShowsTheContractData()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, chips);
    KelvaraProject project;
    // Markup in the name checks that it is shown as typed, not as formatted text.
    project.name = QStringLiteral("<b>برج</b> کیان");
    project.employer = fields[0];
    project.consultant = fields[1];
    project.contractor = fields[2];
    project.residentSupervisor = fields[3];
    project.contractNumber = fields[4];
    project.contractDate = fields[5];
    // The id is kept on the local project so the tree factory's record can be compared with it.
    project.id = m_repository->create(project);

    KelvaraProjectListScreen* list = openList();
    list->openProject(list->projects().front());
    auto* detail = top<KelvaraProjectDetailScreen>(m_navigator.get());
    QVERIFY(detail);
    QVERIFY(allLabelsPlain(detail));
    QCOMPARE(detail->findChild<QLabel*>(QStringLiteral("detailTitle"))->text(),
             QStringLiteral("جزئیات پروژه"));
    QCOMPARE(detail->backButton()->toolTip(), QStringLiteral("بازگشت"));
    // The name block shows the raw markup characters.
    QCOMPARE(detail->findChild<TextBlock*>(QStringLiteral("projectName"))->text(), project.name);

    QStringList shownChips;
    for (const QString& chip :
         {QStringLiteral("contractNumberChipText"), QStringLiteral("contractDateChipText")}) {
        // A chip whose label does not exist is left out, so a blank number or date adds nothing.
        if (auto* label = detail->findChild<QLabel*>(chip))
            shownChips << label->text();
    }
    QCOMPARE(shownChips, chips);

    QStringList shownLines;
    const QList<QLabel*> captions = detail->findChildren<QLabel*>(QStringLiteral("contractLabel"));
    const QList<TextBlock*> values = detail->findChildren<TextBlock*>(QStringLiteral("contractValue"));
    // Captions and values are paired by index, so both lists must be the same length and in the
    // same order.
    QCOMPARE(captions.size(), values.size());
    for (int i = 0; i < captions.size(); ++i)
        shownLines << captions[i]->text() + QStringLiteral(": ") + values[i]->text();
    QCOMPARE(shownLines, lines);
    // isVisibleTo the screen makes the check independent of whether the screen itself is shown.
    QCOMPARE(detail->contractPanel()->isVisibleTo(detail), !lines.isEmpty());
    if (!lines.isEmpty())
        QCOMPARE(textsOf(detail->contractPanel()->findChildren<QLabel*>()).first(),
                 QStringLiteral("اطلاعات قرارداد"));

    // The tree card opens the structure tree of this project, from anywhere on the card.
    QCOMPARE(detail->treeButton()->toolTip(), QStringLiteral("باز کردن ساختار پروژه"));
    // A click on the card's centre, not on its button, opens the tree.
    QTest::mouseClick(detail->treeEntryCard(), Qt::LeftButton, {}, detail->treeEntryCard()->rect().center());
    QCOMPARE(m_treeOpenedFor, QList<qint64>{*project.id});
    QCOMPARE(m_navigator->top()->objectName(), QStringLiteral("treeStub"));
    m_navigator->pop();
    QTest::mouseClick(detail->treeButton(), Qt::LeftButton);
    // The tree button opens it a second time, for the same project.
    QCOMPARE(m_treeOpenedFor.size(), 2);
    m_navigator->pop();

    QTest::mouseClick(detail->backButton(), Qt::LeftButton);
    // The back button returns to the list.
    QTRY_COMPARE(m_navigator->top(), list);
}

// ---------------------------------------------------------------------------------------------

void TestProjectScreens::screenshots()
{
    const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    // Only runs when a directory for the pictures is given.
    if (dir.isEmpty())
        QSKIP("KELVARA_SCREENSHOT_DIR is not set");
    const auto shoot = [&](const QString& name) {
        // A short wait lets pending layouts and paints finish before the window is grabbed.
        QTest::qWait(120);
        QVERIFY(m_navigator->grab().save(dir + QLatin1Char('/') + name));
    };

    openList();
    shoot(QStringLiteral("projects-empty.png"));
    // The empty list is taken down so the next list shows the rows added below.
    m_navigator->pop();

    // Samples cover Persian and Latin names, blank employers and numbers, and one name longer than
    // 150 characters.
    const struct {
        const char16_t* name;
        const char16_t* employer;
        const char16_t* number;
    } samples[] = {
        {u"برج مسکونی کیان", u"شرکت نیک سازان", u"1403/57"},
        {u"مجتمع تجاری یاس", u"", u"ق-۲۱۸"},
        {u"Tower 12 – فاز دوم", u"مهندسین مشاور پارس", u""},
        {u"ساختمان اداری مرکزی شهرداری منطقه ۶ با نامی بلند که به دو خط می‌رسد و باز هم ادامه "
         u"دارد، "
         u"از ساختمان‌های شمالی و جنوبی و پارکینگ زیرزمینی و محوطه می‌گذرد و در خط دوم برش می‌خورد تا "
         u"سه نقطه "
         u"بگیرد و دیگر چیزی از آن دیده نشود، هرچند که نام همچنان ادامه دارد و ادامه دارد و باز هم ادامه "
         u"دارد",
         u"شهرداری تهران", u"98-7654"},
        {u"پارکینگ طبقاتی", u"", u""},
        {u"بیمارستان ۲۰۰ تختخوابی", u"دانشگاه علوم پزشکی", u"1402/991"},
        {u"پل عابر پیاده", u"شرکت راهساز", u"12"},
        {u"مدرسه ۱۲ کلاسه", u"نوسازی مدارس", u"1404/03"},
    };
    for (const auto& sample : samples) {
        const QString name = QString::fromUtf16(sample.name);
        const qint64 id = addProject(name.left(150), QString::fromUtf16(sample.employer),
                                     QString::fromUtf16(sample.number));
        // A name longer than a new one may be, as older data holds: cut on its card.
        if (name.size() > 150)
            m_database->database().execute(QStringLiteral("UPDATE projects SET name = ? WHERE id = ?"),
                                           {sqlArg(name), sqlArg(id)});
    }
    KelvaraProjectListScreen* list = openList();
    shoot(QStringLiteral("projects-list.png"));
    // Opens row 0's menu at a fixed point in the viewport, so it can be grabbed on its own.
    QMenu* menu = list->showProjectMenu(0, list->listView()->viewport()->mapToGlobal(QPoint(700, 120)));
    QTest::qWait(50);
    QVERIFY(menu->grab().save(dir + QStringLiteral("/projects-menu.png")));
    menu->close();

    list->createProject();
    auto* form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    shoot(QStringLiteral("project-form-empty.png"));
    m_navigator->pop();
    list->editProject(list->projects().at(3));
    form = top<KelvaraProjectCreateScreen>(m_navigator.get());
    // A cleared name and Esfand 30 of a common year make the save refuse both fields, which is
    // what the picture shows.
    form->field(KelvaraProjectCreateScreen::Field::name)->clear();
    typeText(form->field(KelvaraProjectCreateScreen::Field::contractDate), QStringLiteral("۱۴۰۴/۱۲/۳۰"));
    form->save();
    shoot(QStringLiteral("project-form-edit-refused.png"));
    m_navigator->pop();

    // The newest project gets every contract field so the detail picture shows them all; reload
    // lets the list pick up the update.
    KelvaraProject full = list->projects().at(0);
    full.consultant = QStringLiteral("مهندسین مشاور طرح و ساخت");
    full.contractor = QStringLiteral("شرکت پیمانکاری پایدار بنا");
    full.residentSupervisor = QStringLiteral("مهندس کریمی");
    full.contractDate = QStringLiteral("1405/05/25");
    m_repository->update(full);
    list->reload();
    list->openProject(list->projects().at(0));
    shoot(QStringLiteral("project-detail.png"));

    // At 900 by 700 the form and list are pictured in their narrow layouts.
    m_navigator->resize(900, 700);
    m_navigator->pop();
    list->createProject();
    shoot(QStringLiteral("project-form-narrow.png"));
    m_navigator->pop();
    // A notice with an action button is shown over the list; its action does nothing here.
    showWorkspaceToast(list, QStringLiteral("کپی پروژه «برج» با موفقیت ساخته شد."),
                       QStringLiteral("باز کردن پروژه"), [] {});
    shoot(QStringLiteral("projects-list-narrow.png"));
}

// Creates the application object and runs every test slot in declaration order; the moc include
// follows because the class with Q_OBJECT is declared in this file.
QTEST_MAIN(TestProjectScreens)
#include "tst_projectscreens.moc"
