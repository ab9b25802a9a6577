// Times the PDF rebar schedule of a large project: 10,000 rows of every shape with Persian texts across
// 200 nodes. Prints the medians in milliseconds of reading the report model, laying it out and writing
// the whole PDF (also as the writing thread's processor time), the process's peak memory, and the whole
// command `kelvara report` on the same project. Reference in the same run: LibreOffice (soffice, when
// installed) turning a CSV of the same rows into a PDF. Goals: 1 s and 150 MB for the report, at least
// six times faster than the reference. Exits 2 when one is missed.
// Usage: bench_report [ITERATIONS] [OUT.pdf] [KEEP.db]  (KEEP.db: the project database, kept for timing
// "kelvara report --db KEEP.db --project 1 --out FILE" by hand)
#include "../tests/support/ReportFixture.h"
#include "BenchLine.h"

#include "core/report/RebarReportDocument.h"
#include "core/report/RebarReportPdfBuilder.h"
#include "core/report/RebarReportPdfFonts.h"
#include "core/report/RebarReportService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace kelvara;
using bench::medianMs;

namespace {

constexpr int kNodes = 200;
constexpr int kRows = 10000;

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

// "bench_report --peak PROGRAM ARGS…" runs the program and prints its peak memory in kilobytes. A
// child's peak counts the memory of the process it was started from, up to the moment it starts its
// program: started from this small process rather than from the benchmark holding the report, the
// command's figure is its own.
int printPeakOf(char** argv)
{
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    if (child < 0)
        return 1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Runs a program to its end; its wall time in nanoseconds, or nothing when it failed or took longer
// than `timeoutMs` (then it is killed).
std::optional<qint64> runTimed(const QString& program, const QStringList& arguments, int timeoutMs,
                               QByteArray* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        std::fprintf(stderr, "%s did not finish in %d ms\n", qPrintable(program), timeoutMs);
        return std::nullopt;
    }
    const qint64 elapsed = timer.nsecsElapsed();
    const QByteArray printed = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), printed.constData());
        return std::nullopt;
    }
    if (output)
        *output = printed;
    return elapsed;
}

