// The entry screen's rules without the screen: reading typed numbers, cut lengths and missing
// dimensions, live results (the stored figures) and their printed form, rows built from stored items,
// the checks before a save, the clipboard text and its round trip for every shape, and the
// one-transaction save of a node's rows.

#include "core/db/KelvaraDatabase.h"
#include "core/rebar/RebarEntryClipboard.h"
#include "core/rebar/RebarEntryRow.h"
#include "core/rebar/RebarEntryRules.h"
#include "core/rebar/RebarService.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/util/Errors.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace kelvara;
using namespace kelvara::RebarEntryRules;

using RowSetup = std::function<void(std::vector<RebarEntryRow>&)>;
// Runs as a Qt Test program with no GUI: each private slot is a test, and each slot ending in
// _data fills a table whose rows QTest passes one at a time to the slot of the same name, which
// reads them back with QFETCH. The three metatype declarations let a callback, a shape enum and a
// whole row travel through those table columns. Two helpers build a complete row and turn a
// refusal into its message text, so refusals compare as plain strings. Every test but the last
// works on rows held in memory; the last opens a database inside a temporary directory that is
// deleted when the test ends.
Q_DECLARE_METATYPE(RowSetup)
Q_DECLARE_METATYPE(RebarShapeType)
Q_DECLARE_METATYPE(RebarEntryRow)

namespace {

// A complete straight bar of node 7.
RebarEntryRow validRow(const QString& usage = QStringLiteral("تیر"))
{
    // blank(7) puts the row on node 7. The other fields are the ones prepareRows insists on. A of
    // 300 cm gives the default straight shape a 3 m cut length, so 4 bars of 12 mm come to 12 m
    // and 10.667 kg, as liveResults and itemKeepsIdOrderAndShape check.
    RebarEntryRow row = RebarEntryRow::blank(7);
    row.usage = usage;
    row.diameter = 12;
    row.quantity = QStringLiteral("4");
    row.dimensions[ShapeData::A] = QStringLiteral("300");
    return row;
}

// Returns the message of an InvalidArgumentError thrown by call, or "<accepted>" when nothing is
// thrown, so a test that expects a refusal fails with a readable string mismatch. Any other
// exception type passes through and fails the test.
QString refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const InvalidArgumentError& error) {
        return error.message();
    }
    return QStringLiteral("<accepted>");
}

} // namespace

// QTest runs the slots in the order they are declared here, and a _data slot always runs before
// its partner.
class TestRebarEntryRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTypedNumbers_data();
    void readsTypedNumbers();
    void cutLengthAndMissingDimensions_data();
    void cutLengthAndMissingDimensions();
    void liveResults_data();
    void liveResults();
    void printsNumbers_data();
    void printsNumbers();
    void rowFromStoredItem();
    void storedLengthReopensAsTyped_data();
    void storedLengthReopensAsTyped();
    void blankRows();
    void manyRowsAtOnceMatchOneByOne();
    void checksBeforeSaving_data();
    void checksBeforeSaving();
    void itemKeepsIdOrderAndShape();
    void totalsPerDiameter();
    void copiesRowsAsSpreadsheetText();
    void pastedCopiesKeepEveryField_data();
    void pastedCopiesKeepEveryField();
    void pastesSpreadsheetLines();
    void refusesBadPastedLines_data();
    void refusesBadPastedLines();
    void saveRowsIsAllOrNothing();
};

// Each text is checked against three readings: the double, that double rounded to an integer, and
// ten times the double. Any text that cannot be read gives 0 rather than an error.
void TestRebarEntryRules::readsTypedNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<qint64>("integer");
    // Persian digits with the Arabic decimal separator read like Latin "12.5", and the integer
    // reading rounds the .5 up to 13.
    QTest::newRow("persian digits, arabic point") << QStringLiteral("۱۲٫۵") << 12.5 << qint64(13);
    QTest::newRow("arabic-indic digits") << QStringLiteral("١٢٫٥") << 12.5 << qint64(13);
    QTest::newRow("latin") << QStringLiteral(" 12.5 ") << 12.5 << qint64(13);
    QTest::newRow("thousands comma") << QStringLiteral("1,250") << 1250.0 << qint64(1250);
    QTest::newRow("persian thousands") << QStringLiteral("۱٬۲۵۰") << 1250.0 << qint64(1250);
    // Only "." and the Arabic separator count as a decimal point, so "12/5" cannot be read and
    // gives 0, not 12.5.
    QTest::newRow("slash is no point") << QStringLiteral("12/5") << 0.0 << qint64(0);
    QTest::newRow("half away from zero") << QStringLiteral("-2.5") << -2.5 << qint64(-3);
    QTest::newRow("empty") << QString() << 0.0 << qint64(0);
    QTest::newRow("word") << QStringLiteral("abc") << 0.0 << qint64(0);
    // 1e400 overflows a double, and an infinite result is refused just as the text "inf" is on the
    // next row.
    QTest::newRow("overflow is unreadable") << QStringLiteral("1e400") << 0.0 << qint64(0);
    QTest::newRow("infinity") << QStringLiteral("inf") << 0.0 << qint64(0);
    QTest::newRow("not a number") << QStringLiteral("NaN") << 0.0 << qint64(0);
    QTest::newRow("leading point") << QStringLiteral(".5") << 0.5 << qint64(1);
    QTest::newRow("trailing point") << QStringLiteral("12.") << 12.0 << qint64(12);
    QTest::newRow("point alone") << QStringLiteral(".") << 0.0 << qint64(0);
    // A second point makes the whole text unreadable instead of cutting it off at "1.2".
    QTest::newRow("two points") << QStringLiteral("1.2.3") << 0.0 << qint64(0);
    QTest::newRow("leading zeros") << QStringLiteral("007.50") << 7.5 << qint64(8);
}

void TestRebarEntryRules::readsTypedNumbers()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(qint64, integer);
    // QCOMPARE on doubles is a fuzzy comparison, so these figures only need to agree to the
    // precision qFuzzyCompare allows.
    QCOMPARE(parseNumber(text), number);
    // The same reading as the shape data text uses.
    QCOMPARE(parseNumber(text), ShapeData::readNumber(text));
    QCOMPARE(parseInteger(text), integer);
    // cmValue must be exactly ten times the reading, e.g. "1,250" gives 12500 and an unreadable
    // text gives 0.
    QCOMPARE(cmValue(text), number * 10);
}

