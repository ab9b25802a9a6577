// Times the deep copy of a large project: 2,000 nodes a few levels deep and 50,000 rebar rows, copied
// with its rows. Prints the median in milliseconds. Budget: 1 s. Usage: bench_clone_project [ITERATIONS]
#include "core/db/KelvaraDatabase.h"
#include "core/repo/ProjectRepository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kelvara;

namespace {

constexpr int kNodes = 2000;
constexpr int kRows = 50000;
constexpr double kBudgetMs = 1000;

double medianMs(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const size_t n = nanoseconds.size();
    const double middle =
        n % 2 ? double(nanoseconds[n / 2]) : (nanoseconds[n / 2 - 1] + nanoseconds[n / 2]) / 2.0;
    return middle / 1e6;
}

// Plain SQL in one transaction, so building the input is quick and does not use the code under test.
// Tree: 10 buildings of 10 floors, elements under the floors until there are 2,000 nodes; rows spread
// over all of them.
qint64 buildProject(SqlConnection& db)
{
    return db.transaction([&] {
        const QString now = QStringLiteral("2024-03-20T14:07:09.123");
        const qint64 project =
            db.insert(QStringLiteral("projects"), {{QStringLiteral("name"), QStringLiteral("برج بزرگ")},
                                                   {QStringLiteral("employer"), QStringLiteral("کارفرما")},
                                                   {QStringLiteral("created_at"), now},
                                                   {QStringLiteral("updated_at"), now}});
        const QString insertNode = QStringLiteral(
            "INSERT INTO project_nodes (project_id, parent_id, name, sort_order, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?)");
        const QString lastId = QStringLiteral("SELECT last_insert_rowid()");
        std::vector<qint64> nodes;
        nodes.reserve(kNodes);
        const auto addNode = [&](SqlValue parent, const QString& name, int order) {
            db.execute(insertNode, {project, parent, name, qint64(order), now, now});
            nodes.push_back(*sqlInt(db.scalar(lastId)));
            return nodes.back();
        };
        for (int b = 0; b < 10; ++b) {
            const qint64 building = addNode(sqlNull(), QStringLiteral("ساختمان %1").arg(b + 1), b);
            for (int f = 0; f < 10; ++f) {
                const qint64 floor = addNode(building, QStringLiteral("طبقه %1").arg(f + 1), f);
                for (int e = 0; e < 19 && nodes.size() < size_t(kNodes); ++e)
                    addNode(floor, QStringLiteral("المان %1").arg(e + 1), e);
            }
        }
        const QString insertRow = QStringLiteral(
            "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length, spacing, usage,"
            " description, shape_data, unit_weight, total_length, total_weight, sort_order, created_at,"
            " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const double diameters[] = {8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 32};
        for (int i = 0; i < kRows; ++i) {
            const double d = diameters[i % 11];
            const qint64 quantity = 1 + i % 40;
            const double length = 1.5 + (i % 23) * 0.25;
            db.execute(insertRow, {project, nodes[size_t(i) % nodes.size()], d, quantity, length, 20.0,
                                   QStringLiteral("ستون"), QStringLiteral("آرماتور %1").arg(i),
                                   QStringLiteral("{\"type\":\"straight\",\"a\":1200}"), d * d / 162,
                                   double(quantity) * length, double(quantity) * length * d * d / 162,
                                   qint64(i / int(nodes.size())), now, now});
        }
        return project;
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    try {
        KelvaraDatabase database(dir.filePath(QStringLiteral("bench.db")));
        SqlConnection& db = database.database();
        const qint64 sourceId = buildProject(db);
        ProjectRepository projects(database);
        const KelvaraProject source = *projects.getById(sourceId);

        const auto timeCopies = [&](bool includeRebars) {
            std::vector<qint64> times;
            for (int i = 0; i <= iterations; ++i) {
                QElapsedTimer timer;
                timer.start();
                const qint64 copy =
                    projects.cloneDeep(source, QStringLiteral("کپی %1").arg(i), includeRebars);
                const qint64 ns = timer.nsecsElapsed();
                if (i > 0) // the first run warms up the cache and the file
                    times.push_back(ns);
                // Keep the file the same size for every run.
                projects.remove(copy);
            }
            return times;
        };
        const std::vector<qint64> treeOnly = timeCopies(false);
        const std::vector<qint64> times = timeCopies(true);

        const double median = medianMs(times);
        std::printf("nodes: %d, rows: %d, iterations: %d\n", kNodes, kRows, iterations);
        std::printf("deep copy, tree only: median %.1f ms\n", medianMs(treeOnly));
        std::printf("deep copy with rows:  median %.1f ms (budget %.0f ms)\n", median, kBudgetMs);
        return median <= kBudgetMs ? 0 : 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_clone_project: %s\n", error.what());
        return 1;
    }
}
