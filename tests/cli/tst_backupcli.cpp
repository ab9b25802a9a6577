/*
 * Runs the kelvara command-line program through runKelvara and checks backup, inspect and restore
 * of projects between SQLite database files, plus how it refuses bad input and reports storage
 * failures. initTestCase builds one shared source database with two projects. Each project has a
 * two-level layer tree and two identical rebar items, and the later tests rely on the projects
 * having ids 1 and 2. Every run uses an appdata folder and a Documents folder inside one temporary
 * directory. Refusals expect exit code 2 and storage failures exit code 1; both require empty
 * stdout and unchanged files.
 */
#include "CliRun.h"
#include "SmallDisk.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/util/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <memory>
#include <nlohmann/json.hpp>

using namespace kelvara;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a file that does not
// exist compares equal before and after a run.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The third argument turns off exceptions, so malformed output yields a discarded value instead of
// throwing inside parse.
nlohmann::json parsed(const QString& text)
{
    return nlohmann::json::parse(text.toStdString(), nullptr, false);
}

} // namespace

class BackupCliTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void backupInspectRestore();
    void backupIntoLibrary();
    void refusals_data();
    void refusals();
    void databaseAndDiskFailures_data();
    void databaseAndDiskFailures();

private:
    // Every run shares the same appdata folder under m_dir, across all test functions.
    CliResult kelvara(const QStringList& args) { return runKelvara(args, m_dir.filePath("appdata")); }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Holds every file the tests create; it is removed with the test object.
    QTemporaryDir m_dir;
    QString m_source;
};

void BackupCliTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any run, so a backup without --out lands under this folder, as backupIntoLibrary
    // checks.
    qputenv("KELVARA_DOCUMENTS_DIR", path("Documents").toUtf8());
    m_source = path("source.db");
    KelvaraDatabase database(m_source);
    ProjectRepository projects(database);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    // Created in this order, the first name gets project id 1 and the second id 2, which every
    // later test assumes.
    for (const QString& name : {QStringLiteral("برج مهر"), QStringLiteral("ویلا")}) {
        KelvaraProject record;
        record.name = name;
        const qint64 project = projects.create(record);
        // A root layer and one child give two nodes per project, so a backup of both reports
        // node_count 4.
        const qint64 top = layers.create(project, std::nullopt, QStringLiteral("بلوک"));
        const qint64 floor = layers.create(project, top, QStringLiteral("طبقه"));
        KelvaraRebarItem item;
        item.projectId = project;
        item.nodeId = floor;
        item.diameter = 12;
        item.quantity = 3;
        item.length = 2.5;
        item.unitWeight = 0.889;
        // Derived values are stored as given: 3 × 2.5 = 7.5 and 7.5 × 0.889 ≈ 6.667.
        item.totalLength = 7.5;
        item.totalWeight = 6.667;
        rebars.create(item);
        // The same item is stored twice, giving two rebars per project and rebar_count 4 for both.
        rebars.create(item);
    }
}

void BackupCliTest::backupInspectRestore()
{
    // Ids are passed in both the separate and the "=" spelling, 2 before 1; the checks below show
    // the backup keeps that order.
    const CliResult backup =
        kelvara({"backup", "--project", "2", "--project=1", "--db", m_source, "--out", path("both.kvb")});
    QCOMPARE(backup.exitCode, 0);
    QCOMPARE(QString::fromStdString(parsed(backup.out)["path"].get<std::string>()),
             QDir::toNativeSeparators(path("both.kvb")));

    const CliResult inspect = kelvara({"inspect", path("both.kvb")});
    QCOMPARE(inspect.exitCode, 0);
    const nlohmann::json summary = parsed(inspect.out);
    QCOMPARE(summary["project_count"].get<int>(), 2);
    QCOMPARE(summary["node_count"].get<int>(), 4);
    QCOMPARE(summary["rebar_count"].get<int>(), 4);
    QCOMPARE(summary["file_name"].get<std::string>(), std::string("both.kvb"));
    // The first name is project 2's, so inspect lists projects in the order they were backed up.
    QCOMPARE(QString::fromStdString(summary["project_names"][0].get<std::string>()), QStringLiteral("ویلا"));

    const CliResult restore = kelvara({"restore", path("both.kvb"), "--db", path("target.db")});
    QCOMPARE(restore.exitCode, 0);
    // Restoring into a new database assigns fresh ids 1 and 2 in backup order, so id 1 now holds
    // project 2's name.
    QVERIFY(parsed(restore.out)["project_ids"] == nlohmann::json::parse("[1, 2]"));
    KelvaraDatabase target(path("target.db"));
    QCOMPARE(ProjectRepository(target).getById(1)->name, QStringLiteral("ویلا"));
    QCOMPARE(RebarRepository(target).getByProject(2).size(), size_t(2));
}

