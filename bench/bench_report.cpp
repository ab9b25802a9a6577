// Times the PDF rebar schedule of a large project: 10,000 rows of every shape with Persian texts across
// 200 nodes. Prints the medians in milliseconds of reading the report model, laying it out and writing
// the whole PDF (also as the writing thread's processor time), and the process's peak memory. Budget: 1 s for
// the whole report, 150 MB peak. Usage: bench_report [ITERATIONS] [OUT.pdf] [KEEP.db]  (KEEP.db: the project
// database, kept for timing "kelvara report --db KEEP.db --project 1 --out FILE")
#include "../tests/support/ReportFixture.h"

#include "core/report/RebarReportDocument.h"
#include "core/report/RebarReportPdfBuilder.h"
#include "core/report/RebarReportPdfFonts.h"
#include "core/report/RebarReportService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <time.h>
#include <vector>

using namespace kelvara;

namespace {

constexpr int kNodes = 200;
constexpr int kRows = 10000;

double medianMs(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const size_t n = nanoseconds.size();
    const double middle =
        n % 2 ? double(nanoseconds[n / 2]) : (nanoseconds[n / 2 - 1] + nanoseconds[n / 2]) / 2.0;
    return middle / 1e6;
}

// This thread's processor time: on a busy machine the wall clock also counts the time other programs
// hold the cores.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    QTemporaryDir dir;
    const QString keep = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (!keep.isEmpty())
        QFile::remove(keep);
    KelvaraDatabase database(keep.isEmpty() ? dir.filePath(QStringLiteral("bench.db")) : keep);
    const auto filled =
        ReportFixture::fill(database, QStringLiteral("مجتمع بزرگ نگین‌شهر"), kNodes, kRows);
    const KelvaraProject project = *ProjectRepository(database).getById(filled.projectId);
    RebarReportPdfFonts::setSearchDirs({QStringLiteral(KELVARA_BIN_DIR "/data/assets/fonts")});
    RebarReportPdfFonts::ensureLoaded();
    if (!RebarReportPdfFonts::hasReportFamily())
        std::fprintf(stderr, "report fonts not found; the default font stands in\n");

    std::vector<qint64> model, layout, whole, wholeCpu;
    int pages = 0;
    qint64 bytes = 0;
    for (int i = 0; i < iterations; ++i) {
        QElapsedTimer timer;
        timer.start();
        LayerRepository layers(database);
        RebarRepository rebars(database);
        const RebarReportData data = RebarReportService(layers, rebars).buildReport(project, std::nullopt);
        model.push_back(timer.nsecsElapsed());

        QElapsedTimer laying;
        laying.start();
        pages = RebarReportDocument(data).pageCount();
        layout.push_back(laying.nsecsElapsed());

        timer.restart();
        const qint64 cpuStart = threadCpuNs();
        const QByteArray pdf = RebarReportPdfBuilder::build(
            RebarReportService(layers, rebars).buildReport(project, std::nullopt));
        whole.push_back(timer.nsecsElapsed());
        wholeCpu.push_back(threadCpuNs() - cpuStart);
        bytes = pdf.size();
        if (!out.isEmpty() && i == 0) {
            QFile file(out);
            if (file.open(QIODevice::WriteOnly))
                file.write(pdf);
        }
    }
    std::printf("report of %d rows / %d nodes: %d pages, %.1f MB PDF\n", kRows, kNodes, pages, bytes / 1e6);
    std::printf("report model median: %.1f ms\n", medianMs(model));
    std::printf("layout median: %.1f ms\n", medianMs(layout));
    std::printf("model + PDF median: %.1f ms (budget 1000 ms)\n", medianMs(whole));
    std::printf("model + PDF median, processor time of the writing thread: %.1f ms\n", medianMs(wholeCpu));
    std::printf("peak memory: %.1f MB (budget 150 MB)\n", peakMegabytes());
    return 0;
}
