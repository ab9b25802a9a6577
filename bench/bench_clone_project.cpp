// Times the deep copy of a large project, 2,000 nodes a few levels deep, at two sizes: 50,000 and
// 200,000 rebar rows, copied with its rows. Prints the median in milliseconds and the most memory a
// copy added to the process at its peak, next to a reference in the same run: the same copy as bare
// INSERT … SELECT statements with the new node ids computed from the old ones. Budget: 50,000 rows in
// 0.5 s, within 1.2× of the reference, with the same peak memory at both sizes.
// Usage: bench_clone_project [ITERATIONS]
#include "BenchLine.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/ProjectRepository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace kelvara;
using bench::medianMs;

namespace {

constexpr int kNodes = 2000;
constexpr double kBudgetMs = 500;

// Plain SQL in one transaction, so building the input is quick and does not use the code under test.
// Tree: 10 buildings of 10 floors, elements under the floors until there are 2,000 nodes; rows spread
// over all of them.
qint64 buildProject(SqlConnection& db, int kRows)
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

// Peak memory over a span: the kernel's high-water mark, reset at the start.
class PeakMemory {
public:
    PeakMemory()
    {
        if (FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", reset);
            std::fclose(reset);
        }
        m_start = field("VmRSS:");
    }
    // Kibibytes above the resident size at the start.
    qint64 addedKiB() const { return field("VmHWM:") - m_start; }

private:
    static qint64 field(const char* name)
    {
        FILE* status = std::fopen("/proc/self/status", "r");
        if (!status)
            return 0;
        char line[256];
        qint64 value = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, name, std::strlen(name)) == 0)
                value = std::atoll(line + std::strlen(name));
        }
        std::fclose(status);
        return value;
    }
    qint64 m_start = 0;
};

// The reference: the same project copied by bare statements, new node ids taken as old id + offset.
qint64 bareCopy(SqlConnection& db, qint64 sourceId, const QString& name)
{
    return db.transaction([&] {
        const QString now = QStringLiteral("2024-03-21T10:00:00.000");
        db.execute(QStringLiteral(
                       "INSERT INTO projects (name, employer, consultant, contractor, resident_supervisor,"
                       " contract_date, contract_number, created_at, updated_at)"
                       " SELECT ?, employer, consultant, contractor, resident_supervisor, contract_date,"
                       " contract_number, ?, ? FROM projects WHERE id = ?"),
                   {name, now, now, sourceId});
        const qint64 project = db.lastInsertRowId();
        const qint64 offset =
            *sqlInt(db.scalar(QStringLiteral("SELECT MAX(id) FROM project_nodes"))) -
            *sqlInt(db.scalar(QStringLiteral("SELECT MIN(id) FROM project_nodes WHERE project_id = ?"),
                              {sourceId})) +
            1;
        db.execute(QStringLiteral(
                       "INSERT INTO project_nodes (id, project_id, parent_id, name, sort_order, created_at,"
                       " updated_at) SELECT id + ?1, ?2, parent_id + ?1, name, sort_order, ?3, ?3"
                       " FROM project_nodes WHERE project_id = ?4 ORDER BY id"),
                   {offset, project, now, sourceId});
        db.execute(QStringLiteral(
                       "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length, spacing,"
                       " usage, description, shape_data, unit_weight, total_length, total_weight,"
                       " sort_order, created_at, updated_at)"
                       " SELECT ?1, node_id + ?2, diameter, quantity, length, spacing, usage, description,"
                       " shape_data, unit_weight, total_length, total_weight, sort_order, ?3, ?3"
                       " FROM rebar_items WHERE project_id = ?4 ORDER BY sort_order, id"),
                   {project, offset, now, sourceId});
        return project;
    });
}

struct Measured {
    std::vector<qint64> times;
    qint64 peakKiB = 0;
};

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
        int missed = 0;
        qint64 peakAtFirstSize = 0;
        std::printf("nodes: %d, iterations: %d\n", kNodes, iterations);
        for (const int rows : {50000, 200000}) {
            KelvaraDatabase database(dir.filePath(QStringLiteral("bench-%1.db").arg(rows)));
            SqlConnection& db = database.database();
            const qint64 sourceId = buildProject(db, rows);
            ProjectRepository projects(database);
            const KelvaraProject source = *projects.getById(sourceId);

            // The copies take turns, run by run: a disk or processor busy with something else for a
            // while slows each of them alike, so their ratio holds on a shared machine.
            const std::vector<std::function<qint64(int)>> copies{
                [&](int i) { return projects.cloneDeep(source, QStringLiteral("کپی %1").arg(i), false); },
                [&](int i) { return projects.cloneDeep(source, QStringLiteral("کپی %1").arg(i), true); },
                [&](int i) { return bareCopy(db, sourceId, QStringLiteral("کپی %1").arg(i)); },
            };
            std::vector<Measured> measured(copies.size());
            for (int i = 0; i <= iterations; ++i) {
                for (size_t c = 0; c < copies.size(); ++c) {
                    const PeakMemory memory;
                    QElapsedTimer timer;
                    timer.start();
                    const qint64 copy = copies[c](i);
                    const qint64 ns = timer.nsecsElapsed();
                    if (i > 0) { // the first run warms up the cache and the file
                        measured[c].times.push_back(ns);
                        measured[c].peakKiB = std::max(measured[c].peakKiB, memory.addedKiB());
                    }
                    // Keep the file the same size for every run.
                    projects.remove(copy);
                }
            }
            const Measured& treeOnly = measured[0];
            const Measured& program = measured[1];
            const Measured& bare = measured[2];

            const double median = medianMs(program.times);
            const double reference = medianMs(bare.times);
            std::printf("rows: %d\n", rows);
            std::printf("  deep copy, tree only:   median %7.1f ms, peak +%lld KiB\n",
                        medianMs(treeOnly.times), treeOnly.peakKiB);
            std::printf("  deep copy with rows:    median %7.1f ms, peak +%lld KiB (%.2fx the reference)\n",
                        median, program.peakKiB, median / reference);
            std::printf("  reference, bare SQL:    median %7.1f ms, peak +%lld KiB\n", reference,
                        bare.peakKiB);
            bench::Line line;
            line.work = "deep copy of a project with its rows";
            line.size = std::to_string(rows / 1000) + ",000 rows, 2,000 nodes";
            line.medianMs = median;
            line.reference = "bare INSERT ... SELECT copy, node ids by offset";
            line.referenceMs = reference;
            line.peakMb = program.peakKiB / 1024.0;
            if (rows == 50000) {
                peakAtFirstSize = program.peakKiB;
                line.goal = "<= 500 ms, <= 1.2x the reference";
                line.met = median <= kBudgetMs && median <= 1.2 * reference;
            } else {
                // Memory that does not grow with the project: no more than at a quarter of its size.
                line.goal = "peak memory no more than at 50,000 rows (+1 MiB)";
                line.met = program.peakKiB <= peakAtFirstSize + 1024;
            }
            bench::print(line);
            missed += !line.met;
        }
        return bench::verdict("bench_clone_project", missed);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_clone_project: %s\n", error.what());
        return 1;
    }
}
