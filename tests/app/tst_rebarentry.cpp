// Rebar entry through its real widgets: typing dimensions in Persian digits updates the cut length,
// the weights, the table and the totals; the checks before a save; the save round trip; a save that
// fails part-way and then succeeds without duplicates; leaving a node with unsaved rows; deleting
// rows; a node whose rows cannot be read; spreadsheet copy and paste, and copied rows pasted whole
// into another node; every figure on screen against the stored row, the report, the dashboard and the
// command line; typing slips refused by name; the keyboard. With KELVARA_SCREENSHOT_DIR set, the
// screenshots test writes pictures of the screen.

#include "CliRun.h"
#include "GuiTestSupport.h"
#include "app/rebar_entry/KelvaraRebarEntryScreen.h"
#include "app/rebar_entry/RebarDiameterSummary.h"
#include "app/rebar_entry/RebarEntryEditor.h"
#include "app/rebar_entry/RebarEntryTableModel.h"
#include "app/rebar_entry/RebarEntryTotalsBar.h"
#include "app/rebar_entry/UnsavedChangesDialog.h"
#include "app/reports/KelvaraReportScreen.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/Notices.h"
#include "app/widgets/RebarShapeSketch.h"
#include "core/db/KelvaraDatabase.h"
#include "core/format/FaFormat.h"
#include "core/rebar/RebarEntryClipboard.h"
#include "core/rebar/RebarEntryRules.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/report/RebarReportService.h"
#include "core/report/ReportNumber.h"
#include "core/util/NumberText.h"
#include "core/workspace/WorkspaceStatsRepository.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <nlohmann/json.hpp>

using namespace kelvara;
using namespace GuiTest;

// Registers both enum types with Qt's meta-type system so they can be held in a QVariant and used
// as QTest data columns. typingUpdatesCutLengthAndWeights_data adds a RebarShapeType column, and
// QFETCH cannot read it without this.
Q_DECLARE_METATYPE(RebarShapeType)
Q_DECLARE_METATYPE(UnsavedDecision)

namespace {

// The fixed start of the notice a refused save shows. The tests append the database's own error
// text, here the trigger's RAISE message, and compare the whole string.
const QString kSaveFailed = QStringLiteral("ثبت اطلاعات میلگرد انجام نشد: ");

// A project with a small tree in a private database file.
struct Store {
    // The temporary directory is declared before the database, so members are destroyed in reverse
    // order: the database goes first, then the directory and its file are removed. Swapping these
    // members would remove the folder while the database is still open.
    QTemporaryDir dir;
    std::unique_ptr<KelvaraDatabase> database;
    // Filled and given its id by the constructor. A test that needs a project without an id copies
    // it and resets the id.
    KelvaraProject project;
    // blockA and blockB are top-level nodes with no parent. footing and columns are children of
    // blockA, created in that order. All four stay zero until the constructor runs.
    qint64 blockA = 0, blockB = 0, footing = 0, columns = 0;

    Store()
    {
        database = std::make_unique<KelvaraDatabase>(dir.filePath(QStringLiteral("kelvara.db")));
        project.name = QStringLiteral("برج کیان");
        project.id = ProjectRepository(*database).create(project);
        LayerRepository layers(*database);
        blockA = layers.create(*project.id, std::nullopt, QStringLiteral("بلوک A"));
        blockB = layers.create(*project.id, std::nullopt, QStringLiteral("بلوک B"));
        footing = layers.create(*project.id, blockA, QStringLiteral("فونداسیون"));
        columns = layers.create(*project.id, blockA, QStringLiteral("ستون‌ها"));
    }

    // Stores one row straight through the repository, without the entry rules, always with a count
    // of 2. With the defaults (12 mm, 3.0 m) the row is 6.00 m long and weighs 6 × 144 / 162 =
    // 5.33 kg. Returns the new item's id.
    qint64 storeRow(qint64 nodeId, const QString& usage, int diameter = 12, double length = 3.0)
    {
        KelvaraRebarItem item;
        item.projectId = *project.id;
        item.nodeId = nodeId;
        item.diameter = diameter;
        item.quantity = 2;
        item.length = length;
        item.usage = usage;
        return RebarRepository(*database).create(item);
    }
    // A row as the entry screen saves it.
    qint64 storeTyped(const RebarEntryRow& row)
    {
        // prepareRows takes a list, so the row goes in alone and prepared[0] is its result.
        // itemFor combines the typed row with that result into the item handed to the repository.
        const auto prepared = RebarEntryRules::prepareRows({row});
        return RebarRepository(*database).create(RebarEntryRules::itemFor(*project.id, row, prepared[0]));
    }
    // Reads the node's items from the database again on every call. The tests compare this order
    // with the row order shown on screen.
    std::vector<KelvaraRebarItem> rows(qint64 nodeId) { return RebarRepository(*database).getByNode(nodeId); }
    // Just the usage texts of the stored rows, in the order rows() gives. This is the shortest way
    // to check both what was stored and in what order.
    QStringList usages(qint64 nodeId)
    {
        QStringList all;
        for (const KelvaraRebarItem& item : rows(nodeId))
            all << item.usage;
        return all;
    }
    // Raw SQL on the test database, run without the screen knowing. The tests use it to shift sort
    // orders, add triggers that refuse writes, and rename the rebar table away and back.
    void sql(const QString& statement) { database->database().execute(statement); }
};

// The screen in a right-to-left window, as the program shows it.
struct Stage {
    // The window owns the screen through the layout, so the screen is deleted together with the
    // window when the Stage goes out of scope.
    QWidget window;
    KelvaraRebarEntryScreen* screen;

    // Shows the screen at the given size and makes the window active so focus checks mean
    // something. It then waits until the window is exposed, plus a short pause for pending events,
    // before any test looks at focus or selection.
    Stage(const KelvaraProject& project, KelvaraDatabase& database, QSize size = {1280, 720})
    {
        window.setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new KelvaraRebarEntryScreen(project, database);
        layout->addWidget(screen);
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(20);
    }

    RebarEntryEditor* editor() const { return screen->editor(); }
    RebarEntryTableModel* model() const { return screen->model(); }
    // Returns an empty string when there is no notice host or no current notice, so a test can
    // compare against QString() to mean "no message".
    QString notice() const
    {
        NoticeHost* host = NoticeHost::find(screen);
        return host && host->current() ? host->currentMessage() : QString();
    }
    // Clears the current notice so that the next check can only see a message raised after it.
    void dismissNotice() const
    {
        if (NoticeHost* host = NoticeHost::find(screen))
            host->dismiss();
    }

    // The editor's field for a letter, or a named field.
    void type(QLineEdit* field, const QString& text)
    {
        QVERIFY(field);
        field->setFocus();
        // Selecting everything first makes the typed text replace the field's content instead of
        // adding to it. For empty text, the Delete key clears the selection through a real key
        // press, just as typing would.
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            typeText(field, text);
    }
    // Looks up the editor's field for a letter such as "A". If the editor has no field for that
    // letter, the QVERIFY in type() fails the test.
    void type(const QString& letter, const QString& text) { type(editor()->letterField(letter), text); }
    void chooseShape(RebarShapeType shape)
    {
        QComboBox* menu = editor()->shapeMenu();
        const int index = menu->findData(int(shape));
        // setCurrentIndex alone does not emit activated, which Qt raises only for a user's pick.
        // The signal is therefore emitted by hand so the editor reacts as it would to a real
        // choice.
        menu->setCurrentIndex(index);
        Q_EMIT menu->activated(index);
    }
    void chooseDiameter(int diameter)
    {
        QComboBox* menu = editor()->diameterMenu();
        const int index = menu->findData(diameter);
        // A diameter that is not in the menu fails the test here, instead of quietly clearing the
        // choice with index -1.
        QVERIFY(index >= 0);
        menu->setCurrentIndex(index);
        Q_EMIT menu->activated(index);
    }
    // A complete row in the editor: usage, shape, letter values, diameter, count.
    void fillRow(const QString& usage, RebarShapeType shape, const QStringList& letters, int diameter,
                 const QString& quantity)
    {
        type(editor()->usageField(), usage);
        chooseShape(shape);
        // The letters go into A, B, C … in list order, one field per entry. The shape is chosen
        // before any of them are typed.
        for (qsizetype i = 0; i < letters.size(); ++i)
            type(QString(QChar(char16_t(u'A' + i))), letters[i]);
        chooseDiameter(diameter);
        type(editor()->quantityField(), quantity);
    }
    void keys(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, Qt::Key(key), modifiers);
        // A short wait after each key lets the screen act on it, for example by moving focus or
        // adding a row, before the next check.
        QTest::qWait(5);
    }
    // The cell's display text, the same text the table view shows.
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
};

} // namespace

class TestRebarEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void opensOnFirstNodeWithPathsAndABlankRow();
    void typingUpdatesCutLengthAndWeights_data();
    void typingUpdatesCutLengthAndWeights();
    void checksRowsBeforeSaving();
    void saveRoundTripKeepsEveryValueAndOrder();
    void failedSaveStoresNothingAndRetriesWithoutDuplicates();
    void leavingANodeWithUnsavedRows_data();
    void leavingANodeWithUnsavedRows();
    void blankEditsAndBackAskNothing();
    void deletesRows();
    void unreadableNodeIsNotSavedOver();
    void projectWithoutIdCannotLoadOrSave();
    void copiesAndPastesSpreadsheetRows();
    void copiedRowsKeepTheirShapeInAnotherNode();
    void everyFigureAgreesWithTheStoredRow();
    void inputThatMakesSense();
    void keyboardWalksTheEditorAndRows();
    void everyControlHasAnAccessibleName();
    void screenshots();
};

// Loading the program's assets must report nothing back, and the right-to-left direction and
// desktop theme are applied once for every test.
void TestRebarEntry::initTestCase()
{
    QVERIFY(loadAppAssets().isEmpty());
    QApplication::setLayoutDirection(Qt::RightToLeft);
    KelvaraTheme::applyToApplication(buildDesktopTheme());
}

void TestRebarEntry::opensOnFirstNodeWithPathsAndABlankRow()
{
    Store store;
    // Two nodes of one name under two parents: in store order (sort order, then id) they would sit
    // side by side, away from their parents.
    LayerRepository layers(*store.database);
    // The node under blockB is created first. The expected list below still puts it last, under
    // blockB, and puts its twin after the other children of blockA.
    layers.create(*store.project.id, store.blockB, QStringLiteral("تیرها"));
    layers.create(*store.project.id, store.blockA, QStringLiteral("تیرها"));
    Stage stage(store.project, *store.database);
    // Tree order: each node under its parent, siblings by sort order, with its path.
    QComboBox* menu = stage.screen->nodeMenu();
    QStringList paths;
    for (int i = 0; i < menu->count(); ++i)
        paths << menu->itemText(i);
    // Each entry joins its ancestors' names with an arrow: blockA, then its three children in
    // creation order, then blockB and its one child.
    QCOMPARE(paths,
             (QStringList{QStringLiteral("بلوک A"), QStringLiteral("بلوک A ← فونداسیون"),
                          QStringLiteral("بلوک A ← ستون‌ها"), QStringLiteral("بلوک A ← تیرها"),
                          QStringLiteral("بلوک B"), QStringLiteral("بلوک B ← تیرها")}));
    QCOMPARE(stage.screen->selectedNodeId(), std::optional<qint64>(store.blockA));
    QCOMPARE(menu->currentIndex(), 0);

    // A node without stored rows opens with its one blank row in the editor, ready for typing.
    QCOMPARE(stage.model()->size(), 1);
    QCOMPARE(stage.screen->selectedRow(), 0);
    QCOMPARE(stage.editor()->headingText(), QStringLiteral("ویرایش ردیف 1"));
    QCOMPARE(QApplication::focusWidget(), stage.editor()->usageField());
    QCOMPARE(stage.screen->totalsBar()->rowCountText(), QStringLiteral("1"));
    QCOMPARE(stage.screen->totalsBar()->lengthText(), QStringLiteral("0.00 m"));
    QCOMPARE(stage.screen->summary()->lines(), QStringList());
    QVERIFY(!stage.screen->isDirty());

    // Stored diameters outside the menu's choices get an entry of their own.
    store.storeRow(store.columns, QStringLiteral("قدیمی ۱"), 11);
    store.storeRow(store.columns, QStringLiteral("قدیمی ۲"), 13);
    // selectNode succeeds without any question because the blank row left behind is still blank.
    QVERIFY(stage.screen->selectNode(store.columns));
    // Rows 0 and 1 hold 11 and 13 mm, and neither is a menu choice. Moving 0 → 1 → 0 keeps the
    // count at 14, which is the 13 standard diameters plus one extra entry. So the extra entry is
    // replaced for each row and does not pile up.
    for (int row : {0, 1, 0}) {
        stage.screen->selectRow(row);
        QCOMPARE(stage.editor()->diameterMenu()->currentText(),
                 row == 0 ? QStringLiteral("11") : QStringLiteral("13"));
        QCOMPARE(stage.editor()->diameterMenu()->count(), 14);
    }
    // Row 2 is the blank row, which has no diameter. The extra entry goes away (back to 13) and
    // nothing is chosen.
    stage.screen->selectRow(2);
    QCOMPARE(stage.editor()->diameterMenu()->currentIndex(), -1);
    QCOMPARE(stage.editor()->diameterMenu()->count(), 13);

    // A node with stored rows opens with them plus one blank row, none in the editor.
    store.storeRow(store.footing, QStringLiteral("مش پایین"));
    // The row was stored after the screen opened, and selecting the node reads it: one stored row
    // plus the blank row.
    QVERIFY(stage.screen->selectNode(store.footing));
    QCOMPARE(stage.model()->size(), 2);
    QCOMPARE(stage.screen->selectedRow(), -1);
    QVERIFY(!stage.editor()->hasRow());
    // Opened on such a node, the screen starts at the node choice with no row in the editor.
    store.storeRow(store.blockA, QStringLiteral("تیر"));
    // A second screen on the same database. blockA now has a stored row, so focus starts on the
    // node menu instead of the usage field.
    Stage reopened(store.project, *store.database);
    QVERIFY(!reopened.editor()->hasRow());
    QCOMPARE(QApplication::focusWidget(), reopened.screen->nodeMenu());
    // These checks are on the first stage, which still shows footing: its stored row comes first,
    // then the blank row numbered 2, with a dash for its empty usage.
    QCOMPARE(stage.cell(0, RebarEntryTableModel::usage), QStringLiteral("مش پایین"));
    QCOMPARE(stage.cell(1, RebarEntryTableModel::position), QStringLiteral("2"));
    QCOMPARE(stage.cell(1, RebarEntryTableModel::usage), QStringLiteral("—"));
    QCOMPARE(stage.screen->totalsBar()->rowCountText(), QStringLiteral("2"));
    // The row count includes the blank row, but the summary does not. The one stored row gives 2 ×
    // 3.0 m = 6.00 m and 6 × 144 / 162 = 5.33 kg at 12 mm.
    QCOMPARE(stage.screen->summary()->lines(), QStringList{QStringLiteral("Ø 12|6.00 m|5.33 kg")});
}

void TestRebarEntry::typingUpdatesCutLengthAndWeights_data()
{
    QTest::addColumn<RebarShapeType>("shape");
    QTest::addColumn<QStringList>("letters");
    QTest::addColumn<int>("diameter");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("cutLength");
    QTest::addColumn<QString>("totalLength");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("missing");
    // The weight as stored: 120 m of 14 mm is 120 × 196 / 162 = 145.19 kg (not 120 × 1.21 = 145.2).
    QTest::newRow("straight bar 1200 cm")
        << RebarShapeType::straightBar << QStringList{QStringLiteral("۱۲۰۰")} << 14 << QStringLiteral("۱۰")
        << QStringLiteral("12.000 m") << QStringLiteral("120.00 m") << QStringLiteral("145.19 kg")
        << QString();
    // The four sides are 30 cm each, typed with Persian, Latin and Arabic-Indic digits, and E = 10
    // is counted twice. That gives 120 + 20 = 140 cm = 1.400 m, then × 4 = 5.60 m, and 5.60 × 100
    // / 162 = 3.46 kg.
    QTest::newRow("closed tie adds E twice")
        << RebarShapeType::closedSquareTieOverlap
        << QStringList{QStringLiteral("۳۰"), QStringLiteral("30"), QStringLiteral("٣٠"), QStringLiteral("30"),
                       QStringLiteral("۱۰")}
        << 10 << QStringLiteral("4") << QStringLiteral("1.400 m") << QStringLiteral("5.60 m")
        << QStringLiteral("3.46 kg") << QString();
    // Only A = 25.5 cm is typed, with the Arabic decimal separator. The figures still use what is
    // there: 0.255 m × 2 = 0.51 m, and 0.51 × 144 / 162 = 0.45 kg. The missing B is named.
    QTest::newRow("L bar still missing B")
        << RebarShapeType::lShapeOneEndBend << QStringList{QStringLiteral("۲۵٫۵")} << 12
        << QStringLiteral("2") << QStringLiteral("0.255 m") << QStringLiteral("0.51 m")
        << QStringLiteral("0.45 kg") << QStringLiteral("ابعاد ناقص: B");
    // For an "other" bar, A is the bar length itself: 350 cm = 3.500 m, then × 3 = 10.50 m, and
    // 10.50 × 256 / 162 = 16.59 kg.
    QTest::newRow("other bar") << RebarShapeType::otherRebar << QStringList{QStringLiteral("۳۵۰")} << 16
                               << QStringLiteral("3") << QStringLiteral("3.500 m")
                               << QStringLiteral("10.50 m") << QStringLiteral("16.59 kg") << QString();
    // With no dimensions at all, the cut length shows a dash and the weight shows "0 kg" with no
    // decimals, while the total length still reads 0.00 m. All three U-shape letters are reported
    // missing.
    QTest::newRow("nothing to measure")
        << RebarShapeType::uShapeNoHook << QStringList() << 20 << QStringLiteral("5") << QStringLiteral("—")
        << QStringLiteral("0.00 m") << QStringLiteral("0 kg") << QStringLiteral("ابعاد ناقص: A، B، C");
}

