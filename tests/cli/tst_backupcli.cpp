#include "CliRun.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace kelvara;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

private:
    CliResult kelvara(const QStringList& args) { return runKelvara(args, m_dir.filePath("appdata")); }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    QString m_source;
};

void BackupCliTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("KELVARA_DOCUMENTS_DIR", path("Documents").toUtf8());
    m_source = path("source.db");
    KelvaraDatabase database(m_source);
    ProjectRepository projects(database);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    for (const QString& name : {QStringLiteral("برج مهر"), QStringLiteral("ویلا")}) {
        KelvaraProject record;
        record.name = name;
        const qint64 project = projects.create(record);
        const qint64 top = layers.create(project, std::nullopt, QStringLiteral("بلوک"));
        const qint64 floor = layers.create(project, top, QStringLiteral("طبقه"));
        KelvaraRebarItem item;
        item.projectId = project;
        item.nodeId = floor;
        item.diameter = 12;
        item.quantity = 3;
        item.length = 2.5;
        item.unitWeight = 0.889;
        item.totalLength = 7.5;
        item.totalWeight = 6.667;
        rebars.create(item);
        rebars.create(item);
    }
}

void BackupCliTest::backupInspectRestore()
{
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
    QCOMPARE(QString::fromStdString(summary["project_names"][0].get<std::string>()), QStringLiteral("ویلا"));

    const CliResult restore = kelvara({"restore", path("both.kvb"), "--db", path("target.db")});
    QCOMPARE(restore.exitCode, 0);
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
    QCOMPARE(QFileInfo(written).absolutePath(),
             QFileInfo(path("Documents/kelvara_backups")).absoluteFilePath());
    QVERIFY(QFileInfo(written).fileName().startsWith(QStringLiteral("برج_مهر_")));
    QVERIFY(QFileInfo(written).fileName().endsWith(QStringLiteral(".kvb")));
    QCOMPARE(kelvara({"inspect", written}).exitCode, 0);
}

void BackupCliTest::refusals_data()
{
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
        << QStringLiteral("ساختار شاخه‌های فایل پشتیبان نامعتبر است؛ ارتباط بین شاخه‌ها قابل "
                          "بازیابی "
                          "نیست.");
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
    for (QString& arg : args) {
        if (arg.endsWith(QLatin1String(".kvb")) || arg.endsWith(QLatin1String(".db")))
            arg = m_dir.filePath(arg);
    }
    if (!file.isEmpty()) {
        QFile out(args[1]);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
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

QTEST_GUILESS_MAIN(BackupCliTest)
#include "tst_backupcli.moc"
