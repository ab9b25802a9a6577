// A project of a million rebar rows goes through backup, inspect and restore with the command
// line tool, each run in memory that does not grow with the file (the file is larger than any
// buffer the tool may hold); a truncated copy is refused with nothing restored.
#include "core/db/KelvaraDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace kelvara;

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

struct Run {
    int exitCode = -1;
    long peakKiB = 0;
    QByteArray out;
    QByteArray err;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the tool as its own process and takes its peak memory from the kernel's account of it.
Run runMeasured(const QTemporaryDir& dir, const QStringList& args)
{
    const QByteArray program = QByteArrayLiteral(KELVARA_BIN_DIR "/kelvara");
    std::vector<QByteArray> held{program};
    for (const QString& arg : args)
        held.push_back(arg.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& arg : held)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray outPath = dir.filePath(QStringLiteral("stdout")).toUtf8();
    const QByteArray errPath = dir.filePath(QStringLiteral("stderr")).toUtf8();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Run run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    qInfo("%s: %.1f s, peak %ld KiB", qPrintable(args.front()), double(timer.nsecsElapsed()) / 1e9,
          run.peakKiB);
    run.out = readAll(QString::fromUtf8(outPath));
    run.err = readAll(QString::fromUtf8(errPath));
    return run;
}

// Runs `work` in a child process of its own. A child's peak memory as the kernel counts it starts
// from its parent's peak (the child shares the parent's memory until it starts the tool): what
// the test does with much memory is done in such a child, so the tool's own figures stay its own.
bool inChild(const std::function<void()>& work)
{
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One project of kNodes nodes and kRows rows, written with SQLite directly in one transaction.
void fillRows(const QString& path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    // Only a test's scratch database: no journal, no waiting for the disk, room for the indexes.
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -262144");
    SQLite::Transaction transaction(db);
    // The indexes of the rows are built once they are all in, as a restore does.
    std::vector<std::string> names;
    std::vector<std::string> indexes;
    {
        SQLite::Statement query(db, "SELECT name, sql FROM sqlite_master WHERE type = 'index'"
                                    " AND tbl_name = 'rebar_items' AND sql IS NOT NULL");
        while (query.executeStep()) {
            names.push_back(query.getColumn(0).getString());
            indexes.push_back(query.getColumn(1).getString());
        }
    }
    for (const std::string& name : names)
        db.exec("DROP INDEX \"" + name + "\"");
    const char* now = "2024-03-20T14:07:09.123";
    db.exec("INSERT INTO projects (name, employer, created_at, updated_at)"
            " VALUES ('برج یک میلیونی', 'کارفرما', '2024-03-20T14:07:09.123', '2024-03-20T14:07:09.123')");
    const int64_t project = db.getLastInsertRowid();
    SQLite::Statement node(db,
                           "INSERT INTO project_nodes (project_id, parent_id, name, sort_order, created_at,"
                           " updated_at) VALUES (?, NULL, ?, ?, ?, ?)");
    std::vector<int64_t> nodes;
    for (int i = 0; i < kNodes; ++i) {
        node.reset();
        node.bind(1, project);
        node.bind(2, "طبقه " + std::to_string(i));
        node.bind(3, i);
        node.bind(4, now);
        node.bind(5, now);
        node.exec();
        nodes.push_back(db.getLastInsertRowid());
    }
    SQLite::Statement insert(db, "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length,"
                                 " spacing, usage, description, shape_data, unit_weight, total_length,"
                                 " total_weight, sort_order, created_at, updated_at)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const std::string shape =
        R"({"type":"hook","a":1200,"b":350,"c":1200,"angle":135,"labels":["A","B","C"],"bend":4})";
    for (int i = 0; i < kRows; ++i) {
        const double d = 8 + 2 * (i % 12);
        const int64_t quantity = 1 + i % 40;
        const double length = 1.5 + (i % 23) * 0.25;
        insert.reset();
        insert.bind(1, project);
        insert.bind(2, nodes[size_t(i % kNodes)]);
        insert.bind(3, d);
        insert.bind(4, quantity);
        insert.bind(5, length);
        insert.bind(6, 20.0);
        insert.bind(7, "ستون");
        insert.bind(8, "آرماتور اصلی ستون محور " + std::to_string(i));
        insert.bind(9, shape);
        insert.bind(10, d * d / 162);
        insert.bind(11, double(quantity) * length);
        insert.bind(12, double(quantity) * length * d * d / 162);
        insert.bind(13, int64_t(i / kNodes));
        insert.bind(14, now);
        insert.bind(15, now);
        insert.exec();
    }
    for (const std::string& sql : indexes)
        db.exec(sql);
    transaction.commit();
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
    KelvaraDatabase(source).database(); // the program's schema
    QVERIFY(inChild([&] { fillRows(source); }));
    qInfo("generated in %.1f s", double(timer.nsecsElapsed()) / 1e9);

    const Run backup = runMeasured(dir, {"backup", "--project", "1", "--db", source, "--out", file});
    QVERIFY2(backup.exitCode == 0, backup.err.constData());
    QVERIFY2(backup.peakKiB < kPeakKiB, qPrintable(QStringLiteral("backup: %1 KiB").arg(backup.peakKiB)));
    // Larger than the tool could ever hold whole within its budget.
    qInfo("file: %lld bytes", QFileInfo(file).size());
    QVERIFY2(QFileInfo(file).size() > 2 * 300 * 1024 * 1024,
             qPrintable(QStringLiteral("file: %1 bytes").arg(QFileInfo(file).size())));

    const Run inspect = runMeasured(dir, {"inspect", file});
    QVERIFY2(inspect.exitCode == 0, inspect.err.constData());
    QVERIFY2(inspect.peakKiB < kPeakKiB, qPrintable(QStringLiteral("inspect: %1 KiB").arg(inspect.peakKiB)));
    const auto summary = nlohmann::json::parse(inspect.out.toStdString());
    QCOMPARE(summary["rebar_count"].get<int64_t>(), int64_t(kRows));
    QCOMPARE(summary["node_count"].get<int64_t>(), int64_t(kNodes));

    const Run restore = runMeasured(dir, {"restore", file, "--db", target});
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
    const Run truncated = runMeasured(dir, {"restore", file, "--db", target});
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