void BackupCliTest::backupIntoLibrary()
{
    const CliResult backup = kelvara({"backup", "--project", "1", "--db", m_source});
    QCOMPARE(backup.exitCode, 0);
    const QString written = QString::fromStdString(parsed(backup.out)["path"].get<std::string>());
    // Without --out the file goes to kelvara_backups under the Documents folder, named from the
    // project name with its space turned into an underscore.
    QCOMPARE(QFileInfo(written).absolutePath(),
             QFileInfo(path("Documents/kelvara_backups")).absoluteFilePath());
    QVERIFY(QFileInfo(written).fileName().startsWith(QStringLiteral("برج_مهر_")));
    QVERIFY(QFileInfo(written).fileName().endsWith(QStringLiteral(".kvb")));
    QCOMPARE(kelvara({"inspect", written}).exitCode, 0);
}

void BackupCliTest::refusals_data()
{
    // Each row gives relative arguments, the bytes to write into the input file first (empty for
    // none) and a text that stderr must contain.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("inspect junk") << QStringList{"inspect", "junk.kvb"} << QByteArray("junk")
                                  << QStringLiteral(
                                         "ساختار فایل پشتیبان معتبر نیست. این فایل احتمالاً یک فایل "
                                         "KVB دورنیکا نیست.");
    QTest::newRow("restore wrong kind")
        << QStringList{"restore", "other.kvb", "--db", "target.db"} << QByteArray(R"({"format":"other"})")
        << QStringLiteral("این فایل، فایل پشتیبان معتبر کلوارا نیست.");
    QTest::newRow("restore a cycle")
        << QStringList{"restore", "cycle.kvb", "--db", "target.db"}
        << QByteArray(R"({"format":"kelvara-project-backup","format_version":1,"application":"dornika",
"module":"kelvara","projects":[{"project":{"name":"x"},"nodes":[{"id":1,"parent_id":2},{"id":2,"parent_id":1}],
"rebars":[]}]})")
        << QStringLiteral("ساختار شاخه‌های فایل پشتیبان نامعتبر است؛ ارتباط "
                          "بین "
                          "شاخه‌ها "
                          "قابل "
                          "بازیابی "
                          "نیست.");
    // Project 1 exists and 99 does not; the whole backup must be refused and never.kvb must not
    // appear.
    QTest::newRow("backup unknown project")
        << QStringList{"backup", "--project", "1",     "--project", "99",
                       "--db",   "source.db", "--out", "never.kvb"}
        << QByteArray() << QStringLiteral("پروژه «99» در پایگاه داده پیدا نشد.");
    QTest::newRow("backup without project") << QStringList{"backup", "--db", "source.db"} << QByteArray()
                                            << QStringLiteral("at least one --project ID is needed");
}

// Refused input: exit 2, the reason on stderr, nothing on stdout, no file and no row changed.
void BackupCliTest::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    // Relative file names are moved into m_dir, so "source.db" becomes the shared source database.
    for (QString& arg : args) {
        if (arg.endsWith(QLatin1String(".kvb")) || arg.endsWith(QLatin1String(".db")))
            arg = m_dir.filePath(arg);
    }
    // In rows with content, args[1] is the input file that inspect or restore reads.
    if (!file.isEmpty()) {
        QFile out(args[1]);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    // target.db may not exist yet; then both snapshots are empty and must stay so.
    const QByteArray targetBefore = fileBytes(path("target.db"));
    const QByteArray sourceBefore = fileBytes(m_source);
    const CliResult result = kelvara(args);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    QCOMPARE(fileBytes(path("target.db")), targetBefore);
    QCOMPARE(fileBytes(m_source), sourceBefore);
    QVERIFY(!QFileInfo::exists(path("never.kvb")));
}

void BackupCliTest::databaseAndDiskFailures_data()
{
    // setup chooses how the database is prepared; the {db}, {backup}, {source} and {out}
    // placeholders in args are filled in below.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString locked = QStringLiteral(
        "پایگاه داده %1 در دست برنامهٔ دیگری است و فعلاً خوانده "
        "نمی‌شود. آن برنامه را ببندید و دوباره تلاش کنید.");
    const QString full =
        QStringLiteral("دیسک پر است و فایل %1 نوشته نشد. کمی جا باز کنید و دوباره تلاش کنید.");
    QTest::newRow("locked, read") << "locked" << QStringList{"info", "--db", "{db}"} << locked;
    // "held" takes a write lock that still allows reading, so only the restore's write is blocked.
    QTest::newRow("locked, restored into")
        << "held" << QStringList{"restore", "{backup}", "--db", "{db}"} << locked;
    QTest::newRow("damaged")
        << "damaged" << QStringList{"info", "--db", "{db}"}
        << QStringLiteral(
               "فایل پایگاه داده %1 آسیب‌دیده است یا پایگاه دادهٔ "
               "کلوارا "
               "نیست و خوانده نمی‌شود.");
    QTest::newRow("unopenable")
        << "unopenable" << QStringList{"list", "--db", "{db}"}
        << QStringLiteral(
               "فایل پایگاه داده %1 باز نمی‌شود: پوشهٔ آن وجود "
               "ندارد "
               "یا "
               "اجازهٔ دسترسی به آن نیست.");
    QTest::newRow("full disk, restored into")
        << "full" << QStringList{"restore", "{backup}", "--db", "{db}"}
        << QStringLiteral("دیسک پر است و پایگاه داده %1 نوشته نشد؛ هیچ تغییری در آن ذخیره نشد. کمی جا باز "
                          "کنید و دوباره تلاش کنید.");
    QTest::newRow("full disk, backup written")
        << "full" << QStringList{"backup", "--project", "1", "--db", "{source}", "--out", "{out}.kvb"}
        << full;
    QTest::newRow("full disk, report written")
        << "full" << QStringList{"report", "--project", "1", "--db", "{source}", "--out", "{out}.pdf"}
        << full;
}

