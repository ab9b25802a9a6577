#include "core/cutting/CuttingPlan.h"

#include "core/cutting/LinearProgramme.h"
#include "core/util/EngineModule.h"
#include "core/util/Errors.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

// The plan for one diameter, in the order the work is done:
//  1. Lengths are whole millimetres (the input has centimetres). Kerf: a bar of length L holds pieces
//     l1..ln when Σl + (n − 1)·k ≤ L — a cut between neighbours, none after the last piece when it
//     reaches the bar's end, and a last cut that may eat a shorter remainder whole. Written as
//     Σ(l + k) ≤ L + k, every piece weighs l + k and every stock holds L + k; the offcut is
//     max(0, L − Σl − n·k). The knapsack works on a grid of gcd(10 mm, k) — 1 cm unless the kerf is
//     not whole centimetres — so the weights stay exact integers.
//  2. Gilmore–Gomory column generation: the master LP (cover every length's count, minimise the stock
//     bought) is solved by CLP's simplex (from the engines module), starting from the patterns of
//     first-fit decreasing and one plain pattern per length; the duals (smoothed towards the best seen) price new patterns by a bounded
//     knapsack dynamic programme and the best few improving ones join the master. Several stock
//     lengths: each pattern belongs to one stock and costs its length (in units of the lengths'
//     greatest common divisor), so the LP minimises the length bought and picks the stocks itself;
//     one knapsack table prices every stock at once. The generation stops when a proven lower bound —
//     the Lagrangian (Farley) bound π·d ÷ max(pattern value ÷ cost), or the pieces' length over the
//     stock's — rounds up to the same whole number as the master's value z: that number is then
//     ⌈LP⌉, without the long tail of tiny steps.
//  3. The LP's patterns are taken rounded down; what is left is packed by first-fit decreasing or by
//     repeatedly cutting the fullest bar the knapsack finds, whichever buys less. While the plan is
//     above the bound, the rest goes through the generation again (a few rounds, each rounded down
//     and finished the same way) and the cheapest plan found is kept.
//  4. First-fit decreasing of the whole input is kept as a floor: the plan never buys more than it.
// Everything is ordered (items by length, patterns in ordered sets) and nothing is random, so the same
// input gives the same plan.

namespace kelvara {

namespace {

constexpr double kEps = 1e-9;

qint64 ceilTolerant(double value)
{
    return qint64(std::ceil(value - 1e-6));
}

struct Item {
    int lengthMm = 0;
    int weight = 0; // grid units, piece + kerf
    qint64 demand = 0;
    std::vector<std::pair<qint64, qint64>> rows; // (row number, count) in report order
};

struct Stock {
    int lengthMm = 0;
    int capacity = 0; // grid units, stock + kerf
    int cost = 0;     // in units of the stock lengths' greatest common divisor
};

// One way to cut a bar: the stock and how many pieces of each item.
struct Pattern {
    int stock = 0;
    std::vector<std::pair<int, int>> take; // (item, count), ascending by item

    auto operator<=>(const Pattern&) const = default;
};

struct Problem {
    std::vector<Item> items;   // longest first
    std::vector<Stock> stocks; // ascending
    int kerfMm = 0;
    int grid = 10;
    int maxCapacity = 0;
    qint64 costUnitMm = 0;
};

// Bounded knapsack on the grid: f[c] is the best value of a pattern of weight ≤ c. Bounds are split
// in powers of two; an item whose bound is at least what fits is taken unbounded in one pass.
class Knapsack {
public:
    explicit Knapsack(const Problem& problem)
        : m_problem(problem)
    {
    }

