/*
 * Runs the kelvara program as a child process and checks its global behaviour: --version, the help
 * text, usage errors, and the info command. The info command opens or creates a database and
 * prints its path, schema version and row counts as JSON. Usage errors must exit with 2, print the
 * usage text and leave the working directory empty. Database failures must exit with 1, write
 * nothing on standard output and leave existing files byte for byte unchanged. Some tests prepare
 * database files first with KelvaraDatabase or SQLiteCpp, and all files live in the temporary
 * directory.
 */
#include "CliRun.h"
#include "core/config/BuildInfo.h"
#include "core/db/KelvaraDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <nlohmann/json.hpp>

using namespace kelvara;

namespace {

using Result = CliResult;

// Returns an empty array when the file cannot be opened, so a file that does not exist and an
// empty file compare equal. Used to prove that a run left a file's bytes untouched.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True when any UTF-16 unit falls in the Unicode Arabic block U+0600–U+06FF, which Persian script
// uses. This checks that an error message is localised without pinning its exact wording.
bool hasPersian(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

} // namespace

class CliTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void version();
    void help_data();
    void help();
    void badUsage_data();
    void badUsage();
    void infoOnNewFile_data();
    void infoOnNewFile();
    void infoCountsRows();
    void infoDefaultsToDataFolder();
    void infoRefusesNewerFile();
    void infoFailsCleanly_data();
    void infoFailsCleanly();

private:
    // Runs the built program with the data folder pointed into the temporary directory, so nothing
    // of the user's is touched even when a command falls back to the program's own database.
    Result kelvara(const QStringList& args, const QString& dataDir = {}, const QString& workDir = {})
    {
        return runKelvara(args, dataDir.isEmpty() ? m_dir.filePath("appdata") : dataDir, workDir);
    }

    // Holds every data folder, working directory and database file these tests create.
    QTemporaryDir m_dir;
};

// Checks that the process ended normally and that its exit code matches, printing standard error
// on a mismatch. The do/while(false) wrapper makes the macro one statement, and the QTest macros
// inside return from the calling test function on failure.
#define QCOMPARE_EXIT(result, code)                                                                          \
    do {                                                                                                     \
        QCOMPARE((result).status, QProcess::NormalExit);                                                     \
        QVERIFY2((result).exitCode == (code), qPrintable((result).err));                                     \
    } while (false)

void CliTest::version()
{
    const Result result = kelvara({"--version"});
    QCOMPARE_EXIT(result, 0);
    // The project version, and the build's commit in brackets when it was built from a checkout.
    QCOMPARE(BuildInfo::version(), QStringLiteral(KELVARA_VERSION));
    QCOMPARE(result.out, QStringLiteral("kelvara ") + BuildInfo::versionText() + QLatin1Char('\n'));
    const QString commit = BuildInfo::buildNumber();
    // The commit is either empty or a lowercase hex hash of 7 to 40 characters.
    QVERIFY(commit.isEmpty() ||
            QRegularExpression(QStringLiteral("^[0-9a-f]{7,40}$")).match(commit).hasMatch());
    QCOMPARE(result.err, QString());
}

void CliTest::help_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("mentions");
    // The top-level help must name every command, option and environment variable listed here.
    const QStringList overview = {
        "info", "--version", "--help", "KELVARA_DATA_DIR", "KELVARA_DOCUMENTS_DIR", "KELVARA_CONFIG",
        // every command with its options, and each summary to its end
        "export --project ID", "xlsx|csv|bvbs", "--cutting-plan", "cut --project ID", "--kerf",
        "rounded as stored"};
    QTest::newRow("--help") << QStringList{"--help"} << overview;
    QTest::newRow("-h") << QStringList{"-h"} << overview;
    // info --help prints that command's own help and is checked only for its name and its --db
    // option.
    QTest::newRow("info --help") << QStringList{"info", "--help"} << QStringList{"info", "--db PATH"};
}

void CliTest::help()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, mentions);
    const Result result = kelvara(args);
    QCOMPARE_EXIT(result, 0);
    QCOMPARE(result.err, QString());
    // Each mention is checked on its own, so a failure names the exact word that was absent.
    for (const QString& word : mentions)
        QVERIFY2(result.out.contains(word), qPrintable(word));
}

