// The help screen: its seven topics, the search that narrows them (exact, as typed), the choice of
// topic, the reading pane with its steps and notes, the keyboard and the two layouts. With
// KELVARA_SCREENSHOT_DIR set, the screenshots test writes pictures of the screen there.

#include "GuiTestSupport.h"
#include "app/help/HelpTopic.h"
#include "app/help/KelvaraHelpScreen.h"
#include "app/shell/Navigator.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/DesktopPageFrame.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace kelvara;
using namespace GuiTest;

namespace {

// Collects topic titles in their order, so that a list of topics can be compared with a plain
// string list; an empty list gives an empty result.
QStringList titles(const QList<HelpTopic>& topics)
{
    QStringList list;
    for (const HelpTopic& topic : topics)
        list << topic.title;
    return list;
}

// Reads the rows of the list widget in row order. This is the visible side of the same comparison
// that titles() makes for the topic data.
QStringList listTitles(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Gathers the text of every label below the pane that has this object name, at any depth, in the
// order that findChildren returns them. The tests count steps, notes and headings through it.
QStringList textsNamed(const QWidget* pane, const QString& name)
{
    QStringList texts;
    for (const QLabel* label : pane->findChildren<QLabel*>(name))
        texts << label->text();
    return texts;
}

// Title of the fifth topic. Several cases expect it among the matches for "PDF".
const QString kPdfTopic = QStringLiteral("خروجی PDF");
// The only text the pane holds when a search finds nothing.
const QString kNoMatch = QStringLiteral("موردی برای این جست‌وجو پیدا نشد.");

} // namespace

// Each test builds its own help screen on the navigator that init makes, so no choice or query
// carries from one test to the next.
class TestHelpScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnTheFirstTopic();
    void search_data();
    void search();
    void searchingAfterAChoiceShowsTheFirstMatch();
    void paneShowsStepsAndNotes_data();
    void paneShowsStepsAndNotes();
    void keyboardAndAccessibility();
    void narrowWindowPutsTheListAbove();
    void screenshots();

private:
    // Pushes a new help screen onto the navigator and lets pending events run, so that layout and
    // focus are settled before the test reads anything.
    KelvaraHelpScreen* open();

    // Holds the window that every test pushes its screen onto. It is rebuilt in init and destroyed
    // in cleanup.
    std::unique_ptr<Navigator> m_navigator;
};

void TestHelpScreen::initTestCase()
{
    // The assets must load before any screen is built. The returned list must be empty for the run
    // to go on.
    QVERIFY(loadAppAssets().isEmpty());
    // Set for the whole application, so every widget made later is laid out right to left. The
    // layout test counts on the list landing on the right.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The program's own style: it sends its changes to the screen's parts while they are built.
    KelvaraTheme::applyToApplication(buildDesktopTheme());
}

void TestHelpScreen::init()
{
    // A push on top of this navigator gives a depth of 2, as the keyboard test checks before
    // Escape.
    m_navigator = std::make_unique<Navigator>(new QWidget);
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    // At 1280 wide the screen starts in its wide layout. The narrow-window test later shrinks it
    // to 860.
    m_navigator->resize(1280, 720);
    m_navigator->show();
    // Until the window is exposed, geometry and focus are not yet real. Reading them earlier could
    // give stale values.
    QVERIFY(QTest::qWaitForWindowExposed(m_navigator.get()));
}