    void run(const std::vector<double>& values, const std::vector<qint64>& bounds)
    {
        const int capacity = m_problem.maxCapacity;
        m_passes.clear();
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] <= kEps || bounds[i] <= 0)
                continue;
            const int weight = m_problem.items[i].weight;
            const qint64 fits = capacity / weight;
            if (fits == 0)
                continue;
            if (bounds[i] >= fits) {
                m_passes.push_back({int(i), 1, true});
                continue;
            }
            qint64 left = bounds[i];
            for (qint64 part = 1; left > 0; part *= 2) {
                const qint64 take = std::min(part, left);
                m_passes.push_back({int(i), int(take), false});
                left -= take;
            }
        }
        const size_t width = size_t(capacity) + 1;
        m_f.assign(width, 0.0);
        m_keep.assign(m_passes.size() * width, 0);
        for (size_t p = 0; p < m_passes.size(); ++p) {
            const Pass& pass = m_passes[p];
            const int weight = m_problem.items[size_t(pass.item)].weight * pass.times;
            const double value = values[size_t(pass.item)] * pass.times;
            uint8_t* keep = m_keep.data() + p * width;
            if (pass.unbounded) {
                for (int c = weight; c <= capacity; ++c) {
                    const double candidate = m_f[size_t(c - weight)] + value;
                    if (candidate > m_f[size_t(c)] + kEps) {
                        m_f[size_t(c)] = candidate;
                        keep[c] = 1;
                    }
                }
            } else {
                for (int c = capacity; c >= weight; --c) {
                    const double candidate = m_f[size_t(c - weight)] + value;
                    if (candidate > m_f[size_t(c)] + kEps) {
                        m_f[size_t(c)] = candidate;
                        keep[c] = 1;
                    }
                }
            }
        }
    }

    double best(int capacity) const { return m_f[size_t(capacity)]; }

    // The pattern behind best(capacity).
    std::vector<std::pair<int, int>> pattern(int capacity) const
    {
        const size_t width = size_t(m_problem.maxCapacity) + 1;
        std::map<int, int> counts;
        int c = capacity;
        for (size_t p = m_passes.size(); p-- > 0;) {
            const Pass& pass = m_passes[p];
            const int weight = m_problem.items[size_t(pass.item)].weight * pass.times;
            const uint8_t* keep = m_keep.data() + p * width;
            while (c >= weight && keep[c]) {
                counts[pass.item] += pass.times;
                c -= weight;
                if (!pass.unbounded)
                    break;
            }
        }
        return {counts.begin(), counts.end()};
    }

private:
    struct Pass {
        int item;
        int times;
        bool unbounded;
    };
    const Problem& m_problem;
    std::vector<Pass> m_passes;
    std::vector<double> m_f;
    std::vector<uint8_t> m_keep;
};

struct MasterResult {
    std::vector<Pattern> columns;
    std::vector<double> x;
    double bound = 0; // a proven lower bound of the LP, in cost units
};

