// Times the schedule's exports of a large project: 10,000 rows of every shape with Persian texts across
// 200 nodes (the PDF benchmark's project, built in memory). Prints the medians in milliseconds of the
// XLSX workbook, the CSV and the BVBS file, and the process's peak memory after the workbook. Goals:
// XLSX ≤ 1000 ms and ≤ 150 MB, CSV ≤ 300 ms, BVBS ≤ 300 ms.
// Reference, timed in the same run: the rows' figures and texts joined into comma-separated lines by a
// plain loop of QString::number, without shapes, quoting or the report's rounding: the least any export
// of these rows costs, so each ratio says how much a format's own work adds on this machine today.
// Usage: bench_export [ITERATIONS] [OUT.xlsx]
#include "BenchLine.h"
#include "../tests/support/ReportFixture.h"

#include "core/export/BvbsWriter.h"
#include "core/export/ScheduleCsv.h"
#include "core/export/ScheduleXlsx.h"
#include "core/report/RebarReportService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace kelvara;
using bench::medianMs;

namespace {

constexpr int kNodes = 200;
constexpr int kRows = 10000;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The PDF benchmark's project (ReportFixture::fill) without the database: blocks, floors under them,
// elements under those, the rows spread evenly, the shapes in catalog order.
RebarReportData buildReport()
{
    std::vector<KelvaraProjectNode> nodes;
    std::vector<qint64> leaves;
    qint64 block = 0;
    qint64 floor = 0;
    for (int i = 0; i < kNodes; ++i) {
        KelvaraProjectNode node;
        node.id = i + 1;
        node.projectId = 1;
        node.sortOrder = i;
        if (i % 20 == 0) {
            block = *node.id;
            node.name = QStringLiteral("بلوک %1").arg(QChar(u'A' + i / 20 % 26));
        } else if (i % 5 == 1) {
            floor = *node.id;
            node.parentId = block;
            node.name = QStringLiteral("طبقه %1").arg(i % 20 / 5 + 1);
        } else {
            node.parentId = floor;
            node.name = QStringLiteral("تیر T%1").arg(i);
        }
        nodes.push_back(node);
        leaves.push_back(*node.id);
    }
    const auto& types = rebarShapeTypes();
    std::vector<KelvaraRebarItem> items;
    items.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        const qint64 node = leaves[size_t(r) * leaves.size() / size_t(kRows)];
        KelvaraRebarItem item = ReportFixture::row(1, node, types[size_t(r) % types.size()], r);
        item.id = r + 1;
        item.sortOrder = r;
        items.push_back(item);
    }
    KelvaraProject project = ReportFixture::project(QStringLiteral("مجتمع بزرگ نگین‌شهر"));
    project.id = 1;
    return RebarReportService::assemble(project, std::nullopt, nodes, items);
}

// The reference: every row's cells as plain text, joined.
QByteArray plainLines(const RebarReportData& data)
{
    QByteArray out;
    for (const RebarReportRow& row : data.rows) {
        const QStringList cells = {QString::number(row.rowNumber),
                                   row.usage,
                                   QString::number(row.diameter),
                                   QString::number(row.quantity),
                                   QString::number(row.length),
                                   QString::number(row.totalLength),
                                   QString::number(row.unitWeight),
                                   QString::number(row.totalWeight),
                                   row.nodePath};
        out += cells.join(QLatin1Char(',')).toUtf8();
        out += "\r\n";
    }
    return out;
}

std::vector<qint64> timeRuns(int iterations, const std::function<qint64()>& work, qint64& bytes)
{
    std::vector<qint64> runs;
    for (int i = 0; i < iterations; ++i) {
        QElapsedTimer timer;
        timer.start();
        bytes = work();
        runs.push_back(timer.nsecsElapsed());
    }
    return runs;
}

void benchLine(const char* work, double median, double reference, const char* goal, bool met,
               double peak = -1)
{
    std::printf("BENCH {\"work\":\"%s\",\"size\":\"10,000 rows\",\"median_ms\":%.1f,"
                "\"reference\":\"the same rows joined as plain text lines (QString::number)\","
                "\"reference_ms\":%.1f,\"ratio\":%.2f,\"goal\":\"%s\",\"met\":%s",
                work, median, reference, median / reference, goal, met ? "true" : "false");
    if (peak >= 0)
        std::printf(",\"peak_mb\":%.1f", peak);
    std::printf("}\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    QElapsedTimer building;
    building.start();
    const RebarReportData data = buildReport();
    std::printf("report model of %lld rows / %d nodes built in %.1f ms\n", qlonglong(data.rows.size()),
                kNodes, building.nsecsElapsed() / 1e6);

    qint64 bytes = 0;
    const double xlsx = medianMs(timeRuns(
        iterations,
        [&] {
            const QByteArray book = ScheduleXlsx::write(data);
            if (!out.isEmpty()) {
                QFile file(out);
                if (file.open(QIODevice::WriteOnly))
                    file.write(book);
            }
            return qint64(book.size());
        },
        bytes));
    const double xlsxPeak = peakMegabytes();
    std::printf("XLSX median: %.1f ms, %.1f MB workbook, peak memory %.1f MB (goals 1000 ms, 150 MB)\n", xlsx,
                bytes / 1e6, xlsxPeak);
    const double csv = medianMs(timeRuns(
        iterations, [&] { return qint64(ScheduleCsv::write(data).size()); }, bytes));
    std::printf("CSV median: %.1f ms, %.1f MB (goal 300 ms)\n", csv, bytes / 1e6);
    qint64 leftOut = 0;
    const double bvbs = medianMs(timeRuns(
        iterations,
        [&] {
            const BvbsExport written = BvbsWriter::write(data);
            leftOut = written.leftOut.size();
            return qint64(written.bytes.size());
        },
        bytes));
    std::printf("BVBS median: %.1f ms, %.1f MB, %lld rows left out (goal 300 ms)\n", bvbs, bytes / 1e6,
                qlonglong(leftOut));
    const double reference = medianMs(timeRuns(
        iterations, [&] { return qint64(plainLines(data).size()); }, bytes));
    std::printf("reference (plain text lines) median: %.1f ms\n", reference);

    const bool xlsxMet = xlsx <= 1000 && xlsxPeak <= 150;
    const bool csvMet = csv <= 300;
    const bool bvbsMet = bvbs <= 300;
    benchLine("schedule to XLSX", xlsx, reference, "≤ 1000 ms, ≤ 150 MB", xlsxMet, xlsxPeak);
    benchLine("schedule to CSV", csv, reference, "≤ 300 ms", csvMet);
    benchLine("schedule to BVBS", bvbs, reference, "≤ 300 ms", bvbsMet);
    const bool met = xlsxMet && csvMet && bvbsMet;
    std::printf(met ? "every goal met\n" : "a goal was missed\n");
    return met ? 0 : 2;
}
