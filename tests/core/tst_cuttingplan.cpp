/*
 * Tests a solver that packs rebar pieces, grouped by diameter, onto stock bars of given lengths
 * with a saw cut between neighbouring pieces. Small cases with known optimal bar counts check the
 * results and the lower bounds, while seeded random inputs go through checkPlan, which asserts
 * every rule a plan must keep: each fitting piece is cut exactly once, each pattern fits its bar,
 * the totals agree with the patterns, the bounds are consistent and a second solve gives the same
 * plan. Further tests cover pieces longer than any stock, pattern and offcut reporting, building
 * the input from a report row list, rejecting bad options, and progress reporting with
 * cancellation.
 */
#include "core/cutting/CuttingPlan.h"
#include "core/util/Errors.h"

#include <QTest>
#include <map>

using namespace kelvara;

namespace {

using Pieces = std::vector<CuttingPiece>;

// A single 12 mm diameter at 0.888 kg/m; stock lengths are in cm and default to one 12 m bar, and
// the kerf is in mm and defaults to 0.
CuttingInput oneDiameter(const Pieces& pieces, std::vector<int> stocks = {1200}, int kerfMm = 0)
{
    CuttingInput input;
    input.options.stockLengthsCm = std::move(stocks);
    input.options.kerfMm = kerfMm;
    input.diameters.push_back({12, 0.888, pieces});
    return input;
}

// A fixed sequence, so the generated inputs are the same on every run.
struct Sequence {
    quint64 state;
    // Returns a value in low..high inclusive after one 64-bit linear congruential step; the same
    // starting state always yields the same values.
    int next(int low, int high)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Shifting by 33 keeps the upper 31 bits, which vary far more than the low bits of such a
        // generator.
        return low + int((state >> 33) % quint64(high - low + 1));
    }
};

} // namespace

// Registers the piece list and stock list types so they can sit in test data columns.
Q_DECLARE_METATYPE(Pieces)
Q_DECLARE_METATYPE(std::vector<int>)

class CuttingPlanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void knownOptimum_data();
    void knownOptimum();
    void invariants_data();
    void invariants();
    void tooLongPiecesAreNotPacked();
    void patternsNameRowsAndOffcuts();
    void emptyScope();
    void fromReport();
    void refusesBadOptions_data();
    void refusesBadOptions();
    void cancelStops();

private:
    // Everything a plan must satisfy, whatever the input.
    static void checkPlan(const CuttingInput& input, const CuttingPlan& plan);
};

