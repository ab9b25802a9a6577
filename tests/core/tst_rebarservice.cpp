/*
 * Tests RebarService's static calculations with Qt Test data-driven slots. Each *_data slot builds
 * rows of inputs and expected figures, and the matching slot fetches one row and compares it with
 * what RebarService returns. calculate is checked in four ways: the diameter-to-unit-weight table,
 * the rounding of stored diameter, length, spacing and totals, the trimming and length limits of
 * the two texts, and which InvalidArgumentError message wins when several inputs are bad. The
 * helpers calculateUnitWeight, calculateTotalLength, calculateTotalWeight and roundTo are also
 * called directly, with the refused calls stored as callables in a data column.
 */
#include "core/rebar/RebarService.h"
#include "core/util/Errors.h"

#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

using namespace kelvara;

using Call = std::function<void()>;
// Registers the std::function alias as a meta-type so helpersRefuse_data can put callables into a
// QTest column and QFETCH can take them back out.
Q_DECLARE_METATYPE(Call)

namespace {

// Expected messages, compared exactly with InvalidArgumentError::message(). calculateRefuses_data
// pairs each one with the argument that triggers it: project id, node id, diameter, quantity,
// length and spacing, in the order the checks run.
const QString kProjectId = QStringLiteral("شناسه پروژه معتبر نیست.");
const QString kNodeId = QStringLiteral("شناسه محل مصرف معتبر نیست.");
const QString kDiameter = QStringLiteral("قطر میلگرد معتبر نیست.");
const QString kQuantity = QStringLiteral("تعداد باید بیشتر از صفر باشد.");
const QString kUnitLength = QStringLiteral("طول واحد باید بیشتر از صفر باشد.");
const QString kSpacing = QStringLiteral("فاصله میلگرد نمی‌تواند منفی باشد.");

// Shorthand for calculate with project and node id 1, which pass the id checks, and empty usage
// and description, so a row only varies the numbers.
KelvaraRebarItem calc(double diameter, qint64 quantity, double length, double spacing = 0)
{
    return RebarService::calculate(1, 1, diameter, quantity, length, spacing, QString(), QString());
}

} // namespace

class TestRebarService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unitWeightTable_data();
    void unitWeightTable();
    void calculate_data();
    void calculate();
    void calculateFillsTheItem();
    void calculateRefuses_data();
    void calculateRefuses();
    void helpers();
    void helpersRefuse_data();
    void helpersRefuse();
    void roundTo_data();
    void roundTo();
};

// Pairs each diameter in mm with the unit weight calculate must store. The rows show three
// decimals up to 12 mm and two above: 12 gives 144/162 = 0.8888… → 0.889, while 20 gives 400/162 =
// 2.469… → 2.47.
void TestRebarService::unitWeightTable_data()
{
    QTest::addColumn<double>("diameter");
    QTest::addColumn<double>("stored");
    const std::pair<int, double> table[] = {{8, 0.395}, {10, 0.617}, {12, 0.889}, {14, 1.21}, {16, 1.58},
                                            {18, 2.0},  {20, 2.47},  {22, 2.99},  {25, 3.86}, {28, 4.84},
                                            {32, 6.32}, {36, 8.0},   {40, 9.88}};
    for (const auto& [d, w] : table)
        QTest::addRow("%d mm", d) << double(d) << w;
}

void TestRebarService::unitWeightTable()
{
    QFETCH(double, diameter);
    QFETCH(double, stored);
    const KelvaraRebarItem item = calc(diameter, 1, 1);
    // Exact equality through QVERIFY2, because QCOMPARE on doubles is fuzzy. On failure, the
    // 17-digit message prints the full stored value.
    QVERIFY2(item.unitWeight == stored, qPrintable(QString::number(item.unitWeight, 'g', 17)));
    // Divided by 162, not multiplied by a rounded factor.
    QCOMPARE(RebarService::calculateUnitWeight(diameter), diameter * diameter / 162);
}