// Column generation for the demand `demand`; new patterns join `pool`.
MasterResult solveMaster(const Problem& problem, const std::vector<qint64>& demand, std::set<Pattern>& pool,
                         int maxPricing)
{
    MasterResult result;
    const size_t itemCount = problem.items.size();
    std::vector<int> rowOf(itemCount, -1);
    int rows = 0;
    for (size_t i = 0; i < itemCount; ++i) {
        if (demand[i] > 0)
            rowOf[i] = rows++;
    }
    if (rows == 0)
        return result;

    const std::unique_ptr<LinearProgramme> master = EngineModule::shared().newLinearProgramme();
    LinearProgramme& model = *master;
    model.setRowCount(rows);
    for (size_t i = 0; i < itemCount; ++i) {
        if (rowOf[i] >= 0)
            model.setRowBounds(rowOf[i], double(demand[i]), LinearProgramme::kInfinity);
    }
    std::set<Pattern> inModel;
    std::vector<int> index;
    std::vector<double> element;
    auto addColumn = [&](Pattern pattern) {
        // Never more of a length than is still wanted.
        std::vector<std::pair<int, int>> take;
        for (const auto& [item, count] : pattern.take) {
            if (demand[size_t(item)] > 0)
                take.emplace_back(item, int(std::min<qint64>(count, demand[size_t(item)])));
        }
        if (take.empty())
            return false;
        pattern.take = std::move(take);
        if (!inModel.insert(pattern).second)
            return false;
        index.clear();
        element.clear();
        for (const auto& [item, count] : pattern.take) {
            index.push_back(rowOf[size_t(item)]);
            element.push_back(count);
        }
        model.addColumn(int(index.size()), index.data(), element.data(), 0.0, LinearProgramme::kInfinity,
                        problem.stocks[size_t(pattern.stock)].cost);
        result.columns.push_back(std::move(pattern));
        return true;
    };
    for (const Pattern& pattern : pool)
        addColumn(pattern);
    // Every length gets at least its plain pattern, so the master is always feasible.
    const int longest = int(problem.stocks.size()) - 1;
    for (size_t i = 0; i < itemCount; ++i) {
        if (demand[i] <= 0)
            continue;
        const int fits = problem.stocks[size_t(longest)].capacity / problem.items[i].weight;
        Pattern plain{longest, {{int(i), int(std::min<qint64>(fits, demand[i]))}}};
        if (addColumn(plain))
            pool.insert(plain);
    }
    model.solveDual();

    Knapsack knapsack(problem);
    // By length alone: no stock holds more weight than its capacity, so the LP costs at least this.
    double bound = 0;
    double cheapest = std::numeric_limits<double>::max();
    for (const Stock& stock : problem.stocks)
        cheapest = std::min(cheapest, double(stock.cost) / stock.capacity);
    for (size_t i = 0; i < itemCount; ++i)
        bound += double(std::max<qint64>(demand[i], 0)) * problem.items[i].weight * cheapest;
    // Duals are smoothed towards the best ones seen (Wentges): the master's own duals jump about, and
    // pricing half way to the stability centre finds better patterns in fewer rounds. A centre that
    // prices nothing useful falls back to the master's duals in the same round.
    std::vector<double> duals(itemCount, 0.0);
    std::vector<double> priced(itemCount, 0.0);
    std::vector<double> centre;
    double centreBound = -1;
    for (int iteration = 0; iteration < maxPricing; ++iteration) {
        const double* row = model.rowDuals();
        for (size_t i = 0; i < itemCount; ++i)
            duals[i] = rowOf[i] >= 0 ? std::max(0.0, row[rowOf[i]]) : 0.0;
        const double z = model.objective();
        bool added = false;
        bool done = false;
        for (int attempt = centre.empty() ? 1 : 0; attempt < 2 && !added && !done; ++attempt) {
            const bool smooth = attempt == 0;
            double weighted = 0;
            for (size_t i = 0; i < itemCount; ++i) {
                priced[i] = smooth ? 0.5 * centre[i] + 0.5 * duals[i] : duals[i];
                weighted += priced[i] * double(std::max<qint64>(demand[i], 0));
            }
            knapsack.run(priced, demand);
            double ratio = 0;
            for (const Stock& stock : problem.stocks)
                ratio = std::max(ratio, knapsack.best(stock.capacity) / stock.cost);
            // Scaled by the best pattern's value these duals are feasible: a proven bound.
            if (ratio > 0) {
                const double lagrangian = weighted / ratio;
                bound = std::max(bound, lagrangian);
                if (lagrangian > centreBound) {
                    centreBound = lagrangian;
                    centre = priced;
                }
            }
            if (ceilTolerant(bound) >= ceilTolerant(z)) {
                done = true;
                break;
            }
            for (size_t s = 0; s < problem.stocks.size(); ++s) {
                const Stock& stock = problem.stocks[s];
                // The best pattern and a few next-best ones of smaller fill, each kept when it improves
                // the master as it stands.
                double last = std::numeric_limits<double>::max();
                int taken = 0;
                for (int c = stock.capacity; c > 0 && taken < 3; --c) {
                    const double value = knapsack.best(c);
                    if (value <= stock.cost * (1 + 1e-7))
                        break;
                    if (value >= last - 1e-9)
                        continue;
                    last = value;
                    ++taken;
                    Pattern pattern{int(s), knapsack.pattern(c)};
                    double reduced = 0;
                    for (const auto& [item, count] : pattern.take)
                        reduced += duals[size_t(item)] * count;
                    if (reduced > stock.cost * (1 + 1e-7) && addColumn(pattern)) {
                        pool.insert(pattern);
                        added = true;
                    }
                }
            }
            if (!smooth && !added)
                done = true; // nothing prices out against the master's own duals: the LP is solved
        }
        if (done || !added)
            break;
        model.solvePrimal();
    }
    const double* x = model.columnValues();
    result.x.assign(x, x + result.columns.size());
    result.bound = bound;
    return result;
}