void CuttingPlanTest::checkPlan(const CuttingInput& input, const CuttingPlan& plan)
{
    QCOMPARE(plan.diameters.size(), input.diameters.size());
    const int kerf = input.options.kerfMm;
    // Treats the last stock length as the longest, which relies on the stock lengths being in
    // ascending order, as refusesBadOptions requires.
    const int longestCm = input.options.stockLengthsCm.back();
    for (size_t d = 0; d < input.diameters.size(); ++d) {
        const CuttingDiameter& in = input.diameters[d];
        const CutDiameterPlan& out = plan.diameters[d];
        QCOMPARE(out.diameter, in.diameter);
        // Maps (row, length in cm) to the total count wanted, counting only pieces that fit the
        // longest stock; longer ones must show up in tooLong instead.
        std::map<std::pair<qint64, int>, qint64> wanted;
        for (const CuttingPiece& piece : in.pieces) {
            if (piece.lengthCm <= longestCm)
                wanted[{piece.rowNumber, piece.lengthCm}] += piece.count;
        }
        std::map<std::pair<qint64, int>, qint64> cut;
        qint64 bars = 0;
        qint64 bought = 0;
        qint64 pieces = 0;
        for (const CutPattern& pattern : out.patterns) {
            QVERIFY(pattern.count > 0);
            QVERIFY(!pattern.pieces.empty());
            qint64 lengthMm = 0;
            for (const CutPieceRef& piece : pattern.pieces) {
                // Each piece of a pattern is cut once on every one of the pattern's count bars.
                cut[{piece.rowNumber, piece.lengthCm}] += pattern.count;
                lengthMm += piece.lengthCm * 10;
            }
            const qint64 n = qint64(pattern.pieces.size());
            // A cut between neighbours; none needed after the last piece.
            QVERIFY2(
                lengthMm + (n - 1) * kerf <= pattern.stockCm * 10,
                qPrintable(QStringLiteral("bar of %1 cm holds %2 mm").arg(pattern.stockCm).arg(lengthMm)));
            // The offcut subtracts a cut after every piece, the last one included, and clamps at
            // zero: 599 + 600 cm with a 10 mm kerf gives 12000 − 11990 − 20 = −10 mm, so the
            // offcut is 0.
            QCOMPARE(qint64(pattern.offcutMm),
                     std::max<qint64>(0, pattern.stockCm * 10 - lengthMm - n * kerf));
            bars += pattern.count;
            bought += qint64(pattern.stockCm) * 10 * pattern.count;
            pieces += lengthMm * pattern.count;
        }
        QCOMPARE(cut, wanted); // every piece exactly once
        for (const CuttingPiece& piece : out.tooLong)
            QVERIFY(piece.lengthCm > longestCm);
        // The plan's totals must equal the sums over its patterns; waste is all bought steel not
        // in pieces, kerf and offcuts included.
        QCOMPARE(out.bars, bars);
        QCOMPARE(out.boughtMm, bought);
        QCOMPARE(out.piecesMm, pieces);
        QCOMPARE(out.wasteMm, bought - pieces);
        qint64 stockBars = 0;
        for (const CutStockCount& stock : out.stockBars)
            stockBars += stock.count;
        QCOMPARE(stockBars, bars);
        // The bounds must be ordered: bars and bought length at or above the bounds, the plan's
        // bound at or above the length-only bound, and never more bought length than first-fit
        // decreasing.
        QVERIFY(out.bars >= out.lowerBound);
        QVERIFY(out.boughtMm >= out.lowerBoundMm);
        QVERIFY(out.lowerBound >= out.lengthBound);
        QVERIFY(out.boughtMm <= out.ffdBoughtMm);
        if (input.options.stockLengthsCm.size() == 1) {
            // With one stock length the plan may use at most one bar more than the bound; with
            // several, at most one longest bar of length more.
            QVERIFY2(out.bars <= out.lowerBound + 1,
                     qPrintable(QStringLiteral("%1 bars, bound %2").arg(out.bars).arg(out.lowerBound)));
        } else {
            QVERIFY(out.boughtMm <= out.lowerBoundMm + longestCm * 10);
        }
    }
    QCOMPARE(CuttingSolver::solve(input), plan); // the same input gives the same plan
}