void TestRebarService::calculate_data()
{
    QTest::addColumn<double>("diameter");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("storedDiameter");
    QTest::addColumn<double>("storedLength");
    QTest::addColumn<double>("storedSpacing");
    QTest::addColumn<double>("unitWeight");
    QTest::addColumn<double>("totalLength");
    QTest::addColumn<double>("totalWeight");

    // The total weight comes from the unrounded figures: 1.58 × 120 would give 189.6.
    QTest::newRow("16 mm × 10 × 12 m") << 16.0 << qint64(10) << 12.0 << 0.0 //
                                       << 16.0 << 12.0 << 0.0 << 1.58 << 120.0 << 189.63;
    // 7 × 3.456 = 24.192 m, and 24.192 × 144/162 = 21.504 kg. The length keeps its three decimals
    // unchanged.
    QTest::newRow("12 mm keeps three decimals") << 12.0 << qint64(7) << 3.456 << 15.0 //
                                                << 12.0 << 3.456 << 15.0 << 0.889 << 24.192 << 21.504;
    // 4 × 11.7 = 46.8 m, and 46.8 × 625/162 = 180.555… kg, which is stored to two places as
    // 180.56.
    QTest::newRow("25 mm × 4 × 11.7 m") << 25.0 << qint64(4) << 11.7 << 20.0 //
                                        << 25.0 << 11.7 << 20.0 << 3.86 << 46.8 << 180.56;
    // Decimals follow the diameter as given: 12.4 is stored as 12 but weighed as 12.4, to two places.
    QTest::newRow("12.4 mm") << 12.4 << qint64(7) << 3.456 << 0.0 //
                             << 12.0 << 3.456 << 0.0 << 0.95 << 24.192 << 22.96;
    // A half millimetre rounds away from zero to 13 for storage. The weight still uses 12.5:
    // 156.25/162 = 0.9645… → 0.96.
    QTest::newRow("12.5 mm rounds up") << 12.5 << qint64(1) << 1.0 << 0.0 //
                                       << 13.0 << 1.0 << 0.0 << 0.96 << 1.0 << 0.96;
    // The length is stored as 2.346 and the spacing as 20.46. The total length uses the raw
    // length: 3 × 2.34567 = 7.03701 → 7.037, whereas 3 × 2.346 would give 7.038. The weight is
    // 7.03701 × 100/162 = 4.3438… → 4.344.
    QTest::newRow("length and spacing rounded") << 10.0 << qint64(3) << 2.34567 << 20.456 //
                                                << 10.0 << 2.346 << 20.46 << 0.617 << 7.037 << 4.344;
}

void TestRebarService::calculate()
{
    QFETCH(double, diameter);
    QFETCH(qint64, quantity);
    QFETCH(double, length);
    QFETCH(double, spacing);
    QFETCH(double, storedDiameter);
    QFETCH(double, storedLength);
    QFETCH(double, storedSpacing);
    QFETCH(double, unitWeight);
    QFETCH(double, totalLength);
    QFETCH(double, totalWeight);

    const KelvaraRebarItem item = calc(diameter, quantity, length, spacing);
    QCOMPARE(item.diameter, storedDiameter);
    // The quantity comes back unchanged, so the expected column is the input itself.
    QCOMPARE(item.quantity, quantity);
    QCOMPARE(item.length, storedLength);
    QCOMPARE(item.spacing, storedSpacing);
    QCOMPARE(item.unitWeight, unitWeight);
    QCOMPARE(item.totalLength, totalLength);
    QCOMPARE(item.totalWeight, totalWeight);
}

void TestRebarService::calculateFillsTheItem()
{
    // The ids are passed through unchanged, and usage and description lose leading and trailing
    // spaces, tabs and newlines.
    const KelvaraRebarItem item = RebarService::calculate(7, 31, 14, 2, 6, 25, QStringLiteral("  ستون C1 \n"),
                                                          QStringLiteral("\tطولی "));
    QCOMPARE(item.projectId, qint64(7));
    QCOMPARE(item.nodeId, qint64(31));
    QCOMPARE(item.usage, QStringLiteral("ستون C1"));
    QCOMPARE(item.description, QStringLiteral("طولی"));
    // What the repository decides is left empty.
    QVERIFY(!item.id);
    QCOMPARE(item.shapeData, QString());
    QCOMPARE(item.sortOrder, qint64(0));
    QVERIFY(!item.createdAt && !item.updatedAt);

    // Texts as long as the printed schedule lays out, counted after trimming.
    const QString usage(200, QChar(u'ت'));
    const QString description(1000, QChar(u'ش'));
    const auto withTexts = [](const QString& u, const QString& d) {
        return RebarService::calculate(7, 31, 14, 2, 6, 25, u, d);
    };
    QCOMPARE(withTexts(QStringLiteral(" ") + usage + QStringLiteral(" "), description).usage, usage);
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentError, withTexts(usage + QChar(u'ت'), description));
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentError, withTexts(usage, description + QChar(u'ش')));
    // Each try checks which text's message is reported, with the other text left empty so only one
    // limit is exceeded.
    try {
        withTexts(usage + QChar(u'ت'), QString());
    } catch (const InvalidArgumentError& error) {
        QCOMPARE(error.message(), QStringLiteral("محل مصرف نباید بیشتر از ۲۰۰ نویسه باشد."));
    }
    try {
        withTexts(QString(), description + QChar(u'ش'));
    } catch (const InvalidArgumentError& error) {
        QCOMPARE(error.message(), QStringLiteral("شرح نباید بیشتر از ۱۰۰۰ نویسه باشد."));
    }
}