void TestHelpScreen::cleanup()
{
    m_navigator.reset();
    // Runs the deleteLater calls queued during the test, so that widgets from one test are gone
    // before the next test's init.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

KelvaraHelpScreen* TestHelpScreen::open()
{
    auto* screen = new KelvaraHelpScreen;
    m_navigator->push(screen);
    // Without this pass the push may not have finished laying out or focusing the screen when the
    // test starts asserting.
    QCoreApplication::processEvents();
    return screen;
}

void TestHelpScreen::opensOnTheFirstTopic()
{
    KelvaraHelpScreen* screen = open();
    QCOMPARE(screen->frame()->breadcrumb(), QStringLiteral("میز کار / راهنما"));
    QCOMPARE(screen->frame()->title(), QStringLiteral("راهنمای نسخه دسکتاپ کلوارا"));
    QCOMPARE(screen->frame()->subtitle(),
             QStringLiteral("از ساخت پروژه تا خروجی PDF و پشتیبان‌گیری"));
    QCOMPARE(screen->searchField()->placeholderText(), QStringLiteral("جست‌وجو در راهنما"));
    // The search field has the keyboard as soon as the screen opens, so typing searches at once.
    QCOMPARE(QApplication::focusWidget(), screen->searchField());

    const QStringList expected = {QStringLiteral("آشنایی با میز کار"),
                                  QStringLiteral("ساخت پروژه جدید"),
                                  QStringLiteral("ساختار پروژه"),
                                  QStringLiteral("ورود اطلاعات لیستوفر"),
                                  kPdfTopic,
                                  QStringLiteral("پشتیبان‌گیری و بازیابی"),
                                  QStringLiteral("جست‌وجو و منوی راست‌کلیک")};
    // The topic data and the list must hold the same seven titles in the same order. A row index
    // then names the same topic in both.
    QCOMPARE(titles(HelpTopic::all()), expected);
    QCOMPARE(listTitles(screen->topicList()), expected);
    // On opening, row 0 is current and the pane starts with its title.
    QCOMPARE(screen->topicList()->currentRow(), 0);
    QCOMPARE(screen->paneTexts().value(0), expected.first());
}

void TestHelpScreen::search_data()
{
    // The query as typed, and the titles that should remain, in list order.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");

    const QStringList all = titles(HelpTopic::all());
    // Empty and blank queries both keep all seven topics, so the query is trimmed before any
    // matching.
    QTest::newRow("empty") << QString() << all;
    QTest::newRow("blank") << QStringLiteral("   ") << all;
    // "PDF" stands in the first topic's text, the second topic's note and the PDF topic.
    QTest::newRow("PDF") << QStringLiteral("PDF") << QStringList{all[0], all[1], kPdfTopic};
    // Matching is case sensitive, so the lower-case form of a word that matches finds nothing.
    QTest::newRow("pdf in small letters") << QStringLiteral("pdf") << QStringList{};
    // The spaces around the word are trimmed, and only the seventh topic contains what remains.
    QTest::newRow("a step's word, trimmed") << QStringLiteral("  سه‌نقطهٔ ") << QStringList{all[6]};
    QTest::newRow("no match") << QStringLiteral("بتن‌ریزی") << QStringList{};
    // The texts are written with the Persian yeh; the Arabic one finds nothing.
    QTest::newRow("Persian yeh") << QStringLiteral("کلیک") << all;
    QTest::newRow("Arabic yeh") << QString::fromUtf16(u"\u06A9\u0644\u064A\u06A9") << QStringList{};
}

void TestHelpScreen::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    KelvaraHelpScreen* screen = open();
    typeText(screen->searchField(), query);

    QCOMPARE(titles(screen->visibleTopics()), found);
    QCOMPARE(listTitles(screen->topicList()), found);
    // After any search the selection index goes back to 0, even when nothing matched.
    QCOMPARE(screen->selectedIndex(), 0);
    // With no match there is no chosen topic, the pane shows only the message, and the empty list
    // is hidden rather than shown blank.
    if (found.isEmpty()) {
        QVERIFY(!screen->chosenTopic());
        QCOMPARE(screen->paneTexts(), QStringList{kNoMatch});
        QVERIFY(screen->topicList()->isHidden());
    } else {
        // With matches, the first one is chosen, shown in the pane and current in the list.
        QCOMPARE(screen->chosenTopic()->title, found.first());
        QCOMPARE(screen->paneTexts().value(0), found.first());
        QCOMPARE(screen->topicList()->currentRow(), 0);
    }
}

