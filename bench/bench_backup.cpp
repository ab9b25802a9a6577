// Times the command-line tool on backups, each run as its own process with its peak memory taken
// from the kernel, against a reference measured in the same run:
//  - `kelvara restore` of 100,000 rows against python3's sqlite3 inserting the same rows into a
//    bare table (one transaction, one executemany);
//  - `kelvara backup --out` of the same project against the same backup into the library (the same
//    code, so the two should take the same time: they are run in turns);
//  - a project of 1,000,000 rows backed up, inspected and restored within 300 MB each.
// Usage: bench_backup [ITERATIONS] [--no-million]   (KELVARA_BENCH_TOOL=path measures another build)
#include "ChildRun.h"
#include "LargeProject.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kNodes = 2000;
constexpr int kRows = 100000;
constexpr int kMillion = 1000000;
constexpr double kRestoreRatio = 3.0;
constexpr double kOutTimeRatio = 1.2;
constexpr double kOutMemoryRatio = 1.5;
constexpr int kBackupPairs = 3;
constexpr double kMillionPeakMb = 300;
// A restore's memory is flat when it stays within this of the file it reads (and well under it).
constexpr double kRestorePeakMb = 150;

const char* const kShape = "{\"type\":\"straight\",\"a\":1200}";

ChildRun tool(const QTemporaryDir& dir, const QStringList& args)
{
    // Another build's tool may be measured in its place, to compare before and after a change.
    const QByteArray program = qEnvironmentVariableIsSet("KELVARA_BENCH_TOOL")
                                   ? qgetenv("KELVARA_BENCH_TOOL")
                                   : QByteArrayLiteral(KELVARA_BIN_DIR "/kelvara");
    ChildRun result = runChild(dir, program, args);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "kelvara %s failed: %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     result.err.constData());
        std::exit(1);
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The project, its rows the same in C++ and in the python reference: spread over the nodes, each
// node's rows numbered 0, 1, 2, … as the program numbers them.
LargeProject project(int rows)
{
    LargeProject project;
    project.name = "برج بزرگ";
    project.nodes = kNodes;
    project.roots = 10;
    project.nodeName = "شاخه ";
    project.rows = rows;
    project.shape = kShape;
    project.row = [](int i) {
        const double diameters[] = {8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 32};
        return LargeProjectRow{i % kNodes,
                               diameters[i % 11],
                               1 + i % 40,
                               1.5 + (i % 23) * 0.25,
                               "آرماتور " + std::to_string(i),
                               int64_t(i / kNodes)};
    };
    return project;
}

const char* const kPython = R"py(import sqlite3, sys, time
rows, path, nodes = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
ds = [8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 32]
now = "2024-03-20T14:07:09.123"
shape = '{"type":"straight","a":1200}'
def row(i):
    d = ds[i % 11]; q = 1 + i % 40; l = 1.5 + (i % 23) * 0.25
    return (1, 1 + i % nodes, float(d), q, l, 20.0, "ستون", "آرماتور %d" % i, shape, d * d / 162,
            q * l, q * l * d * d / 162, i // nodes, now, now)
data = [row(i) for i in range(rows)]
db = sqlite3.connect(path)
db.execute("CREATE TABLE rebar_items (project_id, node_id, diameter, quantity, length, spacing, usage,"
           " description, shape_data, unit_weight, total_length, total_weight, sort_order, created_at,"
           " updated_at)")
db.commit()
start = time.perf_counter()
db.execute("BEGIN")
db.executemany("INSERT INTO rebar_items VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", data)
db.commit()
print((time.perf_counter() - start) * 1000)
)py";

void bench(const char* work, const char* size, double ms, const char* reference, double referenceMs,
           const std::string& goal, bool met, double peakMb = -1)
{
    std::string line = "BENCH {\"work\":\"" + std::string(work) + "\",\"size\":\"" + size +
                       "\",\"median_ms\":" + std::to_string(ms) + ",\"reference\":\"" + reference +
                       "\",\"reference_ms\":" + (referenceMs > 0 ? std::to_string(referenceMs) : "null") +
                       ",\"ratio\":" + (referenceMs > 0 ? std::to_string(ms / referenceMs) : "null") +
                       ",\"goal\":\"" + goal + "\",\"met\":" + (met ? "true" : "false");
    if (peakMb >= 0)
        line += ",\"peak_mb\":" + std::to_string(peakMb);
    line += "}";
    std::printf("%s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int iterations = 5;
    bool million = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-million")
            million = false;
        else
            iterations = std::max(1, std::atoi(argv[i]));
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    qputenv("KELVARA_DATA_DIR", dir.filePath(QStringLiteral("appdata")).toUtf8());
    qputenv("KELVARA_DOCUMENTS_DIR", dir.filePath(QStringLiteral("Documents")).toUtf8());
    const QString script = dir.filePath(QStringLiteral("reference.py"));
    {
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly) || file.write(kPython) < 0) {
            std::fprintf(stderr, "no reference script\n");
            return 1;
        }
    }
    bool allMet = true;
    try {
        const QString source = dir.filePath(QStringLiteral("source.db"));
        if (!makeLargeProject(source, project(kRows))) {
            std::fprintf(stderr, "no source database\n");
            return 1;
        }
        const QString out = dir.filePath(QStringLiteral("out.kvb"));
        const QString target = dir.filePath(QStringLiteral("target.db"));
        const QString bare = dir.filePath(QStringLiteral("bare.db"));
        const QString library = dir.filePath(QStringLiteral("Documents/kelvara_backups"));

        std::vector<double> restoreMs, restorePeak, pythonMs, outMs, outPeak, libraryMs, libraryPeak;
        for (int i = 0; i <= iterations; ++i) {
            // The two backups run the same code and differ only in where the file goes, so they are
            // measured alike, in pairs: both write a new file, the last pair's removed before either
            // runs (replacing a file would add its removal to the time), and they take turns at going
            // first, so that neither always follows the restore and python's writing. A few pairs a
            // round, so that the load of a shared machine weighs on both alike.
            for (int pair = 0; pair < kBackupPairs; ++pair) {
                QFile::remove(out);
                QDir(library).removeRecursively();
                ChildRun toFile;
                ChildRun toLibrary;
                const auto backUpToFile = [&] {
                    toFile = tool(dir, {"backup", "--project", "1", "--db", source, "--out", out});
                };
                const auto backUpToLibrary = [&] {
                    toLibrary = tool(dir, {"backup", "--project", "1", "--db", source});
                };
                if (pair % 2 == i % 2) {
                    backUpToFile();
                    backUpToLibrary();
                } else {
                    backUpToLibrary();
                    backUpToFile();
                }
                if (i == 0)
                    continue;
                outMs.push_back(toFile.ms);
                outPeak.push_back(toFile.peakMb());
                libraryMs.push_back(toLibrary.ms);
                libraryPeak.push_back(toLibrary.peakMb());
            }
            QFile::remove(target);
            const ChildRun restore = tool(dir, {"restore", out, "--db", target});
            QFile::remove(bare);
            const ChildRun python = runChild(dir, QByteArrayLiteral("python3"),
                                             {script, QString::number(kRows), bare, QString::number(kNodes)});
            if (python.exitCode != 0) {
                std::fprintf(stderr, "python3 reference failed: %s\n", python.err.constData());
                return 1;
            }
            if (i == 0) // the first round warms up the caches and the files
                continue;
            restoreMs.push_back(restore.ms);
            restorePeak.push_back(restore.peakMb());
            pythonMs.push_back(QByteArray(python.out).trimmed().toDouble());
        }
        const double fileMb = double(QFileInfo(out).size()) / (1024.0 * 1024.0);
        std::printf("project: %d nodes, %d rows, file %.1f MB, %d rounds after a warm-up (the two backups %d"
                    " times a round)\n",
                    kNodes, kRows, fileMb, iterations, kBackupPairs);

        const double restore = median(restoreMs);
        const double python = median(pythonMs);
        const double restoreMax = *std::max_element(restorePeak.begin(), restorePeak.end());
        const bool restoreMet = restore <= kRestoreRatio * python && restoreMax <= kRestorePeakMb;
        std::printf("kelvara restore: median %.1f ms, peak %.1f MB; python3 sqlite3 insert of the same rows"
                    " into a bare table: median %.1f ms; ratio %.2f (goal <= %.0fx, <= %.0f MB)\n",
                    restore, restoreMax, python, restore / python, kRestoreRatio, kRestorePeakMb);
        bench("kelvara restore", "100,000 rows", restore,
              "python3 sqlite3 insert of the same rows into a bare table", python,
              "<= 3x reference, <= 150 MB (flat)", restoreMet, restoreMax);
        allMet = allMet && restoreMet;

        const double toFile = median(outMs);
        const double toLibrary = median(libraryMs);
        const double outMax = *std::max_element(outPeak.begin(), outPeak.end());
        const double libraryMax = *std::max_element(libraryPeak.begin(), libraryPeak.end());
        const bool outMet = toFile <= kOutTimeRatio * toLibrary && outMax <= kOutMemoryRatio * libraryMax;
        std::printf("kelvara backup --out: median %.1f ms, peak %.1f MB; into the library: median %.1f ms,"
                    " peak %.1f MB (goal <= %.1fx time, <= %.1fx memory)\n",
                    toFile, outMax, toLibrary, libraryMax, kOutTimeRatio, kOutMemoryRatio);
        bench("kelvara backup --out", "100,000 rows", toFile, "kelvara backup into the library (streaming)",
              toLibrary, "<= 1.2x reference time, <= 1.5x its memory", outMet, outMax);
        allMet = allMet && outMet;

        if (million) {
            const QString big = dir.filePath(QStringLiteral("million.db"));
            if (!makeLargeProject(big, project(kMillion))) {
                std::fprintf(stderr, "no source database\n");
                return 1;
            }
            const QString bigFile = dir.filePath(QStringLiteral("million.kvb"));
            const QString bigTarget = dir.filePath(QStringLiteral("million-target.db"));
            const ChildRun backup = tool(dir, {"backup", "--project", "1", "--db", big, "--out", bigFile});
            const ChildRun inspect = tool(dir, {"inspect", bigFile});
            const ChildRun restore = tool(dir, {"restore", bigFile, "--db", bigTarget});
            const double peak = std::max({backup.peakMb(), inspect.peakMb(), restore.peakMb()});
            const double total = backup.ms + inspect.ms + restore.ms;
            const bool met = peak <= kMillionPeakMb;
            std::printf("1,000,000 rows, file %.1f MB: backup %.0f ms (%.1f MB), inspect %.0f ms (%.1f MB),"
                        " restore %.0f ms (%.1f MB)\n",
                        double(QFileInfo(bigFile).size()) / (1024.0 * 1024.0), backup.ms, backup.peakMb(),
                        inspect.ms, inspect.peakMb(), restore.ms, restore.peakMb());
            bench("kelvara backup, inspect and restore", "1,000,000 rows", total, "none", -1,
                  "done, peak <= 300 MB each", met, peak);
            allMet = allMet && met;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    std::printf("%s\n", allMet ? "every goal met" : "a goal was missed");
    return allMet ? 0 : 2;
}