void TestRebarEntry::typingUpdatesCutLengthAndWeights()
{
    QFETCH(RebarShapeType, shape);
    QFETCH(QStringList, letters);
    QFETCH(int, diameter);
    QFETCH(QString, quantity);
    QFETCH(QString, cutLength);
    QFETCH(QString, totalLength);
    QFETCH(QString, weight);
    QFETCH(QString, missing);

    Store store;
    Stage stage(store.project, *store.database);
    stage.fillRow(QStringLiteral("تیر"), shape, letters, diameter, quantity);
    RebarEntryEditor* editor = stage.editor();
    QCOMPARE(editor->cutLengthText(), cutLength);
    QCOMPARE(editor->totalLengthText(), totalLength);
    QCOMPARE(editor->weightText(), weight);
    QCOMPARE(editor->missingText(), missing);
    // The sketch is shown for every drawn shape, and the free-name field only for "other"; the two
    // are never visible together.
    QCOMPARE(editor->sketch()->isVisibleTo(editor), shape != RebarShapeType::otherRebar);
    QCOMPARE(editor->otherNameField()->isVisibleTo(editor), shape == RebarShapeType::otherRebar);
    // The sketch receives the parsed number, so a field typed as ۱۲۰۰ reaches it as 1200.
    if (shape != RebarShapeType::otherRebar && !letters.isEmpty())
        QCOMPARE(editor->sketch()->letterValues().value(QStringLiteral("A")),
                 RebarEntryRules::parseNumber(letters[0]));

    // The table line and the totals follow at once, and the node counts as changed.
    QCOMPARE(stage.cell(0, RebarEntryTableModel::usage), QStringLiteral("تیر"));
    // The table's weight column holds only the number; the editor's text adds the unit.
    QCOMPARE(stage.cell(0, RebarEntryTableModel::weight) + QStringLiteral(" kg"), weight);
    QCOMPARE(stage.screen->totalsBar()->weightText(), weight);
    QCOMPARE(stage.screen->totalsBar()->lengthText(), totalLength);
    QVERIFY(stage.screen->isDirty());
    const QStringList summary = stage.screen->summary()->lines();
    // A row with zero weight leaves the per-diameter summary empty instead of adding a 0 kg line
    // for its diameter.
    if (weight == QStringLiteral("0 kg"))
        QCOMPARE(summary, QStringList());
    else
        QCOMPARE(summary, QStringList{QStringLiteral("Ø ") + QString::number(diameter) + QLatin1Char('|') +
                                      totalLength + QLatin1Char('|') + weight});
}

void TestRebarEntry::checksRowsBeforeSaving()
{
    Store store;
    Stage stage(store.project, *store.database);
    // Row 1 stays blank; row 2 is incomplete: the message names row 2.
    QTest::keyClick(stage.editor()->usageField(), Qt::Key_N, Qt::ControlModifier);
    // Ctrl+N from the usage field adds a second row, and the usage typed next lands in that row.
    QCOMPARE(stage.model()->size(), 2);
    stage.type(stage.editor()->usageField(), QStringLiteral("ستون"));
    // Ctrl+S saves from inside a field. The blank row 1 is passed over, and the first failing
    // check on row 2, its missing diameter, is the one reported.
    QTest::keyClick(stage.editor()->usageField(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(stage.notice(), QStringLiteral("قطر میلگرد ردیف 2 انتخاب نشده است."));

    stage.chooseDiameter(16);
    stage.type(stage.editor()->quantityField(), QStringLiteral("4"));
    // The Persian "minus ten" parses as a number and is refused for being negative, not for being
    // unreadable.
    stage.type(stage.editor()->spacingField(), QStringLiteral("-۱۰"));
    QTest::mouseClick(stage.screen->saveButton(), Qt::LeftButton);
    QCOMPARE(stage.notice(), QStringLiteral("فاصله ردیف 2 نمی‌تواند منفی باشد."));

    stage.type(stage.editor()->spacingField(), QStringLiteral("15"));
    stage.chooseShape(RebarShapeType::uShapeNoHook);
    stage.type(QStringLiteral("B"), QStringLiteral("120"));
    QTest::mouseClick(stage.screen->saveButton(), Qt::LeftButton);
    // The U shape has only B typed, so A and C are named in letter order, joined with the Persian
    // comma.
    QCOMPARE(stage.notice(), QStringLiteral("ابعاد ردیف 2 کامل نیست: A، C"));
    // A refused save stores nothing, keeps the node dirty and leaves every typed value where it
    // was.
    QVERIFY(store.rows(store.blockA).empty());
    QVERIFY(stage.screen->isDirty());
    QCOMPARE(stage.editor()->letterField(QStringLiteral("B"))->text(), QStringLiteral("120"));

    // Only blank rows: nothing to save.
    Stage other(store.project, *store.database);
    // The second stage also opens on blockA, which still has no stored rows, so its only row is
    // blank.
    QTest::mouseClick(other.screen->saveButton(), Qt::LeftButton);
    QCOMPARE(other.notice(), QStringLiteral("حداقل یک ردیف میلگرد وارد کنید."));
}

void TestRebarEntry::saveRoundTripKeepsEveryValueAndOrder()
{
    Store store;
    store.storeRow(store.blockA, QStringLiteral("قدیمی ۱"));
    store.storeRow(store.blockA, QStringLiteral("قدیمی ۲"));
    // Old data whose sort orders are not 0, 1: a save must not renumber them.
    store.sql(QStringLiteral("UPDATE rebar_items SET sort_order = sort_order + 10"));
    // After the UPDATE the two rows sit at sort orders 10 and 11.
    Stage stage(store.project, *store.database);
    // Two stored rows plus the blank row.
    QCOMPARE(stage.model()->size(), 3);

    // The blank row and two more new ones, each of another shape.
    stage.screen->selectRow(2);
    // Row 2 is that blank row, and it becomes the first of the three new rows.
    stage.fillRow(QStringLiteral("خاموت ستون"), RebarShapeType::closedStirrup135Hook,
                  {QStringLiteral("۱۰"), QStringLiteral("40"), QStringLiteral("60"), QStringLiteral("40"),
                   QStringLiteral("10")},
                  10, QStringLiteral("24"));
    stage.type(stage.editor()->spacingField(), QStringLiteral("۱۵"));
    stage.screen->addRow();
    stage.fillRow(QStringLiteral("سنجاقی"), RebarShapeType::otherRebar, {QStringLiteral("85.5")}, 8,
                  QStringLiteral("40"));
    stage.type(stage.editor()->otherNameField(), QStringLiteral("سنجاقی ویژه"));
    stage.screen->addRow();
    stage.fillRow(QStringLiteral("کرانک"), RebarShapeType::zCrankStepBar,
                  {QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("410"), QStringLiteral("30")},
                  25, QStringLiteral("6"));
    // The typed rows, all five, kept to compare against the same rows after reopening.
    const std::vector<RebarEntryRow> typed = stage.model()->rows();

    QTest::mouseClick(stage.screen->saveButton(), Qt::LeftButton);
    // The count is five because the two old rows are written again alongside the three new ones.
    QCOMPARE(stage.notice(), QStringLiteral("5 ردیف میلگرد با موفقیت ثبت شد."));
    QVERIFY(!stage.screen->isDirty());
    QCOMPARE(store.usages(store.blockA),
             (QStringList{QStringLiteral("قدیمی ۱"), QStringLiteral("قدیمی ۲"), QStringLiteral("خاموت ستون"),
                          QStringLiteral("سنجاقی"), QStringLiteral("کرانک")}));
    const std::vector<KelvaraRebarItem> items = store.rows(store.blockA);
    QCOMPARE(items[0].sortOrder, qint64(10));
    QCOMPARE(items[1].sortOrder, qint64(11));
    QCOMPARE(items[3].description, QStringLiteral("سنجاقی ویژه"));
    // The Z crank's letters add up to 30 + 20 + 410 + 30 = 490 cm. Then 4.90 m × 6 = 29.4 m, and
    // 29.4 × 625 / 162 = 113.43 kg.
    QCOMPARE(items[4].totalWeight, 113.43);

    // Reopened, every value is back: the five rows in order, then one blank row.
    Stage again(store.project, *store.database);
    QCOMPARE(again.model()->size(), 6);
    QVERIFY(again.model()->row(5).isBlank());
    for (int i = 0; i < 5; ++i) {
        const RebarEntryRow& before = typed[size_t(i)];
        const RebarEntryRow& after = again.model()->row(i);
        // The usage comes back trimmed. The other values are compared as parsed numbers, because
        // reopened fields show a formatted form such as "60.0" rather than the typed text.
        QCOMPARE(after.usage, before.usage.trimmed());
        QCOMPARE(after.shape, before.shape);
        QCOMPARE(after.diameter, before.diameter);
        QCOMPARE(after.otherName, before.otherName);
        QCOMPARE(RebarEntryRules::parseInteger(after.quantity),
                 RebarEntryRules::parseInteger(before.quantity));
        QCOMPARE(RebarEntryRules::parseNumber(after.spacing), RebarEntryRules::parseNumber(before.spacing));
        // The two old rows were stored with only a length of 3.0 m, which comes back as A = 300
        // cm. Every other letter must equal what was typed.
        for (int d = ShapeData::A; d <= ShapeData::I; ++d)
            QCOMPARE(RebarEntryRules::parseNumber(after.dimensions[size_t(d)]),
                     i < 2 && d == ShapeData::A ? 300.0
                                                : RebarEntryRules::parseNumber(before.dimensions[size_t(d)]));
    }
    again.screen->selectRow(2);
    QCOMPARE(again.editor()->shapeMenu()->currentData().toInt(), int(RebarShapeType::closedStirrup135Hook));
    QCOMPARE(again.editor()->letterField(QStringLiteral("C"))->text(), QStringLiteral("60.0"));
    QCOMPARE(again.editor()->spacingField()->text(), QStringLiteral("15.0"));

    // Saving again writes the same rows back: no duplicates, no reordering.
    QVERIFY(again.screen->saveRows());
    // Saving unchanged rows a second time updates them in place: still five items, the first still
    // at sort order 10 and the Z crank still last.
    QCOMPARE(store.rows(store.blockA).size(), size_t(5));
    QCOMPARE(store.rows(store.blockA)[0].sortOrder, qint64(10));
    QCOMPARE(store.usages(store.blockA)[4], QStringLiteral("کرانک"));
}

void TestRebarEntry::failedSaveStoresNothingAndRetriesWithoutDuplicates()
{
    Store store;
    // The id is kept so the retry can be shown to update this item rather than insert a copy.
    const qint64 old = store.storeRow(store.blockA, QStringLiteral("قدیمی"));
    Stage stage(store.project, *store.database);
    // Row 0 is the stored row, renamed here but not saved. Row 1 is the blank row, filled next,
    // and addRow adds the third.
    stage.screen->selectRow(0);
    stage.type(stage.editor()->usageField(), QStringLiteral("قدیمی اصلاح‌شده"));
    stage.screen->selectRow(1);
    stage.fillRow(QStringLiteral("اول"), RebarShapeType::straightBar, {QStringLiteral("600")}, 16,
                  QStringLiteral("8"));
    stage.screen->addRow();
    stage.fillRow(QStringLiteral("ممنوع"), RebarShapeType::straightBar, {QStringLiteral("450")}, 12,
                  QStringLiteral("3"));

    // The second insert is refused by the store.
    store.sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON rebar_items WHEN NEW.usage = 'ممنوع' "
                             "BEGIN SELECT RAISE(ABORT, 'refused by the store'); END"));
    // The trigger fires only on the third row's usage. By then the update of row 0 and the insert
    // of row 1 have already run, so the check below shows that all the writes go through together
    // or none do.
    QVERIFY(!stage.screen->saveRows());
    QCOMPARE(stage.notice(), kSaveFailed + QStringLiteral("refused by the store"));
    // Nothing was stored, not even the update before it, and every typed value is still there.
    QCOMPARE(store.usages(store.blockA), QStringList{QStringLiteral("قدیمی")});
    // The screen keeps all three rows, with their edits, after the refusal.
    QCOMPARE(stage.model()->size(), 3);
    QCOMPARE(stage.model()->row(0).usage, QStringLiteral("قدیمی اصلاح‌شده"));
    QCOMPARE(stage.model()->row(1).dimensions[ShapeData::A], QStringLiteral("600"));
    // The editor still holds the last row filled, the one the store refused.
    QCOMPARE(stage.editor()->usageField()->text(), QStringLiteral("ممنوع"));
    QVERIFY(stage.screen->isDirty());
    // After a failure the screen has left its saving state and the save button can be pressed
    // again.
    QVERIFY(!stage.screen->isSaving());
    QVERIFY(stage.screen->saveButton()->isEnabled());

    // The next try stores each row once.
    store.sql(QStringLiteral("DROP TRIGGER refuse"));
    // Saving again once the trigger is gone.
    QVERIFY(stage.screen->saveRows());
    QCOMPARE(store.usages(store.blockA), (QStringList{QStringLiteral("قدیمی اصلاح‌شده"),
                                                      QStringLiteral("اول"), QStringLiteral("ممنوع")}));
    // The retry updated the stored row: its id is unchanged and its new usage is first in order.
    QCOMPARE(store.rows(store.blockA)[0].id, std::optional<qint64>(old));
}