// Each row supplies all six numeric inputs and the single message expected from calculate.
void TestRebarService::calculateRefuses_data()
{
    QTest::addColumn<qint64>("projectId");
    QTest::addColumn<qint64>("nodeId");
    QTest::addColumn<double>("diameter");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QString>("message");
    // NaN and infinity have to be refused by the same checks as zero and negative values, with the
    // same messages.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // One bad value at a time.
    QTest::newRow("project 0") << qint64(0) << qint64(1) << 16.0 << qint64(1) << 1.0 << 0.0 << kProjectId;
    QTest::newRow("node -3") << qint64(1) << qint64(-3) << 16.0 << qint64(1) << 1.0 << 0.0 << kNodeId;
    QTest::newRow("diameter 0") << qint64(1) << qint64(1) << 0.0 << qint64(1) << 1.0 << 0.0 << kDiameter;
    QTest::newRow("diameter -8") << qint64(1) << qint64(1) << -8.0 << qint64(1) << 1.0 << 0.0 << kDiameter;
    QTest::newRow("quantity 0") << qint64(1) << qint64(1) << 16.0 << qint64(0) << 1.0 << 0.0 << kQuantity;
    QTest::newRow("length 0") << qint64(1) << qint64(1) << 16.0 << qint64(1) << 0.0 << 0.0 << kUnitLength;
    QTest::newRow("spacing -1") << qint64(1) << qint64(1) << 16.0 << qint64(1) << 1.0 << -1.0 << kSpacing;
    // Numbers that are no numbers never reach the stored totals.
    QTest::newRow("diameter NaN") << qint64(1) << qint64(1) << nan << qint64(1) << 1.0 << 0.0 << kDiameter;
    QTest::newRow("length infinite") << qint64(1) << qint64(1) << 16.0 << qint64(1) << inf << 0.0
                                     << kUnitLength;
    QTest::newRow("spacing NaN") << qint64(1) << qint64(1) << 16.0 << qint64(1) << 1.0 << nan << kSpacing;

    // Everything wrong: the checks run in a fixed order and the first failure is reported.
    QTest::newRow("all bad") << qint64(0) << qint64(0) << 0.0 << qint64(0) << 0.0 << -1.0 << kProjectId;
    // Project is now valid, so node is the first failure. Each following row fixes one more
    // argument, exposing the next check in turn.
    QTest::newRow("from node on") << qint64(1) << qint64(0) << 0.0 << qint64(0) << 0.0 << -1.0 << kNodeId;
    QTest::newRow("from diameter on")
        << qint64(1) << qint64(1) << 0.0 << qint64(0) << 0.0 << -1.0 << kDiameter;
    QTest::newRow("from quantity on")
        << qint64(1) << qint64(1) << 8.0 << qint64(0) << 0.0 << -1.0 << kQuantity;
    QTest::newRow("from length on") << qint64(1) << qint64(1) << 8.0 << qint64(1) << 0.0 << -1.0
                                    << kUnitLength;
}