// Each row fills dimensions in slot order A, B, C… and gives the expected cut length in
// millimetres, the letters reported missing and invalid, and whether a splice warning is due.
// Every typed figure is in centimetres, so the cut length is ten times the summed figures.
void TestRebarEntryRules::cutLengthAndMissingDimensions_data()
{
    QTest::addColumn<RebarShapeType>("shape");
    QTest::addColumn<QStringList>("values"); // A, B, C, …
    QTest::addColumn<double>("cutMm");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("invalid");
    QTest::addColumn<bool>("splice"); // longer than the 12 m stock bar
    QTest::newRow("straight 1200 cm") << RebarShapeType::straightBar << QStringList{QStringLiteral("1200")}
                                      << 12000.0 << QStringList() << QStringList() << false;
    // 1200.5 cm is 12005 mm, just over the 12000 mm bar, so the warning appears. The row above
    // shows that exactly 12000 mm does not raise it.
    QTest::newRow("straight 1200.5 cm needs a splice")
        << RebarShapeType::straightBar << QStringList{QStringLiteral("۱۲۰۰٫۵")} << 12005.0 << QStringList()
        << QStringList() << true;
    // 50 + 1200 + 50 cm = 1300 cm = 13000 mm.
    QTest::newRow("U bar of 13 m needs a splice")
        << RebarShapeType::uShapeNoHook
        << QStringList{QStringLiteral("50"), QStringLiteral("1200"), QStringLiteral("50")} << 13000.0
        << QStringList() << QStringList() << true;
    // The unreadable A and B add nothing, so only C's 20 cm counts (200 mm). They are listed as
    // invalid, not missing, because something was typed in them.
    QTest::newRow("letters in a dimension are invalid, not missing")
        << RebarShapeType::uShapeNoHook
        << QStringList{QStringLiteral("abc"), QStringLiteral("۱۲x۳"), QStringLiteral("20")} << 200.0
        << QStringList() << QStringList{QStringLiteral("A"), QStringLiteral("B")} << false;
    // The other-bar shape reports its single length under its own Persian label, not the letter A.
    QTest::newRow("other bar with a word for its length")
        << RebarShapeType::otherRebar << QStringList{QStringLiteral("inf")} << 0.0 << QStringList()
        << QStringList{QStringLiteral("طول واحد")} << false;
    // A is empty and so reported missing, yet the cut length still comes to 500 mm from the 50 cm
    // left in B.
    QTest::newRow("straight with only B left from another shape")
        << RebarShapeType::straightBar << QStringList{QString(), QStringLiteral("50")} << 500.0
        << QStringList{QStringLiteral("A")} << QStringList() << false;
    // The four 30 cm sides plus E's 10 cm counted twice: 120 + 20 = 140 cm = 1400 mm.
    QTest::newRow("closed tie counts E twice")
        << RebarShapeType::closedSquareTieOverlap
        << QStringList{QStringLiteral("30"), QStringLiteral("30"), QStringLiteral("30"), QStringLiteral("30"),
                       QStringLiteral("10")}
        << 1400.0 << QStringList() << QStringList() << false;
    // The L shape needs A and B. Only A is typed (25 cm in Persian digits, 250 mm), so B is the
    // one reported missing.
    QTest::newRow("L bar missing B, Persian digits")
        << RebarShapeType::lShapeOneEndBend << QStringList{QStringLiteral("۲۵")} << 250.0
        << QStringList{QStringLiteral("B")} << QStringList() << false;
    QTest::newRow("other bar with its unit length")
        << RebarShapeType::otherRebar << QStringList{QStringLiteral("350")} << 3500.0 << QStringList()
        << QStringList() << false;
    // B's 40 cm does not count toward an other bar, so its length is 0 and its unit length is
    // reported missing.
    QTest::newRow("other bar without one")
        << RebarShapeType::otherRebar << QStringList{QString(), QStringLiteral("40")} << 0.0
        << QStringList{QStringLiteral("طول واحد")} << QStringList() << false;
    // With nothing typed, every letter of the U shape is missing, the length is 0 and the length
    // text is the dash.
    QTest::newRow("nothing typed") << RebarShapeType::uShapeNoHook << QStringList() << 0.0
                                   << QStringList{QStringLiteral("A"), QStringLiteral("B"),
                                                  QStringLiteral("C")}
                                   << QStringList() << false;
}

void TestRebarEntryRules::cutLengthAndMissingDimensions()
{
    QFETCH(RebarShapeType, shape);
    QFETCH(QStringList, values);
    QFETCH(double, cutMm);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, invalid);
    QFETCH(bool, splice);
    RebarEntryRow row = RebarEntryRow::blank(1);
    row.shape = shape;
    // Copies the table's values into the first dimension slots in order; the remaining slots keep
    // what blank() gave them.
    for (qsizetype i = 0; i < values.size(); ++i)
        row.dimensions[size_t(i)] = values[i];
    QCOMPARE(geometryLengthMm(row), cutMm);
    QCOMPARE(missingShapeDimensions(row), missing);
    QCOMPARE(invalidShapeDimensions(row), invalid);
    // A warning only: such a row is still saved.
    QCOMPARE(spliceWarning(cutMm),
             splice ? QStringLiteral("طول هندسی بیش از ۱۲ متر (طول شاخه) است؛ وصله (اورلپ) لازم است.")
                    : QString());
    // A positive length prints in metres with three fixed decimals, e.g. 12005 mm gives
    // formatNumber(12.005, 3, false) followed by " m". A zero length prints as a dash.
    QCOMPARE(cutLengthText(cutMm),
             cutMm > 0 ? formatNumber(cutMm / 1000, 3, false) + QStringLiteral(" m") : QStringLiteral("—"));
}

// Every row uses A as the bar length in centimetres. Worked example: 14 mm, 10 bars of 12 m is 120
// m, and 196/162 × 120 = 145.185…, which rounds to 145.19. For 22 mm, 3 × 18.02 m = 54.06 m, and
// 484/162 × 54.06 = 161.512…, which rounds to 161.51.
void TestRebarEntryRules::liveResults_data()
{
    QTest::addColumn<int>("diameter");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("a");
    QTest::addColumn<double>("totalLength");
    QTest::addColumn<double>("weight");
    // The figures a save stores: d²/162 times the total length, rounded once (3 decimals up to
    // 12 mm, 2 above), not a rounded unit weight times the length (12 × 0.889 = 10.668, 120 × 1.21 =
    // 145.2, 26 × 1.58 = 41.08).
    QTest::newRow("12 mm") << 12 << QStringLiteral("4") << QStringLiteral("300") << 12.0 << 10.667;
    QTest::newRow("14 mm") << 14 << QStringLiteral("10") << QStringLiteral("1200") << 120.0 << 145.19;
    QTest::newRow("16 mm, 26 m") << 16 << QStringLiteral("2") << QStringLiteral("1300") << 26.0 << 41.09;
    QTest::newRow("22 mm, 54.06 m") << 22 << QStringLiteral("3") << QStringLiteral("1802") << 54.06 << 161.51;
    // A count of 2.5 rounds half away from zero to 3 bars: 3 × 1 m = 3 m, and 256/162 × 3 =
    // 4.7407, which rounds to 4.74.
    QTest::newRow("2.5 bars count as 3")
        << 16 << QStringLiteral("2.5") << QStringLiteral("100") << 3.0 << 4.74;
    // An empty or zero count gives a total length of 0, so the weight is 0 too.
    QTest::newRow("no count") << 16 << QString() << QStringLiteral("100") << 0.0 << 0.0;
    QTest::newRow("zero count") << 16 << QStringLiteral("0") << QStringLiteral("100") << 0.0 << 0.0;
    // Without a diameter the length is still computed (3 × 1 m), but there is no weight.
    QTest::newRow("no diameter") << 0 << QStringLiteral("3") << QStringLiteral("100") << 3.0 << 0.0;
    // 123.4567 cm is 1.234567 m; times 3 that is 3.703701 m, stored to three decimals as 3.704.
    QTest::newRow("total length rounded as stored")
        << 0 << QStringLiteral("3") << QStringLiteral("123.4567") << 3.704 << 0.0;
}