void TestRebarEntry::leavingANodeWithUnsavedRows_data()
{
    QTest::addColumn<QVariant>("answer"); // invalid: dismissed
    QTest::addColumn<bool>("complete");   // the edited row passes the checks
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<int>("storedRows");
    // cancel and dismiss both keep the user on blockA with nothing stored.
    QTest::newRow("cancel") << QVariant(QStringLiteral("cancel")) << true << false << 0;
    QTest::newRow("dismissed") << QVariant() << true << false << 0;
    QTest::newRow("discard") << QVariant(QStringLiteral("discard")) << true << true << 0;
    // "save" stores the one complete row and then moves to blockB.
    QTest::newRow("save") << QVariant(QStringLiteral("save")) << true << true << 1;
    // The row has a usage only, so the save the user chose fails its checks. The screen stays on
    // blockA and shows the diameter message.
    QTest::newRow("save refused") << QVariant(QStringLiteral("save")) << false << false << 0;
}

void TestRebarEntry::leavingANodeWithUnsavedRows()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, complete);
    QFETCH(bool, leaves);
    QFETCH(int, storedRows);

    Store store;
    Stage stage(store.project, *store.database);
    // A typed usage alone makes the row non-blank, and that is what makes the question appear.
    stage.type(stage.editor()->usageField(), QStringLiteral("دیوار"));
    if (complete) {
        stage.chooseDiameter(12);
        stage.type(stage.editor()->quantityField(), QStringLiteral("2"));
        stage.type(QStringLiteral("A"), QStringLiteral("250"));
    }
    // The seam answers the next dialog in place of a user. An invalid QVariant means the dialog is
    // dismissed, as if closed.
    DialogSeam seam;
    if (answer.isValid())
        seam.answer(answer);
    else
        seam.dismiss();

    QComboBox* menu = stage.screen->nodeMenu();
    // blockB's index in the node menu. Setting the index and emitting activated by hand stands in
    // for the user's pick.
    const int target = menu->findData(QVariant::fromValue(store.blockB));
    menu->setCurrentIndex(target);
    Q_EMIT menu->activated(target);

    // Exactly one question, whatever the answer.
    QCOMPARE(seam.requests().size(), 1);
    QCOMPARE(seam.requests()[0].title, UnsavedChangesDialog::kTitle);
    // clang-format off
    QCOMPARE(seam.requests()[0].text,
             QStringLiteral("برای زیرشاخه جاری تغییراتی ذخیره نشده است. قبل از جابه‌جایی چه کاری انجام شود؟"));
    // clang-format on
    QCOMPARE(stage.screen->selectedNodeId(), std::optional<qint64>(leaves ? store.blockB : store.blockA));
    // The menu shows the node the user is on.
    QCOMPARE(menu->currentData().toLongLong(), *stage.screen->selectedNodeId());
    // Nothing is stored after cancel, dismiss, discard or the refused save; one row is stored
    // after a successful save.
    QCOMPARE(int(store.rows(store.blockA).size()), storedRows);
    if (!leaves) {
        QVERIFY(stage.screen->isDirty());
        QCOMPARE(stage.model()->row(0).usage, QStringLiteral("دیوار"));
    }
    if (!complete)
        QCOMPARE(stage.notice(), QStringLiteral("قطر میلگرد ردیف 1 انتخاب نشده است."));
    if (leaves) {
        // Back on the first node its rows come from the store again.
        QVERIFY(stage.screen->selectNode(store.blockA));
        // The stored rows plus one blank row: 1 after discard, 2 after save.
        QCOMPARE(stage.model()->size(), storedRows + 1);
    }
}

void TestRebarEntry::blankEditsAndBackAskNothing()
{
    Store store;
    Stage stage(store.project, *store.database);
    DialogSeam seam;
    // A shape change alone leaves the row blank: no question.
    stage.chooseShape(RebarShapeType::uShapeNoHook);
    QVERIFY(stage.screen->isDirty());
    // The node is dirty, but its only row is still blank, so moving asks nothing.
    QVERIFY(stage.screen->selectNode(store.footing));
    QVERIFY(seam.requests().isEmpty());

    // Escape goes back, but asks first about typed rows; "انصراف" keeps the screen.
    stage.type(stage.editor()->usageField(), QStringLiteral("تیر"));
    // The usage typed just before makes footing's row non-blank, so Escape now asks.
    seam.answer(QStringLiteral("cancel"));
    stage.keys(stage.editor()->usageField(), Qt::Key_Escape);
    QCOMPARE(seam.requests().size(), 1);
    // "cancel" keeps the screen shown.
    QVERIFY(stage.screen->isVisible());
    seam.answer(QStringLiteral("discard"));
    stage.keys(stage.editor()->usageField(), Qt::Key_Escape);
    // "discard" lets Escape leave, and the screen is hidden.
    QVERIFY(!stage.screen->isVisible());
}

