// Times deleting the largest project of a big file: 1,000 projects, 20,000 nodes and 500,000 rebar
// rows, of which the largest project holds 4,000 nodes (five levels) and 100,000 rows. Each run
// deletes from a fresh copy of the file. Reference in the same run: the same rows deleted by plain
// statements, table by table, with no cascade to follow. Budget: 1 s.
// Usage: bench_delete_project [ITERATIONS] [SCALE] [without-index]
// SCALE divides every count (1 = full size); "without-index" adds one run of the same cascade on a
// file without the index on project_nodes(parent_id), as files were before it.
#include "BenchLine.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/ProjectRepository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kelvara;
using bench::medianMs;

namespace {

constexpr double kBudgetMs = 1000;

struct Sizes {
    int projects, nodes, rows, bigNodes, bigRows;
};

// Plain SQL through SQLiteCpp, so building the input does not use the code under test. The largest
// project is made first, so its id is 1.
void buildFile(const QString& path, const Sizes& size)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
    SQLite::Transaction transaction(db);
    SQLite::Statement project(db, "INSERT INTO projects (name, created_at, updated_at) VALUES (?, ?, ?)");
    SQLite::Statement node(db,
                           "INSERT INTO project_nodes (project_id, parent_id, name, sort_order, created_at,"
                           " updated_at) VALUES (?, ?, ?, ?, ?, ?)");
    SQLite::Statement row(db,
                          "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length, spacing,"
                          " usage, description, shape_data, unit_weight, total_length, total_weight,"
                          " sort_order, created_at, updated_at)"
                          " VALUES (?, ?, 12, 4, 3.5, 20, 'ستون', 'آرماتور', '', 0.888, 14, 12.4, ?, ?, ?)");
    const char* now = "2024-03-20T14:07:09.123";
    const int others = size.projects - 1;
    const int nodesPerOther = (size.nodes - size.bigNodes) / others;
    const int rowsPerOther = (size.rows - size.bigRows) / others;
    for (int p = 0; p < size.projects; ++p) {
        project.bind(1, "پروژه " + std::to_string(p));
        project.bind(2, now);
        project.bind(3, now);
        project.exec();
        project.reset();
        const qint64 projectId = db.getLastInsertRowid();
        const int nodeCount = p == 0 ? size.bigNodes : nodesPerOther;
        const int rowCount = p == 0 ? size.bigRows : rowsPerOther;
        // Five levels: each node's parent is the node a fifth of the way before it.
        std::vector<qint64> ids;
        ids.reserve(size_t(nodeCount));
        for (int n = 0; n < nodeCount; ++n) {
            node.bind(1, static_cast<int64_t>(projectId));
            if (n < std::max(1, nodeCount / 5))
                node.bind(2);
            else
                node.bind(2, static_cast<int64_t>(ids[size_t(n - nodeCount / 5)]));
            node.bind(3, "شاخه " + std::to_string(n));
            node.bind(4, n);
            node.bind(5, now);
            node.bind(6, now);
            node.exec();
            node.reset();
            ids.push_back(db.getLastInsertRowid());
        }
        for (int r = 0; r < rowCount; ++r) {
            row.bind(1, static_cast<int64_t>(projectId));
            row.bind(2, static_cast<int64_t>(ids[size_t(r) % ids.size()]));
            row.bind(3, r);
            row.bind(4, now);
            row.bind(5, now);
            row.exec();
            row.reset();
        }
    }
    transaction.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const Sizes size{1000 / scale, 20000 / scale, 500000 / scale, 4000 / scale, 100000 / scale};

    try {
        const QString original = dir.filePath(QStringLiteral("original.db"));
        KelvaraDatabase(original).database();
        QElapsedTimer building;
        building.start();
        buildFile(original, size);
        std::printf(
            "projects: %d, nodes: %d, rows: %d; largest project: %d nodes, %d rows (built in %.1f s)\n",
            size.projects, size.nodes, size.rows, size.bigNodes, size.bigRows, building.elapsed() / 1000.0);

        const QString work = dir.filePath(QStringLiteral("work.db"));
        const auto freshCopy = [&] {
            QFile::remove(work);
            if (!QFile::copy(original, work))
                throw std::runtime_error("cannot copy the file");
        };
        std::vector<qint64> program, bare;
        for (int i = 0; i <= iterations; ++i) {
            freshCopy();
            {
                KelvaraDatabase database(work);
                database.database();
                ProjectRepository projects(database);
                QElapsedTimer timer;
                timer.start();
                projects.remove(1);
                if (i > 0) // the first run warms up the file system
                    program.push_back(timer.nsecsElapsed());
            }
            freshCopy();
            {
                SqlConnection db(work);
                db.execute(QStringLiteral("SELECT COUNT(*) FROM projects"));
                QElapsedTimer timer;
                timer.start();
                db.transaction([&] {
                    db.execute(QStringLiteral("DELETE FROM rebar_items WHERE project_id = 1"));
                    db.execute(QStringLiteral("DELETE FROM project_nodes WHERE project_id = 1"));
                    db.execute(QStringLiteral("DELETE FROM projects WHERE id = 1"));
                });
                if (i > 0)
                    bare.push_back(timer.nsecsElapsed());
            }
        }
        if (argc > 3 && std::strcmp(argv[3], "without-index") == 0) {
            freshCopy();
            SqlConnection db(work);
            db.execute(QStringLiteral("DROP INDEX idx_project_nodes_parent"));
            db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            QElapsedTimer timer;
            timer.start();
            db.execute(QStringLiteral("DELETE FROM projects WHERE id = 1"));
            std::printf("one run without the parent index:      %.1f ms\n", timer.nsecsElapsed() / 1e6);
        }
        const double median = medianMs(program);
        std::printf("iterations: %d\n", iterations);
        std::printf("delete largest project (cascade):      median %.1f ms (budget %.0f ms)\n", median,
                    kBudgetMs);
        std::printf("reference: plain deletes, no cascade:  median %.1f ms\n", medianMs(bare));
        bench::Line line;
        line.work = "delete the largest project (cascade)";
        line.size = std::to_string(size.bigRows) + " of " + std::to_string(size.rows) + " rows";
        line.medianMs = median;
        line.reference = "plain deletes table by table, no cascade";
        line.referenceMs = medianMs(bare);
        line.goal = "<= 1000 ms";
        line.met = median <= kBudgetMs;
        bench::print(line);
        return bench::verdict("bench_delete_project", !line.met);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_delete_project: %s\n", error.what());
        return 1;
    }
}