// boughtM is in whole metres; where bars equals bound, the plan is proven optimal.
void CuttingPlanTest::knownOptimum_data()
{
    QTest::addColumn<Pieces>("pieces");
    QTest::addColumn<std::vector<int>>("stocks");
    QTest::addColumn<int>("kerf");
    QTest::addColumn<qint64>("bars");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<qint64>("boughtM");
    QTest::addColumn<qint64>("ffdBars");
    using S = std::vector<int>;
    // 3 × 4 m fill a 12 m bar exactly.
    QTest::newRow("three pieces fill a bar")
        << Pieces{{1, 400, 3}} << S{1200} << 0 << 1ll << 1ll << 12ll << 1ll;
    // 6+4+2 and 5+4+3; first-fit decreasing puts 6+5 together and needs a third bar for the 2.
    QTest::newRow("first-fit decreasing loses a bar")
        << Pieces{{1, 600, 1}, {2, 500, 1}, {3, 400, 2}, {4, 300, 1}, {5, 200, 1}} << S{1200} << 0 << 2ll
        << 2ll << 24ll << 3ll;
    // 5.5 + 6.5 m make exactly 12 m, so each bar takes one piece of each row.
    QTest::newRow("pairs to a whole bar")
        << Pieces{{1, 550, 4}, {2, 650, 4}} << S{1200} << 0 << 4ll << 4ll << 48ll << 4ll;
    // 7 + 5 m make exactly 12 m, so each bar takes one piece from each row.
    QTest::newRow("one piece per pair of rows")
        << Pieces{{1, 700, 3}, {2, 500, 3}} << S{1200} << 0 << 3ll << 3ll << 36ll << 3ll;
    // 4 × 3 m need three cuts of 5 mm: 12.015 m.
    QTest::newRow("kerf pushes the fourth piece out")
        << Pieces{{1, 300, 4}} << S{1200} << 5 << 2ll << 2ll << 24ll << 2ll;
    // 4 × 2.99 m = 11.96 m and three cuts between them: 11.975 m; the last cut eats 5 mm of the 40.
    QTest::newRow("kerf only between pieces")
        << Pieces{{1, 299, 4}} << S{1200} << 5 << 1ll << 1ll << 12ll << 1ll;
    // 5.99 + 6 m and one 10 mm cut between them end exactly at 12 m: no cut after the last piece.
    QTest::newRow("kerf fills the bar exactly")
        << Pieces{{1, 599, 1}, {2, 600, 1}} << S{1200} << 10 << 1ll << 1ll << 12ll << 1ll;
    // 21 m of pieces fit 2 bars by length; the LP knows only one 7 m piece goes in a bar.
    QTest::newRow("one long piece per bar")
        << Pieces{{1, 700, 3}} << S{1200} << 0 << 3ll << 3ll << 36ll << 3ll;
    QTest::newRow("a single piece") << Pieces{{7, 500, 1}} << S{1200} << 0 << 1ll << 1ll << 12ll << 1ll;
    // A 6 m bar holds two 2.5 m pieces, so five pieces need three bars, 18 m in all.
    QTest::newRow("six metre stock") << Pieces{{1, 250, 5}} << S{600} << 0 << 3ll << 3ll << 18ll << 3ll;
    // 11 m on a 12 m bar, 3 × 3.9 m on another, 5 m on a 6 m bar: 30 m, the bound ⌈27.7 ÷ 6⌉ × 6.
    QTest::newRow("two stock lengths")
        << Pieces{{1, 1100, 1}, {2, 500, 1}, {3, 390, 3}} << S{600, 1200} << 0 << 3ll << 3ll << 30ll << 3ll;
}

void CuttingPlanTest::knownOptimum()
{
    QFETCH(Pieces, pieces);
    QFETCH(std::vector<int>, stocks);
    QFETCH(int, kerf);
    QFETCH(qint64, bars);
    QFETCH(qint64, bound);
    QFETCH(qint64, boughtM);
    QFETCH(qint64, ffdBars);
    const CuttingInput input = oneDiameter(pieces, stocks, kerf);
    const CuttingPlan plan = CuttingSolver::solve(input);
    QCOMPARE(plan.diameters.size(), size_t(1));
    const CutDiameterPlan& d = plan.diameters.front();
    QCOMPARE(d.bars, bars);
    // boughtM is converted to mm; lowerBoundMm equal to it means the bought length is proven
    // minimal.
    QCOMPARE(d.boughtMm, boughtM * 1000);
    QCOMPARE(d.lowerBound, bound);
    QCOMPARE(d.lowerBoundMm, boughtM * 1000);
    // First-fit decreasing can be called on its own, and its bar count must match the one the plan
    // stores.
    QCOMPARE(CuttingSolver::firstFitDecreasing(input.diameters.front(), input.options).bars, ffdBars);
    QCOMPARE(d.ffdBars, ffdBars);
    checkPlan(input, plan);
}

void CuttingPlanTest::invariants_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("rows");
    QTest::addColumn<std::vector<int>>("stocks");
    QTest::addColumn<int>("kerf");
    QTest::addColumn<int>("longest"); // cm
    // Three seeds times five setups give fifteen rows.
    for (int seed = 1; seed <= 3; ++seed) {
        QTest::addRow("seed %d, 12 m", seed) << seed << 60 << std::vector<int>{1200} << 0 << 1180;
        QTest::addRow("seed %d, 12 m, kerf 3 mm", seed) << seed << 40 << std::vector<int>{1200} << 3 << 1180;
        QTest::addRow("seed %d, short pieces", seed) << seed << 80 << std::vector<int>{1200} << 0 << 250;
        QTest::addRow("seed %d, 6 and 12 m", seed) << seed << 40 << std::vector<int>{600, 1200} << 0 << 1180;
        // Pieces of up to 14 m against 12 m stock make some pieces too long; the 10 mm kerf is
        // checked alongside them.
        QTest::addRow("seed %d, some too long", seed) << seed << 30 << std::vector<int>{1200} << 10 << 1400;
    }
}