void TestRebarEntry::deletesRows()
{
    Store store;
    store.storeRow(store.blockA, QStringLiteral("اول"));
    store.storeRow(store.blockA, QStringLiteral("دوم"));
    Stage stage(store.project, *store.database);
    DialogSeam seam;

    // A new row goes without a question.
    stage.screen->selectRow(2);
    // Row 2 is the blank row after the two stored ones, and typing makes it a new, unsaved row.
    stage.type(stage.editor()->usageField(), QStringLiteral("تازه"));
    QTest::mouseClick(stage.editor()->deleteButton(), Qt::LeftButton);
    QVERIFY(seam.requests().isEmpty());
    // The new row is removed without a question, leaving the two stored rows. The selection moves
    // back to row 1.
    QCOMPARE(stage.model()->size(), 2);
    QCOMPARE(stage.screen->selectedRow(), 1);

    // A stored row asks; "انصراف" keeps it.
    stage.type(stage.editor()->usageField(), QStringLiteral("دوم اصلاح‌شده"));
    // The edit above went into row 1, and it stays unsaved through the deletions below.
    stage.screen->selectRow(0);
    // false stands for the refusing answer to the delete question.
    seam.answer(false);
    QTest::mouseClick(stage.editor()->deleteButton(), Qt::LeftButton);
    QCOMPARE(seam.requests().size(), 1);
    QCOMPARE(seam.requests()[0].title, QStringLiteral("حذف ردیف میلگرد"));
    QCOMPARE(seam.requests()[0].text,
             QStringLiteral("این ردیف از اطلاعات ثبت‌شده حذف شود؟"));
    QCOMPARE(store.rows(store.blockA).size(), size_t(2));

    // "حذف" removes it from the store; the unsaved edit of the other row stays.
    seam.answer(true);
    // Ctrl+Shift+Delete, pressed inside a field, deletes the selected row 0 once the question is
    // answered yes.
    QTest::keyClick(stage.editor()->usageField(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    // Only the stored text of the other row is left in the database; its edit exists only on
    // screen.
    QCOMPARE(store.usages(store.blockA), QStringList{QStringLiteral("دوم")});
    QCOMPARE(stage.model()->size(), 1);
    QCOMPARE(stage.model()->row(0).usage, QStringLiteral("دوم اصلاح‌شده"));
    QVERIFY(stage.screen->isDirty());
    QCOMPARE(stage.screen->totalsBar()->rowCountText(), QStringLiteral("1"));

    // A failing delete says so and keeps the row.
    store.sql(QStringLiteral(
        "CREATE TRIGGER keep BEFORE DELETE ON rebar_items BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    // The trigger refuses every delete. Row 0 is now the stored row, so removing it asks, gets
    // yes, and the store refuses.
    seam.answer(true);
    stage.screen->removeSelectedRow();
    QCOMPARE(stage.notice(), QStringLiteral("حذف ردیف انجام نشد: kept"));
    QCOMPARE(stage.model()->size(), 1);

    // Removing a node's only row, never stored, leaves a fresh blank row in the editor.
    seam.answer(QStringLiteral("discard"));
    // blockA is dirty, so moving needs the question answered, here with "discard".
    QVERIFY(stage.screen->selectNode(store.blockB));
    stage.type(stage.editor()->usageField(), QStringLiteral("موقت"));
    // blockB's single row was never stored, so it goes without a question. The editor is then
    // given a fresh blank row in its place.
    QTest::mouseClick(stage.editor()->deleteButton(), Qt::LeftButton);
    QCOMPARE(stage.model()->size(), 1);
    QVERIFY(stage.model()->row(0).isBlank());
    QCOMPARE(stage.screen->selectedRow(), 0);
    QCOMPARE(stage.editor()->usageField()->text(), QString());
}

void TestRebarEntry::unreadableNodeIsNotSavedOver()
{
    Store store;
    store.storeRow(store.blockA, QStringLiteral("اول"));
    // Renaming the table after a row was stored makes every read of rebar rows fail, while the
    // project's nodes can still be listed.
    store.sql(QStringLiteral("ALTER TABLE rebar_items RENAME TO rebar_items_away"));
    Stage stage(store.project, *store.database);
    QVERIFY(stage.notice().startsWith(QStringLiteral("خواندن اطلاعات میلگرد این زیرشاخه انجام نشد: ")));
    QVERIFY(stage.screen->rowsUnreadable());
    // The table shows no rows, not even a blank one, and adding, saving and pasting are all turned
    // off. Nothing typed can then be saved over the rows that could not be read.
    QCOMPARE(stage.model()->size(), 0);
    QVERIFY(!stage.screen->addRowButton()->isEnabled());
    QVERIFY(!stage.screen->saveButton()->isEnabled());
    QVERIFY(!stage.screen->pasteRows(QStringLiteral("تیر\t12\t2\t300")));
    // Dismissed so the check below sees the save refusal and not the earlier load failure.
    stage.dismissNotice();
    QVERIFY(!stage.screen->saveRows());
    QVERIFY(stage.notice().contains(QStringLiteral("ثبت انجام نمی‌شود")));

    // Once the rows can be read, refreshing brings them back and the screen works again.
    store.sql(QStringLiteral("ALTER TABLE rebar_items_away RENAME TO rebar_items"));
    // reload reads the node again: the stored row plus the blank row.
    stage.screen->reload();
    QVERIFY(!stage.screen->rowsUnreadable());
    QCOMPARE(stage.model()->size(), 2);
    QVERIFY(stage.screen->saveButton()->isEnabled());
}

void TestRebarEntry::projectWithoutIdCannotLoadOrSave()
{
    Store store;
    KelvaraProject unsaved = store.project;
    // With the id reset, the screen cannot read the project tree, so it has no nodes and no node
    // selected.
    unsaved.id.reset();
    Stage stage(unsaved, *store.database);
    QCOMPARE(stage.notice(), QStringLiteral("خواندن ساختار پروژه انجام نشد: شناسه پروژه نامعتبر است."));
    QVERIFY(!stage.screen->isLoading());
    QVERIFY(stage.screen->nodes().empty());
    QVERIFY(!stage.screen->selectedNodeId());
    QVERIFY(!stage.screen->saveRows());
    // The save is refused with the bare id message, without the load prefix.
    QCOMPARE(stage.notice(), QStringLiteral("شناسه پروژه نامعتبر است."));
    // Without a node, addRow does nothing, and the model stays empty.
    stage.screen->addRow();
    QCOMPARE(stage.model()->size(), 0);
}

void TestRebarEntry::copiesAndPastesSpreadsheetRows()
{
    Store store;
    Stage stage(store.project, *store.database);
    // A header line, a row written with Persian digits, and a row with a thousands comma in its
    // length and no spacing.
    const QString good = QStringLiteral("محل مصرف\tقطر\tتعداد\tطول\tفاصله\n"
                                        "مش بالا\t۱۴\t۲۰\t۶۰۰\t۲۰\n"
                                        "مش پایین\t16\t12\t1,200\n");
    QApplication::clipboard()->setText(good);
    stage.screen->table()->setFocus();
    QTest::keyClick(stage.screen->table(), Qt::Key_V, Qt::ControlModifier);
    // The blank row gives way to the two pasted rows, which are new and unsaved.
    QCOMPARE(stage.model()->size(), 2);
    // The header line is not taken as a row, and the two rows replace the blank one.
    QCOMPARE(stage.cell(0, RebarEntryTableModel::usage), QStringLiteral("مش بالا"));
    // "1,200" cm reads as 1200 cm, shown as 12.000 m.
    QCOMPARE(stage.cell(1, RebarEntryTableModel::unitLength), QStringLiteral("12.000"));
    // The first pasted row goes into the editor, and its ۱۴ is chosen in the diameter menu as 14.
    QCOMPARE(stage.screen->selectedRow(), 0);
    QCOMPARE(stage.editor()->diameterMenu()->currentText(), QStringLiteral("14"));
    QVERIFY(stage.screen->isDirty());
    QVERIFY(store.rows(store.blockA).empty());

    // A bad line refuses the whole paste and names the line.
    QVERIFY(!stage.screen->pasteRows(QStringLiteral("تیر\t12\t2\t300\nستون\t12\tدو\t300\n")));
    // The second line's count is a word, not a number. Lines are counted from the start of the
    // pasted text, and the whole paste is refused, so the two rows already there stay alone.
    QCOMPARE(
        stage.notice(),
        QStringLiteral(
            "سطر 2 متن چسبانده‌شده: تعداد باید بیشتر از صفر باشد."));
    QCOMPARE(stage.model()->size(), 2);

    // Selected rows copy with a header; saving stores the pasted rows.
    stage.screen->table()->selectAll();
    // Ctrl+C on the table copies the selected rows as tab-separated text.
    QTest::keyClick(stage.screen->table(), Qt::Key_C, Qt::ControlModifier);
    // Three lines: the header plus the two rows.
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("محل مصرف\t")));
    // The spacing left empty stays empty.
    QVERIFY(lines[2].startsWith(QStringLiteral("مش پایین\t16\t12\t1200\t\t")));
    // The comma is gone from the copied length (1200). Saving then stores both pasted rows for
    // blockA.
    QVERIFY(stage.screen->saveRows());
    QCOMPARE(store.usages(store.blockA),
             (QStringList{QStringLiteral("مش بالا"), QStringLiteral("مش پایین")}));
}

void TestRebarEntry::copiedRowsKeepTheirShapeInAnotherNode()
{
    Store store;
    // Builds a typed row for blockA, named after the shape's storage id, with the letters filling
    // A, B … in order and a count of 12.
    const auto row = [&](RebarShapeType shape, const QStringList& letters, int diameter,
                         const QString& spacing) {
        RebarEntryRow r = RebarEntryRow::blank(store.blockA);
        r.usage = QStringLiteral("ردیف ") + rebarShapeStorageId(shape);
        r.shape = shape;
        for (qsizetype i = 0; i < letters.size(); ++i)
            r.dimensions[size_t(i)] = letters[i];
        r.diameter = diameter;
        r.quantity = QStringLiteral("12");
        r.spacing = spacing;
        return r;
    };
    // Stored through the entry rules: a stirrup, a Z crank with no spacing, and an "other" bar
    // with a free name.
    store.storeTyped(row(RebarShapeType::closedStirrup135Hook,
                         {QStringLiteral("10"), QStringLiteral("40"), QStringLiteral("60"),
                          QStringLiteral("40"), QStringLiteral("10")},
                         10, QStringLiteral("15")));
    store.storeTyped(
        row(RebarShapeType::zCrankStepBar,
            {QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("410.5"), QStringLiteral("30")}, 25,
            QString()));
    RebarEntryRow other = row(RebarShapeType::otherRebar, {QStringLiteral("85.5")}, 8, QStringLiteral("20"));
    other.otherName = QStringLiteral("سنجاقی ویژه");
    store.storeTyped(other);
    Stage stage(store.project, *store.database);
    // One more, typed and not yet saved: its spacing is 0, not empty.
    stage.screen->selectRow(3);
    // Row 3 is the blank row after the three stored ones.
    stage.fillRow(QStringLiteral("انتظار"), RebarShapeType::lShapeOneEndBend,
                  {QStringLiteral("40"), QStringLiteral("320")}, 20, QStringLiteral("6"));
    stage.type(stage.editor()->spacingField(), QStringLiteral("0"));
    const std::vector<RebarEntryRow> source = stage.model()->rows();
    QCOMPARE(source.size(), size_t(4));

    stage.screen->table()->setFocus();
    stage.screen->table()->selectAll();
    QTest::keyClick(stage.screen->table(), Qt::Key_C, Qt::ControlModifier);
    // Four rows: the three stored ones and the unsaved one.
    QCOMPARE(stage.notice(), QStringLiteral("4 ردیف در حافظه کپی شد."));
    DialogSeam seam;
    // blockA is dirty because of the unsaved row, so moving to footing needs an answer.
    seam.answer(QStringLiteral("discard"));
    QVERIFY(stage.screen->selectNode(store.footing));
    stage.screen->table()->setFocus();
    // The paste replaces footing's single blank row.
    QTest::keyClick(stage.screen->table(), Qt::Key_V, Qt::ControlModifier);

    // Field for field the same rows, now new rows of this node.
    QCOMPARE(stage.model()->size(), 4);
    for (int i = 0; i < 4; ++i) {
        // Each pasted row must equal its source in every field except three: the node, the item id
        // (none, so it saves as a new item) and the sort order, which is reset to 0.
        RebarEntryRow expected = source[size_t(i)];
        expected.nodeId = store.footing;
        expected.itemId.reset();
        expected.sortOrder = 0;
        QCOMPARE(stage.model()->row(i), expected);
    }
    stage.screen->selectRow(0);
    QCOMPARE(stage.editor()->shapeMenu()->currentData().toInt(), int(RebarShapeType::closedStirrup135Hook));
    // E shows the formatted "10.0", as a reopened stored value does.
    QCOMPARE(stage.editor()->letterField(QStringLiteral("E"))->text(), QStringLiteral("10.0"));

    // Saved, they store what the originals store.
    QVERIFY(stage.screen->saveRows());
    const std::vector<KelvaraRebarItem> originals = store.rows(store.blockA);
    const std::vector<KelvaraRebarItem> copies = store.rows(store.footing);
    QCOMPARE(copies.size(), size_t(4));
    // The loop covers only the three originals. The fourth copy comes from the unsaved row and has
    // no stored original, so it is checked against its source row's shape text below.
    for (size_t i = 0; i < originals.size(); ++i) {
        QCOMPARE(copies[i].shapeData, originals[i].shapeData);
        QCOMPARE(copies[i].description, originals[i].description);
        QCOMPARE(copies[i].spacing, originals[i].spacing);
        QCOMPARE(copies[i].totalWeight, originals[i].totalWeight);
    }
    QCOMPARE(copies[3].shapeData, source[3].shapeDataText());
}

void TestRebarEntry::everyFigureAgreesWithTheStoredRow()
{
    Store store;
    // Every shape at every diameter, with dimensions in tenths of a centimetre: a live weight of a
    // rounded unit weight times the length (1.58 × 26 = 41.08 where 41.09 is stored) shows here.
    const QStringList values{QStringLiteral("23.5"), QStringLiteral("118.3"), QStringLiteral("41.7"),
                             QStringLiteral("36.9"), QStringLiteral("12.4"),  QStringLiteral("57.1")};
    std::vector<RebarEntryRow> rows;
    for (RebarShapeType shape : rebarShapeTypes()) {
        for (int diameter : RebarEntryRules::kDiameters) {
            // n is the row's index, used to vary the count and the dimensions from row to row.
            const int n = int(rows.size());
            RebarEntryRow row = RebarEntryRow::blank(store.blockB);
            row.shape = shape;
            row.usage = QStringLiteral("ردیف %1").arg(n + 1);
            row.diameter = diameter;
            // Counts run from 2 up to 38 and then start over.
            row.quantity = QString::number(2 + n % 37);
            if (shape == RebarShapeType::otherRebar) {
                // An "other" bar gets 150 cm plus a multiple of 73.7 cm, written with one decimal,
                // from 150.0 up to 150 + 10 × 73.7 = 887.0 cm.
                row.dimensions[ShapeData::A] = QString::number(150 + n % 11 * 73.7, 'f', 1);
            } else {
                // Each of the shape's letters takes one of the six values, starting at a point
                // shifted by the row index so neighbouring rows differ.
                const QStringList letters = RebarShapeCatalog::forType(shape).letters();
                for (qsizetype i = 0; i < letters.size(); ++i)
                    *row.letterField(letters[i]) = values[(i + n) % values.size()];
            }
            rows.push_back(row);
        }
    }
    // 17 shapes times the 13 diameters gives 221 rows.
    QCOMPARE(rows.size(), size_t(17 * 13));
    Stage stage(store.project, *store.database);
    QVERIFY(stage.screen->selectNode(store.blockB));
    // All rows go in through one paste of the clipboard text, the way a copied schedule would.
    QVERIFY(stage.screen->pasteRows(RebarEntryClipboard::copyText(rows)));
    QCOMPARE(stage.model()->size(), int(rows.size()));

    // What the screen shows: the table, and the editor for each row.
    using Column = RebarEntryTableModel::Column;
    QList<QStringList> live;
    for (int i = 0; i < stage.model()->size(); ++i) {
        // Each row's three figures as the table shows them. The editor for that row must then show
        // the same numbers with units.
        live << QStringList{stage.cell(i, Column::unitLength), stage.cell(i, Column::totalLength),
                            stage.cell(i, Column::weight)};
        stage.screen->selectRow(i);
        QCOMPARE(stage.editor()->cutLengthText(), live[i][0] + QStringLiteral(" m"));
        QCOMPARE(stage.editor()->totalLengthText(), live[i][1] + QStringLiteral(" m"));
        QCOMPARE(stage.editor()->weightText(), live[i][2] + QStringLiteral(" kg"));
    }
    const QString liveLength = stage.screen->totalsBar()->lengthText();
    const QString liveWeight = stage.screen->totalsBar()->weightText();
    const QStringList liveSummary = stage.screen->summary()->lines();
    // Every diameter is used, so there is one summary line per diameter.
    QCOMPARE(liveSummary.size(), 13);

    // The stored rows, read back.
    QVERIFY(stage.screen->saveRows());
    const std::vector<KelvaraRebarItem> items = store.rows(store.blockB);
    QCOMPARE(items.size(), rows.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // The stored values are formatted as the screen formats them: 3 decimals for the cut
        // length, 2 for the total length and the weight. A mismatch names the row and both texts.
        const QStringList stored{RebarEntryRules::formatNumber(items[i].length, 3, false),
                                 RebarEntryRules::formatNumber(items[i].totalLength, 2, false),
                                 RebarEntryRules::formatNumber(items[i].totalWeight, 2, true)};
        QVERIFY2(stored == live[int(i)],
                 qPrintable(QStringLiteral("row %1: stored %2, shown %3")
                                .arg(i + 1)
                                .arg(stored.join(QLatin1Char('|')), live[int(i)].join(QLatin1Char('|')))));
    }

    // The report's rows, per-diameter lines and totals.
    LayerRepository layers(*store.database);
    RebarRepository rebars(*store.database);
    const RebarReportData report =
        RebarReportService(layers, rebars).buildReport(store.project, store.blockB);
    // The report holds every row in the pasted order.
    QCOMPARE(report.rows.size(), qsizetype(rows.size()));
    for (qsizetype i = 0; i < report.rows.size(); ++i) {
        const RebarReportRow& line = report.rows[i];
        QCOMPARE((QStringList{formatReportNumber(line.length, 3, false),
                              formatReportNumber(line.totalLength, 2, false),
                              formatReportNumber(line.totalWeight, 2)}),
                 live[int(i)]);
    }
    QStringList reportSummary;
    // Writes the report's per-diameter totals in the screen's "Ø d|length m|weight kg" form so the
    // two can be compared line by line.
    for (const RebarReportSizeTotal& total : report.sizeTotals)
        reportSummary << QStringLiteral("Ø %1|%2 m|%3 kg")
                             .arg(total.diameter)
                             .arg(formatReportNumber(total.totalLength, 2, false),
                                  formatReportNumber(total.totalWeight, 2));
    QCOMPARE(reportSummary, liveSummary);
    QCOMPARE(formatReportNumber(report.totalLength, 2, false) + QStringLiteral(" m"), liveLength);
    QCOMPARE(formatReportNumber(report.totalWeight, 2) + QStringLiteral(" kg"), liveWeight);

    // The dashboard's figure of the project, which holds no other rows.
    const WorkspaceData dashboard = WorkspaceStatsRepository(*store.database).load();
    QCOMPARE(dashboard.projects.size(), 1);
    QCOMPARE(RebarEntryRules::formatNumber(dashboard.projects[0].weightKg, 2, true) + QStringLiteral(" kg"),
             liveWeight);
    // The dashboard figure and the report total must also give the same tonnage text.
    QCOMPARE(fa::formatTons(dashboard.projects[0].weightKg), fa::formatTons(report.totalWeight));

    // Reopened from the store, the screen shows the same.
    QCOMPARE(stage.model()->size(), int(rows.size()) + 1);
    // After the save the model ends in a fresh blank row; only the stored rows before it are
    // compared.
    for (int i = 0; i < int(rows.size()); ++i)
        QCOMPARE((QStringList{stage.cell(i, Column::unitLength), stage.cell(i, Column::totalLength),
                              stage.cell(i, Column::weight)}),
                 live[i]);
    QCOMPARE(stage.screen->totalsBar()->weightText(), liveWeight);

    // The command line works out the same figures from the same length.
    QTemporaryDir cliHome;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The command line is given the row's geometric length in metres and its count. Its JSON
        // length, total length and total weight, formatted like the screen's figures, must match
        // the row's live figures.
        const double metres = RebarEntryRules::geometryLengthMm(rows[i]) / 1000;
        const CliResult run =
            runKelvara({QStringLiteral("calc"), QStringLiteral("--diameter"),
                        QString::number(*rows[i].diameter), QStringLiteral("--quantity"), rows[i].quantity,
                        QStringLiteral("--length"), NumberText::doubleText(metres)},
                       cliHome.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const nlohmann::json json = nlohmann::json::parse(run.out.toStdString());
        QCOMPARE((QStringList{RebarEntryRules::formatNumber(json["length"].get<double>(), 3, false),
                              RebarEntryRules::formatNumber(json["total_length"].get<double>(), 2, false),
                              RebarEntryRules::formatNumber(json["total_weight"].get<double>(), 2, true)}),
                 live[int(i)]);
    }
}

void TestRebarEntry::inputThatMakesSense()
{
    Store store;
    store.storeRow(store.blockA, QStringLiteral("اول"));
    Stage stage(store.project, *store.database);
    RebarEntryEditor* editor = stage.editor();
    // Row 1 is the blank row after the stored one.
    stage.screen->selectRow(1);
    // B's text contains a letter, so B is reported as invalid rather than missing.
    stage.fillRow(QStringLiteral("ستون"), RebarShapeType::uShapeNoHook,
                  {QStringLiteral("20"), QStringLiteral("۱۲x۳"), QStringLiteral("20")}, 16,
                  QStringLiteral("4"));
    // Letters in a dimension are invalid, not missing.
    QCOMPARE(editor->invalidText(), QStringLiteral("ابعاد نامعتبر: B"));
    QCOMPARE(editor->missingText(), QString());

    // A refused save opens the row it names in the editor.
    stage.screen->selectRow(0);
    // Row 0 is selected first so the refusal can be seen moving the editor to row 1.
    QVERIFY(!stage.screen->saveRows());
    QCOMPARE(stage.notice(), QStringLiteral("ابعاد ردیف 2 نامعتبر است: B"));
    QCOMPARE(stage.screen->selectedRow(), 1);
    QCOMPARE(editor->headingText(), QStringLiteral("ویرایش ردیف 2"));
    QCOMPARE(editor->letterField(QStringLiteral("B"))->text(), QStringLiteral("۱۲x۳"));

    // Over the 12 m stock bar: a warning beside the result.
    QCOMPARE(editor->spliceText(), QString());
    // With B = 1300 cm the U shape measures 20 + 1300 + 20 = 1340 cm = 13.400 m, which is past the
    // 12 m limit.
    stage.type(QStringLiteral("B"), QStringLiteral("۱۳۰۰"));
    QCOMPARE(editor->cutLengthText(), QStringLiteral("13.400 m"));
    QCOMPARE(editor->spliceText(),
             QStringLiteral("طول هندسی بیش از ۱۲ متر (طول شاخه) است؛ وصله (اورلپ) لازم است."));
    QVERIFY(editor->findChild<QLabel*>(QStringLiteral("spliceWarning"))->isVisibleTo(editor));

    // A count no schedule has.
    stage.type(editor->quantityField(), QStringLiteral("999999999999"));
    // The count has twelve digits, far above the 100,000 limit. Row 0 is selected again so the
    // jump back to row 1 shows.
    stage.screen->selectRow(0);
    QVERIFY(!stage.screen->saveRows());
    QCOMPARE(stage.notice(), QStringLiteral("تعداد ردیف 2 نباید بیشتر از ۱۰۰٬۰۰۰ باشد."));
    QCOMPARE(stage.screen->selectedRow(), 1);
    QVERIFY(store.rows(store.blockA).size() == 1);
    // The long bar itself is not refused.
    stage.type(editor->quantityField(), QStringLiteral("4"));
    // With a count of 4 the save goes through, even though the bar is 13.4 m long.
    QVERIFY(stage.screen->saveRows());
    QCOMPARE(store.rows(store.blockA).size(), size_t(2));

    // Persian and Arabic-Indic digits typed in the diameter menu choose like Latin ones.
    stage.screen->addRow();
    QComboBox* diameter = editor->diameterMenu();
    diameter->setFocus();
    typeText(diameter, QStringLiteral("۱۶"));
    QCOMPARE(diameter->currentText(), QStringLiteral("16"));
    QCOMPARE(stage.model()->row(stage.screen->selectedRow()).diameter, std::optional<int>(16));
    // Waiting longer than the keyboard input interval makes the combo box start a new type-ahead
    // search, instead of adding these digits to the ones typed before.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    typeText(diameter, QStringLiteral("١٠"));
    QCOMPARE(diameter->currentText(), QStringLiteral("10"));
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    typeText(diameter, QStringLiteral("32"));
    QCOMPARE(diameter->currentText(), QStringLiteral("32"));
    // Also in the open list.
    diameter->showPopup();
    QTRY_VERIFY(diameter->view()->isVisible());
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    // The open popup's list view searches on its own, and typing into it moves its current item.
    typeText(diameter->view(), QStringLiteral("۲۵"));
    QCOMPARE(diameter->view()->currentIndex().data().toString(), QStringLiteral("25"));
    diameter->hidePopup();

    // Texts no longer than the schedule lays out.
    QCOMPARE(editor->usageField()->maxLength(), 200);
    QCOMPARE(editor->otherNameField()->maxLength(), 100);
}

void TestRebarEntry::keyboardWalksTheEditorAndRows()
{
    Store store;
    store.storeRow(store.blockA, QStringLiteral("اول"));
    store.storeRow(store.blockA, QStringLiteral("دوم"));
    Stage stage(store.project, *store.database);
    QWidget* focusStart = stage.screen->table();
    focusStart->setFocus();

    // Ctrl+N: a new row at the end, its first field focused.
    stage.keys(focusStart, Qt::Key_N, Qt::ControlModifier);
    // Two stored rows, the blank row, and the new one.
    QCOMPARE(stage.model()->size(), 4);
    QCOMPARE(stage.screen->selectedRow(), 3);
    QCOMPARE(QApplication::focusWidget(), stage.editor()->usageField());

    // Enter walks the fields of the row's shape in order.
    stage.chooseShape(RebarShapeType::lShapeOneEndBend);
    // The L shape has A and B, so Enter stops at usage, shape, A, B, diameter, spacing and
    // quantity: six presses, seven stops.
    QList<QWidget*> walked{QApplication::focusWidget()};
    for (int i = 0; i < 6; ++i) {
        stage.keys(QApplication::focusWidget(), Qt::Key_Return);
        walked << QApplication::focusWidget();
    }
    RebarEntryEditor* editor = stage.editor();
    QCOMPARE(walked, (QList<QWidget*>{editor->usageField(), editor->shapeMenu(), editor->letterField("A"),
                                      editor->letterField("B"), editor->diameterMenu(),
                                      editor->spacingField(), editor->quantityField()}));

    // Tab walks the same order and goes on to the save button.
    editor->usageField()->setFocus(Qt::TabFocusReason);
    // Focus is given with the Tab reason, as if it arrived by Tab, and the walk starts from the
    // usage field.
    QList<QWidget*> tabbed{QApplication::focusWidget()};
    for (int i = 0; i < 7; ++i) {
        stage.keys(QApplication::focusWidget(), Qt::Key_Tab);
        tabbed << QApplication::focusWidget();
    }
    // The seventh Tab leaves the quantity field for the save button.
    QCOMPARE(tabbed, walked + QList<QWidget*>{stage.screen->saveButton()});

    // Ctrl+Up and Ctrl+Down move between rows even from inside a field.
    stage.keys(editor->quantityField(), Qt::Key_Up, Qt::ControlModifier);
    // The first Ctrl+Up, sent from row 3's quantity field, lands on row 2.
    QCOMPARE(stage.screen->selectedRow(), 2);
    stage.keys(QApplication::focusWidget(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(stage.screen->selectedRow(), 1);
    // The editor follows the selected row, and row 1 is the second stored row.
    QCOMPARE(editor->usageField()->text(), QStringLiteral("دوم"));
    stage.keys(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(stage.screen->selectedRow(), 2);

    // Enter in the last field of the last row opens a new row.
    stage.screen->selectRow(3);
    stage.keys(editor->quantityField(), Qt::Key_Return);
    QCOMPARE(stage.model()->size(), 5);
    QCOMPARE(QApplication::focusWidget(), editor->usageField());

    // Shortcuts are shown in the tooltips.
    QVERIFY(stage.screen->addRowButton()->toolTip().contains(QStringLiteral("Ctrl+N")));
    QVERIFY(stage.screen->saveButton()->toolTip().contains(QStringLiteral("Ctrl+S")));
    QVERIFY(editor->deleteButton()->toolTip().contains(QStringLiteral("Ctrl+Shift+Delete")));
    QVERIFY(stage.screen->refreshButton()->toolTip().contains(QStringLiteral("F5")));

    // The report button opens the project's report.
    QTest::mouseClick(stage.screen->reportButton(), Qt::LeftButton);
    KelvaraReportScreen* report = nullptr;
    // The report opens as its own top-level window, and the visible one is taken.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<KelvaraReportScreen*>(top); candidate && candidate->isVisible())
            report = candidate;
    }
    QVERIFY(report);
    QCOMPARE(report->project().id, stage.screen->project().id);
    // Closed so it does not stay open for the tests that follow.
    report->close();
}

void TestRebarEntry::everyControlHasAnAccessibleName()
{
    Store store;
    Stage stage(store.project, *store.database);
    // The "other" shape makes the free-name field visible, so it is checked as well.
    stage.chooseShape(RebarShapeType::otherRebar);
    QStringList unnamed;
    for (QWidget* widget : stage.screen->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             qobject_cast<QAbstractButton*>(widget) || qobject_cast<QTableView*>(widget);
        // Hidden widgets are skipped, and so are widgets placed inside a line edit, such as its
        // own buttons.
        if (!control || !widget->isVisibleTo(stage.screen) ||
            qobject_cast<QLineEdit*>(widget->parentWidget()))
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        // A button with visible text counts as named. Each unnamed control is listed by class and
        // object name, so a failure says which one.
        if (widget->accessibleName().isEmpty() && !(button && !button->text().isEmpty()))
            unnamed << widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
    }
    QCOMPARE(unnamed, QStringList());
    QCOMPARE(stage.editor()->letterField(QStringLiteral("A"))->accessibleName(),
             QStringLiteral("طول واحد (cm)"));
}

void TestRebarEntry::screenshots()
{
    const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("set KELVARA_SCREENSHOT_DIR to write the pictures");
    // mkpath creates the folder and any missing parents, and does nothing if it already exists.
    QDir().mkpath(dir);
    Store store;
    // Stores a row for blockA through the entry rules, with a spacing of 20, so the screen opens
    // on real saved rows.
    const auto item = [&](const QString& usage, RebarShapeType shape, const QStringList& letters,
                          int diameter, int quantity) {
        RebarEntryRow row = RebarEntryRow::blank(store.blockA);
        row.usage = usage;
        row.shape = shape;
        for (qsizetype i = 0; i < letters.size(); ++i)
            row.dimensions[size_t(i)] = letters[i];
        row.diameter = diameter;
        row.quantity = QString::number(quantity);
        row.spacing = QStringLiteral("20");
        const auto prepared = RebarEntryRules::prepareRows({row});
        RebarRepository(*store.database)
            .create(RebarEntryRules::itemFor(*store.project.id, row, prepared[0]));
    };
    item(QStringLiteral("میلگرد طولی مش پایین فونداسیون"), RebarShapeType::straightBar,
         {QStringLiteral("1200")}, 16, 42);
    item(QStringLiteral("انتظار ستون"), RebarShapeType::lShapeOneEndBend,
         {QStringLiteral("40"), QStringLiteral("320")}, 20, 12);
    item(QStringLiteral("خاموت ستون C1"), RebarShapeType::closedSquareTieOverlap,
         {QStringLiteral("40"), QStringLiteral("40"), QStringLiteral("40"), QStringLiteral("40"),
          QStringLiteral("10")},
         10, 96);
    item(QStringLiteral("تقویتی تیر"), RebarShapeType::zCrankStepBar,
         {QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("410"), QStringLiteral("30")}, 25, 6);
    item(QStringLiteral("سنجاقی دیوار"), RebarShapeType::uShapeNoHook,
         {QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("15")}, 8, 150);
    // The same stored rows at two window sizes, with row 2, the tie, in the editor.
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        Stage stage(store.project, *store.database, size);
        stage.screen->selectRow(2);
        QTest::qWait(50);
        const QString name = QStringLiteral("rebarentry-%1x%2.png").arg(size.width()).arg(size.height());
        QVERIFY(stage.window.grab().save(QDir(dir).filePath(name)));
    }
    // Nothing selected yet, and an "other" bar in the editor.
    {
        // Five stored rows plus the blank row 5. The first picture is taken before any row is
        // selected.
        Stage stage(store.project, *store.database);
        QVERIFY(stage.window.grab().save(QDir(dir).filePath(QStringLiteral("rebarentry-placeholder.png"))));
        stage.screen->selectRow(5);
        stage.fillRow(QStringLiteral("سنجاقی"), RebarShapeType::otherRebar, {QStringLiteral("85")}, 8,
                      QStringLiteral("40"));
        stage.type(stage.editor()->otherNameField(), QStringLiteral("سنجاقی دوبل"));
        QTest::qWait(50);
        QVERIFY(stage.window.grab().save(QDir(dir).filePath(QStringLiteral("rebarentry-other.png"))));
    }
    // A bar longer than the stock bar, and a dimension typed with a letter.
    {
        // A taller window so both warnings fit.
        Stage stage(store.project, *store.database, QSize(1280, 1100));
        stage.screen->selectRow(5);
        // 40 + 1450 cm passes 12 m, and "4o" holds a letter, so the splice warning and the
        // invalid-dimension message show together.
        stage.fillRow(QStringLiteral("میلگرد سرتاسری دال"), RebarShapeType::uShapeNoHook,
                      {QStringLiteral("40"), QStringLiteral("1450"), QStringLiteral("4o")}, 14,
                      QStringLiteral("24"));
        QTest::qWait(50);
        QVERIFY(stage.window.grab().save(QDir(dir).filePath(QStringLiteral("rebarentry-warnings.png"))));
    }
    // The unsaved-changes question over the screen.
    {
        Stage stage(store.project, *store.database);
        // A child of the screen, deleted by hand at the end of the block.
        auto* dialog = new UnsavedChangesDialog(stage.screen);
        dialog->show();
        QTest::qWait(50);
        // Resized after it is shown so it covers the window.
        dialog->resize(stage.window.size());
        QTest::qWait(50);
        QVERIFY(dialog->grab().save(QDir(dir).filePath(QStringLiteral("rebarentry-unsaved.png"))));
        delete dialog;
    }
    // The narrow layout: one column.
    Stage narrow(store.project, *store.database, QSize(900, 1000));
    // At 900 px wide the screen uses its one-column layout.
    QVERIFY(!narrow.screen->isWideLayout());
    narrow.screen->selectRow(1);
    QTest::qWait(50);
    QVERIFY(narrow.window.grab().save(QDir(dir).filePath(QStringLiteral("rebarentry-900x1000.png"))));
}

QTEST_MAIN(TestRebarEntry)
#include "tst_rebarentry.moc"