void TestRebarEntryRules::liveResults()
{
    QFETCH(int, diameter);
    QFETCH(QString, quantity);
    QFETCH(QString, a);
    QFETCH(double, totalLength);
    QFETCH(double, weight);
    RebarEntryRow row = RebarEntryRow::blank(1);
    // A zero diameter in the table means the row's optional diameter is left unset.
    if (diameter > 0)
        row.diameter = diameter;
    row.quantity = quantity;
    row.dimensions[ShapeData::A] = a;
    const RowResults result = results(row);
    QCOMPARE(result.totalLengthM, totalLength);
    QCOMPARE(result.totalWeightKg, weight);
    // The very figures of the stored item.
    if (diameter > 0 && totalLength > 0) {
        const KelvaraRebarItem item =
            RebarService::calculate(1, 1, diameter, result.quantity, geometryLengthMm(row) / 1000, 0, {}, {});
        QCOMPARE(result.lengthM, item.length);
        QCOMPARE(result.totalLengthM, item.totalLength);
        QCOMPARE(result.totalWeightKg, item.totalWeight);
    }
    // The unit weights alone: 12 mm keeps three decimals (0.8888… gives 0.889) and 14 mm keeps two
    // (1.2098… gives 1.21).
    QCOMPARE(roundByDiameter(12, 144.0 / 162), 0.889);
    QCOMPARE(roundByDiameter(14, 196.0 / 162), 1.21);
}

// Digits are grouped with commas. When trim is set, trailing zeros are dropped, and so is the
// point if nothing is left after it; otherwise exactly the given number of decimals is printed.
void TestRebarEntryRules::printsNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QString>("text");
    QTest::newRow("grouped, trimmed") << 1234567.5 << 2 << true << QStringLiteral("1,234,567.5");
    QTest::newRow("grouped, kept") << 1234567.5 << 2 << false << QStringLiteral("1,234,567.50");
    QTest::newRow("whole trimmed") << 12.0 << 2 << true << QStringLiteral("12");
    QTest::newRow("three decimals kept") << 12.0 << 3 << false << QStringLiteral("12.000");
    QTest::newRow("negative") << -1234.5 << 1 << true << QStringLiteral("-1,234.5");
    QTest::newRow("short") << 999.0 << 0 << true << QStringLiteral("999");
    QTest::newRow("rounds") << 10.676 << 2 << true << QStringLiteral("10.68");
}

void TestRebarEntryRules::printsNumbers()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(bool, trim);
    QFETCH(QString, text);
    QCOMPARE(formatNumber(value, decimals, trim), text);
}

// Rebuilds an entry row from a stored item, first from its plain columns only, then from its shape
// data, then from shape data that cannot be read.
void TestRebarEntryRules::rowFromStoredItem()
{
    KelvaraRebarItem item;
    item.id = 41;
    item.projectId = 3;
    item.nodeId = 7;
    // A fractional stored diameter comes back as the whole number 12.
    item.diameter = 12.4;
    item.quantity = 6;
    item.length = 3.456;
    item.spacing = 0;
    item.description = QStringLiteral("شرح");
    item.sortOrder = 5;

    // Plain columns only: A is the length in centimetres, an empty usage falls back to the description.
    RebarEntryRow row = RebarEntryRow::fromItem(item);
    QCOMPARE(row.itemId, std::optional<qint64>(41));
    QCOMPARE(row.nodeId, std::optional<qint64>(7));
    QCOMPARE(row.sortOrder, qint64(5));
    QCOMPARE(row.diameter, std::optional<int>(12));
    QCOMPARE(row.usage, QStringLiteral("شرح"));
    QCOMPARE(row.spacing, QString());
    QCOMPARE(row.quantity, QStringLiteral("6"));
    QCOMPARE(row.dimensions[ShapeData::A], QStringLiteral("345.6"));
    QCOMPARE(row.shape, RebarShapeType::straightBar);

    // The length is written with one decimal even when whole (2.5 m becomes "250.0"), and a
    // non-zero spacing becomes text the same way, while the zero spacing above came back empty.
    item.length = 2.5;
    item.spacing = 20;
    item.usage = QStringLiteral("دیوار");
    QCOMPARE(RebarEntryRow::fromItem(item).dimensions[ShapeData::A], QStringLiteral("250.0"));
    QCOMPARE(RebarEntryRow::fromItem(item).spacing, QStringLiteral("20.0"));

    // Shape data wins over the plain length, and a row written back encodes the same data.
    RebarEntryRow shaped = RebarEntryRow::blank(7);
    shaped.shape = RebarShapeType::uShapeNoHook;
    shaped.dimensions[ShapeData::A] = QStringLiteral("20");
    shaped.dimensions[ShapeData::B] = QStringLiteral("۱۵۰");
    shaped.dimensions[ShapeData::C] = QStringLiteral("20");
    item.shapeData = shaped.shapeDataText();
    row = RebarEntryRow::fromItem(item);
    QCOMPARE(row.shape, RebarShapeType::uShapeNoHook);
    QCOMPARE(row.dimensions[ShapeData::A], QStringLiteral("20.0"));
    QCOMPARE(row.dimensions[ShapeData::B], QStringLiteral("150.0"));
    QCOMPARE(row.dimensions[ShapeData::C], QStringLiteral("20.0"));
    // Writing the reopened row back must give exactly the stored text, so opening and saving an
    // unchanged row does not change its shape data.
    QCOMPARE(row.shapeDataText(), item.shapeData);

    // Broken shape data leaves the plain row.
    item.shapeData = QStringLiteral("{not json");
    QCOMPARE(RebarEntryRow::fromItem(item).shape, RebarShapeType::straightBar);
    QCOMPARE(RebarEntryRow::fromItem(item).dimensions[ShapeData::A], QStringLiteral("250.0"));
}