void CliTest::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("no command") << QStringList{} << "no command";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "frobnicate";
    QTest::newRow("unknown global option") << QStringList{"--frobnicate"} << "--frobnicate";
    QTest::newRow("unknown command option") << QStringList{"info", "--bogus"} << "--bogus";
    QTest::newRow("missing value") << QStringList{"info", "--db"} << "--db";
    // --db= with nothing after the sign counts as an absent value, not an empty path.
    QTest::newRow("empty value") << QStringList{"info", "--db="} << "--db";
    // A second --db is refused instead of letting one of the values win.
    QTest::newRow("repeated option") << QStringList{"info", "--db", "a.db", "--db", "b.db"} << "--db";
    QTest::newRow("stray argument") << QStringList{"info", "extra"} << "extra";
}

void CliTest::badUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, complaint);
    // Each row gets its own working directory named after its data tag, for example "usage-empty
    // value", so the emptiness check below sees only that run's files.
    const QString workDir = m_dir.filePath(QStringLiteral("usage-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(workDir));

    const Result result = kelvara(args, {}, workDir);
    QCOMPARE_EXIT(result, 2);
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.contains(complaint), qPrintable(result.err));
    // Every usage complaint is followed by the usage text.
    QVERIFY2(result.err.contains("Usage: kelvara"), qPrintable(result.err));
    // Nothing was opened or created on the way.
    QCOMPARE(QDir(workDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void CliTest::infoOnNewFile_data()
{
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute path") << false;
    QTest::newRow("relative path") << true;
}

void CliTest::infoOnNewFile()
{
    QFETCH(bool, relative);
    // In the relative case, "fresh.db" is resolved against this working directory, so both rows
    // expect the file at the same place within their own folder.
    const QString workDir = m_dir.filePath(relative ? "relative" : "absolute");
    QVERIFY(QDir().mkpath(workDir));
    const QString path = QDir(workDir).filePath("fresh.db");

    const Result result =
        kelvara({"info", "--db", relative ? QStringLiteral("fresh.db") : path}, {}, workDir);
    QCOMPARE_EXIT(result, 0);
    QCOMPARE(result.err, QString());
    QVERIFY(QFile::exists(path));

    // With allow_exceptions set to false, bad text parses to a discarded value instead of
    // throwing, so the is_object check fails and shows the output.
    const auto info = nlohmann::ordered_json::parse(result.out.toStdString(), nullptr, false);
    QVERIFY2(info.is_object(), qPrintable(result.out));
    // ordered_json keeps document order, so comparing the collected keys pins the order in which
    // the tool prints them.
    std::vector<std::string> keys;
    for (const auto& item : info.items())
        keys.push_back(item.key());
    QCOMPARE(keys, (std::vector<std::string>{"path", "schema_version", "projects", "nodes", "rebars"}));
    // The reported path is absolute even when a relative one was given.
    QCOMPARE(QString::fromStdString(info["path"].get<std::string>()), path);
    QCOMPARE(info["schema_version"].get<int>(), 5);
    for (const char* key : {"projects", "nodes", "rebars"}) {
        // The counts must be JSON integers, not floats.
        QVERIFY2(info[key].is_number_integer(), key);
        QCOMPARE(info[key].get<int>(), 0);
    }
}

void CliTest::infoCountsRows()
{
    const QString path = m_dir.filePath("rows.db");
    {
        KelvaraDatabase database(path);
        SqlConnection& db = database.database();
        db.execute("INSERT INTO projects (id, name, created_at, updated_at) VALUES"
                   " (1, 'برج', 'x', 'x'), (2, 'پل', 'x', 'x')");
        // Three nodes, one nested under another; the expected count of 3 shows that nested nodes
        // are counted too.
        db.execute(
            "INSERT INTO project_nodes (id, project_id, parent_id, name, created_at, updated_at) VALUES"
            " (1, 1, NULL, 'a', 'x', 'x'), (2, 1, 1, 'b', 'x', 'x'), (3, 2, NULL, 'c', 'x', 'x')");
        // Four rebar rows spread over both projects.
        db.execute("INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length, unit_weight,"
                   " total_length, total_weight, created_at, updated_at) VALUES"
                   " (1, 1, 12, 1, 1, 1, 1, 1, 'x', 'x'), (1, 2, 14, 1, 1, 1, 1, 1, 'x', 'x'),"
                   " (1, 2, 16, 1, 1, 1, 1, 1, 'x', 'x'), (2, 3, 20, 1, 1, 1, 1, 1, 'x', 'x')");
    }
    // Uses the --db=PATH form.
    const Result result = kelvara({"info", "--db=" + path});
    QCOMPARE_EXIT(result, 0);
    const auto info = nlohmann::ordered_json::parse(result.out.toStdString());
    QCOMPARE(info["projects"].get<int>(), 2);
    QCOMPARE(info["nodes"].get<int>(), 3);
    QCOMPARE(info["rebars"].get<int>(), 4);
}

void CliTest::infoDefaultsToDataFolder()
{
    // The data folder does not exist yet: the tool makes it.
    const QString dataDir = m_dir.filePath("fresh-machine/data/kelvara");
    // Without --db, info uses kelvara.db inside the data folder, creating any parent folders it
    // needs.
    const Result result = kelvara({"info"}, dataDir);
    QCOMPARE_EXIT(result, 0);
    const auto info = nlohmann::ordered_json::parse(result.out.toStdString());
    QCOMPARE(QString::fromStdString(info["path"].get<std::string>()), QDir(dataDir).filePath("kelvara.db"));
    QCOMPARE(info["schema_version"].get<int>(), 5);
    QVERIFY(QFile::exists(QDir(dataDir).filePath("kelvara.db")));

    // A data folder that cannot be made is reported in the user's language.
    const QString blocker = m_dir.filePath("blocker");
    // A plain file named blocker means blocker/data cannot be created as a directory.
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const Result blocked = kelvara({"info"}, blocker + "/data");
    // Exit code 1 marks a runtime failure, as opposed to the 2 used for usage errors.
    QCOMPARE_EXIT(blocked, 1);
    QCOMPARE(blocked.out, QString());
    QVERIFY2(hasPersian(blocked.err), qPrintable(blocked.err));
}

void CliTest::infoRefusesNewerFile()
{
    const QString path = m_dir.filePath("newer.db");
    // Creates the database at the current schema; the temporary object closes it at the end of the
    // statement.
    KelvaraDatabase(path).database();
    // Raises user_version to 6, one above the 5 that a new file reports, so the file looks like it
    // was written by a newer schema.
    SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE).exec("PRAGMA user_version = 6");
    const QByteArray before = fileBytes(path);

    const Result result = kelvara({"info", "--db", path});
    QCOMPARE_EXIT(result, 1);
    QCOMPARE(result.out, QString());
    QVERIFY2(hasPersian(result.err), qPrintable(result.err));
    // A refusal at run time prints no usage text.
    QVERIFY2(!result.err.contains("Usage"), qPrintable(result.err));
    QCOMPARE(fileBytes(path), before);
}

void CliTest::infoFailsCleanly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // Plain text repeated 200 times, so the file is not an SQLite database.
    QTest::newRow("text file") << "notes.db" << QByteArray("این یک پایگاه داده نیست\n").repeated(200);
    // 4096 bytes of 0xff, the size of an SQLite page but with no valid header.
    QTest::newRow("header-sized junk") << "junk.db" << QByteArray(4096, '\xff');
    // The content is empty, so nothing is written and the parent folders do not exist.
    QTest::newRow("missing folder") << "no/such/folder/x.db" << QByteArray();
}

void CliTest::infoFailsCleanly()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(name);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    const Result result = kelvara({"info", "--db", path});
    QCOMPARE_EXIT(result, 1);
    QCOMPARE(result.out, QString());
    // Errors start with the program name and must name the offending path.
    QVERIFY2(result.err.startsWith("kelvara: "), qPrintable(result.err));
    QVERIFY2(result.err.contains(path), qPrintable(result.err));
    // For the absent folder, the run must not create the folders or the file on its way to
    // failing.
    if (content.isEmpty())
        QVERIFY(!QFile::exists(path));
    else
        QCOMPARE(fileBytes(path), content);
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