struct BarGroup {
    Pattern pattern;
    qint64 times = 0;
};

qint64 costOf(const Problem& problem, const std::vector<BarGroup>& bars)
{
    qint64 cost = 0;
    for (const BarGroup& group : bars)
        cost += problem.stocks[size_t(group.pattern.stock)].lengthMm * group.times;
    return cost;
}

qint64 countOf(const std::vector<BarGroup>& bars)
{
    qint64 count = 0;
    for (const BarGroup& group : bars)
        count += group.times;
    return count;
}

// The shortest stock holding `used` grid units.
int shortestHolding(const Problem& problem, qint64 used)
{
    for (size_t s = 0; s < problem.stocks.size(); ++s) {
        if (problem.stocks[s].capacity >= used)
            return int(s);
    }
    return int(problem.stocks.size()) - 1;
}

// Cuts `times` bars of `pattern` from `left`, fewer pieces where fewer are wanted.
void takeBars(const Problem& problem, const Pattern& pattern, qint64 times, std::vector<qint64>& left,
              std::vector<BarGroup>& bars)
{
    while (times > 0) {
        qint64 whole = times;
        for (const auto& [item, count] : pattern.take)
            whole = std::min(whole, left[size_t(item)] / count);
        if (whole > 0) {
            for (const auto& [item, count] : pattern.take)
                left[size_t(item)] -= count * whole;
            bars.push_back({pattern, whole});
            times -= whole;
            continue;
        }
        Pattern trimmed;
        qint64 used = 0;
        for (const auto& [item, count] : pattern.take) {
            const int take = int(std::min<qint64>(count, left[size_t(item)]));
            if (take > 0) {
                trimmed.take.emplace_back(item, take);
                left[size_t(item)] -= take;
                used += qint64(take) * problem.items[size_t(item)].weight;
            }
        }
        if (trimmed.take.empty())
            return;
        trimmed.stock = std::min(pattern.stock, shortestHolding(problem, used));
        bars.push_back({trimmed, 1});
        --times;
    }
}

// First-fit decreasing into bars of the longest stock; each bar then goes to the shortest stock
// holding it. A segment tree over the bars' free room finds the first that fits in O(log n).
std::vector<BarGroup> firstFit(const Problem& problem, const std::vector<qint64>& demand)
{
    qint64 pieces = 0;
    for (qint64 d : demand)
        pieces += d;
    std::vector<BarGroup> result;
    if (pieces == 0)
        return result;
    const int capacity = problem.stocks.back().capacity;
    size_t size = 1;
    while (size < size_t(pieces))
        size *= 2;
    std::vector<int> room(2 * size, capacity);
    std::vector<std::map<int, int>> contents;
    for (size_t i = 0; i < problem.items.size(); ++i) { // longest first
        const int weight = problem.items[i].weight;
        for (qint64 n = 0; n < demand[i]; ++n) {
            size_t node = 1;
            while (node < size)
                node = room[2 * node] >= weight ? 2 * node : 2 * node + 1;
            const size_t bar = node - size;
            if (bar >= contents.size())
                contents.resize(bar + 1);
            contents[bar][int(i)] += 1;
            room[node] -= weight;
            for (node /= 2; node >= 1; node /= 2)
                room[node] = std::max(room[2 * node], room[2 * node + 1]);
        }
    }
    std::map<Pattern, qint64> groups;
    for (size_t bar = 0; bar < contents.size(); ++bar) {
        const qint64 used = capacity - room[size + bar];
        Pattern pattern{shortestHolding(problem, used), {contents[bar].begin(), contents[bar].end()}};
        groups[pattern] += 1;
    }
    for (auto& [pattern, times] : groups)
        result.push_back({pattern, times});
    return result;
}