// Each row pairs a stored length in metres with the centimetre text it must reopen as: the value
// times 100, rounded to one decimal.
void TestRebarEntryRules::storedLengthReopensAsTyped_data()
{
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("field");
    // Most lengths in metres are not exact in binary: 1.15 × 100 is 114.99999999999999.
    QTest::newRow("3.456 m") << 3.456 << QStringLiteral("345.6");
    QTest::newRow("1.15 m") << 1.15 << QStringLiteral("115.0");
    QTest::newRow("0.29 m") << 0.29 << QStringLiteral("29.0");
    QTest::newRow("2.3 m") << 2.3 << QStringLiteral("230.0");
    QTest::newRow("0.07 m") << 0.07 << QStringLiteral("7.0");
    QTest::newRow("12.345 m") << 12.345 << QStringLiteral("1234.5");
    // 0.001 m is 0.1 cm and must not round away to 0.0.
    QTest::newRow("0.001 m") << 0.001 << QStringLiteral("0.1");
}

void TestRebarEntryRules::storedLengthReopensAsTyped()
{
    QFETCH(double, metres);
    QFETCH(QString, field);
    KelvaraRebarItem item;
    item.id = 1;
    item.nodeId = 7;
    item.diameter = 12;
    item.quantity = 2;
    item.length = metres;
    item.usage = QStringLiteral("تیر");
    // A stored row without shape data, as older data has: A is the stored length in centimetres.
    const RebarEntryRow row = RebarEntryRow::fromItem(item);
    QCOMPARE(row.dimensions[ShapeData::A], field);
    // Saved again unchanged, the same length is stored.
    const std::vector<PreparedRebarRow> prepared = prepareRows({row});
    QCOMPARE(itemFor(3, row, prepared[0]).length, metres);
}

// The batch builders fromItems and resultsOf must give, element by element and in the same order,
// what fromItem and results give for one row at a time.
void TestRebarEntryRules::manyRowsAtOnceMatchOneByOne()
{
    // Enough rows to be built on several threads, every shape, typed with both kinds of digits.
    std::vector<KelvaraRebarItem> items;
    const auto& shapes = rebarShapeTypes();
    // 3000 rows cycle through every shape. Dimensions vary as 10 + (i·7 + d·13) mod 400 plus ".5",
    // e.g. i = 0, d = 1 gives "23.5"; diameters run from 8 to 37 and counts from 1 to 50.
    for (int i = 0; i < 3000; ++i) {
        RebarEntryRow row = RebarEntryRow::blank(7);
        row.shape = shapes[size_t(i) % shapes.size()];
        for (int d = 0; d < 6; ++d)
            row.dimensions[size_t(d)] = QString::number(10 + (i * 7 + d * 13) % 400) + QStringLiteral(".5");
        // B is overwritten in every row with Persian digits, so the batch path also has to read
        // the Persian separator.
        row.dimensions[ShapeData::B] = QStringLiteral("۱۲٫۵");
        KelvaraRebarItem item;
        item.id = i + 1;
        item.nodeId = 7;
        item.diameter = 8 + i % 30;
        item.quantity = 1 + i % 50;
        item.length = 1 + i % 12;
        item.usage = QStringLiteral("ردیف %1").arg(i);
        item.shapeData = row.shapeDataText();
        items.push_back(item);
    }
    const std::vector<RebarEntryRow> rows = RebarEntryRow::fromItems(items);
    const std::vector<RowResults> computed = resultsOf(rows);
    QCOMPARE(rows.size(), items.size());
    QCOMPARE(computed.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        QCOMPARE(rows[i], RebarEntryRow::fromItem(items[i]));
        QCOMPARE(computed[i], results(rows[i]));
    }
}

// Only typed content makes a row non-blank: a shape choice or a dimension of spaces does not,
// while a real dimension or a diameter does. prepareRows skips blank rows, as the two tests below
// show.
void TestRebarEntryRules::blankRows()
{
    RebarEntryRow row = RebarEntryRow::blank(1);
    QVERIFY(row.isBlank());
    row.shape = RebarShapeType::zCrankStepBar; // the shape alone does not count
    QVERIFY(row.isBlank());
    row.dimensions[ShapeData::Slope] = QStringLiteral(" ");
    QVERIFY(row.isBlank());
    row.dimensions[ShapeData::D] = QStringLiteral("4");
    QVERIFY(!row.isBlank());
    row = RebarEntryRow::blank(1);
    row.diameter = 8;
    QVERIFY(!row.isBlank());
}