void CuttingPlanTest::invariants()
{
    QFETCH(int, seed);
    QFETCH(int, rows);
    QFETCH(std::vector<int>, stocks);
    QFETCH(int, kerf);
    QFETCH(int, longest);
    // The seed is scaled so that neighbouring seeds start from states far apart.
    Sequence sequence{quint64(seed) * 1000003};
    CuttingInput input;
    input.options.stockLengthsCm = stocks;
    input.options.kerfMm = kerf;
    for (int diameter : {10, 16, 25}) {
        // The unit weight is d²/162 kg/m, so 16 mm gives 256 ÷ 162 ≈ 1.58.
        CuttingDiameter entry{diameter, diameter * diameter / 162.0, {}};
        for (int row = 1; row <= rows; ++row)
            entry.pieces.push_back({diameter * 1000 + row, sequence.next(30, longest), sequence.next(1, 12)});
        input.diameters.push_back(entry);
    }
    checkPlan(input, CuttingSolver::solve(input));
}

void CuttingPlanTest::tooLongPiecesAreNotPacked()
{
    const CuttingInput input = oneDiameter({{3, 300, 1}, {7, 1240, 2}, {8, 1201, 1}});
    const CuttingPlan plan = CuttingSolver::solve(input);
    const CutDiameterPlan& d = plan.diameters.front();
    // Pieces over 1200 cm are kept in input order with their counts and left unpacked, so only the
    // 3 m piece is cut, from one bar.
    QCOMPARE(d.tooLong, (Pieces{{7, 1240, 2}, {8, 1201, 1}}));
    QCOMPARE(d.bars, 1);
    QCOMPARE(d.piecesMm, 3000);
    checkPlan(input, plan);

    // With only too-long pieces the plan has no bars, a zero bound and no patterns, and its single
    // tooLong entry still carries a count of 2.
    const CutDiameterPlan onlyLong = CuttingSolver::solve(oneDiameter({{7, 1240, 2}})).diameters.front();
    QCOMPARE(onlyLong.bars, 0);
    QCOMPARE(onlyLong.lowerBound, 0);
    QVERIFY(onlyLong.patterns.empty());
    QCOMPARE(onlyLong.tooLong.size(), size_t(1));
}

void CuttingPlanTest::patternsNameRowsAndOffcuts()
{
    // Ten 4.5 m (row 3) and five 2.5 m (row 9): five bars of 4.5 + 4.5 + 2.5 leave 0.5 m each.
    const CuttingInput input = oneDiameter({{3, 450, 10}, {9, 250, 5}});
    const CutDiameterPlan d = CuttingSolver::solve(input).diameters.front();
    QCOMPARE(d.bars, 5);
    // All five bars cut alike, so they collapse into one pattern with count 5.
    QCOMPARE(d.patterns.size(), size_t(1));
    const CutPattern& pattern = d.patterns.front();
    QCOMPARE(pattern.count, 5);
    QCOMPARE(pattern.pieces, (std::vector<CutPieceRef>{{3, 450}, {3, 450}, {9, 250}}));
    QCOMPARE(pattern.offcutMm, 500);
    // Under the default options the 500 mm offcut, five of them, counts as reusable.
    QCOMPARE(d.offcuts, (std::vector<CutOffcut>{{500, 5, true}}));
    QCOMPARE(d.reusableMm, 2500);
    // 5 bars × 12 m = 60 000 mm bought and 5 × 11.5 m = 57 500 mm in pieces leave 2500 mm, all of
    // it offcut.
    QCOMPARE(d.wasteMm, 2500);
    QCOMPARE(d.wasteKg, 2.22); // 2.5 m × 0.888 kg/m
    // The percentage is taken of the bought length, about 4.17 %.
    QCOMPARE(d.wastePercent, 2500.0 / 60000 * 100);

    CuttingInput shorter = input;
    // A 60 cm threshold makes the 50 cm offcuts no longer reusable.
    shorter.options.reusableOffcutCm = 60;
    QCOMPARE(CuttingSolver::solve(shorter).diameters.front().offcuts,
             (std::vector<CutOffcut>{{500, 5, false}}));
}

