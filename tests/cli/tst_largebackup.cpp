// A project of a million rebar rows goes through backup, inspect and restore with the command
// line tool, each run in memory that does not grow with the file (the file is larger than any
// buffer the tool may hold); a truncated copy is refused with nothing restored.
#include "ChildRun.h"
#include "LargeProject.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

namespace {

constexpr int kRows = 1000000;
constexpr int kNodes = 1000;
// Peak resident memory allowed to each run of the tool. A sanitizer's build keeps shadow memory and
// freed blocks aside: there only the work itself is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakKiB = 64L * 1024 * 1024 * 1024;
#else
constexpr long kPeakKiB = 300 * 1024;
#endif

// Runs the tool as its own process and takes its peak memory from the kernel's account of it.
ChildRun runMeasured(const QTemporaryDir& dir, const QStringList& args)
{
    const ChildRun run = runChild(dir, QByteArrayLiteral(KELVARA_BIN_DIR "/kelvara"), args);
    if (run.ms > 0) // it ran to its end
        qInfo("%s: %.1f s, peak %ld KiB", qPrintable(args.front()), run.ms / 1e3, run.peakKiB);
    return run;
}

// One project of kNodes nodes and kRows rows, each row with a long description and shape so that
// the file outgrows any buffer the tool may hold.
LargeProject millionRows()
{
    LargeProject project;
    project.name = "برج یک میلیونی";
    project.nodes = kNodes;
    project.roots = kNodes;
    project.nodeName = "طبقه ";
    project.rows = kRows;
    project.shape =
        R"({"type":"hook","a":1200,"b":350,"c":1200,"angle":135,"labels":["A","B","C"],"bend":4})";
    project.row = [](int i) {
        return LargeProjectRow{i % kNodes,
                               double(8 + 2 * (i % 12)),
                               1 + i % 40,
                               1.5 + (i % 23) * 0.25,
                               "آرماتور اصلی ستون محور " + std::to_string(i),
                               int64_t(i / kNodes)};
    };
    project.scratch = true;
    return project;
}

int64_t count(const QString& path, const char* sql)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet(sql).getInt64();
}

} // namespace

class LargeBackupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void millionRowsInBoundedMemory();
};

void LargeBackupTest::millionRowsInBoundedMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("KELVARA_DATA_DIR", dir.filePath(QStringLiteral("appdata")).toUtf8());
    const QString source = dir.filePath(QStringLiteral("source.db"));
    const QString target = dir.filePath(QStringLiteral("target.db"));
    const QString file = dir.filePath(QStringLiteral("million.kvb"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(makeLargeProject(source, millionRows()));
    qInfo("generated in %.1f s", double(timer.nsecsElapsed()) / 1e9);

    const ChildRun backup = runMeasured(dir, {"backup", "--project", "1", "--db", source, "--out", file});
    QVERIFY2(backup.exitCode == 0, backup.err.constData());
    QVERIFY2(backup.peakKiB < kPeakKiB, qPrintable(QStringLiteral("backup: %1 KiB").arg(backup.peakKiB)));
    // Larger than the tool could ever hold whole within its budget.
    qInfo("file: %lld bytes", QFileInfo(file).size());
    QVERIFY2(QFileInfo(file).size() > 2 * 300 * 1024 * 1024,
             qPrintable(QStringLiteral("file: %1 bytes").arg(QFileInfo(file).size())));

    const ChildRun inspect = runMeasured(dir, {"inspect", file});
    QVERIFY2(inspect.exitCode == 0, inspect.err.constData());
    QVERIFY2(inspect.peakKiB < kPeakKiB, qPrintable(QStringLiteral("inspect: %1 KiB").arg(inspect.peakKiB)));
    const auto summary = nlohmann::json::parse(inspect.out.toStdString());
    QCOMPARE(summary["rebar_count"].get<int64_t>(), int64_t(kRows));
    QCOMPARE(summary["node_count"].get<int64_t>(), int64_t(kNodes));

    const ChildRun restore = runMeasured(dir, {"restore", file, "--db", target});
    QVERIFY2(restore.exitCode == 0, restore.err.constData());
    QVERIFY2(restore.peakKiB < kPeakKiB, qPrintable(QStringLiteral("restore: %1 KiB").arg(restore.peakKiB)));
    const char* sums = "SELECT COUNT(*) * 1000003 + SUM(quantity) + SUM(LENGTH(description))"
                       " + CAST(SUM(total_weight) AS INTEGER) FROM rebar_items";
    QCOMPARE(count(target, "SELECT COUNT(*) FROM rebar_items"), int64_t(kRows));
    QCOMPARE(count(target, sums), count(source, sums));

    // Cut among the rows (still far too large to be read whole): refused as no backup, and not one
    // of its rows stays.
    {
        QFile cut(file);
        // At the end of a line, so the text stays UTF-8 and only its JSON is cut short.
        QVERIFY(cut.open(QIODevice::ReadWrite));
        const qint64 around = cut.size() / 10;
        QVERIFY(cut.seek(around - 4096));
        const QByteArray before = cut.read(4096);
        QVERIFY(before.lastIndexOf('\n') > 0);
        cut.close();
        QVERIFY(cut.resize(around - 4096 + before.lastIndexOf('\n') + 1));
    }
    const ChildRun truncated = runMeasured(dir, {"restore", file, "--db", target});
    QCOMPARE(truncated.exitCode, 2);
    QVERIFY2(truncated.peakKiB < kPeakKiB,
             qPrintable(QStringLiteral("truncated: %1 KiB").arg(truncated.peakKiB)));
    QCOMPARE(QString::fromUtf8(truncated.err).trimmed(),
             QStringLiteral("ساختار فایل پشتیبان معتبر نیست. این فایل احتمالاً یک فایل KVB دورنیکا نیست."));
    QCOMPARE(count(target, "SELECT COUNT(*) FROM rebar_items"), int64_t(kRows));
    QCOMPARE(count(target, "SELECT COUNT(*) FROM projects"), int64_t(1));
}

QTEST_GUILESS_MAIN(LargeBackupTest)
#include "tst_largebackup.moc"