// Repeatedly the fullest bar the knapsack finds (by length used over length bought), cut as many times
// as the pieces allow.
std::vector<BarGroup> fullestFirst(const Problem& problem, std::vector<qint64> left)
{
    std::vector<BarGroup> bars;
    Knapsack knapsack(problem);
    std::vector<double> values(problem.items.size());
    for (size_t i = 0; i < problem.items.size(); ++i)
        values[i] = problem.items[i].weight;
    while (std::any_of(left.begin(), left.end(), [](qint64 d) { return d > 0; })) {
        knapsack.run(values, left);
        int bestStock = -1;
        double bestFill = -1;
        for (size_t s = 0; s < problem.stocks.size(); ++s) {
            const double fill = knapsack.best(problem.stocks[s].capacity) / problem.stocks[s].capacity;
            if (fill > bestFill + 1e-12) {
                bestFill = fill;
                bestStock = int(s);
            }
        }
        Pattern pattern{bestStock, knapsack.pattern(problem.stocks[size_t(bestStock)].capacity)};
        if (pattern.take.empty())
            break;
        const size_t before = bars.size();
        takeBars(problem, pattern, 1, left, bars);
        if (bars.size() == before)
            break;
        qint64 more = std::numeric_limits<qint64>::max();
        for (const auto& [item, count] : pattern.take)
            more = std::min(more, left[size_t(item)] / count);
        if (more > 0)
            takeBars(problem, pattern, more, left, bars);
    }
    return bars;
}

struct Solved {
    std::vector<BarGroup> bars;
    qint64 lowerBoundUnits = 0;
    std::vector<BarGroup> ffd;
};

// Takes the LP's patterns rounded down from `left` into `bars`; false when no pattern reached one bar.
bool takeRoundedDown(const Problem& problem, const MasterResult& master, std::vector<qint64>& left,
                     std::vector<BarGroup>& bars)
{
    bool took = false;
    for (size_t j = 0; j < master.columns.size(); ++j) {
        const qint64 times = qint64(std::floor(master.x[j] + 1e-7));
        if (times > 0) {
            takeBars(problem, master.columns[j], times, left, bars);
            took = true;
        }
    }
    return took;
}

bool anyLeft(const std::vector<qint64>& left)
{
    return std::any_of(left.begin(), left.end(), [](qint64 d) { return d > 0; });
}

Solved solveProblem(const Problem& problem)
{
    Solved solved;
    std::vector<qint64> demand(problem.items.size());
    for (size_t i = 0; i < problem.items.size(); ++i)
        demand[i] = problem.items[i].demand;
    solved.ffd = firstFit(problem, demand);
    if (solved.ffd.empty()) {
        solved.bars = solved.ffd;
        return solved;
    }
    std::set<Pattern> pool;
    for (const BarGroup& group : solved.ffd)
        pool.insert(group.pattern);
    const auto better = [&](const std::vector<BarGroup>& a, const std::vector<BarGroup>& b) {
        const qint64 costA = costOf(problem, a);
        const qint64 costB = costOf(problem, b);
        return costA != costB ? costA < costB : countOf(a) < countOf(b);
    };
    // What is left after rounding down: first-fit decreasing or fullest bar first, whichever is cheaper.
    const auto finish = [&](std::vector<BarGroup> bars, const std::vector<qint64>& left) {
        std::vector<BarGroup> byFirstFit = firstFit(problem, left);
        std::vector<BarGroup> byFullest = fullestFirst(problem, left);
        const std::vector<BarGroup>& rest = better(byFullest, byFirstFit) ? byFullest : byFirstFit;
        bars.insert(bars.end(), rest.begin(), rest.end());
        return bars;
    };

    const MasterResult master = solveMaster(problem, demand, pool, 5000);
    solved.lowerBoundUnits = ceilTolerant(master.bound);
    const qint64 boundMm = solved.lowerBoundUnits * problem.costUnitMm;
    std::vector<qint64> left = demand;
    std::vector<BarGroup> bars;
    takeRoundedDown(problem, master, left, bars);
    std::vector<BarGroup> best = finish(bars, left);
    if (better(solved.ffd, best))
        best = solved.ffd;
    // Not yet at the bound: generate patterns for what is left and round down again, a few times.
    for (int round = 0; round < 3 && costOf(problem, best) > boundMm && anyLeft(left); ++round) {
        const MasterResult residual = solveMaster(problem, left, pool, 200);
        if (!takeRoundedDown(problem, residual, left, bars))
            break;
        std::vector<BarGroup> candidate = finish(bars, left);
        if (better(candidate, best))
            best = std::move(candidate);
    }
    solved.bars = std::move(best);
    return solved;
}

