// Cutting plans of generated projects: 1,000 and 10,000 rows, lengths 0.3–11.8 m, counts 1–40,
// diameters 8–32 mm, 12 m stock; and 10,000 rows of short pieces (0.3–4 m), where the packing is the
// hard part and the waste can go under 2 %. Measures the time per project (diameters are planned side
// by side, so it depends on the cores free), how many bars each diameter buys above ⌈LP⌉, and the
// waste; first-fit decreasing alone on the same input is the reference.

#include "core/cutting/CuttingPlan.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace kelvara;

namespace {

// A fixed linear congruential sequence: the same projects on every run.
class Sequence {
public:
    // The seed fixes the whole sequence, so equal seeds give equal projects.
    explicit Sequence(quint64 seed)
        : m_state(seed)
    {
    }
    int next(int low, int high) // inclusive
    {
        // Unsigned 64-bit arithmetic wraps modulo 2^64, so the step never overflows into undefined
        // behaviour.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 31 bits of the state and folds them into the inclusive range: next(1,
        // 40) yields 1 to 40.
        return low + int((m_state >> 33) % quint64(high - low + 1));
    }

private:
    quint64 m_state;
};

// Draws a diameter per row and appends to that diameter's entry. std::map keeps the entries
// ordered by ascending diameter, so input.diameters comes out sorted. Row numbers start at 1.
CuttingInput generate(int rows, int longestCm, quint64 seed)
{
    static const int diameters[] = {8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 32};
    Sequence sequence(seed);
    std::map<int, CuttingDiameter> byDiameter;
    for (int row = 1; row <= rows; ++row) {
        const int diameter = diameters[sequence.next(0, 10)];
        CuttingDiameter& entry = byDiameter[diameter];
        entry.diameter = diameter;
        // Weight per metre as d²/162: 16 mm gives 256 / 162 ≈ 1.58.
        entry.unitWeight = diameter * diameter / 162.0;
        entry.pieces.push_back({row, sequence.next(30, longestCm), sequence.next(1, 40)});
    }
    CuttingInput input;
    for (auto& [diameter, entry] : byDiameter)
        input.diameters.push_back(entry);
    return input;
}

// Upper-middle element; with the 5 runs used here that is index 2, the true median.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    // hardware_concurrency may return 0 when unknown, hence the floor of 1; the printed figure is
    // capped at 8.
    std::printf("Diameters are planned side by side on up to %u threads.\n",
                std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    bool allMet = true;
    struct Work {
        int rows;
        int longestCm;
    };
    // The third: short pieces only (stirrups, dowels, short bars), where a good plan wastes under 2 %.
    for (const Work work : {Work{1000, 1180}, Work{10000, 1180}, Work{10000, 400}}) {
        const int rows = work.rows;
        // Any longest length below 1180 cm marks the short-piece work, here only the 400 cm one.
        const bool shortOnly = work.longestCm < 1180;
        // The seed comes from the rows and the longest length, so each work gets its own fixed
        // input: 10,000 × 7919 + 400 = 79,190,400.
        const CuttingInput input = generate(rows, work.longestCm, quint64(rows) * 7919 + work.longestCm);
        std::vector<double> planTimes;
        std::vector<double> ffdTimes;
        CuttingPlan plan;
        std::vector<CutDiameterPlan> ffd;
        // Five timed runs with no warm-up dropped; both timings take the median of the five.
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            plan = CuttingSolver::solve(input);
            planTimes.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            // Cleared each run, so ffd ends up holding one plan per diameter, from the last run
            // only.
            ffd.clear();
            for (const CuttingDiameter& diameter : input.diameters)
                ffd.push_back(CuttingSolver::firstFitDecreasing(diameter, input.options));
            ffdTimes.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double planMs = median(planTimes);
        const double ffdMs = median(ffdTimes);
        qint64 bars = 0, ffdBars = 0, bound = 0, wasteMm = 0, boughtMm = 0, ffdWasteMm = 0, ffdBoughtMm = 0;
        qint64 worstAbove = 0;
        std::printf("%d rows, pieces 0.3-%.1f m, 12 m stock, no kerf:\n", rows, work.longestCm / 100.0);
        std::printf("  diameter  bars  ceil(LP)  above  ffd bars  waste %%  ffd waste %%\n");
        // Row i of the plan is paired with ffd[i], which follows the order of input.diameters. The
        // plan must therefore list the same diameters, in that order and number.
        for (size_t i = 0; i < plan.diameters.size(); ++i) {
            const CutDiameterPlan& d = plan.diameters[i];
            const CutDiameterPlan& f = ffd[i];
            std::printf("  %8d %5lld %9lld %6lld %9lld %8.2f %12.2f\n", d.diameter, (long long)d.bars,
                        (long long)d.lowerBound, (long long)(d.bars - d.lowerBound), (long long)f.bars,
                        d.wastePercent, f.wastePercent);
            bars += d.bars;
            ffdBars += f.bars;
            bound += d.lowerBound;
            wasteMm += d.wasteMm;
            boughtMm += d.boughtMm;
            ffdWasteMm += f.wasteMm;
            ffdBoughtMm += f.boughtMm;
            // The largest gap between bars bought and ⌈LP⌉ over all diameters decides the
            // per-diameter goal.
            worstAbove = std::max(worstAbove, d.bars - d.lowerBound);
        }
        // A zero bought length gives 0 % rather than a division by zero.
        const double waste = boughtMm ? 100.0 * wasteMm / boughtMm : 0;
        const double ffdWaste = ffdBoughtMm ? 100.0 * ffdWasteMm / ffdBoughtMm : 0;
        std::printf(
            "  plan: %.1f ms median of 5, %lld bars (ceil(LP) %lld), worst diameter %lld above, waste "
            "%.2f %%\n",
            planMs, (long long)bars, (long long)bound, (long long)worstAbove, waste);
        std::printf("  first-fit decreasing alone: %.1f ms, %lld bars, waste %.2f %%\n", ffdMs,
                    (long long)ffdBars, ffdWaste);
        // The 1,000 ms budget applies only to the 10,000-row works; the 1,000-row work has no time
        // goal.
        const bool timeMet = rows > 1000 ? planMs <= 1000 : true;
        // One diameter with 2 bars above ⌈LP⌉ misses the goal even when the time is met. Waste
        // counts only for the short pieces.
        const bool met = timeMet && worstAbove <= 1 && (!shortOnly || waste < 2);
        allMet = allMet && met;
        // The size reads "10,000" for any rows above 1,000. The ratio is 0 when first-fit
        // decreasing timed at 0 ms.
        std::printf(
            "BENCH {\"work\":\"cutting plan, 12 m stock, pieces 0.3-%.1f m (bars above ceil(LP): worst %lld, "
            "total %lld; waste "
            "%.2f %%; first-fit decreasing %lld bars)\",\"size\":\"%s rows\",\"median_ms\":%.1f,"
            "\"reference\":\"first-fit decreasing alone, same input\",\"reference_ms\":%.1f,\"ratio\":%.2f,"
            "\"goal\":\"%s\",\"met\":%s}\n",
            work.longestCm / 100.0, (long long)worstAbove, (long long)(bars - bound), waste,
            (long long)ffdBars, rows > 1000 ? "10,000" : "1,000", planMs, ffdMs,
            ffdMs > 0 ? planMs / ffdMs : 0.0,
            shortOnly     ? "≤ 1000 ms, ≤ ceil(LP) + 1 bars per diameter, waste < 2 %"
            : rows > 1000 ? "≤ 1000 ms, ≤ ceil(LP) + 1 bars per diameter"
                          : "≤ ceil(LP) + 1 bars per diameter",
            met ? "true" : "false");
    }
    // The exit code is 0 when every goal is met and 2 when one is missed.
    std::printf(allMet ? "Every goal met.\n" : "A goal was missed.\n");
    return allMet ? 0 : 2;
}