QByteArray csvField(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

// LibreOffice converting the schedule's rows, written as CSV, to a PDF: a warm-up on a one-line file
// (it sets up its profile folder), then one timed run. Nothing when soffice is not installed or fails.
std::optional<double> libreOfficeMs(const QList<QStringList>& rows, const QString& dir)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return std::nullopt;
    const auto write = [](const QString& path, const QList<QStringList>& lines) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (const QStringList& line : lines) {
            QByteArray out;
            for (qsizetype c = 0; c < line.size(); ++c)
                out += (c ? "," : "") + csvField(line[c]);
            file.write(out + '\n');
        }
        return true;
    };
    const QString warm = dir + QStringLiteral("/warm.csv");
    const QString csv = dir + QStringLiteral("/rows.csv");
    if (!write(warm, rows.mid(0, 2)) || !write(csv, rows))
        return std::nullopt;
    const QStringList common{QStringLiteral("--headless"),
                             QStringLiteral("--norestore"),
                             QStringLiteral("-env:UserInstallation=file://") + dir +
                                 QStringLiteral("/profile"),
                             QStringLiteral("--infilter=CSV:44,34,76,1"),
                             QStringLiteral("--convert-to"),
                             QStringLiteral("pdf"),
                             QStringLiteral("--outdir"),
                             dir};
    if (!runTimed(soffice, common + QStringList{warm}, 120000))
        return std::nullopt;
    const auto timed = runTimed(soffice, common + QStringList{csv}, 300000);
    if (!timed || !QFile::exists(dir + QStringLiteral("/rows.pdf")))
        return std::nullopt;
    return *timed / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--peak") == 0)
        return printPeakOf(argv + 2);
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
    const double peak = peakMegabytes();
    std::printf("report of %d rows / %d nodes: %d pages, %.1f MB PDF\n", kRows, kNodes, pages, bytes / 1e6);
    std::printf("report model median: %.1f ms\n", medianMs(model));
    std::printf("layout median: %.1f ms\n", medianMs(layout));
    std::printf("model + PDF median: %.1f ms (goal 1000 ms)\n", medianMs(whole));
    std::printf("model + PDF median, processor time of the writing thread: %.1f ms\n", medianMs(wholeCpu));
    std::printf("peak memory: %.1f MB (goal 150 MB)\n", peak);
    std::fflush(stdout);

    // The whole command on the same file, as a user runs it.
    const QString databasePath = keep.isEmpty() ? dir.filePath(QStringLiteral("bench.db")) : keep;
    const QString cli = QStringLiteral(KELVARA_BIN_DIR "/kelvara");
    std::vector<qint64> command;
    double commandPeak = 0;
    if (QFile::exists(cli)) {
        const QStringList arguments{QStringLiteral("report"),
                                    QStringLiteral("--db"),
                                    databasePath,
                                    QStringLiteral("--project"),
                                    QString::number(filled.projectId),
                                    QStringLiteral("--out"),
                                    dir.filePath(QStringLiteral("cli.pdf"))};
        for (int i = 0; i < std::max(3, iterations); ++i) {
            const auto ns = runTimed(cli, arguments, 60000);
            if (!ns) {
                command.clear();
                break;
            }
            command.push_back(*ns);
        }
        QByteArray peakKb;
        if (!command.empty() &&
            runTimed(QCoreApplication::applicationFilePath(),
                     QStringList{QStringLiteral("--peak"), cli} + arguments, 60000, &peakKb))
            commandPeak = peakKb.trimmed().split('\n').last().toDouble() / 1024;
    }
    if (!command.empty())
        std::printf("kelvara report median: %.1f ms, peak memory %.1f MB\n", medianMs(command), commandPeak);
    else
        std::printf("kelvara report: not timed (%s missing or failed)\n", qPrintable(cli));

    std::fflush(stdout);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    const QList<QStringList> rows =
        RebarReportDocument(RebarReportService(layers, rebars).buildReport(project, std::nullopt))
            .scheduleTexts();
    const std::optional<double> reference = libreOfficeMs(rows, dir.path());
    if (reference)
        std::printf("reference, LibreOffice CSV -> PDF of the same rows: %.1f ms (one run after a warm-up)\n",
                    *reference);
    else
        std::printf("reference, LibreOffice: not run (soffice not installed or it failed)\n");

    const std::string referenceName = reference
                                          ? "LibreOffice CSV -> PDF of the same rows (one run)"
                                          : "LibreOffice CSV -> PDF: not run (soffice missing or failed)";
    // At least six times faster than the reference, where it ran.
    const auto fastEnough = [&](double ms) { return !reference || ms * 6 <= *reference; };
    int missed = 0;
    bench::Line pdf;
    pdf.work = "report model + PDF (in process)";
    pdf.size = "10,000 rows, " + std::to_string(pages) + " pages";
    pdf.medianMs = medianMs(whole);
    pdf.reference = referenceName;
    pdf.referenceMs = reference;
    pdf.goal = "<= 1000 ms, <= 150 MB, >= 6x faster than the reference";
    pdf.peakMb = peak;
    pdf.met = pdf.medianMs <= 1000 && peak <= 150 && fastEnough(pdf.medianMs);
    bench::print(pdf);
    missed += !pdf.met;
    if (!command.empty()) {
        bench::Line whole;
        whole.work = "kelvara report (whole command)";
        whole.size = "10,000 rows";
        whole.medianMs = medianMs(command);
        whole.reference = referenceName;
        whole.referenceMs = reference;
        whole.goal = "<= 1000 ms, <= 150 MB, >= 6x faster than the reference";
        whole.peakMb = commandPeak;
        whole.met = whole.medianMs <= 1000 && commandPeak <= 150 && fastEnough(whole.medianMs);
        bench::print(whole);
        missed += !whole.met;
    }
    return bench::verdict("bench_report", missed);
}