Problem makeProblem(const CuttingDiameter& diameter, const CuttingOptions& options,
                    std::vector<CuttingPiece>& tooLong)
{
    Problem problem;
    problem.kerfMm = options.kerfMm;
    problem.grid = options.kerfMm > 0 ? std::gcd(10, options.kerfMm) : 10;
    qint64 unit = 0;
    for (int lengthCm : options.stockLengthsCm)
        unit = std::gcd(unit, qint64(lengthCm) * 10);
    problem.costUnitMm = unit;
    for (int lengthCm : options.stockLengthsCm) {
        const int lengthMm = lengthCm * 10;
        problem.stocks.push_back(
            {lengthMm, (lengthMm + options.kerfMm) / problem.grid, int(lengthMm / unit)});
    }
    problem.maxCapacity = problem.stocks.back().capacity;
    const int longestMm = problem.stocks.back().lengthMm;
    std::map<int, Item, std::greater<>> byLength;
    for (const CuttingPiece& piece : diameter.pieces) {
        if (piece.count <= 0 || piece.lengthCm <= 0)
            continue;
        const int lengthMm = piece.lengthCm * 10;
        if (lengthMm > longestMm) {
            tooLong.push_back(piece);
            continue;
        }
        Item& item = byLength[lengthMm];
        item.lengthMm = lengthMm;
        item.weight = (lengthMm + options.kerfMm) / problem.grid;
        item.demand += piece.count;
        item.rows.emplace_back(piece.rowNumber, piece.count);
    }
    for (auto& [length, item] : byLength)
        problem.items.push_back(std::move(item));
    return problem;
}

// Gives the bars their rows (in report order, the same rows for as many bars as they last) and
// gathers identical bars into patterns.
CutDiameterPlan describe(const CuttingDiameter& diameter, const CuttingOptions& options,
                         const Problem& problem, const std::vector<BarGroup>& bars,
                         std::vector<CuttingPiece> tooLong)
{
    CutDiameterPlan plan;
    plan.diameter = diameter.diameter;
    plan.unitWeight = diameter.unitWeight;
    plan.tooLong = std::move(tooLong);
    struct Cursor {
        size_t row = 0;
        qint64 used = 0; // pieces of the current row already given
    };
    std::vector<Cursor> cursors(problem.items.size());
    std::map<std::pair<int, std::vector<CutPieceRef>>, size_t> seen;
    std::map<int, qint64> stockCounts;
    std::map<int, qint64, std::greater<>> offcuts;
    auto add = [&](int stock, std::vector<CutPieceRef> pieces, qint64 times) {
        std::sort(pieces.begin(), pieces.end(), [](const CutPieceRef& a, const CutPieceRef& b) {
            return a.lengthCm != b.lengthCm ? a.lengthCm > b.lengthCm : a.rowNumber < b.rowNumber;
        });
        const int stockMm = problem.stocks[size_t(stock)].lengthMm;
        qint64 piecesMm = 0;
        for (const CutPieceRef& piece : pieces)
            piecesMm += piece.lengthCm * 10;
        const qint64 offcut =
            std::max<qint64>(0, stockMm - piecesMm - qint64(pieces.size()) * problem.kerfMm);
        plan.piecesMm += piecesMm * times;
        plan.boughtMm += stockMm * times;
        plan.bars += times;
        stockCounts[stockMm / 10] += times;
        if (offcut > 0)
            offcuts[int(offcut)] += times;
        auto key = std::make_pair(stockMm / 10, pieces);
        const auto found = seen.find(key);
        if (found != seen.end()) {
            plan.patterns[found->second].count += times;
            return;
        }
        seen.emplace(std::move(key), plan.patterns.size());
        plan.patterns.push_back({stockMm / 10, times, std::move(pieces), int(offcut)});
    };
    for (const BarGroup& group : bars) {
        qint64 times = group.times;
        while (times > 0) {
            // As many bars as the current rows still fill.
            qint64 same = times;
            for (const auto& [item, count] : group.pattern.take) {
                const Item& it = problem.items[size_t(item)];
                const Cursor& cursor = cursors[size_t(item)];
                same = std::min(same, (it.rows[cursor.row].second - cursor.used) / count);
            }
            same = std::max<qint64>(same, 1);
            std::vector<CutPieceRef> pieces;
            for (const auto& [item, count] : group.pattern.take) {
                const Item& it = problem.items[size_t(item)];
                Cursor& cursor = cursors[size_t(item)];
                for (int n = 0; n < count; ++n) {
                    pieces.push_back({it.rows[cursor.row].first, it.lengthMm / 10});
                    cursor.used += same;
                    if (cursor.used >= it.rows[cursor.row].second) {
                        ++cursor.row;
                        cursor.used = 0;
                    }
                }
            }
            add(group.pattern.stock, std::move(pieces), same);
            times -= same;
        }
    }
    std::stable_sort(plan.patterns.begin(), plan.patterns.end(),
                     [](const CutPattern& a, const CutPattern& b) {
                         if (a.count != b.count)
                             return a.count > b.count;
                         if (a.stockCm != b.stockCm)
                             return a.stockCm > b.stockCm;
                         return a.pieces < b.pieces;
                     });
    for (const auto& [stockCm, count] : stockCounts)
        plan.stockBars.push_back({stockCm, count});
    for (const auto& [lengthMm, count] : offcuts) {
        const bool reusable = lengthMm >= options.reusableOffcutCm * 10;
        plan.offcuts.push_back({lengthMm, count, reusable});
        if (reusable)
            plan.reusableMm += qint64(lengthMm) * count;
    }
    plan.wasteMm = plan.boughtMm - plan.piecesMm;
    plan.wasteKg = std::round(plan.wasteMm / 1000.0 * diameter.unitWeight * 100) / 100;
    plan.wastePercent = plan.boughtMm > 0 ? 100.0 * double(plan.wasteMm) / double(plan.boughtMm) : 0;
    return plan;
}