void TestHelpScreen::searchingAfterAChoiceShowsTheFirstMatch()
{
    KelvaraHelpScreen* screen = open();
    const QList<HelpTopic> all = HelpTopic::all();
    // A click on the third line chooses it.
    QListWidget* list = screen->topicList();
    // visualItemRect gives the row's place in viewport coordinates, so a click at its center hits
    // the third row whatever the layout direction.
    const QRect third = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(screen->selectedIndex(), 2);
    QCOMPARE(screen->chosenTopic()->title, all[2].title);
    QCOMPARE(screen->paneTexts().value(0), all[2].title);

    // "PDF" leaves topics 0, 1 and 4. The earlier choice of row 2 gives way to row 0 of the new
    // list rather than staying on a stale index.
    typeText(screen->searchField(), QStringLiteral("PDF"));
    QCOMPARE(screen->selectedIndex(), 0);
    QCOMPARE(screen->chosenTopic()->title, all[0].title);

    // Choosing the last match, then narrowing to fewer: the pane never points past the list.
    screen->selectTopic(2);
    // Row 2 of the narrowed list is the PDF topic, the third match.
    QCOMPARE(screen->chosenTopic()->title, kPdfTopic);
    // Changing the query again, here with a single space typed, moves the choice back to the first
    // topic.
    typeText(screen->searchField(), QStringLiteral(" "));
    QCOMPARE(screen->chosenTopic()->title, all[0].title);
}

void TestHelpScreen::paneShowsStepsAndNotes_data()
{
    // Which topic to choose, and how many steps and notes its pane must show.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("notes");
    QTest::newRow("first topic: steps, no notes") << 0 << 3 << 0;
    // Topic 3 has the most steps and notes, so it exercises the longest pane.
    QTest::newRow("rebar entry: seven steps, four notes") << 3 << 7 << 4;
    QTest::newRow("last topic") << 6 << 3 << 2;
}