// Each case gets a setup callback that builds the rows, the expected refusal text ("" means the
// rows must be accepted), and the zero-based index the refusal carries. The messages count rows
// from 1, so index 1 is "row 2".
void TestRebarEntryRules::checksBeforeSaving_data()
{
    QTest::addColumn<RowSetup>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("index"); // the refused row's place from 0; -1: no row is named
    // Builds a blank row followed by a valid one and applies the case's change to the second, so
    // each message is checked against a row that is not first.
    const auto second = [](std::function<void(RebarEntryRow&)> change) {
        return RowSetup([change](std::vector<RebarEntryRow>& rows) {
            rows = {RebarEntryRow::blank(7), validRow()};
            change(rows[1]);
        });
    };
    // A blank first row keeps its number: the messages name row 2.
    QTest::newRow("usage") << second([](RebarEntryRow& r) { r.usage = QStringLiteral("  "); })
                           << QStringLiteral("محل مصرف ردیف 2 را وارد کنید.") << 1;
    QTest::newRow("node") << second([](RebarEntryRow& r) { r.nodeId.reset(); })
                          << QStringLiteral("زیرشاخه پروژه برای ردیف 2 مشخص نشده است.") << 1;
    QTest::newRow("diameter") << second([](RebarEntryRow& r) { r.diameter.reset(); })
                              << QStringLiteral("قطر میلگرد ردیف 2 انتخاب نشده است.") << 1;
    // A count of 0.4 rounds to 0, so it is refused as not above zero rather than as unreadable.
    QTest::newRow("quantity") << second([](RebarEntryRow& r) { r.quantity = QStringLiteral("0.4"); })
                              << QStringLiteral("تعداد ردیف 2 باید بیشتر از صفر باشد.") << 1;
    // Persian digits with a minus sign read as -5, which is refused as negative.
    QTest::newRow("spacing") << second([](RebarEntryRow& r) { r.spacing = QStringLiteral("-۵"); })
                             << QStringLiteral("فاصله ردیف 2 نمی‌تواند منفی باشد.")
                             << 1;
    // validRow leaves B unset and this clears C, so both are missing. A keeps its 300 from
    // validRow, and the missing letters are listed in letter order, joined by the Persian comma.
    QTest::newRow("dimensions") << second([](RebarEntryRow& r) {
        r.shape = RebarShapeType::uShapeNoHook;
        r.dimensions[ShapeData::C] = QStringLiteral("");
    }) << QStringLiteral("ابعاد ردیف 2 کامل نیست: B، C")
                                << 1;
    QTest::newRow("other bar length") << second([](RebarEntryRow& r) {
        r.shape = RebarShapeType::otherRebar;
        r.dimensions[ShapeData::A].clear();
    }) << QStringLiteral("ابعاد ردیف 2 کامل نیست: طول واحد")
                                      << 1;
    // With no non-blank row the refusal names no row, so its index is -1.
    QTest::newRow("only blank rows") << RowSetup([](std::vector<RebarEntryRow>& rows) {
        rows = {RebarEntryRow::blank(7), RebarEntryRow::blank(7)};
    }) << QStringLiteral("حداقل یک ردیف میلگرد وارد کنید.")
                                     << -1;
    // Rows are checked in order, so row 2's missing diameter is reported and row 3's empty usage
    // never is.
    QTest::newRow("first failure wins") << RowSetup([](std::vector<RebarEntryRow>& rows) {
        rows = {validRow(), validRow(), validRow()};
        rows[1].diameter.reset();
        rows[2].usage.clear();
    }) << QStringLiteral("قطر میلگرد ردیف 2 انتخاب نشده است.")
                                        << 1;

    // Typing slips: words where numbers belong, and figures no schedule has.
    QTest::newRow("letters in a dimension") << second([](RebarEntryRow& r) {
        r.shape = RebarShapeType::uShapeNoHook;
        r.dimensions[ShapeData::B] = QStringLiteral("abc");
        r.dimensions[ShapeData::C] = QStringLiteral("۱۲x۳");
    }) << QStringLiteral("ابعاد ردیف 2 نامعتبر است: B، C")
                                            << 1;
    QTest::newRow("a word for an other bar's length") << second([](RebarEntryRow& r) {
        r.shape = RebarShapeType::otherRebar;
        r.dimensions[ShapeData::A] = QStringLiteral("inf");
    }) << QStringLiteral("ابعاد ردیف 2 نامعتبر است: طول واحد")
                                                      << 1;
    QTest::newRow("a word for the count")
        << second([](RebarEntryRow& r) { r.quantity = QStringLiteral("چهار"); })
        << QStringLiteral("تعداد ردیف 2 نامعتبر است.") << 1;
    QTest::newRow("a word for the spacing")
        << second([](RebarEntryRow& r) { r.spacing = QStringLiteral("20cm"); })
        << QStringLiteral("فاصله ردیف 2 نامعتبر است.") << 1;
    // The huge count is read, then refused against the 100,000 limit rather than as unreadable.
    QTest::newRow("count over 100,000")
        << second([](RebarEntryRow& r) { r.quantity = QStringLiteral("999999999999"); })
        << QStringLiteral("تعداد ردیف 2 نباید بیشتر از ۱۰۰٬۰۰۰ باشد.") << 1;
    // 10000.5 cm is just over the 10,000 cm limit; the last case shows that exactly 10000 passes.
    QTest::newRow("dimension over 100 m") << second([](RebarEntryRow& r) {
        r.shape = RebarShapeType::lShapeOneEndBend;
        r.dimensions[ShapeData::B] = QStringLiteral("10000.5");
    }) << QStringLiteral("بعد B ردیف 2 نباید بیشتر از ۱۰۰ متر (۱۰٬۰۰۰ cm) باشد.")
                                          << 1;
    QTest::newRow("other bar over 100 m") << second([](RebarEntryRow& r) {
        r.shape = RebarShapeType::otherRebar;
        r.dimensions[ShapeData::A] = QStringLiteral("۲۰۰۰۰");
    }) << QStringLiteral("طول واحد ردیف 2 نباید بیشتر از ۱۰۰ متر (۱۰٬۰۰۰ cm) باشد.")
                                          << 1;
    // Each letter is within limits, but 3 × 4000 cm = 12000 cm = 120 m, so the cut length itself
    // is refused.
    QTest::newRow("cut length over 100 m") << second([](RebarEntryRow& r) {
        r.shape = RebarShapeType::uShapeNoHook;
        for (int d : {ShapeData::A, ShapeData::B, ShapeData::C})
            r.dimensions[size_t(d)] = QStringLiteral("4000");
    }) << QStringLiteral("طول هندسی ردیف 2 نباید بیشتر از ۱۰۰ متر (۱۰٬۰۰۰ cm) باشد.")
                                           << 1;
    QTest::newRow("spacing over 100 m")
        << second([](RebarEntryRow& r) { r.spacing = QStringLiteral("10001"); })
        << QStringLiteral("فاصله ردیف 2 نباید بیشتر از ۱۰۰ متر (۱۰٬۰۰۰ cm) باشد.") << 1;
    // 201 characters, one more than the 200 allowed.
    QTest::newRow("usage longer than the schedule lays out")
        << second([](RebarEntryRow& r) { r.usage = QString(201, QChar(u'ت')); })
        << QStringLiteral("محل مصرف ردیف 2 نباید بیشتر از ۲۰۰ نویسه باشد.") << 1;
    QTest::newRow("other bar name too long") << second([](RebarEntryRow& r) {
        r.shape = RebarShapeType::otherRebar;
        r.otherName = QString(101, QChar(u'س'));
        r.dimensions[ShapeData::A] = QStringLiteral("300");
    }) << QStringLiteral("نام میلگرد ردیف 2 نباید بیشتر از ۱۰۰ نویسه باشد.")
                                             << 1;
    // Every field sits exactly at its limit (200 characters, a count of 100,000, spacing of 10000
    // cm, A of 10000 cm), so the limits are inclusive and the row is accepted.
    QTest::newRow("at every limit") << second([](RebarEntryRow& r) {
        r.usage = QString(200, QChar(u'ت'));
        r.quantity = QStringLiteral("100,000");
        r.spacing = QStringLiteral("10000");
        r.dimensions[ShapeData::A] = QStringLiteral("۱۰۰۰۰");
    }) << QString() << -1;
}

void TestRebarEntryRules::checksBeforeSaving()
{
    QFETCH(RowSetup, setup);
    QFETCH(QString, message);
    QFETCH(int, index);
    std::vector<RebarEntryRow> rows;
    setup(rows);
    // With no message expected, only the one non-blank row must come back prepared.
    if (message.isEmpty()) {
        QCOMPARE(prepareRows(rows).size(), size_t(1));
        return;
    }
    // prepareRows runs twice: once through refusal() to compare the text, and once more to read
    // the refused row's index.
    QCOMPARE(refusal([&] { prepareRows(rows); }), message);
    int refused = -1;
    // A refusal that is not a RowRefusal leaves refused at -1, which is what the only-blank-rows
    // case expects.
    try {
        prepareRows(rows);
    } catch (const RowRefusal& error) {
        refused = error.index();
    } catch (const InvalidArgumentError&) {
    }
    QCOMPARE(refused, index);
}

