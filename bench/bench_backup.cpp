// Times the backup and the restore of a project of 2,000 nodes and 100,000 rebar rows, and a bare
// SQLiteCpp insert of the same rows into an empty database of the same schema in the same run (with
// SQLite's default page cache, and again with the cache a restore uses). Prints medians in
// milliseconds. Budgets: backup 1 s, restore 1 s and at least half the speed of the bare insert.
// Usage: bench_backup [ITERATIONS]
#include "core/backup/KelvaraBackupService.h"
#include "core/backup/KelvaraRestoreService.h"
#include "core/db/KelvaraDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kelvara;

namespace {

constexpr int kNodes = 2000;
constexpr int kRows = 100000;
constexpr double kBudgetMs = 1000;

double medianMs(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const size_t n = nanoseconds.size();
    const double middle =
        n % 2 ? double(nanoseconds[n / 2]) : (nanoseconds[n / 2 - 1] + nanoseconds[n / 2]) / 2.0;
    return middle / 1e6;
}

struct Row {
    int node;
    double diameter;
    int64_t quantity;
    double length;
    std::string description;
    double unitWeight;
    double totalLength;
    double totalWeight;
    int64_t sortOrder;
};

// The rows of the project: spread over the nodes, each node's rows numbered 0, 1, 2, … as the
// program numbers them.
std::vector<Row> makeRows()
{
    std::vector<Row> rows;
    rows.reserve(kRows);
    const double diameters[] = {8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 32};
    for (int i = 0; i < kRows; ++i) {
        const double d = diameters[i % 11];
        const int64_t quantity = 1 + i % 40;
        const double length = 1.5 + (i % 23) * 0.25;
        rows.push_back({i % kNodes, d, quantity, length, "آرماتور " + std::to_string(i), d * d / 162,
                        double(quantity) * length, double(quantity) * length * d * d / 162,
                        int64_t(i / kNodes)});
    }
    return rows;
}

const char* const kNow = "2024-03-20T14:07:09.123";
const char* const kShape = "{\"type\":\"straight\",\"a\":1200}";

// The whole project with bare SQLiteCpp statements in one transaction; returns the project id.
qint64 bareInsert(SQLite::Database& db, const std::vector<Row>& rows)
{
    SQLite::Transaction transaction(db);
    SQLite::Statement project(
        db, "INSERT INTO projects (name, employer, created_at, updated_at) VALUES (?, ?, ?, ?)");
    project.bind(1, "برج بزرگ");
    project.bind(2, "کارفرما");
    project.bind(3, kNow);
    project.bind(4, kNow);
    project.exec();
    const int64_t projectId = db.getLastInsertRowid();

    SQLite::Statement node(db,
                           "INSERT INTO project_nodes (project_id, parent_id, name, sort_order, created_at,"
                           " updated_at) VALUES (?, ?, ?, ?, ?, ?)");
    std::vector<int64_t> nodes;
    nodes.reserve(kNodes);
    for (int i = 0; i < kNodes; ++i) {
        node.reset();
        node.bind(1, projectId);
        if (i < 10)
            node.bind(2);
        else
            node.bind(2, nodes[size_t(i % 10)]);
        node.bind(3, "شاخه " + std::to_string(i));
        node.bind(4, i);
        node.bind(5, kNow);
        node.bind(6, kNow);
        node.exec();
        nodes.push_back(db.getLastInsertRowid());
    }

    SQLite::Statement insert(db, "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length,"
                                 " spacing, usage, description, shape_data, unit_weight, total_length,"
                                 " total_weight, sort_order, created_at, updated_at)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Row& row : rows) {
        insert.reset();
        insert.bind(1, projectId);
        insert.bind(2, nodes[size_t(row.node)]);
        insert.bind(3, row.diameter);
        insert.bind(4, row.quantity);
        insert.bind(5, row.length);
        insert.bind(6, 20.0);
        insert.bind(7, "ستون");
        insert.bind(8, row.description);
        insert.bind(9, kShape);
        insert.bind(10, row.unitWeight);
        insert.bind(11, row.totalLength);
        insert.bind(12, row.totalWeight);
        insert.bind(13, row.sortOrder);
        insert.bind(14, kNow);
        insert.bind(15, kNow);
        insert.exec();
    }
    transaction.commit();
    return projectId;
}

// An empty database of the program's schema.
QString freshDatabase(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile::remove(path);
    KelvaraDatabase database(path);
    database.database();
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    qputenv("KELVARA_DOCUMENTS_DIR", dir.filePath(QStringLiteral("Documents")).toUtf8());

    try {
        const std::vector<Row> rows = makeRows();
        const QString sourcePath = freshDatabase(dir, QStringLiteral("source.db"));
        qint64 projectId = 0;
        {
            SQLite::Database source(sourcePath.toStdString(), SQLite::OPEN_READWRITE);
            projectId = bareInsert(source, rows);
        }
        KelvaraDatabase database(sourcePath);
        KelvaraProject project;
        project.id = projectId;
        project.name = QStringLiteral("برج بزرگ");

        std::vector<qint64> backupTimes;
        std::vector<qint64> restoreTimes;
        std::vector<qint64> inspectTimes;
        std::vector<qint64> bareTimes;
        std::vector<qint64> bareCachedTimes;
        qint64 fileSize = 0;
        for (int i = 0; i <= iterations; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QString file = KelvaraBackupService(database).createBackupFile({project});
            const qint64 backupNs = timer.nsecsElapsed();
            fileSize = QFileInfo(file).size();

            timer.restart();
            KelvaraRestoreService(database).inspectFile(file);
            const qint64 inspectNs = timer.nsecsElapsed();

            KelvaraDatabase target(freshDatabase(dir, QStringLiteral("target.db")));
            target.database();
            timer.restart();
            KelvaraRestoreService(target).restoreFile(file);
            const qint64 restoreNs = timer.nsecsElapsed();

            const auto timeBare = [&](bool restoreCache) {
                const QString barePath = freshDatabase(dir, QStringLiteral("bare.db"));
                SQLite::Database bare(barePath.toStdString(), SQLite::OPEN_READWRITE);
                bare.exec("PRAGMA foreign_keys = ON");
                if (restoreCache)
                    bare.exec("PRAGMA cache_size = " + std::to_string(-KelvaraRestoreService::kCacheKiB));
                QElapsedTimer bareTimer;
                bareTimer.start();
                bareInsert(bare, rows);
                return bareTimer.nsecsElapsed();
            };
            const qint64 bareNs = timeBare(false);
            const qint64 bareCachedNs = timeBare(true);

            QFile::remove(file);
            if (i == 0) // the first run warms up the cache and the files
                continue;
            backupTimes.push_back(backupNs);
            inspectTimes.push_back(inspectNs);
            restoreTimes.push_back(restoreNs);
            bareTimes.push_back(bareNs);
            bareCachedTimes.push_back(bareCachedNs);
        }

        const double backup = medianMs(backupTimes);
        const double restore = medianMs(restoreTimes);
        const double bare = medianMs(bareTimes);
        const double bareCached = medianMs(bareCachedTimes);
        std::printf("nodes: %d, rows: %d, file: %.1f MB, iterations: %d\n", kNodes, kRows,
                    double(fileSize) / (1024.0 * 1024.0), iterations);
        std::printf("backup (read, serialise, write): median %.1f ms (budget %.0f ms) %s\n", backup,
                    kBudgetMs, backup <= kBudgetMs ? "OK" : "OVER BUDGET");
        std::printf("inspect (read, parse, check): median %.1f ms\n", medianMs(inspectTimes));
        std::printf("restore (read, parse, check, insert): median %.1f ms (budget %.0f ms) %s\n", restore,
                    kBudgetMs, restore <= kBudgetMs ? "OK" : "OVER BUDGET");
        std::printf("bare SQLiteCpp insert of the same rows: median %.1f ms\n", bare);
        std::printf("bare insert with the restore's page cache: median %.1f ms\n", bareCached);
        std::printf("restore speed: %.0f %% of the bare insert (budget >= 50 %%) %s\n",
                    100.0 * bare / restore, bare / restore >= 0.5 ? "OK" : "UNDER BUDGET");
        std::printf("restore speed: %.0f %% of the bare insert with the same cache (budget >= 50 %%) %s\n",
                    100.0 * bareCached / restore, bareCached / restore >= 0.5 ? "OK" : "UNDER BUDGET");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