void CuttingPlanTest::emptyScope()
{
    RebarReportData report;
    const CuttingInput input = CuttingInput::fromReport(report);
    QVERIFY(input.diameters.empty());
    QVERIFY(CuttingSolver::solve(input).diameters.empty());
    // An empty piece list still yields one diameter plan, with zero bars and a waste percentage of
    // 0 even though nothing was bought.
    const CutDiameterPlan none = CuttingSolver::solve(oneDiameter({})).diameters.front();
    QCOMPARE(none.bars, 0);
    QCOMPARE(none.wastePercent, 0.0);
}

void CuttingPlanTest::fromReport()
{
    RebarReportData report;
    auto row = [](qint64 number, double diameter, qint64 quantity, double length, double unitWeight) {
        RebarReportRow r;
        r.rowNumber = number;
        r.diameter = diameter;
        r.quantity = quantity;
        r.length = length;
        r.unitWeight = unitWeight;
        return r;
    };
    // Row 1's 2.345 m becomes 235 cm and row 2's 11.999 m becomes 1200 cm; row 4 has quantity 0
    // and row 5's 0.004 m rounds to 0 cm, so the 12 mm diameter vanishes entirely.
    report.rows = {row(1, 16, 4, 2.345, 1.58), row(2, 10, 2, 11.999, 0.617), row(3, 16, 1, 6.1, 1.58),
                   row(4, 16, 0, 3, 1.58), row(5, 12, 3, 0.004, 0.889)};
    CuttingOptions options;
    options.kerfMm = 4;
    const CuttingInput input = CuttingInput::fromReport(report, options);
    QCOMPARE(input.options, options);
    // Lengths to the nearest centimetre; rows without count or length are left out.
    QCOMPARE(input.diameters.size(), size_t(2));
    QCOMPARE(input.diameters[0], (CuttingDiameter{10, 0.617, {{2, 1200, 2}}}));
    QCOMPARE(input.diameters[1], (CuttingDiameter{16, 1.58, {{1, 235, 4}, {3, 610, 1}}}));
}

void CuttingPlanTest::refusesBadOptions_data()
{
    QTest::addColumn<std::vector<int>>("stocks");
    QTest::addColumn<int>("kerf");
    QTest::addColumn<QString>("message");
    QTest::newRow("no stock") << std::vector<int>{} << 0 << "طول شاخه";
    QTest::newRow("zero stock") << std::vector<int>{0} << 0 << "طول شاخه";
    QTest::newRow("unordered") << std::vector<int>{1200, 600} << 0 << "بی‌تکرار";
    QTest::newRow("negative kerf") << std::vector<int>{1200} << -1 << "پهنای برش";
}

void CuttingPlanTest::refusesBadOptions()
{
    QFETCH(std::vector<int>, stocks);
    QFETCH(int, kerf);
    QFETCH(QString, message);
    CuttingOptions options;
    options.stockLengthsCm = stocks;
    options.kerfMm = kerf;
    // The problem message must contain the expected fragment, and fromReport throws for the same
    // options even with an empty report.
    QVERIFY(cuttingOptionsProblem(options).contains(message));
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentError, CuttingInput::fromReport(RebarReportData{}, options));
}

void CuttingPlanTest::cancelStops()
{
    CuttingInput input = oneDiameter({{1, 300, 3}});
    input.diameters.push_back({16, 1.58, {{2, 500, 2}}});
    std::vector<std::pair<int, int>> calls;
    // The flag starts true to show that solve writes false when it runs to the end.
    bool cancelled = true;
    const CuttingPlan all = CuttingSolver::solve(
        input,
        [&](int done, int total) {
            calls.emplace_back(done, total);
            return true;
        },
        &cancelled);
    QVERIFY(!cancelled);
    QCOMPARE(all.diameters.size(), size_t(2));
    // Progress is reported once before the first diameter and once after each of the two.
    QCOMPARE(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    const CuttingPlan stopped = CuttingSolver::solve(
        input, [](int done, int) { return done < 1; }, &cancelled);
    QVERIFY(cancelled);
    QVERIFY(stopped.diameters.empty());
}

QTEST_GUILESS_MAIN(CuttingPlanTest)
#include "tst_cuttingplan.moc"