void TestHelpScreen::paneShowsStepsAndNotes()
{
    QFETCH(int, index);
    QFETCH(int, steps);
    QFETCH(int, notes);
    KelvaraHelpScreen* screen = open();
    screen->selectTopic(index);
    const HelpTopic topic = HelpTopic::all().at(index);
    QWidget* pane = screen->readingPane();

    QCOMPARE(textsNamed(pane, QStringLiteral("helpTitle")), QStringList{topic.title});
    QCOMPARE(textsNamed(pane, QStringLiteral("helpBody")), QStringList{topic.body});
    QCOMPARE(textsNamed(pane, QStringLiteral("helpStepsHeading")), QStringList{QStringLiteral("مراحل کار")});
    // The expected step numbers run from 1 up to the step count: seven steps give "1" to "7".
    QStringList numbers;
    for (int i = 1; i <= steps; ++i)
        numbers << QString::number(i); // plain ASCII digits
    QCOMPARE(textsNamed(pane, QStringLiteral("helpStepNumber")), numbers);
    QCOMPARE(textsNamed(pane, QStringLiteral("helpStepText")), topic.steps);

    // The notes block exists only when the topic has notes. A topic with no notes gets no empty
    // box.
    QCOMPARE(pane->findChild<QWidget*>(QStringLiteral("helpNotes")) != nullptr, notes > 0);
    QStringList bullets;
    for (const QString& note : topic.notes)
        bullets << QStringLiteral("• ") + note;
    QCOMPARE(textsNamed(pane, QStringLiteral("helpNote")), bullets);
    // Ties the count in the data table to the topic data itself, so a changed topic fails here
    // rather than passing quietly.
    QCOMPARE(bullets.size(), notes);
    if (notes > 0)
        QCOMPARE(textsNamed(pane, QStringLiteral("helpNotesHeading")), QStringList{QStringLiteral("نکته")});
    // Every text of the pane is plain, and has the height its wrapped lines need (the page grows and
    // scrolls rather than squeezing the notes).
    const auto allFit = [pane] {
        for (const QWidget* part : pane->findChildren<QWidget*>()) {
            if (part->hasHeightForWidth() && part->height() < part->heightForWidth(part->width()))
                return false;
        }
        return true;
    };
    // Lets the delayed layout passes finish before the heights are checked.
    QTest::qWait(100);
    QVERIFY(allFit());
    for (const QLabel* label : pane->findChildren<QLabel*>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

void TestHelpScreen::keyboardAndAccessibility()
{
    KelvaraHelpScreen* screen = open();
    // The search field's accessible name is the same as its placeholder text.
    QCOMPARE(QAccessible::queryAccessibleInterface(screen->searchField())->text(QAccessible::Name),
             QStringLiteral("جست‌وجو در راهنما"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(screen->topicList());
    QVERIFY(list);
    // One accessible child per topic row. Child 4 is the fifth row, the PDF topic.
    QCOMPARE(list->childCount(), 7);
    QCOMPARE(list->child(4)->text(QAccessible::Name), kPdfTopic);

    // Typing narrows, Down goes on to the topics, Down again chooses the next one.
    QTest::keyClicks(screen->searchField(), QStringLiteral("PDF"));
    QCOMPARE(screen->topicList()->count(), 3);
    // Down in the field only moves focus to the list. The choice is still row 0 until the next
    // Down.
    QTest::keyClick(screen->searchField(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), screen->topicList());
    QTest::keyClick(screen->topicList(), Qt::Key_Down);
    // Row 1 of the "PDF" matches is the second topic.
    QCOMPARE(screen->selectedIndex(), 1);
    QCOMPARE(screen->chosenTopic()->title, QStringLiteral("ساخت پروژه جدید"));

    // Escape goes back.
    QCOMPARE(m_navigator->depth(), 2);
    QTest::keyClick(screen->topicList(), Qt::Key_Escape);
    // Escape pops the help screen off the navigator.
    QCOMPARE(m_navigator->depth(), 1);
}

void TestHelpScreen::narrowWindowPutsTheListAbove()
{
    KelvaraHelpScreen* screen = open();
    QWidget* listPanel = screen->findChild<QWidget*>(QStringLiteral("helpListPanel"));
    QWidget* panePanel = screen->findChild<QWidget*>(QStringLiteral("helpPanePanel"));
    // QTRY waits, because the layout switch can come after later events. In the wide layout the
    // list panel has the fixed width kListWidth.
    QTRY_VERIFY(screen->isWideLayout());
    QCOMPARE(listPanel->width(), KelvaraHelpScreen::kListWidth);
    // Right to left: the list first, on the right.
    QVERIFY(listPanel->geometry().left() > panePanel->geometry().right());

    // At 860 wide the panels stack: the pane starts at least 18 px below the list's bottom edge.
    m_navigator->resize(860, 720);
    QTRY_VERIFY(!screen->isWideLayout());
    QTRY_VERIFY(panePanel->geometry().top() >= listPanel->geometry().bottom() + 18);
}

void TestHelpScreen::screenshots()
{
    const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    // Without the variable the test is skipped, so ordinary runs write no files.
    if (dir.isEmpty())
        QSKIP("KELVARA_SCREENSHOT_DIR is not set");
    KelvaraHelpScreen* screen = open();
    // Topic 3 has the fullest pane, which makes the main picture.
    screen->selectTopic(3);
    // Waits let painting finish before each grab.
    QTest::qWait(150);
    QVERIFY(m_navigator->grab().save(dir + QStringLiteral("/help.png")));
    typeText(screen->searchField(), QStringLiteral("PDF"));
    QTest::qWait(100);
    QVERIFY(m_navigator->grab().save(dir + QStringLiteral("/help-search.png")));
    // Clearing empties the field, so the next query stands alone.
    screen->searchField()->clear();
    typeText(screen->searchField(), QString::fromUtf16(u"\u06A9\u0644\u064A\u06A9"));
    QTest::qWait(100);
    QVERIFY(m_navigator->grab().save(dir + QStringLiteral("/help-nomatch.png")));
    screen->searchField()->clear();
    // The last picture shows the narrow, stacked layout.
    m_navigator->resize(860, 720);
    QTest::qWait(150);
    QVERIFY(m_navigator->grab().save(dir + QStringLiteral("/help-narrow.png")));
}

QTEST_MAIN(TestHelpScreen)
#include "tst_helpscreen.moc"
