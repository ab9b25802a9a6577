// Two costs that grow with the data, each next to its bare reference in the same run:
// - saving many rows at once (RebarRepository::createMany, 20,000 rows over 200 nodes) against a
//   bare prepared INSERT of the same values into the same indexed table, and against one create()
//   call a row. Budget: createMany at least half the bare rate.
// - opening a tree of 4,000 nodes (LayerRepository::getAllByProject) against reading the same rows
//   without turning them into records.
// Usage: bench_rebar_rows [ITERATIONS]
#include "BenchLine.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace kelvara;

namespace {

constexpr int kRowNodes = 200;
constexpr int kRows = 20000;
constexpr int kTreeNodes = 4000;

// Takes the vector by value so sorting leaves the caller's samples in order. The vector must not
// be empty. For an odd count the middle value is returned; for an even count, the mean of the two
// middle ones: with four values that is (v[1] + v[2]) / 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::vector<double> timesMs(int iterations, const std::function<void()>& work,
                            const std::function<void()>& after = {})
{
    std::vector<double> times;
    // Runs iterations + 1 times and drops run 0, so the default 7 gives 8 runs and 7 samples.
    for (int i = 0; i <= iterations; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (i > 0) // the first run warms up the cache and the file
            times.push_back(ms);
        // after() runs after every run, the warm-up included, and outside the timed section. This
        // way each run of work starts from the state that after() leaves.
        if (after)
            after();
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which std::max raises to one iteration.
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    try {
        const QString path = dir.filePath(QStringLiteral("bench.db"));
        KelvaraDatabase database(path);
        SqlConnection& db = database.database();
        ProjectRepository projects(database);
        LayerRepository layers(database);
        RebarRepository rebars(database);

        KelvaraProject record;
        record.name = QStringLiteral("برج");
        const qint64 project = projects.create(record);
        std::vector<qint64> nodes;
        // All 200 nodes are created in one transaction. nodes keeps their ids in creation order
        // for the row assignment below.
        db.transaction([&] {
            for (int n = 0; n < kRowNodes; ++n)
                nodes.push_back(layers.create(project, std::nullopt, QStringLiteral("المان %1").arg(n)));
        });
        // Pasted in runs of 100 rows a node, as a user fills one element after another.
        std::vector<KelvaraRebarItem> items;
        items.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            KelvaraRebarItem item;
            item.projectId = project;
            // i / 100 picks one node for each run of 100 rows: rows 0–99 go to nodes[0], and row
            // 12,345 goes to nodes[123]. With 20,000 rows and 200 nodes, each node gets exactly
            // one run, and the modulo never wraps.
            item.nodeId = nodes[size_t(i / 100) % nodes.size()];
            // The diameter cycles through the even values 8 to 30, the quantity through 1 to 40,
            // and the length through 1.5 to 7.0 in steps of 0.25.
            item.diameter = 8 + 2 * (i % 12);
            item.quantity = 1 + i % 40;
            item.length = 1.5 + (i % 23) * 0.25;
            item.spacing = 20;
            item.usage = QStringLiteral("ستون");
            item.description = QStringLiteral("آرماتور %1").arg(i);
            item.shapeData = QStringLiteral("{\"type\":\"straight\",\"a\":1200}");
            item.unitWeight = item.diameter * item.diameter / 162;
            // The totals are computed once here, so every strategy below writes identical values.
            item.totalLength = double(item.quantity) * item.length;
            item.totalWeight = item.totalLength * item.unitWeight;
            items.push_back(item);
        }
        // Empties rebar_items between runs but keeps the project and its nodes, so each timed
        // insert starts from the same empty table.
        const auto clearRows = [&] { db.execute(QStringLiteral("DELETE FROM rebar_items")); };

        const std::vector<double> batch = timesMs(
            iterations, [&] { rebars.createMany(items); }, clearRows);
        // Gets a third of the iterations, at least one: the default 7 gives 2 timed runs plus the
        // warm-up.
        const std::vector<double> single = timesMs(
            std::max(1, iterations / 3),
            [&] {
                // All 20,000 create() calls run inside a single db.transaction.
                db.transaction([&] {
                    for (const KelvaraRebarItem& item : items)
                        rebars.create(item);
                });
            },
            clearRows);
        const std::vector<double> bare = timesMs(
            iterations,
            [&] {
                // Each run opens its own SQLite connection to the same file. The open, the prepare
                // and the commit all fall inside the timed section.
                SQLite::Database plain(path.toStdString(), SQLite::OPEN_READWRITE);
                SQLite::Transaction transaction(plain);
                // The statement is prepared once per run and reused for every row. reset() after
                // exec() makes it ready for the next set of bindings.
                SQLite::Statement insert(plain,
                                         "INSERT INTO rebar_items (project_id, node_id, diameter, quantity,"
                                         " length, spacing, usage, description, shape_data, unit_weight,"
                                         " total_length, total_weight, sort_order, created_at, updated_at)"
                                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
                // One fixed timestamp string fills both created_at and updated_at for every row.
                const std::string now = "2024-03-20T14:07:09.123";
                int order = 0;
                for (const KelvaraRebarItem& item : items) {
                    insert.bind(1, static_cast<int64_t>(item.projectId));
                    insert.bind(2, static_cast<int64_t>(item.nodeId));
                    insert.bind(3, item.diameter);
                    insert.bind(4, static_cast<int64_t>(item.quantity));
                    insert.bind(5, item.length);
                    insert.bind(6, item.spacing);
                    insert.bind(7, item.usage.toStdString());
                    insert.bind(8, item.description.toStdString());
                    insert.bind(9, item.shapeData.toStdString());
                    insert.bind(10, item.unitWeight);
                    insert.bind(11, item.totalLength);
                    insert.bind(12, item.totalWeight);
                    // sort_order counts from 0 in list order.
                    insert.bind(13, order++);
                    insert.bind(14, now);
                    insert.bind(15, now);
                    insert.exec();
                    insert.reset();
                }
                transaction.commit();
            },
            clearRows);
        // Converts a median in milliseconds to rows per second: 400 ms gives 20,000 / 0.4 = 50,000
        // rows/s.
        const auto rate = [](double ms) { return kRows / (ms / 1000.0); };
        std::printf("rows: %d over %d nodes, iterations: %d\n", kRows, kRowNodes, iterations);
        // The percentage is bare time over batch time. Bare at 200 ms and createMany at 400 ms
        // print 50%, which is exactly the budget.
        std::printf("createMany:           median %7.1f ms, %8.0f rows/s (%.0f%% of bare; budget 50%%)\n",
                    median(batch), rate(median(batch)), 100.0 * median(bare) / median(batch));
        std::printf("create, one a row:    median %7.1f ms, %8.0f rows/s\n", median(single),
                    rate(median(single)));
        std::printf("reference, bare insert: median %5.1f ms, %8.0f rows/s\n", median(bare),
                    rate(median(bare)));

        // A tree of five levels: each node's parent is the node a fifth of the way before it.
        const qint64 treeProject = projects.create(record);
        // The first kTreeNodes / 5 = 800 nodes are roots. Node n ≥ 800 hangs under ids[n − 800],
        // which already exists because n − 800 < n. So node 3,200 sits under 2,400, which sits
        // under 1,600, then 800, then 0.
        db.transaction([&] {
            std::vector<qint64> ids;
            for (int n = 0; n < kTreeNodes; ++n) {
                const std::optional<qint64> parent =
                    n < kTreeNodes / 5 ? std::nullopt
                                       : std::optional<qint64>(ids[size_t(n - kTreeNodes / 5)]);
                ids.push_back(layers.create(treeProject, parent, QStringLiteral("شاخه %1").arg(n)));
            }
        });
        // Adds up the sizes returned by both reads so the results are used, and so the check below
        // can catch an empty tree.
        size_t seen = 0;
        // Uses three times as many timed runs as the inserts: 21 with the default 7.
        const std::vector<double> open =
            timesMs(iterations * 3, [&] { seen += layers.getAllByProject(treeProject).size(); });
        // Runs the same filter and ordering, sort_order then id, but keeps only the row count.
        const std::vector<double> rows = timesMs(iterations * 3, [&] {
            seen +=
                db.query(
                      QStringLiteral(
                          "SELECT * FROM project_nodes WHERE project_id = ? ORDER BY sort_order ASC, id ASC"),
                      {sqlArg(treeProject)})
                    .size();
        });
        std::printf("tree of %d nodes:\n", kTreeNodes);
        std::printf("open (records):       median %7.2f ms, %.2f us a node\n", median(open),
                    1000.0 * median(open) / kTreeNodes);
        std::printf("reference, rows only: median %7.2f ms, %.2f us a node\n", median(rows),
                    1000.0 * median(rows) / kTreeNodes);
        if (seen == 0) {
            std::fprintf(stderr, "bench_rebar_rows: the tree read no nodes\n");
            return 1;
        }
        bench::Line save;
        save.work = "save rows at once (createMany)";
        save.size = "20,000 rows over 200 nodes";
        save.medianMs = median(batch);
        save.reference = "bare prepared INSERT of the same values";
        save.referenceMs = median(bare);
        save.goal = "<= 2x the reference (half its rate)";
        // Comparing times at 2× is the same test as createMany reaching at least half the bare
        // rate.
        save.met = median(batch) <= 2 * median(bare);
        bench::print(save);
        bench::Line tree;
        tree.work = "open a tree (getAllByProject)";
        tree.size = "4,000 nodes";
        tree.medianMs = median(open);
        tree.reference = "the same rows read without making records";
        tree.referenceMs = median(rows);
        tree.goal = "none (measured)";
        bench::print(tree);
        // Only the save line has a goal, so !save.met is the whole miss count. The tree line is
        // printed for information only.
        return bench::verdict("bench_rebar_rows", !save.met);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_rebar_rows: %s\n", error.what());
        return 1;
    }
}