CutDiameterPlan planOf(const CuttingDiameter& diameter, const CuttingOptions& options, bool firstFitOnly)
{
    std::vector<CuttingPiece> tooLong;
    const Problem problem = makeProblem(diameter, options, tooLong);
    qint64 weight = 0;
    for (const Item& item : problem.items)
        weight += qint64(item.weight) * item.demand;
    const Stock& longest = problem.stocks.back();
    const qint64 lengthBound = (weight + longest.capacity - 1) / longest.capacity;
    if (firstFitOnly) {
        std::vector<qint64> demand;
        for (const Item& item : problem.items)
            demand.push_back(item.demand);
        CutDiameterPlan plan =
            describe(diameter, options, problem, firstFit(problem, demand), std::move(tooLong));
        plan.lengthBound = lengthBound;
        plan.ffdBars = plan.bars;
        plan.ffdBoughtMm = plan.boughtMm;
        return plan;
    }
    const Solved solved = solveProblem(problem);
    CutDiameterPlan plan = describe(diameter, options, problem, solved.bars, std::move(tooLong));
    plan.lengthBound = lengthBound;
    plan.lowerBoundMm = solved.lowerBoundUnits * problem.costUnitMm;
    if (problem.stocks.size() == 1) {
        plan.lowerBound = std::max(solved.lowerBoundUnits, lengthBound);
        plan.lowerBoundMm = plan.lowerBound * longest.lengthMm;
    } else {
        plan.lowerBound =
            std::max((plan.lowerBoundMm + longest.lengthMm - 1) / longest.lengthMm, lengthBound);
    }
    plan.ffdBars = countOf(solved.ffd);
    plan.ffdBoughtMm = costOf(problem, solved.ffd);
    return plan;
}

} // namespace

QString cuttingOptionsProblem(const CuttingOptions& options)
{
    if (options.stockLengthsCm.empty())
        return QStringLiteral("طول شاخه خریداری را وارد کنید.");
    for (size_t i = 0; i < options.stockLengthsCm.size(); ++i) {
        const int length = options.stockLengthsCm[i];
        if (length <= 0 || length > 10000)
            return QStringLiteral("طول شاخه باید بیشتر از صفر و حداکثر ۱۰۰ متر باشد.");
        if (i > 0 && length <= options.stockLengthsCm[i - 1])
            return QStringLiteral(
                "طول‌های شاخه باید از کوتاه به بلند و بی‌تکرار "
                "باشند.");
    }
    if (options.kerfMm < 0 || options.kerfMm > 100)
        return QStringLiteral(
            "پهنای برش اره باید بین ۰ و ۱۰۰ میلی‌متر باشد.");
    if (options.reusableOffcutCm < 0)
        return QStringLiteral(
            "کمترین طول پرت قابل استفاده نمی‌تواند منفی باشد.");
    return {};
}