// Failures of the database or the disk: exit 1 and the Persian sentence the program uses, naming the
// file, never SQLite's or the system's English; nothing changed.
void BackupCliTest::databaseAndDiskFailures()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // A fresh directory per row keeps each row's database apart from the others.
    QTemporaryDir dir;
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<SQLite::Database> other;
    QByteArray before;
    QString db = dir.filePath(QStringLiteral("kelvara.db"));
    const QString backup = dir.filePath(QStringLiteral("both.kvb"));
    // A backup of both projects is made every row for the restore rows to read.
    QCOMPARE(
        kelvara({"backup", "--project", "1", "--project", "2", "--db", m_source, "--out", backup}).exitCode,
        0);
    if (setup == QLatin1String("locked") || setup == QLatin1String("held")) {
        // The temporary creates the database file and closes its handle at once.
        KelvaraDatabase(db).database();
        // Read before the lock is taken: closing any other handle of the file in this process would
        // drop the lock.
        before = fileBytes(db);
        other = std::make_unique<SQLite::Database>(db.toStdString(), SQLite::OPEN_READWRITE);
        // BEGIN EXCLUSIVE blocks other connections from reading and writing; BEGIN IMMEDIATE
        // blocks only their writes.
        other->exec(setup == QLatin1String("locked") ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE");
    } else if (setup == QLatin1String("damaged")) {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Repeating a text line gives a non-empty file that does not start with SQLite's header.
        file.write(QByteArray("این یک پایگاه داده نیست\n").repeated(200));
    } else if (setup == QLatin1String("unopenable")) {
        // The folder does not exist, so the program cannot create the file there.
        db = dir.filePath(QStringLiteral("no/such/folder/kelvara.db"));
    } else if (setup == QLatin1String("full")) {
        // A 1 MiB file system is used; the row is skipped where mounting is not permitted.
        disk = std::make_unique<SmallDisk>(1024 * 1024);
        if (!disk->isMounted())
            QSKIP("no right to mount a small file system here");
        db = disk->filePath(QStringLiteral("kelvara.db"));
        KelvaraDatabase(db).database();
        // Filled after the database is created, so the program's next write finds no space.
        QVERIFY(disk->fill());
    }
    // On the small disk, outputs are placed where writing them must fail.
    const QString out =
        disk ? disk->filePath(QStringLiteral("written")) : dir.filePath(QStringLiteral("written"));
    QString written;
    for (QString& arg : args) {
        arg.replace(QLatin1String("{db}"), db)
            .replace(QLatin1String("{backup}"), backup)
            .replace(QLatin1String("{source}"), m_source)
            .replace(QLatin1String("{out}"), out);
        // Remembers the argument naming the output file; it stays empty for rows without {out},
        // and then the message names the database.
        if (arg.startsWith(out))
            written = arg;
    }
    // Locked rows took their snapshot before the lock.
    if (!other)
        before = fileBytes(db);

    const CliResult result = kelvara(args);
    // Released right after the run, so the checks below read the file without a lock.
    if (other)
        other->exec("ROLLBACK");
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.out.isEmpty());
    const QString file = isolatedPath(written.isEmpty() ? db : written);
    // The whole of stderr must match, so any extra SQLite or system text fails the test.
    QCOMPARE(result.err, QStringLiteral("kelvara: ") + message.arg(file) + QLatin1Char('\n'));
    QCOMPARE(fileBytes(db), before);
    // A failed write must not leave a partial output file behind.
    if (!written.isEmpty())
        QVERIFY(!QFileInfo::exists(written));
}

// Runs the tests without a GUI; the moc include is needed because the Q_OBJECT class is declared
// in this source file.
QTEST_GUILESS_MAIN(BackupCliTest)
#include "tst_backupcli.moc"