void TestRebarService::calculateRefuses()
{
    QFETCH(qint64, projectId);
    QFETCH(qint64, nodeId);
    QFETCH(double, diameter);
    QFETCH(qint64, quantity);
    QFETCH(double, length);
    QFETCH(double, spacing);
    QFETCH(QString, message);
    try {
        // The texts "x" and "y" are within their limits, so only the numbers decide. Reaching
        // QFAIL means nothing was refused.
        RebarService::calculate(projectId, nodeId, diameter, quantity, length, spacing, "x", "y");
        QFAIL("accepted");
    } catch (const InvalidArgumentError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestRebarService::helpers()
{
    // 18 × 18 / 162 = 2.0 exactly. The helpers return unrounded values, so the next two lines
    // compare against the raw products.
    QCOMPARE(RebarService::calculateUnitWeight(18), 2.0);
    QCOMPARE(RebarService::calculateTotalLength(7, 3.456), 7 * 3.456);
    QCOMPARE(RebarService::calculateTotalWeight(120, 16.0 * 16.0 / 162), 120 * (16.0 * 16.0 / 162));
    // Zero totals are fine; only negative ones are refused.
    QCOMPARE(RebarService::calculateTotalWeight(0, 0), 0.0);
    // Spacing 0 is a valid entry.
    QCOMPARE(calc(16, 1, 1, 0).spacing, 0.0);
}

// The helpers have their own messages, separate from calculate's. Each lambda defers the call
// until helpersRefuse runs it inside its try block.
void TestRebarService::helpersRefuse_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("message");
    QTest::newRow("unit weight of 0 mm")
        << Call([] { RebarService::calculateUnitWeight(0); }) << "قطر میلگرد باید بیشتر از صفر باشد.";
    QTest::newRow("unit weight of -12 mm")
        << Call([] { RebarService::calculateUnitWeight(-12); }) << "قطر میلگرد باید بیشتر از صفر باشد.";
    QTest::newRow("total length of no bars")
        << Call([] { RebarService::calculateTotalLength(0, 1); }) << "تعداد باید بیشتر از صفر باشد.";
    QTest::newRow("total length, length 0")
        << Call([] { RebarService::calculateTotalLength(1, 0); }) << "طول باید بیشتر از صفر باشد.";
    // When the count and the length are both bad, the count is checked first. For the total
    // weight, the total length is checked before the unit weight.
    QTest::newRow("both bad: count first")
        << Call([] { RebarService::calculateTotalLength(0, -1); }) << "تعداد باید بیشتر از صفر باشد.";
    QTest::newRow("negative total length") << Call([] { RebarService::calculateTotalWeight(-1, 1); })
                                           << "طول کل نمی‌تواند منفی باشد.";
    QTest::newRow("negative unit weight") << Call([] { RebarService::calculateTotalWeight(1, -0.5); })
                                          << "وزن واحد نمی‌تواند منفی باشد.";
    QTest::newRow("both negative: length first") << Call([] { RebarService::calculateTotalWeight(-1, -1); })
                                                 << "طول کل نمی‌تواند منفی باشد.";
}

// Runs the stored call and expects it to throw InvalidArgumentError with exactly the row's
// message.
void TestRebarService::helpersRefuse()
{
    QFETCH(Call, call);
    QFETCH(QString, message);
    try {
        call();
        QFAIL("accepted");
    } catch (const InvalidArgumentError& error) {
        QCOMPARE(error.message(), message);
    }
}

// roundTo rounds halves away from zero in both signs. 0.0625 has an exact binary form, so it is a
// true half at three places and becomes 0.063.
void TestRebarService::roundTo_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.5 up") << 2.5 << 0 << 3.0;
    QTest::newRow("-2.5 away from zero") << -2.5 << 0 << -3.0;
    QTest::newRow("2.4 down") << 2.4 << 0 << 2.0;
    QTest::newRow("-2.4 towards zero") << -2.4 << 0 << -2.0;
    QTest::newRow("exact half at 3 places") << 0.0625 << 3 << 0.063;
    QTest::newRow("negative half at 3 places") << -0.0625 << 3 << -0.063;
    QTest::newRow("two places") << 189.62962962 << 2 << 189.63;
    QTest::newRow("zero") << 0.0 << 2 << 0.0;
    // Negative digits act as zero, so 7.6 → 8.
    QTest::newRow("no digits asked below zero") << 7.6 << -1 << 8.0;
    // Scaling 1e306 by 1000 would overflow a double, so the value comes back unchanged.
    QTest::newRow("too large to scale") << 1e306 << 3 << 1e306;
}

void TestRebarService::roundTo()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(double, expected);
    const double rounded = RebarService::roundTo(value, digits);
    QVERIFY2(rounded == expected, qPrintable(QString::number(rounded, 'g', 17)));
}

// Runs the tests with a non-GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRebarService)
#include "tst_rebarservice.moc"