CuttingInput CuttingInput::fromReport(const RebarReportData& report, const CuttingOptions& options)
{
    const QString problem = cuttingOptionsProblem(options);
    if (!problem.isEmpty())
        throw InvalidArgumentError(problem);
    CuttingInput input;
    input.options = options;
    std::map<int, CuttingDiameter> byDiameter;
    for (const RebarReportRow& row : report.rows) {
        const int lengthCm = int(std::llround(row.length * 100));
        if (row.quantity <= 0 || lengthCm <= 0)
            continue;
        const int diameter = int(std::lround(row.diameter));
        CuttingDiameter& entry = byDiameter[diameter];
        if (entry.pieces.empty()) {
            entry.diameter = diameter;
            entry.unitWeight = row.unitWeight;
        }
        entry.pieces.push_back({row.rowNumber, lengthCm, row.quantity});
    }
    for (auto& [diameter, entry] : byDiameter)
        input.diameters.push_back(std::move(entry));
    return input;
}

CuttingPlan CuttingSolver::solve(const CuttingInput& input, const CuttingProgress& progress, bool* cancelled)
{
    const QString problem = cuttingOptionsProblem(input.options);
    if (!problem.isEmpty())
        throw InvalidArgumentError(problem);
    if (cancelled)
        *cancelled = false;
    // The engines module loads here, on the caller's thread, so a broken installation says so once.
    if (!input.diameters.empty())
        EngineModule::shared().table();
    const int total = int(input.diameters.size());
    if (progress && !progress(0, total)) {
        if (cancelled)
            *cancelled = true;
        return {input.options, {}};
    }
    // Diameters are independent problems: they are solved side by side, each into its own slot, so
    // the plan is the same whatever the number of threads and the order they finish in.
    std::vector<CutDiameterPlan> plans(static_cast<size_t>(total));
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    int done = 0;
    std::exception_ptr failure;
    const auto work = [&] {
        while (!stop) {
            const int index = next++;
            if (index >= total)
                return;
            try {
                plans[size_t(index)] = planOf(input.diameters[size_t(index)], input.options, false);
            } catch (...) {
                const std::lock_guard<std::mutex> guard(lock);
                failure = std::current_exception();
                stop = true;
                return;
            }
            const std::lock_guard<std::mutex> guard(lock);
            ++done;
            if (progress && !stop && !progress(done, total))
                stop = true;
        }
    };
    const int threads =
        std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(1, std::min(total, 8)));
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
    if (stop) {
        if (cancelled)
            *cancelled = true;
        return {input.options, {}};
    }
    return {input.options, std::move(plans)};
}

CutDiameterPlan CuttingSolver::firstFitDecreasing(const CuttingDiameter& diameter,
                                                  const CuttingOptions& options)
{
    const QString problem = cuttingOptionsProblem(options);
    if (!problem.isEmpty())
        throw InvalidArgumentError(problem);
    return planOf(diameter, options, true);
}

CutPatternTexts patternTexts(const CutPattern& pattern, const std::function<QString(qint64 millimetres)>& metres,
                             const std::function<QString(qint64 row)>& rowNumber)
{
    QStringList pieces;
    QStringList rows;
    for (const CutPieceRef& piece : pattern.pieces) {
        pieces << metres(qint64(piece.lengthCm) * 10);
        rows << rowNumber(piece.rowNumber);
    }
    return {pieces.join(QStringLiteral(" + ")), rows.join(QStringLiteral("، "))};
}

std::shared_ptr<const CuttingPlan> planOfReport(const RebarReportData& report, const CuttingOptions& options)
{
    return std::make_shared<const CuttingPlan>(
        CuttingSolver::solve(CuttingInput::fromReport(report, options)));
}

} // namespace kelvara