// Builds the items to store from prepared rows: what the typed row keeps (id, order, trimmed text,
// shape data) and what the calculation supplies (weights).
void TestRebarEntryRules::itemKeepsIdOrderAndShape()
{
    std::vector<RebarEntryRow> rows{RebarEntryRow::blank(7), validRow(QStringLiteral("  ستون  ")),
                                    validRow()};
    rows[1].itemId = 12;
    rows[1].sortOrder = 9;
    rows[1].diameter = 16;
    rows[1].spacing = QStringLiteral("۲۰");
    rows[2].shape = RebarShapeType::otherRebar;
    rows[2].otherName = QStringLiteral(" سنجاقی ");
    rows[2].dimensions[ShapeData::A] = QStringLiteral("350");
    // The blank first row is skipped, so two rows are prepared, and the first carries its place in
    // the input (1), not its place in the result (0).
    const std::vector<PreparedRebarRow> prepared = prepareRows(rows);
    QCOMPARE(prepared.size(), size_t(2));
    QCOMPARE(prepared[0].index, 1);
    QCOMPARE(prepared[0].lengthMeters, 3.0);

    const KelvaraRebarItem stored = itemFor(3, rows[1], prepared[0]);
    QCOMPARE(stored.id, std::optional<qint64>(12));
    QCOMPARE(stored.sortOrder, qint64(9)); // not the calculation's 0
    // Usage is trimmed of its spaces and also used as the description.
    QCOMPARE(stored.usage, QStringLiteral("ستون"));
    QCOMPARE(stored.description, QStringLiteral("ستون"));
    QCOMPARE(stored.spacing, 20.0);
    // 16 mm: 256/162 = 1.580… gives a unit weight of 1.58. 4 bars × 3 m = 12 m, and 12 × 1.5802… =
    // 18.963, stored as 18.96.
    QCOMPARE(stored.unitWeight, 1.58);
    QCOMPARE(stored.totalWeight, 18.96);
    QCOMPARE(stored.shapeData, rows[1].shapeDataText());

    // A row with no item id becomes an item without an id. For the other-bar shape the description
    // comes from the trimmed free name, and the length from A: 350 cm = 3.5 m.
    const KelvaraRebarItem added = itemFor(3, rows[2], prepared[1]);
    QVERIFY(!added.id);
    QCOMPARE(added.description, QStringLiteral("سنجاقی"));
    QCOMPARE(added.length, 3.5);
    QCOMPARE(ShapeData::read(added.shapeData).shape, RebarShapeType::otherRebar);
}

// Totals of a node's rows: a count of all rows passed, the summed length, and a per-diameter
// bucket of length and weight.
void TestRebarEntryRules::totalsPerDiameter()
{
    std::vector<RebarEntryRow> rows;
    for (int d : {25, 12, 14, 8, 10, 12}) {
        RebarEntryRow row = validRow();
        row.diameter = d;
        rows.push_back(row);
    }
    // The blank row and the 32 mm row without a count add to the row count (8 in all) but add no
    // length, and no 32 mm bucket appears.
    rows.push_back(RebarEntryRow::blank(7));
    RebarEntryRow noLength = validRow();
    noLength.diameter = 32;
    noLength.quantity.clear();
    rows.push_back(noLength);
    std::vector<RowResults> computed;
    for (const RebarEntryRow& row : rows)
        computed.push_back(results(row));

    const NodeTotals sum = totals(rows, computed);
    QCOMPARE(sum.rowCount, 8);
    // Six valid rows of 4 × 3 m each give 6 × 12 = 72 m.
    QCOMPARE(sum.lengthM, 72.0);
    QList<int> diameters;
    for (const auto& [d, bucket] : sum.byDiameter)
        diameters << d;
    // The buckets come out in ascending diameter order, whatever order the rows were typed in.
    QCOMPARE(diameters, (QList<int>{8, 10, 12, 14, 25}));
    QCOMPARE(sum.byDiameter.at(12).lengthM, 24.0);
    // A bucket adds the rounded weight of each row (10.667 + 10.667 = 21.334) instead of weighing
    // 24 m in one go, which would give 21.333.
    QCOMPARE(sum.byDiameter.at(12).weightKg, 10.667 + 10.667);
}

void TestRebarEntryRules::copiesRowsAsSpreadsheetText()
{
    // The tab inside this usage would split the column, so it is copied as a space.
    RebarEntryRow straight = validRow(QStringLiteral("تیر\tاصلی"));
    straight.spacing = QStringLiteral("۱۵");
    RebarEntryRow tie = validRow(QStringLiteral("خاموت"));
    tie.shape = RebarShapeType::closedSquareTieOverlap;
    tie.diameter = 10;
    for (int i = ShapeData::A; i <= ShapeData::D; ++i)
        tie.dimensions[size_t(i)] = QStringLiteral("30");
    tie.dimensions[ShapeData::E] = QStringLiteral("10");
    // copyText ends every line, the header included, with '\n', so splitting leaves an empty last
    // element.
    const QStringList lines = RebarEntryClipboard::copyText({straight, tie}).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4); // header, two rows, the final line break

    // A spreadsheet reads the first eight columns as before; the header names every column.
    const QStringList header = lines[0].split(QLatin1Char('\t'));
    QCOMPARE(header.size(), int(RebarEntryClipboard::columnCount));
    QCOMPARE(header.mid(0, 5),
             (QStringList{QStringLiteral("محل مصرف"), QStringLiteral("قطر (mm)"), QStringLiteral("تعداد"),
                          QStringLiteral("طول (cm)"), QStringLiteral("فاصله (cm)")}));
    QCOMPARE(header.mid(RebarEntryClipboard::shapeIdColumn, 4),
             (QStringList{QStringLiteral("شناسه شکل"), QStringLiteral("نام میلگرد"), QStringLiteral("A (cm)"),
                          QStringLiteral("B (cm)")}));
    QCOMPARE(header.last(), QStringLiteral("slope (cm)"));
    // Columns: usage, diameter, count, length in cm, spacing, shape name, total length in m,
    // weight rounded to two decimals, shape id, free name, then A and B. The Persian spacing is
    // copied as "15", and the straight bar's 4 × 3 m gives 12 and 10.67.
    QCOMPARE(lines[1].split(QLatin1Char('\t')).mid(0, 12),
             (QStringList{QStringLiteral("تیر اصلی"), QStringLiteral("12"), QStringLiteral("4"),
                          QStringLiteral("300"), QStringLiteral("15"), QStringLiteral("میلگرد راستا"),
                          QStringLiteral("12"), QStringLiteral("10.67"), QStringLiteral("shape1"), QString(),
                          QStringLiteral("300"), QString()}));
    // An empty spacing stays empty, not 0.
    QCOMPARE(
        lines[2].split(QLatin1Char('\t')).mid(0, 11),
        (QStringList{QStringLiteral("خاموت"), QStringLiteral("10"), QStringLiteral("4"),
                     QStringLiteral("140"), QString(), QStringLiteral("خاموت بسته"), QStringLiteral("5.6"),
                     QStringLiteral("3.46"), QStringLiteral("shape4"), QString(), QStringLiteral("30")}));

    // What was copied pastes back as the same bars, bent ones bent.
    const std::vector<RebarEntryRow> pasted =
        RebarEntryClipboard::parsePasted(RebarEntryClipboard::copyText({straight, tie}), 7);
    QCOMPARE(pasted.size(), size_t(2));
    QCOMPARE(pasted[0].usage, QStringLiteral("تیر اصلی"));
    QCOMPARE(pasted[0].spacing, QStringLiteral("15"));
    QCOMPARE(pasted[1], tie);
    QCOMPARE(results(pasted[1]), results(tie));
}

