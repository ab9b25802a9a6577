// Times opening the database: a new file (open + schema creation) and an existing current file.
// Prints the median of each in milliseconds. Usage: bench_database [ITERATIONS]
#include "BenchLine.h"
#include "core/db/KelvaraDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kelvara;
using bench::medianMs;

namespace {

// Times open + database() only; closing the file happens outside the measured span.
qint64 timeOpen(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    KelvaraDatabase database(path);
    database.database();
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    try {
        std::vector<qint64> create;
        for (int i = 0; i <= iterations; ++i) {
            const qint64 ns = timeOpen(dir.filePath(QStringLiteral("new-%1.db").arg(i)));
            if (i > 0) // the first run warms up the library and the file system
                create.push_back(ns);
        }

        const QString existing = dir.filePath(QStringLiteral("existing.db"));
        KelvaraDatabase(existing).database();
        std::vector<qint64> open;
        for (int i = 0; i <= iterations; ++i) {
            const qint64 ns = timeOpen(existing);
            if (i > 0)
                open.push_back(ns);
        }

        std::printf("iterations: %d\n", iterations);
        std::printf("create new database (open + schema): median %.3f ms\n", medianMs(create));
        std::printf("open existing version-5 database:    median %.3f ms\n", medianMs(open));
        bench::print({"create a new database (open + schema)", "empty file", medianMs(create), "none",
                      std::nullopt, "none (measured)", true, std::nullopt});
        bench::print({"open an existing database", "empty file", medianMs(open), "none", std::nullopt,
                      "none (measured)", true, std::nullopt});
        return bench::verdict("bench_database", 0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_database: %s\n", error.what());
        return 1;
    }
    return 0;
}