// One case per shape plus two odd ones. Diameters cycle through the menu kDiameters, counts start
// at 3, and spacing cycles through empty, "0" and "15.5" so that empty and zero stay apart. Every
// letter the catalog gives a shape is filled from a cycle of six values.
void TestRebarEntryRules::pastedCopiesKeepEveryField_data()
{
    QTest::addColumn<RebarEntryRow>("row");
    // Every shape with its letters, and fields a straight copy would lose: letters the shape does not
    // use, an empty spacing beside a 0 one, a free name, the named dimensions of older data.
    const QStringList values{QStringLiteral("23.5"), QStringLiteral("118"),  QStringLiteral("41.7"),
                             QStringLiteral("36.9"), QStringLiteral("12.4"), QStringLiteral("57.1")};
    int n = 0;
    for (RebarShapeType shape : rebarShapeTypes()) {
        RebarEntryRow row = RebarEntryRow::blank(4);
        row.shape = shape;
        row.usage = QStringLiteral("ردیف ") + rebarShapeStorageId(shape);
        row.diameter = RebarEntryRules::kDiameters[size_t(n) % kDiameters.size()];
        row.quantity = QString::number(3 + n);
        row.spacing = n % 3 == 0 ? QString() : n % 3 == 1 ? QStringLiteral("0") : QStringLiteral("15.5");
        if (shape == RebarShapeType::otherRebar) {
            row.otherName = QStringLiteral("سنجاقی ویژه");
            row.dimensions[ShapeData::A] = QStringLiteral("734.5");
        } else {
            const QStringList letters = RebarShapeCatalog::forType(shape).letters();
            for (qsizetype i = 0; i < letters.size(); ++i)
                *row.letterField(letters[i]) = values[i % values.size()];
        }
        QTest::addRow("%s", qPrintable(rebarShapeStorageId(shape))) << row;
        ++n;
    }
    RebarEntryRow old = RebarEntryRow::blank(4);
    old.shape = RebarShapeType::uShapeNoHook;
    old.usage = QStringLiteral("قدیمی");
    // Diameter 13 is one the paste check refuses when typed (see refusesBadPastedLines), yet it
    // must survive a copy and paste unchanged.
    old.diameter = 13; // a stored diameter outside the menu
    old.quantity = QStringLiteral("2.5");
    old.dimensions[ShapeData::A] = QStringLiteral("20.0");
    old.dimensions[ShapeData::C] = QStringLiteral("20.0");
    // H, Height and Slope are not U-shape letters, and they must still round-trip.
    old.dimensions[ShapeData::H] = QStringLiteral("9"); // left from another shape
    old.dimensions[ShapeData::Height] = QStringLiteral("150.0");
    old.dimensions[ShapeData::Slope] = QStringLiteral("0.5");
    QTest::newRow("older data, unfinished") << old;
    QTest::newRow("nothing but a shape and a usage") << [] {
        RebarEntryRow row = RebarEntryRow::blank(4);
        row.shape = RebarShapeType::zCrankStepBar;
        row.usage = QStringLiteral("تازه");
        return row;
    }();
}

void TestRebarEntryRules::pastedCopiesKeepEveryField()
{
    QFETCH(RebarEntryRow, row);
    // A stored row pasted into another node becomes a new row there.
    RebarEntryRow stored = row;
    stored.itemId = 31;
    stored.sortOrder = 6;
    const QString text = RebarEntryClipboard::copyText({stored, row});
    const std::vector<RebarEntryRow> pasted = RebarEntryClipboard::parsePasted(text, 9);
    RebarEntryRow expected = row;
    expected.nodeId = 9;
    QCOMPARE(pasted.size(), size_t(2));
    QCOMPARE(pasted[0], expected);
    QCOMPARE(pasted[1], expected);
    QCOMPARE(pasted[0].shapeDataText(), row.shapeDataText());
    // Copied again, the same text.
    QCOMPARE(RebarEntryClipboard::copyText(pasted), text);

    // Typed Persian digits and separators copy as a spreadsheet's numbers, and paste back as those.
    RebarEntryRow persian = row;
    // "۱٬۲۰۰" and "۲۳٫۵" are copied in Latin form, "1200" and "23.5", and paste back as that Latin
    // text, not as the original Persian.
    persian.quantity = QStringLiteral("۱٬۲۰۰");
    persian.dimensions[ShapeData::A] = QStringLiteral("۲۳٫۵");
    const RebarEntryRow back =
        RebarEntryClipboard::parsePasted(RebarEntryClipboard::copyText({persian}), 9)[0];
    QCOMPARE(back.quantity, QStringLiteral("1200"));
    QCOMPARE(back.dimensions[ShapeData::A], QStringLiteral("23.5"));
}

void TestRebarEntryRules::pastesSpreadsheetLines()
{
    // A header line of words, a line with five columns, an empty line, a line with only four
    // columns, and a line with extra note columns, all ending in "\r\n".
    const QString text = QStringLiteral("محل\tقطر\tتعداد\tطول\tفاصله\r\n"
                                        "شناژ\t16\t۸\t۱۲۰۰\t20\r\n"
                                        "\r\n"
                                        "  ستون  \t8\t3\t95.5\r\n"
                                        "دیوار\t10\t5\t300\t\tیادداشت\t\t\tسفارش دوم\tبلوک ۲\r\n");
    const std::vector<RebarEntryRow> rows = RebarEntryClipboard::parsePasted(text, 7);
    // Neither the header line nor the empty line becomes a row, so three of the five lines do.
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].usage, QStringLiteral("شناژ"));
    QCOMPARE(rows[0].diameter, std::optional<int>(16));
    QCOMPARE(rows[0].nodeId, std::optional<qint64>(7));
    QCOMPARE(rows[0].shape, RebarShapeType::straightBar);
    // 8 bars × 1200 cm = 8 × 12 m = 96 m.
    QCOMPARE(results(rows[0]).totalLengthM, 96.0);
    QCOMPARE(rows[0].spacing, QStringLiteral("20"));
    // A line with only four columns is accepted: its usage is trimmed, its spacing stays empty,
    // and 95.5 cm reads as 955 mm.
    QCOMPARE(rows[1].usage, QStringLiteral("ستون"));
    QCOMPARE(rows[1].spacing, QString());
    QCOMPARE(geometryLengthMm(rows[1]), 955.0);
    QVERIFY(!rows[1].itemId);
    // Columns of the spreadsheet's own after the fifth are not read.
    QCOMPARE(rows[2].shape, RebarShapeType::straightBar);
    QCOMPARE(rows[2].otherName, QString());
    QCOMPARE(geometryLengthMm(rows[2]), 3000.0);
    // All three pasted rows pass the checks before saving unchanged.
    QCOMPARE(prepareRows(rows).size(), size_t(3));
}

void TestRebarEntryRules::refusesBadPastedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString good = QStringLiteral("تیر\t12\t4\t300\t20\n");
    const QString prefix = QStringLiteral("سطر 2 متن چسبانده‌شده: ");
    // Spaces instead of tabs leave a single column.
    QTest::newRow("too few columns") << good + QStringLiteral("تیر 12 4 300")
                                     << prefix +
                                            QStringLiteral("محل مصرف، قطر، تعداد و طول (cm) باید در "
                                                           "ستون‌های جدا (با Tab) باشند.");
    QTest::newRow("no usage") << good + QStringLiteral(" \t12\t4\t300")
                              << prefix + QStringLiteral("محل مصرف خالی است.");
    QTest::newRow("odd diameter") << good + QStringLiteral("تیر\t13\t4\t300")
                                  << prefix + QStringLiteral("قطر «13» یکی از قطرهای فهرست (۸ تا ۴۰ "
                                                             "میلی‌متر) نیست.");
    QTest::newRow("zero count") << good + QStringLiteral("تیر\t12\t0\t300")
                                << prefix + QStringLiteral("تعداد باید بیشتر از صفر باشد.");
    // "3/00" cannot be read and so counts as 0, which gives the same message as a zero length.
    QTest::newRow("length not a number") << good + QStringLiteral("تیر\t12\t4\t3/00")
                                         << prefix + QStringLiteral("طول باید بیشتر از صفر باشد.");
    QTest::newRow("negative spacing")
        << good + QStringLiteral("تیر\t12\t4\t300\t-1")
        << prefix + QStringLiteral("فاصله نمی‌تواند منفی باشد.");
    // A line in the copied layout: nine columns with an empty spacing, up to the shape id column.
    const QString copied = QStringLiteral("تیر\t12\t4\t300\t\tمیلگرد راستا\t12\t10.67\t");
    QTest::newRow("unknown shape") << good + copied + QStringLiteral("shape17\t\t300")
                                   << prefix + QStringLiteral(
                                                   "شکل «shape17» شناخته‌شده نیست.");
    QTest::newRow("unknown shape under the program's header")
        << RebarEntryClipboard::headings().join(QLatin1Char('\t')) + QStringLiteral("\n") + good + copied +
               QStringLiteral("سه‌گوش\t\t300")
        << QStringLiteral("سطر 3 متن چسبانده‌شده: شکل «سه‌گوش» شناخته‌شده "
                          "نیست.");
    // A copied dimension holding a word is refused at paste time, naming the column by its header.
    QTest::newRow("word in a copied dimension") << good + copied + QStringLiteral("shape2\t\t300\tabc")
                                                << prefix + QStringLiteral("B (cm) «abc» عدد نیست.");
    QTest::newRow("word in a copied count") << good + QStringLiteral("تیر\t12\tچهار\t300\t\t\t\t\tshape1")
                                            << prefix + QStringLiteral("تعداد «چهار» عدد نیست.");
    // A copied diameter must be a whole number, so 12.5 is refused even though it can be read.
    QTest::newRow("copied diameter not whole") << good + QStringLiteral("تیر\t12.5\t4\t300\t\t\t\t\tother")
                                               << prefix + QStringLiteral("قطر «12.5» معتبر نیست.");
    // clang-format off
    QTest::newRow("nothing")
        << QStringLiteral("\n\t\n")
        << QStringLiteral("متن چسبانده‌شده ردیفی ندارد. هر سطر: محل مصرف، قطر، تعداد، طول (cm) و فاصله (cm)، جدا با Tab.");
    // clang-format on
}

void TestRebarEntryRules::refusesBadPastedLines()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(refusal([&] { RebarEntryClipboard::parsePasted(text, 7); }), message);
}

// saveRows is given the items to update, the items to insert and the item ids to remove, and
// returns one id per inserted item. Everything it does for a node happens in one transaction.
void TestRebarEntryRules::saveRowsIsAllOrNothing()
{
    QTemporaryDir dir;
    KelvaraDatabase database(dir.filePath(QStringLiteral("kelvara.db")));
    KelvaraProject project;
    project.name = QStringLiteral("پروژه");
    const qint64 projectId = ProjectRepository(database).create(project);
    const qint64 nodeId = LayerRepository(database).create(projectId, std::nullopt, QStringLiteral("پی"));
    RebarRepository rebars(database);

    const auto item = [&](const QString& usage) {
        KelvaraRebarItem row;
        row.projectId = projectId;
        row.nodeId = nodeId;
        row.diameter = 12;
        row.quantity = 2;
        row.length = 3;
        row.usage = usage;
        return row;
    };
    // Two inserts return two new ids. first[1], the "b" row, is the one removed below.
    const std::vector<qint64> first =
        rebars.saveRows({}, {item(QStringLiteral("a")), item(QStringLiteral("b"))});
    QCOMPARE(first.size(), size_t(2));

    // The second insert fails: the update and the removal before it are undone too.
    database.database().execute(
        QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT ON rebar_items WHEN NEW.usage = 'bad' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The node's first stored row is "a", which is changed here and passed as the update in both
    // calls.
    KelvaraRebarItem changed = rebars.getByNode(nodeId)[0];
    changed.usage = QStringLiteral("changed");
    // QVERIFY_THROWS_EXCEPTION accepts any exception derived from std::exception, so the
    // repository's own error type need not be named.
    QVERIFY_THROWS_EXCEPTION(
        std::exception,
        rebars.saveRows({changed}, {item(QStringLiteral("c")), item(QStringLiteral("bad"))}, {first[1]}));
    // Still two rows, and "a" unchanged: the changed usage, the removal of "b" and the insert of
    // "c" were all rolled back.
    std::vector<KelvaraRebarItem> stored = rebars.getByNode(nodeId);
    QCOMPARE(stored.size(), size_t(2));
    QCOMPARE(stored[0].usage, QStringLiteral("a"));

    // Without the failure everything goes through, new rows after the kept ones.
    QCOMPARE(rebars.saveRows({changed}, {item(QStringLiteral("c"))}, {first[1]}).size(), size_t(1));
    stored = rebars.getByNode(nodeId);
    QCOMPARE(stored.size(), size_t(2));
    QCOMPARE(stored[0].usage, QStringLiteral("changed"));
    QCOMPARE(stored[1].usage, QStringLiteral("c"));
    // "c" follows the kept row at order 0 and so takes order 1.
    QCOMPARE(stored[1].sortOrder, qint64(1));
}

// Creates a QCoreApplication, with no GUI, and runs every slot of the test class.
QTEST_GUILESS_MAIN(TestRebarEntryRules)
#include "tst_rebarentryrules.moc"
