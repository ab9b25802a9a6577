/*
 * Tests backup and restore end to end with Qt Test: a strict JSON reader and an indenting JSON
 * writer, the service that writes backup files from the database, the restore service that reads
 * them back either in one streaming pass or from the whole document, and the library that lists,
 * copies and deletes backups. init gives each test slot a fresh temporary folder, database file,
 * redirected documents folder and manual clock, and cleanup undoes them in reverse. Data-driven
 * slots fetch their rows from a matching _data slot. Refusal tests dump every row, autoincrement
 * counters included, before and after a call to show nothing changed, and several tests demand
 * that both restore ways give identical results.
 */
#include "SmallDisk.h"
#include "core/backup/BackupJson.h"
#include "core/backup/BackupJsonReader.h"
#include "core/backup/BackupJsonWriter.h"
#include "core/backup/BackupReadAhead.h"
#include "core/backup/KelvaraBackupService.h"
#include "core/backup/KelvaraProjectImportService.h"
#include "core/backup/KelvaraRestoreService.h"
#include "core/db/KelvaraDatabase.h"
#include "core/db/SqlBulkStatement.h"
#include "core/model/KelvaraRebarItem.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace kelvara;
using Json = BackupJson::Json;

using Mutation = std::function<void(Json&)>;
// Registering the std::function alias lets QTest carry a lambda in a data column, so each refusal
// row holds an edit that is applied to a fresh copy of the valid document. SqlValue is registered
// for the same reason, so writer rows can carry integers, reals, texts and null through one
// column.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(kelvara::SqlValue)

namespace {

// The fixed moment the manual clock reports. Its second shows in every expected file name as
// _140709 and its 123 milliseconds in the header's created_at; tests advance the clock by whole
// seconds or a minute to move those texts in the ways they expect.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9, 123));

// Builds a project record with only an id and a name. The backup service reads the stored row by
// id, as writerLayout shows by writing employer and dates this record never carries; the name is
// used for the file name and for error messages, and an empty optional id is refused.
KelvaraProject record(std::optional<qint64> id, const QString& name)
{
    KelvaraProject project;
    project.id = id;
    project.name = name;
    return project;
}

// QVERIFY and QCOMPARE inside a void helper record the failure and return from the helper only, so
// the calling test goes on; the byte-count comparison catches a short write.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Gives an empty array when the file cannot be opened, so a missing or never-written file compares
// as empty instead of throwing; the checks that an old backup keeps its bytes rely on this.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Indents by two spaces. The string is copied with its explicit length, so the bytes are exactly
// the dump's bytes even if a text held a NUL.
QByteArray bytesOf(const Json& document)
{
    const std::string text = document.dump(2);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// A small, valid version-2 file: one project with a nested node and a rebar under it.
Json validDocument()
{
    // The ids are the file's own: node 11 names node 10 as its parent and rebar 100 hangs on node
    // 11, which is what the refusal mutations break. The header's created_at carries six
    // fractional digits, which inspectSummary expects to read back as exactly kNow.
    return Json::parse(R"({
  "format": "kelvara-project-backup",
  "file_signature": "DORNIKA-KELVARA-KVB",
  "format_version": 2,
  "created_at": "2024-03-05T14:07:09.123456",
  "application": "dornika",
  "module": "kelvara",
  "project_count": 1,
  "projects": [
    {
      "project": {"id": 7, "name": "برج مهر", "employer": "", "consultant": "", "contractor": "",
                  "resident_supervisor": "", "contract_date": "", "contract_number": "",
                  "created_at": "2024-03-05T14:07:09.123456", "updated_at": "2024-03-05T14:07:09.123456"},
      "nodes": [
        {"id": 10, "project_id": 7, "parent_id": null, "name": "بلوک", "sort_order": 0},
        {"id": 11, "project_id": 7, "parent_id": 10, "name": "طبقه", "sort_order": 0}
      ],
      "rebars": [
        {"id": 100, "project_id": 7, "node_id": 11, "diameter": 12.0, "quantity": 3, "length": 2.5,
         "spacing": 0.0, "usage": "", "description": "", "shape_data": "", "unit_weight": 0.888,
         "total_length": 7.5, "total_weight": 6.66, "sort_order": 0}
      ]
    }
  ]
})");
}

// Returns a reference so mutations edit the document in place. Every mutation reaches the first
// project through it, which is why restoreOnlyRefusals mutates a one-project copy and splices the
// result back.
Json& firstEntry(Json& document)
{
    return document["projects"][0];
}

// Every stored row of the file, ids included, so "unchanged" means unchanged.
QStringList dumpDatabase(SqlConnection& db)
{
    // sqlite_sequence is included so the next ids each table would hand out are part of the
    // comparison, not only the rows themselves.
    QStringList lines;
    for (const char* table : {"projects", "project_nodes", "rebar_items", "sqlite_sequence"}) {
        for (const SqlRow& row : db.query(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))) {
            QString line = QLatin1String(table);
            for (int i = 0; i < row.size(); ++i)
                line += QLatin1Char('|') + LenientRead::toText(row.at(i));
            lines << line;
        }
    }
    return lines;
}

// dumpDatabase with each value's storage class, so 12 and 12.0 tell apart.
QString typedDump(SqlConnection& db)
{
    // Each value gets a prefix for its variant alternative: i for integer, r for real, t for text
    // and n for anything else, null included. An INTEGER 12 and a REAL 12.0 therefore give
    // different lines, which is how the two restore ways are shown to store the same types. Lines
    // are joined so one QCOMPARE reports the whole database at once.
    QStringList lines;
    for (const char* table : {"projects", "project_nodes", "rebar_items", "sqlite_sequence"}) {
        for (const SqlRow& row : db.query(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))) {
            QString line = QLatin1String(table);
            for (int i = 0; i < row.size(); ++i) {
                const SqlValue& v = row.at(i);
                line += std::holds_alternative<qint64>(v)    ? QStringLiteral("|i:")
                        : std::holds_alternative<double>(v)  ? QStringLiteral("|r:")
                        : std::holds_alternative<QString>(v) ? QStringLiteral("|t:")
                                                             : QStringLiteral("|n:");
                line += LenientRead::toText(v);
            }
            lines << line;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// QtTest runs the private slots in declaration order and calls init before and cleanup after each
// test function, once per data row; the private helpers insert rows through the fixture's
// database.
class TestBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void reader_data();
    void reader();
    // Shares reader_data so piecewise reading is checked on exactly the texts, and the verdicts,
    // of the whole-buffer reader.
    void readerInPieces_data() { reader_data(); }
    void readerInPieces();
    void readerTakesLinearTime();
    void writerMatchesDump_data();
    void writerMatchesDump();
    void writerLayout();
    void realsWithoutExponent_data();
    void realsWithoutExponent();
    void realsComeBackFromRestore();
    void queryRowsAsReadRows();
    void fileNames_data();
    void fileNames();
    void backupRefusals();
    void backupProgressFollowsTheRows();
    void fileWrittenPieceByPieceIsTheBuiltOne();
    void sameSecondKeepsBothFiles();
    void backupOnFullDisk_data();
    void backupOnFullDisk();
    void unwrittenBackupIsNoBackup();
    void uncommittedBackupIsNoBackup();
    void restoreOnFullDisk();
    void restoreIntoLockedDatabaseWaitsOnce();
    void roundTrip();
    void versionOneAndOtherMemberOrder();
    void oneAndTwoPassRestoresAgree_data();
    void oneAndTwoPassRestoresAgree();
    void readAheadDeliversInOrderAndStopsWithTheSink();
    void refusals_data();
    void refusals();
    void restoreOnlyRefusals_data();
    void restoreOnlyRefusals();
    void hostileFiles_data();
    void hostileFiles();
    void largeRestoreKeepsTheIndexes();
    void inspectSummary();
    void sizeLabels_data();
    void sizeLabels();
    void libraryListing();
    void importNames();

private:
    // The connection of the fixture's database; valid only between init and cleanup, since cleanup
    // destroys the database.
    SqlConnection& db() { return m_database->database(); }
    // Built from m_documents, so it follows a redirected documents folder. It is only a path: the
    // folder may not exist yet, and QDir::entryList on a missing folder gives an empty list, which
    // backupRefusals relies on.
    QString backupFolder() const { return QDir(m_documents).filePath(QStringLiteral("kelvara_backups")); }
    qint64 addProject(const QString& name, const QString& contract = QString());
    qint64 addNode(qint64 project, std::optional<qint64> parent, const QString& name, qint64 order);
    qint64 addRebar(qint64 project, qint64 node, double diameter, qint64 quantity, qint64 order);
    QString writeBackup(const QString& name, const QByteArray& bytes);

    // Owns the temporary folder that holds the database and the documents folder; reset last in
    // cleanup so the database file is closed before the folder is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KelvaraDatabase> m_database;
    // Must outlive its registration with Clock::setCurrent, which takes a raw pointer; tests move
    // it forward to get the next second's file name or a later restore time.
    std::unique_ptr<ManualClock> m_clock;
    // The documents folder under the temporary folder; backupOnFullDisk points it, and the
    // environment variable, at the small disk instead.
    QString m_documents;
};

// The environment variable is set before any service is built, so backups go inside this test's
// temporary folder; every test starts from an empty database file and the fixed clock.
void TestBackup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_documents = m_dir->filePath(QStringLiteral("Documents"));
    // The backup service finds its documents folder through this variable, which backupFolder
    // mirrors when tests look for written files.
    qputenv("KELVARA_DOCUMENTS_DIR", m_documents.toUtf8());
    m_database = std::make_unique<KelvaraDatabase>(m_dir->filePath(QStringLiteral("kelvara.db")));
    m_clock = std::make_unique<ManualClock>(kNow);
    // Only a pointer is registered; m_clock keeps ownership and cleanup clears the registration
    // before the clock is replaced at the next init.
    Clock::setCurrent(m_clock.get());
}

// Order matters: the current clock is cleared first so no code keeps a pointer to a clock about to
// be replaced, the database closes before its folder is deleted, and the folder goes last.
void TestBackup::cleanup()
{
    Clock::setCurrent(nullptr);
    m_database.reset();
    m_dir.reset();
}

// Inserts one project and returns the new row id. The fixed fields test escaping: guillemets in
// employer, a quoted word and a trailing backslash in consultant, Persian digits and slashes in
// contract_date. created_at keeps six fractional digits and updated_at three, both stored as text,
// so writerLayout can show they are copied exactly as stored.
qint64 TestBackup::addProject(const QString& name, const QString& contract)
{
    return db().insert(QStringLiteral("projects"),
                       {{QStringLiteral("name"), name},
                        {QStringLiteral("employer"), QStringLiteral("شرکت «آبادگران»")},
                        {QStringLiteral("consultant"), QStringLiteral("مشاور \"نمونه\"\\")},
                        {QStringLiteral("contract_number"), contract},
                        {QStringLiteral("contract_date"), QStringLiteral("۱۴۰۲/۰۵/۱۰")},
                        {QStringLiteral("created_at"), QStringLiteral("2024-03-05T14:07:09.123456")},
                        {QStringLiteral("updated_at"), QStringLiteral("2024-03-06T08:00:00.000")}});
}

// A missing parent becomes SQL NULL, which marks a root node; both timestamps carry three
// fractional digits.
qint64 TestBackup::addNode(qint64 project, std::optional<qint64> parent, const QString& name, qint64 order)
{
    return db().insert(QStringLiteral("project_nodes"),
                       {{QStringLiteral("project_id"), project},
                        {QStringLiteral("parent_id"), parent ? SqlValue(*parent) : sqlNull()},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("sort_order"), order},
                        {QStringLiteral("created_at"), QStringLiteral("2024-03-05T14:07:09.123")},
                        {QStringLiteral("updated_at"), QStringLiteral("2024-03-05T14:07:09.123")}});
}

// Fills every rebar column. Derived values give known awkward doubles: unit_weight is diameter
// squared over 162, so 12 gives 144/162, written 0.8888888888888888; total_length is 2.35 times
// quantity, so 3 gives 7.050000000000001; total_weight is 0.1 + 0.2, written 0.30000000000000004.
// The description holds a line break and a tab, and shape_data is JSON text that must stay a
// string.
qint64 TestBackup::addRebar(qint64 project, qint64 node, double diameter, qint64 quantity, qint64 order)
{
    return db().insert(QStringLiteral("rebar_items"),
                       {{QStringLiteral("project_id"), project},
                        {QStringLiteral("node_id"), node},
                        {QStringLiteral("diameter"), diameter},
                        {QStringLiteral("quantity"), quantity},
                        {QStringLiteral("length"), 2.35},
                        {QStringLiteral("spacing"), 20.0},
                        {QStringLiteral("usage"), QStringLiteral("تیر")},
                        {QStringLiteral("description"), QStringLiteral("خط\nدوم\t«نقل»")},
                        {QStringLiteral("shape_data"), QStringLiteral("{\"type\":\"u\",\"a\":1200}")},
                        {QStringLiteral("unit_weight"), diameter * diameter / 162.0},
                        {QStringLiteral("total_length"), 2.35 * double(quantity)},
                        {QStringLiteral("total_weight"), 0.1 + 0.2},
                        {QStringLiteral("sort_order"), order},
                        {QStringLiteral("created_at"), QStringLiteral("2024-03-05T14:07:09.123456")},
                        {QStringLiteral("updated_at"), QStringLiteral("2024-03-05T14:07:09.123")}});
}

// Writes the bytes into the temporary folder, outside the backup folder, and returns the path, so
// restore and inspection read a file the backup service never made.
QString TestBackup::writeBackup(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    writeFile(path, bytes);
    return path;
}

// Each row gives a text and whether the reader must accept it. For accepted rows reader also
// compares with the strict parser, so every row marked valid must be one that parser accepts too.
void TestBackup::reader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    const auto row = [](const char* name, const char* text, bool valid) {
        QTest::newRow(name) << QByteArray(text) << valid;
    };
    // 3 must stay an integer while 3.0, 1e2 and -12.5E-3 must be floating-point, and -0 is integer
    // syntax; the dump comparison in reader tells these apart.
    row("integers and floats apart", R"({"a":3,"b":3.0,"c":-0,"d":1e2,"e":-12.5E-3})", true);
    // Both signed 64-bit ends, the unsigned maximum and one past it; whatever the strict parser
    // makes of each, the reader must make the same.
    row("64-bit edges",
        R"([9223372036854775807,-9223372036854775808,18446744073709551615,18446744073709551616])", true);
    // Every escape form, ending with a surrogate pair in escapes that must join into one four-byte
    // character.
    row("escapes", R"(["\"\\\/\b\f\n\r\t\u0041\u06f0\ud83d\ude00"])", true);
    // With a repeated member the last value must win, as in the strict parser, rather than the
    // first or both.
    row("repeated member, last counts", R"({"a":1,"b":2,"a":3})", true);
    row("Persian and four-byte UTF-8",
        "[\"\xd8\xa2\xd8\xb1\xd9\x85\xd8\xa7\xd8\xaa\xd9\x88\xd8\xb1 \xf0\x9f\x98\x80\"]", true);
    // Malformed UTF-8 inside strings is refused: a continuation byte with no lead, a surrogate
    // code point encoded directly, and a lead byte whose sequence the end of input cuts short.
    row("stray continuation byte in a string", "[\"a\x80\"]", false);
    row("surrogate encoded in UTF-8", "[\"\xed\xa0\x80\"]", false);
    row("truncated sequence at the end", "[\"\xd8", false);
    row("nested and empty", R"({"a":[[],{},[{"b":null}]],"c":true,"d":false})", true);
    row("blanks around", " \t\r\n {} \n", true);
    // Number forms strict JSON forbids: a leading zero, a point with no digit after it, a plus
    // sign, and a value too large for a double.
    row("leading zero", "[01]", false);
    row("bare point", "[1.]", false);
    row("plus sign", "[+1]", false);
    row("past double", "[1e400]", false);
    row("trailing comma", "[1,]", false);
    // Anything but blanks after the one value is refused, a second document included.
    row("trailing text", "{} x", false);
    row("two documents", "{}{}", false);
    row("single quotes", "{'a':1}", false);
    row("unquoted key", "{a:1}", false);
    // A tab must be escaped inside a string, so a raw one is refused.
    row("raw control character", "[\"a\tb\"]", false);
    // Surrogate escapes must come as a high one followed by a low one; either alone is refused.
    row("lone high surrogate", R"(["\ud83d"])", false);
    row("lone low surrogate", R"(["\ude00"])", false);
    row("bad escape", R"(["\x41"])", false);
    row("short unicode escape", R"(["\u41"])", false);
    row("unterminated string", "[\"abc", false);
    row("unclosed", "{\"a\":[1,2", false);
    row("literal cut", "[tru]", false);
    row("NaN", "[NaN]", false);
    row("empty", "", false);
    // The nesting limit sits at 64: 64 opening brackets with their closers pass and 65 are
    // refused.
    row("too deep", QByteArray(65, '[').append(QByteArray(65, ']')).constData(), false);
    row("deep but allowed", QByteArray(64, '[').append(QByteArray(64, ']')).constData(), true);
    // The longest number the program writes: the largest double, 311 characters.
    const QByteArray largest = QByteArray("[17976931348623157") + QByteArray(292, '0') + QByteArray(".0]");
    row("largest double", largest.constData(), true);
}

// The reader takes exactly the JSON a strict reader takes and reads it the same way.
void TestBackup::reader()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    const std::string_view bytes(text.constData(), size_t(text.size()));
    // parse reports a refusal as an empty optional, so has_value is the verdict and a wrong
    // verdict in either direction fails here.
    const std::optional<Json> read = BackupJsonReader::parse(bytes);
    QCOMPARE(read.has_value(), valid);
    if (!valid)
        return;
    // Reached only for rows marked valid, where the strict parser must not throw. Comparing its
    // dump with the reader's checks values, member order and the last-wins rule at once; the
    // QString form only makes a failure print readable text.
    const Json strict = Json::parse(bytes.begin(), bytes.end());
    QCOMPARE(QString::fromStdString(read->dump()), QString::fromStdString(strict.dump()));
    // Integers stay integers and floating-point numbers floating-point.
    QCOMPARE(read->dump(), strict.dump());
}

// Read from a source a byte or a few at a time, every token is cut somewhere (inside strings,
// escapes, UTF-8 sequences, numbers and literals): the text reads exactly as it does whole.
void TestBackup::readerInPieces()
{
    // Runs each text through the incremental reader with sources that hand out 1, 3 or 7 bytes per
    // call, so tokens are split at many different places.
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    for (qint64 step : {1, 3, 7}) {
        qsizetype at = 0;
        BackupJsonReader reader(
            [&](char* buffer, qint64 size) {
                // Never more than the step, the space offered or the bytes left: with step 7 and 3
                // bytes left it gives 3, and afterwards 0, which ends the input.
                const qint64 n = std::min<qint64>({step, size, text.size() - at});
                std::memcpy(buffer, text.constData() + at, size_t(n));
                at += n;
                return n;
            },
            64);
        Json read;
        // Leading blanks are skipped first, as the whole-buffer parse does for the blanks-around
        // row. After the value, skipSpace then atEnd, joined by the comma operator, refuses
        // trailing text, so "{} x" and "{}{}" fail here as they do in parse.
        reader.skipSpace();
        const bool ok = reader.value(read, 0) && (reader.skipSpace(), reader.atEnd());
        QCOMPARE(ok, valid);
        if (valid) {
            QCOMPARE(read.dump(), BackupJsonReader::parse({text.constData(), size_t(text.size())})->dump());
            // The offset must reach the full length: the reader consumed every byte, trailing
            // blanks included, not just the value.
            QCOMPARE(reader.offset(), size_t(text.size()));
        }
    }
}

// Builds 400000 members over 200000 distinct keys, k0 to k199999, each twice. With last-wins, k7
// holds the value of i = 200007, the second time 7 comes round, and the object has exactly 200000
// members. The elapsed time is printed with a failure so a slow run shows by how much it missed.
void TestBackup::readerTakesLinearTime()
{
    // 400,000 members, half of them repeated: a quadratic look-up would take minutes.
    QByteArray text = "{";
    for (int i = 0; i < 400000; ++i)
        text += "\"k" + QByteArray::number(i % 200000) + "\":" + QByteArray::number(i) + ",";
    // The loop leaves a comma after the last member; overwriting it with the closing brace makes
    // the object well formed.
    text.back() = '}';
    QElapsedTimer timer;
    timer.start();
    const std::optional<Json> read =
        BackupJsonReader::parse(std::string_view(text.constData(), size_t(text.size())));
    QVERIFY(read);
    QCOMPARE(read->size(), size_t(200000));
    QCOMPARE((*read)["k7"].get<int>(), 200007);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

// value is written by the streaming writer and also put in a dumped document; positional is empty
// wherever the two outputs must agree byte for byte.
void TestBackup::writerMatchesDump_data()
{
    QTest::addColumn<SqlValue>("value");
    // A REAL the dump writes with an exponent, as the file writes it instead.
    QTest::addColumn<QByteArray>("positional");
    const auto text = [](const char16_t* s) { return SqlValue(QString::fromUtf16(s)); };
    QTest::newRow("null") << sqlNull() << QByteArray();
    QTest::newRow("integers") << SqlValue(std::numeric_limits<qint64>::min()) << QByteArray();
    QTest::newRow("largest integer") << SqlValue(std::numeric_limits<qint64>::max()) << QByteArray();
    QTest::newRow("whole REAL") << SqlValue(12.0) << QByteArray();
    QTest::newRow("negative zero") << SqlValue(-0.0) << QByteArray();
    // The rows where the writer departs from the dump: 1e-7, 1e21 and the smallest subnormal, each
    // spelled out in full positional digits, for 5e-324 a point, 323 zeros and a 5.
    QTest::newRow("tiny") << SqlValue(1e-7) << QByteArray("0.0000001");
    QTest::newRow("huge") << SqlValue(1e21) << QByteArray("1000000000000000000000.0");
    QTest::newRow("subnormal") << SqlValue(5e-324) << "0." + QByteArray(323, '0') + "5";
    QTest::newRow("rounding") << SqlValue(0.1 + 0.2) << QByteArray();
    // NaN and infinity have no positional form, so the writer must give whatever the dump gives
    // for them.
    QTest::newRow("not a number") << SqlValue(std::nan("")) << QByteArray();
    QTest::newRow("infinity") << SqlValue(-std::numeric_limits<double>::infinity()) << QByteArray();
    QTest::newRow("empty text") << SqlValue(QString()) << QByteArray();
    QTest::newRow("control characters") << text(u"a\x01\x1f\b\f\r\n\t\x7f\"\\/") << QByteArray();
    QTest::newRow("Persian and emoji") << text(u"آرماتور ۱۲ «الف» \U0001F600") << QByteArray();
    // A lone UTF-16 surrogate between two letters; the document side gets it through toStdString,
    // and the writer must produce the same bytes from the QString it is given.
    QTest::newRow("lone surrogate") << text(u"a\xD800"
                                            u"b")
                                    << QByteArray();
}

// The streaming writer and a dumped ordered_json document give the same bytes for every value, but
// for the REAL values the dump writes with an exponent.
void TestBackup::writerMatchesDump()
{
    // Builds the same structure twice: once as a document dumped with two-space indent, once
    // through writer calls in the same order. It covers a key needing escapes, the value directly
    // under a key, inside an array and inside a nested array, and empty object and array forms.
    QFETCH(SqlValue, value);
    QFETCH(QByteArray, positional);
    Json element;
    // A null SqlValue matches none of the three alternatives and leaves element a
    // default-constructed document, which the null row relies on dumping as null.
    if (const auto* i = std::get_if<qint64>(&value))
        element = std::int64_t(*i);
    else if (const auto* d = std::get_if<double>(&value))
        element = *d;
    else if (const auto* s = std::get_if<QString>(&value))
        element = s->toStdString();
    Json document = Json::object();
    // The key holds a quote and a line break, so key escaping is compared as well as value
    // escaping.
    document["a\"key\n"] = element;
    document["list"] = Json::array({element, Json::object(), Json::array(), Json::array({element})});
    document["empty"] = Json::object();

    std::string written;
    BackupJsonWriter writer(written);
    writer.beginObject();
    writer.key("a\"key\n");
    writer.value(value);
    writer.key("list");
    writer.beginArray();
    writer.value(value);
    writer.beginObject();
    writer.endObject();
    writer.beginArray();
    writer.endArray();
    writer.beginArray();
    writer.value(value);
    writer.endArray();
    writer.endArray();
    writer.key("empty");
    writer.beginObject();
    writer.endObject();
    writer.endObject();
    // For rows with a positional form, every occurrence of the element's own dump text in the
    // expected bytes is swapped for it, so only the number's spelling may differ.
    QByteArray expected = QByteArray::fromStdString(document.dump(2));
    if (!positional.isEmpty())
        expected.replace(QByteArray::fromStdString(element.dump()), positional);
    QCOMPARE(QByteArray::fromStdString(written), expected);
}

// Backs up two projects: one with no nodes or rebars, written as empty arrays, and one with a node
// and a rebar. Ids come from a fresh database, so the projects are 1 and 2 and the node and rebar
// are 1. The expected bytes pin the whole layout: member order, two-space indent, escapes, the
// header's created_at with milliseconds from the clock, and row timestamps copied as stored.
void TestBackup::writerLayout()
{
    const qint64 empty = addProject(QStringLiteral("برج مهر"), QStringLiteral("۱۲/الف"));
    const qint64 full = addProject(QStringLiteral("ویلا"));
    const qint64 node = addNode(full, std::nullopt, QStringLiteral("پی"), 0);
    addRebar(full, node, 12, 3, 0);

    KelvaraBackupService service(*m_database);
    const QString path = service.createBackupFile(
        {record(empty, QStringLiteral("برج مهر")), record(full, QStringLiteral("ویلا"))});
    // The first chosen name with its blank turned to an underscore, then the count of other
    // projects, then the clock's second.
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("برج_مهر_و_1_پروژه_دیگر_20240305_140709.kvb"));
    // The file lands in the backup folder under the redirected documents folder.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(backupFolder()).absoluteFilePath());

    const QByteArray expected = QStringLiteral(R"({
  "format": "kelvara-project-backup",
  "file_signature": "DORNIKA-KELVARA-KVB",
  "format_version": 2,
  "created_at": "2024-03-05T14:07:09.123",
  "application": "dornika",
  "module": "kelvara",
  "project_count": 2,
  "projects": [
    {
      "project": {
        "id": 1,
        "name": "برج مهر",
        "employer": "شرکت «آبادگران»",
        "consultant": "مشاور \"نمونه\"\\",
        "contractor": "",
        "resident_supervisor": "",
        "contract_date": "۱۴۰۲/۰۵/۱۰",
        "contract_number": "۱۲/الف",
        "created_at": "2024-03-05T14:07:09.123456",
        "updated_at": "2024-03-06T08:00:00.000"
      },
      "nodes": [],
      "rebars": []
    },
    {
      "project": {
        "id": 2,
        "name": "ویلا",
        "employer": "شرکت «آبادگران»",
        "consultant": "مشاور \"نمونه\"\\",
        "contractor": "",
        "resident_supervisor": "",
        "contract_date": "۱۴۰۲/۰۵/۱۰",
        "contract_number": "",
        "created_at": "2024-03-05T14:07:09.123456",
        "updated_at": "2024-03-06T08:00:00.000"
      },
      "nodes": [
        {
          "id": 1,
          "project_id": 2,
          "parent_id": null,
          "name": "پی",
          "sort_order": 0,
          "created_at": "2024-03-05T14:07:09.123",
          "updated_at": "2024-03-05T14:07:09.123"
        }
      ],
      "rebars": [
        {
          "id": 1,
          "project_id": 2,
          "node_id": 1,
          "diameter": 12.0,
          "quantity": 3,
          "length": 2.35,
          "spacing": 20.0,
          "usage": "تیر",
          "description": "خط\nدوم\t«نقل»",
          "shape_data": "{\"type\":\"u\",\"a\":1200}",
          "unit_weight": 0.8888888888888888,
          "total_length": 7.050000000000001,
          "total_weight": 0.30000000000000004,
          "sort_order": 0,
          "created_at": "2024-03-05T14:07:09.123456",
          "updated_at": "2024-03-05T14:07:09.123"
        }
      ]
    }
  ]
})")
                                    .toUtf8();
    const QByteArray written = readFile(path);
    // Compared as text first so a failure prints readable Persian, then as bytes, which also
    // catches differences that UTF-8 decoding would hide.
    QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(expected));
    QCOMPARE(written, expected);
}

// Rows written as a query steps are byte for byte the rows written from values read into SqlRows,
// texts that are not UTF-8 included: the file stays UTF-8.
namespace {

// One row of realCases: the row name, the double, and the exact text the file must give it.
struct RealCase {
    const char* name;
    double value;
    QByteArray text;
};

// REAL values and the text the file gives each: a decimal point, never an exponent, and the
// shortest digits that read back as the same double.
const std::vector<RealCase>& realCases()
{
    // Mostly values whose shortest form would use an exponent (5e-05, 1e16, 1e-300, 5e-324, the
    // largest double) beside ordinary ones. The largest double, 1.7976931348623157e308, is 17
    // significant digits then 292 zeros, 309 digits before the point, then .0; 1e-300 is the
    // point, 299 zeros and a 1.
    static const std::vector<RealCase> cases = {
        {"below 1e-4", 5e-05, "0.00005"},
        {"above 1e15", 1e16, "10000000000000000.0"},
        {"far below", 1e-300, "0." + QByteArray(299, '0') + "1"},
        {"subnormal", 5e-324, "0." + QByteArray(323, '0') + "5"},
        {"largest", std::numeric_limits<double>::max(), "17976931348623157" + QByteArray(292, '0') + ".0"},
        {"negative and small", -2.5e-05, "-0.000025"},
        {"tenth", 0.1, "0.1"},
        {"whole", 3.0, "3.0"},
        {"negative zero", -0.0, "-0.0"},
        {"unit weight of 12 mm", 144.0 / 162.0, "0.8888888888888888"},
        {"shortest digits", 0.1 + 0.2, "0.30000000000000004"},
        {"below 1e15", 123456789012345.6, "123456789012345.6"},
    };
    return cases;
}

// Compares the stored bits, so -0.0 and 0.0 differ where == would call them equal; the negative
// zero case depends on this.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

void TestBackup::realsWithoutExponent_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    for (const RealCase& real : realCases())
        QTest::newRow(real.name) << real.value << real.text;
}

// A one-element array shows the exact layout: the bracket, a line break, two spaces, the number, a
// line break, the bracket. Both the strict parser and the reader must then see a floating-point
// number, even for 3.0 and the 309-digit whole number, with the very same bits.
void TestBackup::realsWithoutExponent()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    std::string written;
    BackupJsonWriter writer(written);
    writer.beginArray();
    writer.value(SqlValue(value));
    writer.endArray();
    QCOMPARE(QByteArray::fromStdString(written), "[\n  " + text + "\n]");
    // Both readers give back the very same double, sign of zero included.
    const Json strict = Json::parse(written);
    QVERIFY(strict[0].is_number_float());
    QVERIFY(sameBits(strict[0].get<double>(), value));
    const std::optional<Json> read = BackupJsonReader::parse(written);
    QVERIFY(read && (*read)[0].is_number_float());
    QVERIFY(sameBits((*read)[0].get<double>(), value));
}

// A backup's REAL values come back from a restore, one pass or two, as they were stored.
void TestBackup::realsComeBackFromRestore()
{
    // Gives each real case its own rebar row, with the value in length and its negation in
    // total_weight, so 12 cases give 24 stored doubles; the negative zero case also stores +0.0
    // through the negation.
    const qint64 project = addProject(QStringLiteral("برج"));
    const qint64 node = addNode(project, std::nullopt, QStringLiteral("بلوک"), 0);
    for (const RealCase& real : realCases()) {
        const qint64 id = addRebar(project, node, 12, 1, 0);
        db().execute(QStringLiteral("UPDATE rebar_items SET length = ?, total_weight = ? WHERE id = ?"),
                     {sqlArg(real.value), sqlArg(-real.value), sqlArg(id)});
    }
    // Reads every length and total_weight in id order; std::get<double> throws if a value came
    // back as an integer or text, so a change of storage class fails as surely as a change of
    // value.
    const auto reals = [](SqlConnection& source) {
        std::vector<double> values;
        for (const SqlRow& row :
             source.query(QStringLiteral("SELECT length, total_weight FROM rebar_items ORDER BY id")))
            for (int i = 0; i < row.size(); ++i)
                values.push_back(std::get<double>(row.at(i)));
        return values;
    };
    const std::vector<double> stored = reals(db());
    QCOMPARE(stored.size(), realCases().size() * 2);

    const QString path = KelvaraBackupService(*m_database).createBackupFile({record(project, QString())});
    const QByteArray file = readFile(path);
    // No digit, e, optional sign and digit anywhere in the file, so no number is written with an
    // exponent; the row texts hold no such pattern, so only numbers could match.
    QVERIFY2(!QString::fromUtf8(file).contains(QRegularExpression(QStringLiteral("[0-9][eE][-+]?[0-9]"))),
             file.constData());
    QVERIFY(file.contains("\"length\": 0.00005,"));
    // Restores the same file into two fresh databases, streaming on and off; lastRestoreStreamed
    // proves each took the intended way, and each must give back all 24 doubles bit for bit.
    for (const bool streaming : {true, false}) {
        KelvaraDatabase target(m_dir->filePath(QStringLiteral("target-%1.db").arg(streaming)));
        KelvaraRestoreService restore(target);
        restore.setStreamingEnabled(streaming);
        restore.restoreFile(path);
        QCOMPARE(restore.lastRestoreStreamed(), streaming);
        const std::vector<double> restored = reals(target.database());
        QCOMPARE(restored.size(), stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            QVERIFY2(sameBits(restored[i], stored[i]), qPrintable(QString::number(stored[i], 'g', 17)));
    }
}

// The table declares no column types, so every value keeps the storage class it is given. It is
// filled with texts that are not valid UTF-8, a NUL inside a text, a blob, NULL, -0.0, a whole
// REAL and both 64-bit ends. Rows written while a statement steps must equal rows written from a
// materialized result, and the output must be valid UTF-8.
void TestBackup::queryRowsAsReadRows()
{
    SqlConnection& connection = db();
    connection.execute(QStringLiteral("CREATE TABLE odd (a, b)"));
    // The NUL text is built with an explicit length of 10, since a C string would end at the NUL.
    const std::string texts[] = {"plain",
                                 std::string("nul\0inside", 10),
                                 "\xEF\xBB\xBF"
                                 "byte-order mark",
                                 "\xFF\xFE not UTF-8",
                                 "\xED\xA0\x80 encoded surrogate",
                                 "\xC0\xAF overlong",
                                 "\xEF\xBF\xBF noncharacter",
                                 "آرماتور «۱۲» \"\\ \n\t 😀",
                                 ""};
    {
        // Scoped by the braces so the insert statement is gone before the following statements run
        // on the same connection.
        SqlBulkStatement insert(connection, QStringLiteral("INSERT INTO odd (a, b) VALUES (?, ?)"));
        for (const std::string& text : texts) {
            insert.bindText(1, text);
            insert.bind(2, qint64(1));
            insert.run();
        }
    }
    // X'FF00C3A9' is a blob literal, and 12.0 is a REAL that must not come out as an integer.
    connection.execute(QStringLiteral("INSERT INTO odd (a, b) VALUES (X'FF00C3A9', 2.5), (NULL, -0.0),"
                                      " (12.0, 9223372036854775807), (1e308, -9223372036854775808)"));
    std::string fromRows;
    // The first writer gets a result already read into rows; the second steps a prepared statement
    // itself, and the two strings must be identical.
    BackupJsonWriter(fromRows).rows(connection.query(QStringLiteral("SELECT * FROM odd")));
    std::string fromQuery;
    SqlBulkStatement query(connection, QStringLiteral("SELECT * FROM odd"));
    BackupJsonWriter(fromQuery).rows(query);
    QCOMPARE(QByteArray::fromStdString(fromQuery), QByteArray::fromStdString(fromRows));
    QVERIFY(BackupJson::isValidUtf8(fromQuery));
}

// Each row lists the chosen project names and the file name expected once the clock's time is
// appended.
void TestBackup::fileNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("fileName");
    const QString time = QStringLiteral("_20240305_140709.kvb");
    QTest::newRow("one") << QStringList{QStringLiteral("برج مهر")} << QStringLiteral("برج_مهر") + time;
    QTest::newRow("three") << QStringList{QStringLiteral("برج مهر"), QStringLiteral("ویلا"),
                                          QStringLiteral("انبار")}
                           << QStringLiteral("برج_مهر_و_2_پروژه_دیگر") + time;
    // Each reserved character becomes one underscore, so the slash, colon and space in "A/B: test"
    // give A_B__test.
    QTest::newRow("reserved characters")
        << QStringList{QStringLiteral("A/B: test")} << QStringLiteral("A_B__test") + time;
    QTest::newRow("every reserved one") << QStringList{QStringLiteral("a\\b/c:d*e?f\"g<h>i|j")}
                                        << QStringLiteral("a_b_c_d_e_f_g_h_i_j") + time;
    // Blank runs collapse instead: two leading spaces give one underscore, and the space, tab and
    // space between the words give one more.
    QTest::newRow("blanks at the ends")
        << QStringList{QStringLiteral("  برج \t مهر ")} << QStringLiteral("_برج_مهر_") + time;
    // Blank names are passed over when the name is picked; when none is left a fixed default name
    // is used.
    QTest::newRow("blank names dropped")
        << QStringList{QString(), QStringLiteral("ویلا")} << QStringLiteral("ویلا") + time;
    QTest::newRow("no names") << QStringList{QString()} << QStringLiteral("پشتیبان") + time;
    // An 80-character name is cut to 60 characters before the time is appended.
    QTest::newRow("long name cut to 60")
        << QStringList{QString(80, QChar(0x0628))} << QString(60, QChar(0x0628)) + time;
    // Direction controls are replaced, so a name cannot display its letters in an order other than
    // the stored one; the zero-width non-joiner inside a Persian word is kept.
    QTest::newRow("right-to-left override")
        << QStringList{QStringLiteral("invoice\u202Egpj.exe")} << QStringLiteral("invoice_gpj.exe") + time;
    QTest::newRow("every direction control")
        << QStringList{QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069j"
                                      "\u200Ek\u200Fl\u061Cm")}
        << QStringLiteral("a_b_c_d_e_f_g_h_i_j_k_l_m") + time;
    QTest::newRow("zero-width non-joiner kept")
        << QStringList{QStringLiteral("پروژه‌ها")} << QStringLiteral("پروژه‌ها") + time;
    // Dots are kept but slashes replaced, so the result is one plain file name inside the backup
    // folder.
    QTest::newRow("path escape") << QStringList{QStringLiteral("../../etc/x")}
                                 << QStringLiteral(".._.._etc_x") + time;
}

void TestBackup::fileNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, fileName);
    // buildFileName is static and takes the time explicitly, so it needs neither the clock nor the
    // database.
    QCOMPARE(KelvaraBackupService::buildFileName(kNow, names), fileName);
}

// Three refusals: no projects, a project with no id, and an id missing from the database, whose
// message carries the name given in the record; id + 5 is past the only stored project.
void TestBackup::backupRefusals()
{
    KelvaraBackupService service(*m_database);
    // Returns the error's message, or a marker text when nothing was thrown, so an unexpected
    // success shows in the comparison.
    const auto message = [&](const std::vector<KelvaraProject>& projects) {
        try {
            service.createBackupFile(projects);
        } catch (const KelvaraError& error) {
            return error.message();
        }
        return QStringLiteral("<no error>");
    };
    QCOMPARE(message({}), QStringLiteral("حداقل یک پروژه برای تهیه پشتیبان لازم است."));
    QCOMPARE(message({record(std::nullopt, QStringLiteral("الف"))}),
             QStringLiteral("شناسه یکی از پروژه‌ها معتبر نیست."));
    const qint64 id = addProject(QStringLiteral("الف"));
    QCOMPARE(message({record(id, QStringLiteral("الف")), record(id + 5, QStringLiteral("گم"))}),
             QStringLiteral("پروژه «گم» در پایگاه داده پیدا نشد."));
    // Nothing is written before every project has been read.
    QVERIFY(QDir(backupFolder()).entryList(QDir::Files).isEmpty());
}

// A single large project moves the bar as its rows are written, not in one step at the end.
void TestBackup::backupProgressFollowsTheRows()
{
    // Inserts 5000 rows in one transaction to keep set-up quick. The reported total is 5003; every
    // report must move done forward, at least three reports must arrive, and the last must reach
    // the total.
    const qint64 project = addProject(QStringLiteral("برج"));
    const qint64 node = addNode(project, std::nullopt, QStringLiteral("بلوک"), 0);
    db().transaction([&] {
        for (int i = 0; i < 5000; ++i)
            addRebar(project, node, 12, 1, i);
    });
    QList<QPair<qint64, qint64>> reports;
    KelvaraBackupService(*m_database)
        .createBackupFile({record(project, QString())}, [&](qint64 done, qint64 total) {
            reports.append({done, total});
        });
    QVERIFY(reports.size() >= 3);
    for (qsizetype i = 0; i < reports.size(); ++i) {
        QCOMPARE(reports[i].second, qint64(5000 + 1 + 1 + 1)); // rows, the node, the project, the file
        QVERIFY(i == 0 || reports[i].first > reports[i - 1].first);
    }
    QCOMPARE(reports.back().first, reports.back().second);
}

// The file written as it goes (the command line's --out) has the bytes of the whole document
// built in memory, over several pieces of output.
void TestBackup::fileWrittenPieceByPieceIsTheBuiltOne()
{
    // 8000 rows make a document over 2 MiB, so the file is written in several pieces;
    // writeBackupFile with the same time must produce exactly the bytes buildBackup returns.
    const qint64 project = addProject(QStringLiteral("برج"));
    const qint64 node = addNode(project, std::nullopt, QStringLiteral("بلوک"), 0);
    db().transaction([&] {
        for (int i = 0; i < 8000; ++i)
            addRebar(project, node, 12, 1, i);
    });
    KelvaraBackupService service(*m_database);
    const QByteArray built = service.buildBackup({record(project, QString())}, kNow);
    QVERIFY(built.size() > 2 * 1024 * 1024);
    const QString path = m_dir->filePath(QStringLiteral("out.kvb"));
    service.writeBackupFile(path, {record(project, QString())}, kNow);
    QCOMPARE(readFile(path), built);
}

// Two backups in the same clock second: the second gets _2 instead of replacing the first. One
// second later the name carries the new second and no suffix.
void TestBackup::sameSecondKeepsBothFiles()
{
    const qint64 id = addProject(QStringLiteral("برج"));
    KelvaraBackupService service(*m_database);
    const QString first = service.createBackupFile({record(id, QStringLiteral("برج"))});
    const QString second = service.createBackupFile({record(id, QStringLiteral("برج"))});
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("برج_20240305_140709_2.kvb"));
    m_clock->advanceMs(1000);
    const QString third = service.createBackupFile({record(id, QStringLiteral("برج"))});
    QCOMPARE(QFileInfo(third).fileName(), QStringLiteral("برج_20240305_140710.kvb"));
    QVERIFY(QFileInfo::exists(first));
    QVERIFY(first != second);
}

// rows is the number of rebars in the project being backed up.
void TestBackup::backupOnFullDisk_data()
{
    QTest::addColumn<int>("rows");
    // A small file waits in the writer's buffer and meets the full disk only when it is committed; a
    // large one meets it while it is written.
    QTest::newRow("small, at the commit") << 0;
    QTest::newRow("large, while writing") << 3000;
}

// A full disk is named as such, with the file; the backup is not reported as written, leaves no
// piece of itself behind, and the backups already there stay as they were.
void TestBackup::backupOnFullDisk()
{
    // Needs the right to mount an 8 MiB file system, else skips. The documents folder and its
    // variable move onto it before the first backup. That backup is written while space is free,
    // the clock moves one second so the next backup gets a new name, then the disk is filled. The
    // error must name the full disk and the file, the old backup must keep its bytes, and the
    // folder, hidden files included, must hold only it.
    QFETCH(int, rows);
    SmallDisk disk(8 * 1024 * 1024);
    if (!disk.isMounted())
        QSKIP("no right to mount a small file system here");
    m_documents = disk.path();
    qputenv("KELVARA_DOCUMENTS_DIR", m_documents.toUtf8());
    const qint64 project = addProject(QStringLiteral("برج مهر"));
    const qint64 node = addNode(project, std::nullopt, QStringLiteral("بلوک"), 0);
    db().transaction([&] {
        for (int i = 0; i < rows; ++i)
            addRebar(project, node, 12, 1, i);
    });
    KelvaraBackupService service(*m_database);
    const QString old = service.createBackupFile({record(project, QStringLiteral("برج مهر"))});
    const QByteArray oldBytes = readFile(old);
    QVERIFY(!oldBytes.isEmpty());
    m_clock->advanceMs(1000);
    QVERIFY(disk.fill());

    QString message;
    try {
        const QString written = service.createBackupFile({record(project, QStringLiteral("برج مهر"))});
        QFAIL(qPrintable(QStringLiteral("reported as written: ") + written));
    } catch (const KelvaraError& error) {
        message = error.message();
    }
    const QString path = QDir(backupFolder()).filePath(QStringLiteral("برج_مهر_20240305_140710.kvb"));
    QCOMPARE(message, QStringLiteral("دیسک پر است و فایل %1 نوشته نشد. کمی جا باز کنید و دوباره "
                                     "تلاش کنید.")
                          .arg(isolatedPath(path)));
    QCOMPARE(readFile(old), oldBytes);
    QCOMPARE(QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(old).fileName()});
}

// Whatever stops the file from being written, also at its very end, it is never reported as
// written. A limit on the size of files this process may write stands in for the disk, so this
// runs everywhere.
void TestBackup::unwrittenBackupIsNoBackup()
{
#ifdef Q_OS_LINUX
    // Lowers this process's file-size limit to 100 bytes, well below any backup, and ignores
    // SIGXFSZ so an oversized write fails with an error instead of the signal ending the process.
    // The limit and handler are put back before any check runs. Only the start of the message is
    // compared: heading, line break, path, line break.
    const qint64 project = addProject(QStringLiteral("برج مهر"));
    KelvaraBackupService service(*m_database);
    const QString old = service.createBackupFile({record(project, QStringLiteral("برج مهر"))});
    const QByteArray oldBytes = readFile(old);
    m_clock->advanceMs(1000);

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit changes; the hard limit stays, so the saved limit can be set again
    // afterwards.
    small.rlim_cur = 100;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString message;
    try {
        service.createBackupFile({record(project, QStringLiteral("برج مهر"))});
    } catch (const KelvaraError& error) {
        message = error.message();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    const QString path = QDir(backupFolder()).filePath(QStringLiteral("برج_مهر_20240305_140710.kvb"));
    QVERIFY2(message.startsWith(QStringLiteral("فایل پشتیبان نوشته نشد:\n") + isolatedPath(path) +
                                QLatin1Char('\n')),
             qPrintable(message));
    QCOMPARE(readFile(old), oldBytes);
    QCOMPARE(QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(old).fileName()});
#else
    QSKIP("the limit on file sizes is a Linux one");
#endif
}

// The file cannot be put in place once written (its folder was moved away meanwhile): not a backup.
void TestBackup::uncommittedBackupIsNoBackup()
{
    // The progress callback moves the backup folder away on its first call, while the backup is
    // under way; checking for moved makes the rename happen once. The service must refuse, and the
    // file may exist neither where it was meant to go nor in the moved folder.
    const qint64 project = addProject(QStringLiteral("برج مهر"));
    const QString moved = m_dir->filePath(QStringLiteral("moved"));
    QString message;
    try {
        KelvaraBackupService(*m_database)
            .createBackupFile({record(project, QStringLiteral("برج مهر"))}, [&](qint64, qint64) {
                if (!QFileInfo::exists(moved))
                    QVERIFY(QDir().rename(backupFolder(), moved));
            });
    } catch (const KelvaraError& error) {
        message = error.message();
    }
    const QString path = QDir(backupFolder()).filePath(QStringLiteral("برج_مهر_20240305_140709.kvb"));
    QVERIFY2(message.startsWith(QStringLiteral("فایل پشتیبان نوشته نشد:\n") + isolatedPath(path) +
                                QLatin1Char('\n')),
             qPrintable(message));
    QVERIFY(QFileInfo::exists(moved));
    QVERIFY(!QFileInfo::exists(QDir(backupFolder()).filePath(QStringLiteral("برج_مهر_20240305_140709.kvb"))));
    QVERIFY(!QFileInfo::exists(QDir(moved).filePath(QStringLiteral("برج_مهر_20240305_140709.kvb"))));
}

// A restore that fills the disk says so, naming the database, and adds nothing.
void TestBackup::restoreOnFullDisk()
{
    // The backup itself goes to the ordinary documents folder; only the target database sits on a
    // 4 MiB disk, which is filled after the target gets one project. Restoring 20000 rows then
    // fails, and the target must still hold exactly what it held before.
    SmallDisk disk(4 * 1024 * 1024);
    if (!disk.isMounted())
        QSKIP("no right to mount a small file system here");
    const qint64 project = addProject(QStringLiteral("برج مهر"));
    const qint64 node = addNode(project, std::nullopt, QStringLiteral("بلوک"), 0);
    db().transaction([&] {
        for (int i = 0; i < 20000; ++i)
            addRebar(project, node, 12, 1, i);
    });
    const QString path = KelvaraBackupService(*m_database).createBackupFile({record(project, QString())});

    const QString targetPath = disk.filePath(QStringLiteral("kelvara.db"));
    KelvaraDatabase target(targetPath);
    ProjectRepository(target).create(record(std::nullopt, QStringLiteral("ویلا")));
    const QStringList before = dumpDatabase(target.database());
    QVERIFY(disk.fill());
    QString message;
    try {
        KelvaraRestoreService(target).restoreFile(path);
    } catch (const KelvaraError& error) {
        message = error.message();
    }
    QCOMPARE(message, QStringLiteral("دیسک پر است و پایگاه داده %1 نوشته نشد؛ هیچ تغییری در آن "
                                     "ذخیره نشد. کمی جا باز کنید و دوباره تلاش کنید.")
                          .arg(isolatedPath(targetPath)));
    QCOMPARE(dumpDatabase(target.database()), before);
}

// A lock held by another program is met once: one wait, then the Persian message, not a second
// wait for a second way of restoring.
void TestBackup::restoreIntoLockedDatabaseWaitsOnce()
{
    // A second connection holds the write lock through BEGIN IMMEDIATE. elapsed must be at least
    // the default busy timeout less 500 ms and under 8 seconds. It is taken before the ROLLBACK,
    // which runs before the checks so a failing check cannot leave the lock held.
    const qint64 project = addProject(QStringLiteral("برج مهر"));
    addRebar(project, addNode(project, std::nullopt, QStringLiteral("بلوک"), 0), 12, 1, 0);
    const QString path = KelvaraBackupService(*m_database).createBackupFile({record(project, QString())});

    const QString targetPath = m_dir->filePath(QStringLiteral("locked.db"));
    KelvaraDatabase target(targetPath);
    const QStringList before = dumpDatabase(target.database());
    SqlConnection other(targetPath);
    other.execute(QStringLiteral("BEGIN IMMEDIATE"));
    QElapsedTimer timer;
    timer.start();
    QString message;
    try {
        KelvaraRestoreService(target).restoreFile(path);
    } catch (const KelvaraError& error) {
        message = error.message();
    }
    const qint64 elapsed = timer.elapsed();
    other.execute(QStringLiteral("ROLLBACK"));
    QCOMPARE(message,
             QStringLiteral(
                 "پایگاه داده %1 در دست برنامهٔ دیگری است و فعلاً خوانده "
                 "نمی‌شود. آن برنامه را ببندید و دوباره تلاش کنید.")
                 .arg(isolatedPath(targetPath)));
    QVERIFY2(elapsed >= SqlConnection::kDefaultBusyTimeoutMs - 500 && elapsed < 8000,
             qPrintable(QString::number(elapsed)));
    QCOMPARE(dumpDatabase(target.database()), before);
}

// Builds a source with a blank-named project, a tower with nested nodes whose sort orders have
// gaps and ties, and a villa with Latin-1 text, restores three chosen projects into a database
// that already holds one, and compares content with ids replaced by name paths.
void TestBackup::roundTrip()
{
    // Every shape: an empty project, nested nodes with gaps and ties in the order, rows everywhere.
    const qint64 empty = addProject(QStringLiteral("  "));
    const qint64 tower = addProject(QStringLiteral("برج «مهر» / فاز ۲"), QStringLiteral("۱۲-ب"));
    const qint64 block = addNode(tower, std::nullopt, QStringLiteral("بلوک الف"), 3);
    const qint64 floor = addNode(tower, block, QStringLiteral("طبقه‌ی اول"), 0);
    const qint64 beam = addNode(tower, floor, QStringLiteral("تیرها"), 5);
    const qint64 column = addNode(tower, floor, QStringLiteral("ستون‌ها"), 5);
    const qint64 yard = addNode(tower, std::nullopt, QStringLiteral("محوطه"), 1);
    // A child whose id is smaller than its parent's once the parent is moved.
    const qint64 late = addNode(tower, std::nullopt, QStringLiteral("دیرتر"), 9);
    // Moves yard under late, which was inserted after it, so a child now has a smaller id than its
    // parent and the restore cannot assume parents come first by id.
    db().execute(QStringLiteral("UPDATE project_nodes SET parent_id = ? WHERE id = ?"),
                 {sqlArg(late), sqlArg(yard)});
    int order = 0;
    // Six rebars over five nodes: diameters 8, 10, 12, 14, 16, 8 from 8 + 2 * (order % 5),
    // quantities 1 to 6, and sort orders 0, 0, 7, 1, 2, 2, the 7 breaking the pattern on beam's
    // second rebar.
    for (qint64 node : {beam, column, beam, yard, block, beam}) {
        addRebar(tower, node, 8 + 2 * (order % 5), order + 1, order == 2 ? 7 : order / 2);
        ++order;
    }
    // Latin-1 letters only: text no byte of which is plain ASCII, nor any character beyond U+00FF.
    const qint64 villa = addProject(QStringLiteral("ویلا"), QStringLiteral("Ø12 × 2 m² Café"));
    addRebar(villa, addNode(villa, std::nullopt, QStringLiteral("پی"), 0), 16, 4, 0);

    // The chosen order, tower before empty before villa, must be the order of result.projectIds,
    // as the per-project comparisons below assume.
    const std::vector<KelvaraProject> chosen = {record(tower, QString()), record(empty, QString()),
                                                record(villa, QString())};
    const QString path = KelvaraBackupService(*m_database).createBackupFile(chosen);

    KelvaraDatabase target(m_dir->filePath(QStringLiteral("target.db")));
    // Something already there must stay as it is.
    const qint64 existing = ProjectRepository(target).create(record(std::nullopt, QStringLiteral("ویلا")));
    const QStringList before = dumpDatabase(target.database());
    // One minute later, so rows the restore creates carry a created_at one minute after the
    // clock's first moment, which the check on MIN(created_at) expects.
    m_clock->advanceMs(60000);
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    // done must rise with every report and never pass total; after the restore the last report
    // must have reached it.
    const KelvaraRestoreResult result =
        KelvaraRestoreService(target).restoreFile(path, [&](qint64 done, qint64 total) {
            QVERIFY(done > lastDone && done <= total);
            lastDone = done;
            lastTotal = total;
        });
    QCOMPARE(result.projectIds.size(), size_t(3));
    QVERIFY(lastTotal > 0);
    QCOMPARE(lastDone, lastTotal);
    QVERIFY(result.projectIds[0] != existing);
    // Every row that was there must still be there; sqlite_sequence lines are skipped because
    // restoring advances the counters.
    for (const QString& line : before) {
        if (!line.startsWith(QLatin1String("sqlite_sequence")))
            QVERIFY2(dumpDatabase(target.database()).contains(line), qPrintable(line));
    }

    // Rows are compared by content with ids replaced by the path of names that leads to them.
    const auto describe = [](SqlConnection& source, qint64 projectId) {
        // describe gives one line per project, node and rebar, with id columns and timestamps
        // dropped and each node or rebar prefixed by the path of names from its root; sorting the
        // lines makes the comparison independent of the ids a restore hands out.
        QHash<qint64, QString> paths;
        QStringList lines;
        const auto nodes = source.query(
            QStringLiteral("SELECT * FROM project_nodes WHERE project_id = ? ORDER BY sort_order, id"),
            {sqlArg(projectId)});
        // Follows parent_id upward recursively; an id not among this project's nodes gives ?, so a
        // rebar pointing outside its project shows in the line.
        std::function<QString(qint64)> pathOf = [&](qint64 id) -> QString {
            for (const SqlRow& node : nodes) {
                if (*sqlInt(node.value(u"id")) == id) {
                    const auto parent = sqlInt(node.value(u"parent_id"));
                    return (parent ? pathOf(*parent) : QString()) + QLatin1Char('/') +
                           *sqlText(node.value(u"name"));
                }
            }
            return QStringLiteral("?");
        };
        // Writes each kept column with its storage class, i, r or t, so a REAL that came back as
        // an integer differs; null falls under t.
        const auto text = [](const SqlRow& row, const QStringList& skip) {
            QString line;
            for (int i = 0; i < row.size(); ++i) {
                if (skip.contains(row.name(i)))
                    continue;
                const SqlValue& v = row.at(i);
                line += row.name(i) + QLatin1Char('=') +
                        (std::holds_alternative<qint64>(v)   ? QStringLiteral("i:")
                         : std::holds_alternative<double>(v) ? QStringLiteral("r:")
                                                             : QStringLiteral("t:")) +
                        LenientRead::toText(v) + QLatin1Char(';');
            }
            return line;
        };
        const QStringList noIds = {QStringLiteral("id"),         QStringLiteral("project_id"),
                                   QStringLiteral("parent_id"),  QStringLiteral("node_id"),
                                   QStringLiteral("created_at"), QStringLiteral("updated_at")};
        lines << text(
            *source.queryOne(QStringLiteral("SELECT * FROM projects WHERE id = ?"), {sqlArg(projectId)}),
            noIds);
        // Displayed order: by sort order, then id.
        for (const SqlRow& node : nodes)
            lines << pathOf(*sqlInt(node.value(u"id"))) + QLatin1Char(' ') + text(node, noIds);
        for (const SqlRow& rebar : source.query(
                 QStringLiteral(
                     "SELECT * FROM rebar_items WHERE project_id = ? ORDER BY node_id, sort_order, id"),
                 {sqlArg(projectId)}))
            lines << pathOf(*sqlInt(rebar.value(u"node_id"))) + QLatin1Char(' ') + text(rebar, noIds);
        lines.sort();
        return lines;
    };
    const qint64 sources[] = {tower, empty, villa};
    for (size_t i = 0; i < 3; ++i) {
        QStringList expected = describe(db(), sources[i]);
        // A name of blanks only is stored by the restore as a fixed placeholder name, so the
        // expected line is changed to it before comparing.
        if (sources[i] == empty)
            expected.replaceInStrings(QStringLiteral("name=t:  ;"),
                                      QStringLiteral("name=t:پروژه بازیابی‌شده;"));
        QCOMPARE(describe(target.database(), result.projectIds[i]), expected);
    }
    // Sibling order as shown: same sort order, the earlier one first.
    const auto siblings = target.database().query(
        QStringLiteral(
            "SELECT name FROM project_nodes WHERE project_id = ? AND sort_order = 5 ORDER BY sort_order, id"),
        {sqlArg(result.projectIds[0])});
    // beam and column share sort order 5 under floor; beam was inserted first, so the restore must
    // keep it ahead by giving it the smaller id.
    QCOMPARE(siblings.size(), size_t(2));
    QCOMPARE(*sqlText(siblings[0].value(u"name")), QStringLiteral("تیرها"));
    // New rows carry the time of the restore.
    QCOMPARE(*sqlText(target.database().scalar(QStringLiteral("SELECT MIN(created_at) FROM rebar_items"))),
             QStringLiteral("2024-03-05T14:08:09.123"));

    // The same file again gives another set of projects.
    const KelvaraRestoreResult again = KelvaraRestoreService(target).restoreFile(path);
    // The second restore adds three more projects with fresh ids above the first three, so the
    // database holds 1 + 3 + 3 = 7 projects.
    QCOMPARE(again.projectIds.size(), size_t(3));
    QVERIFY(again.projectIds[0] > result.projectIds[2]);
    QCOMPARE(*sqlInt(target.database().scalar(QStringLiteral("SELECT COUNT(*) FROM projects"))), qint64(7));

    // Counts cover all chosen projects: 6 tower nodes plus 1 villa node, and 6 plus 1 rebars.
    // Inspection names the blank project with its own placeholder, different from the one the
    // restore stores.
    const KelvaraRestoreFileInfo info = KelvaraRestoreService(target).inspectFile(path);
    QCOMPARE(info.projectCount, qint64(3));
    QCOMPARE(info.nodeCount, qint64(7));
    QCOMPARE(info.rebarCount, qint64(7));
    QCOMPARE(info.projectNames, (QStringList{QStringLiteral("برج «مهر» / فاز ۲"),
                                             QStringLiteral("پروژه بدون نام"), QStringLiteral("ویلا")}));
    // The header's millisecond time parses back to exactly the clock's moment.
    QCOMPARE(info.createdAt, std::optional<QDateTime>(kNow));
}

// A hand-written version 1 file, saved with a byte-order mark and an upper-case extension. Ids are
// text, sort_order 2.0 must be stored as integer 2, the node name is trimmed, diameter 12 becomes
// REAL 12.0 and length "2.5" becomes 2.5. Unknown members are dropped, and the second rebar, with
// no id, usage, spacing or sort order, takes the table defaults.
void TestBackup::versionOneAndOtherMemberOrder()
{
    // Written as text: no signature, rebar members in another order, numbers in other forms.
    const QByteArray text = QStringLiteral(R"({"format":"kelvara-project-backup","format_version":1,
"application":"dornika","module":"kelvara","projects":[{"rebars":[
 {"total_weight":6.66,"sort_order":4,"updated_at":"x","node_id":5,"quantity":3,"diameter":12,
  "length":"2.5","unit_weight":0.888,"total_length":7.5,"usage":"ستون","shape_data":"{\"type\":\"l\"}",
  "future_column":"dropped","id":1},
 {"node_id":5,"diameter":10.0,"quantity":1,"length":1.0,"unit_weight":0.617,"total_length":1.0,
  "total_weight":0.617}],
 "nodes":[{"name":"  پی  ","id":"5","sort_order":2.0}],
 "project":{"name":"قدیمی","unknown":1,"id":"9"}}]})")
                                .toUtf8();
    const QString path = writeBackup(QStringLiteral("old.KVB"), "\xEF\xBB\xBF" + text);
    const KelvaraRestoreResult result = KelvaraRestoreService(*m_database).restoreFile(path);
    QCOMPARE(result.projectIds.size(), size_t(1));
    const auto node = db().queryOne(QStringLiteral("SELECT * FROM project_nodes"));
    QCOMPARE(*sqlText(node->value(u"name")), QStringLiteral("پی"));
    QCOMPARE(*sqlInt(node->value(u"sort_order")), qint64(2));
    const auto rows = db().query(QStringLiteral("SELECT * FROM rebar_items ORDER BY id"));
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(std::get<double>(rows[0].value(u"diameter")), 12.0);
    QCOMPARE(std::get<double>(rows[0].value(u"length")), 2.5);
    QCOMPARE(*sqlInt(rows[0].value(u"sort_order")), qint64(4));
    QCOMPARE(*sqlText(rows[0].value(u"shape_data")), QStringLiteral("{\"type\":\"l\"}"));
    // Missing columns take the table's defaults.
    QCOMPARE(*sqlText(rows[1].value(u"usage")), QString());
    QCOMPARE(std::get<double>(rows[1].value(u"spacing")), 0.0);
    QCOMPARE(*sqlInt(rows[1].value(u"sort_order")), qint64(0));
}

// Rows give the file bytes, whether the one pass must handle the file itself, and the refusal
// message, empty when the file must be accepted.
void TestBackup::oneAndTwoPassRestoresAgree_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QString>("message");

    // As the program writes it: Persian, quotes, backslashes, line breaks and tabs in the texts.
    QTemporaryDir folder;
    // The source database lives in a folder local to this function and goes away when it returns;
    // only the built bytes leave it, in the rows.
    KelvaraDatabase source(folder.filePath(QStringLiteral("source.db")));
    // Adds both timestamps to every row, so the inserted rows look like ones the program itself
    // stores.
    const auto insert = [&](const char* table, SqlValues values) {
        values.emplace_back(QStringLiteral("created_at"), QStringLiteral("2024-03-05T14:07:09.123456"));
        values.emplace_back(QStringLiteral("updated_at"), QStringLiteral("2024-03-05T14:07:09.123"));
        return source.database().insert(QLatin1String(table), values);
    };
    const qint64 project =
        insert("projects", {{QStringLiteral("name"), QStringLiteral("برج «مهر»")},
                            {QStringLiteral("consultant"), QStringLiteral("مشاور \"نمونه\"\\")}});
    // Three nodes, each the child of the one before, with sort orders 2, 1, 0, each holding three
    // rebars with diameters 8, 10 and 12.
    qint64 parent = 0;
    for (int i = 0; i < 3; ++i) {
        const qint64 node =
            insert("project_nodes", {{QStringLiteral("project_id"), project},
                                     {QStringLiteral("parent_id"), parent ? SqlValue(parent) : sqlNull()},
                                     {QStringLiteral("name"), QStringLiteral("طبقه‌ی %1").arg(i)},
                                     {QStringLiteral("sort_order"), qint64(2 - i)}});
        parent = node;
        for (int j = 0; j < 3; ++j) {
            insert("rebar_items",
                   {{QStringLiteral("project_id"), project},
                    {QStringLiteral("node_id"), node},
                    {QStringLiteral("diameter"), 8.0 + 2 * j},
                    {QStringLiteral("quantity"), qint64(j + 1)},
                    {QStringLiteral("length"), 2.35},
                    {QStringLiteral("spacing"), 20.0},
                    {QStringLiteral("usage"), QStringLiteral("تیر")},
                    {QStringLiteral("description"), QStringLiteral("خط\nدوم\t«نقل»")},
                    {QStringLiteral("shape_data"), QStringLiteral("{\"type\":\"u\",\"a\":1200}")},
                    {QStringLiteral("unit_weight"), 0.395},
                    {QStringLiteral("total_length"), 2.35 * (j + 1)},
                    {QStringLiteral("total_weight"), 0.1 + 0.2},
                    {QStringLiteral("sort_order"), qint64(j)}});
        }
    }
    const QByteArray written = KelvaraBackupService(source).buildBackup({record(project, QString())}, kNow);
    QTest::newRow("as written") << written << true << QString();
    // The leading line break also passes through the replace, so the file starts with the
    // byte-order mark, two carriage returns and a line feed before the text.
    QByteArray crlf = "\xEF\xBB\xBF\r\n" + written;
    crlf.replace("\n", "\r\n");
    QTest::newRow("byte-order mark and CRLF") << crlf << true << QString();

    // Every kind of value where a rebar row has numbers and texts, and members the restore skips.
    const QByteArray header = R"({"format":"kelvara-project-backup","file_signature":"DORNIKA-KELVARA-KVB",
"format_version":"2","application":"dornika","module":"kelvara","project_count":2,"projects":[)";
    // The header gives format_version as the text "2" and project_count 2. This first project puts
    // every kind of value where a rebar has numbers and texts: ids as text, a bool spacing, an
    // object description, numbers past 64 bits, a repeated diameter, a negative fraction as
    // quantity, -0.0, and members the restore skips. Whatever the restore makes of each, both ways
    // must make the same.
    const QByteArray first = R"({"project":{"name":" \u0645\u0647\u0631 ","id":"4"},"extra":[1,{"a":2}],
"nodes":[{"id":5,"parent_id":null,"name":"\u067e\u06cc","sort_order":"3"},{"id":6,"parent_id":5,"sort_order":1.9}],
"rebars":[
 {"id":1,"node_id":6,"diameter":"12.5","quantity":"12","length":2,"spacing":true,"usage":5,
  "description":{"a":[1,"\u0628"]},"shape_data":"{\"t\":\"l\"}\/\t","unit_weight":18446744073709551615,
  "total_length":184467440737095516160,"total_weight":-0.0,"sort_order":1e2,"future":[[[]]],
  "created_at":"x"},
 {"diameter":10,"diameter":16.5,"node_id":5,"quantity":-3.99,"length":"abc","spacing":0,"usage":"",
  "description":"\ud83d\ude00","shape_data":"","unit_weight":1,"total_length":1,"total_weight":1,
  "sort_order":9223372036854775807,"id":null},
 {"node_id":5,"diameter":8,"quantity":9223372036854775808,"length":1,"unit_weight":1,
  "total_length":1,"total_weight":1}]})";
    // A minimal project: an empty name, one node with only an id, and no rebars.
    const QByteArray second = R"({"project":{"name":"","employer":"x"},"nodes":[{"id":1}],"rebars":[]})";
    QTest::newRow("values of every kind") << header + first + "," + second + "]}" << true << QString();
    // Removes the signature and makes the version the number 1; the project_count of 2 still
    // matches the two copies of the minimal project.
    QTest::newRow("version 1 without a signature")
        << QByteArray(header)
                   .replace(R"("file_signature":"DORNIKA-KELVARA-KVB",)", "")
                   .replace(R"("format_version":"2")", R"("format_version":1)") +
               second + "," + second + "]}"
        << true << QString();

    // Layouts the one pass leaves to the whole-document reader.
    QTest::newRow("rebars before nodes")
        << header + R"({"project":{"name":"a"},"rebars":[{"node_id":1,"diameter":8,"quantity":1,
"length":1,"unit_weight":1,"total_length":1,"total_weight":1}],"nodes":[{"id":1}]},)" +
               second + "]}"
        << false << QString();
    QTest::newRow("header after the projects")
        << QByteArray(R"({"projects":[)") + second + "," + second +
               R"(],"format":"kelvara-project-backup","format_version":1,"application":"dornika",
"module":"kelvara"})"
        << false << QString();
    QTest::newRow("a project named twice")
        << header + R"({"project":{"name":"a"},"project":{"name":"b"},"nodes":[],"rebars":[]},)" + second +
               "]}"
        << false << QString();

    // Refusals found late, after the one pass has stored rows: nothing stays.
    QTest::newRow("cut off in the rows")
        << written.left(written.lastIndexOf("\"sort_order\"")) << false
        << QStringLiteral("ساختار فایل پشتیبان معتبر نیست. این فایل احتمالاً یک فایل KVB دورنیکا نیست.");
    // project_count says 3 while only two projects follow.
    QTest::newRow("fewer projects than declared")
        << QByteArray(header).replace(R"("project_count":2)", R"("project_count":3)") + first + "," + second +
               "]}"
        << false
        << QStringLiteral(
               "تعداد پروژه‌های فایل پشتیبان با محتوای واقعی آن "
               "مطابقت ندارد.");
    // The last rebar of the second project names node 2, while that project's only node has id 1.
    QTest::newRow("last row under no node")
        << header + first + "," +
               QByteArray(second).replace(R"("rebars":[])", R"("rebars":[{"node_id":2,"diameter":8,
"quantity":1,"length":1,"unit_weight":1,"total_length":1,"total_weight":1}])") +
               "]}"
        << false << QStringLiteral("ارتباط یکی از میلگردهای فایل پشتیبان با ساختار پروژه پیدا نشد.");
}

// The one-pass restore stores exactly what the whole-document restore stores, takes the files it is
// made for, and leaves every refusal (and an unchanged database) to the whole-document restore.
void TestBackup::oneAndTwoPassRestoresAgree()
{
    // Each mode gets a fresh target database holding one earlier project, inspected and then
    // restored. dumps collects the first mode's inspection and database, then the second's, so
    // entries 0 and 2, and 1 and 3, are compared.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, streamed);
    QFETCH(QString, message);
    const QString path = writeBackup(QStringLiteral("file.kvb"), bytes);

    QStringList dumps;
    for (bool oneAndTwoPass : {true, false}) {
        KelvaraDatabase target(
            m_dir->filePath(oneAndTwoPass ? QStringLiteral("one.db") : QStringLiteral("two.db")));
        SqlConnection& db = target.database();
        ProjectRepository(target).create(record(std::nullopt, QStringLiteral("پیشین")));
        const QStringList before = dumpDatabase(db);
        KelvaraRestoreService service(target);
        service.setStreamingEnabled(oneAndTwoPass);
        // Inspection takes the same two ways and must end the same.
        QString inspected;
        try {
            // The summary joins names, counts, size, file name and creation time into one line, or
            // holds the refusal message, so both modes must agree on either.
            const KelvaraRestoreFileInfo info = service.inspectFile(path);
            inspected = info.projectNames.join(QLatin1Char('|')) + QLatin1Char(' ') +
                        QString::number(info.projectCount) + QLatin1Char(' ') +
                        QString::number(info.nodeCount) + QLatin1Char(' ') +
                        QString::number(info.rebarCount) + QLatin1Char(' ') + QString::number(info.size) +
                        QLatin1Char(' ') + info.fileName + QLatin1Char(' ') +
                        (info.createdAt ? info.createdAt->toString(Qt::ISODateWithMs) : QStringLiteral("-"));
        } catch (const RefusedFileError& error) {
            inspected = error.message();
        }
        dumps << inspected;
        try {
            // An accepted file needs an empty expected message; lastRestoreStreamed must be true
            // only when streaming is on and the row says the one pass handles the file.
            service.restoreFile(path);
            QVERIFY2(message.isEmpty(), "accepted");
            QCOMPARE(service.lastRestoreStreamed(), oneAndTwoPass && streamed);
        } catch (const RefusedFileError& error) {
            // A refusal must carry the expected words and leave every row and counter as before; a
            // refusal the row did not expect fails on the message.
            QCOMPARE(error.message(), message);
            QCOMPARE(dumpDatabase(db), before);
        }
        // The connection is left as it was: foreign keys checked, the usual cache, nothing dangling.
        QCOMPARE(LenientRead::toInt(db.scalar(QStringLiteral("PRAGMA foreign_keys"))), qint64(1));
        // -2000 is SQLite's default cache_size; the restore must leave the connection with it and
        // with foreign keys on, and foreign_key_check must report no row whose parent is missing.
        QCOMPARE(LenientRead::toInt(db.scalar(QStringLiteral("PRAGMA cache_size"))), qint64(-2000));
        QVERIFY(db.query(QStringLiteral("PRAGMA foreign_key_check")).empty());
        dumps << typedDump(db);
    }
    QCOMPARE(dumps[0], dumps[2]); // the inspections
    QCOMPARE(dumps[1], dumps[3]); // the databases
}

// The reading thread hands every event over in order, and a sink that fails stops it: the failure
// reaches the caller and nothing is left running.
void TestBackup::readAheadDeliversInOrderAndStopsWithTheSink()
{
    // Three projects of 5000 rebars each; the node_id of each row is its index 0 to 4999, so the
    // sink can check order across batch and project boundaries.
    QByteArray text = R"({"format":"x","projects":[)";
    for (int project = 0; project < 3; ++project) {
        text += project ? "," : "";
        text += R"({"project":{"name":"p"},"nodes":[{"id":1}],"rebars":[)";
        for (int row = 0; row < 5000; ++row)
            text += (row ? "," : "") + QByteArray(R"({"node_id":)") + QByteArray::number(row) + "}";
        text += "]}";
    }
    text += "]}";
    const std::string_view view(text.constData(), size_t(text.size()));

    // Records structural events and checks that the first column of every row, the only one
    // requested, counts 0 to 4999 once per project; throwing from rows is how the sink stops a
    // read.
    class Recorder : public BackupStreamReader::Sink {
    public:
        void header(const Json&) override { events << QStringLiteral("header"); }
        void beginProject(const Json&, const Json&) override { events << QStringLiteral("project"); }
        void rows(BackupRowBatch& batch) override
        {
            for (size_t r = 0; r < batch.rowCount(); ++r) {
                // next counts across all projects, so next % 5000 restarts the expected index for
                // each project.
                if (batch.intValue(batch.row(r)[0]) != next++ % 5000)
                    throw std::runtime_error("out of order");
            }
            // failAt 0 turns the failure off; otherwise the sink throws once failAt rows have been
            // seen, at the end of the batch that reaches it.
            if (failAt && next >= failAt)
                throw std::runtime_error("sink failed");
        }
        void endProject() override { events << QStringLiteral("end project"); }
        void end(qint64 count) override { events << QStringLiteral("end %1").arg(count); }

        QStringList events;
        qint64 next = 0;
        qint64 failAt = 0;
    };

    Recorder whole;
    // read returns true for a complete document; all 15000 rows must arrive and the end event must
    // carry the project count 3.
    QVERIFY(BackupReadAhead::read(view, {"node_id"}, whole));
    QCOMPARE(whole.next, qint64(15000));
    QCOMPARE(whole.events,
             (QStringList{QStringLiteral("header"), QStringLiteral("project"), QStringLiteral("end project"),
                          QStringLiteral("project"), QStringLiteral("end project"), QStringLiteral("project"),
                          QStringLiteral("end project"), QStringLiteral("end 3")}));

    Recorder failing;
    failing.failAt = 2000;
    // The sink's exception must reach this caller, and fewer than 15000 rows seen shows reading
    // stopped instead of running to the end.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, BackupReadAhead::read(view, {"node_id"}, failing));
    QVERIFY(failing.next < 15000);

    Recorder broken;
    // Dropping the last three bytes leaves the document unclosed, which read reports by returning
    // false, not by throwing.
    QVERIFY(!BackupReadAhead::read(view.substr(0, view.size() - 3), {"node_id"}, broken));
}

// Each row edits the valid document into one refusal. message is what the whole-document checks
// say; onePassWords, when not empty, replaces it when the one pass decides alone.
void TestBackup::refusals_data()
{
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("message");
    // What the one pass says when it alone decides, where that differs: a file in a shape the
    // program never writes reads as no backup.
    QTest::addColumn<QString>("onePassWords");
    const auto row = [](const char* name, Mutation m, const char* message, const char* onePass = "") {
        QTest::newRow(name) << m << QString::fromUtf8(message) << QString::fromUtf8(onePass);
    };
    // The generic message for a file that cannot be read as a backup at all.
    const char* notJson = "ساختار فایل پشتیبان معتبر نیست. این فایل احتمالاً یک فایل KVB دورنیکا نیست.";
    row(
        "format", [](Json& d) { d["format"] = "other"; }, "این فایل، فایل پشتیبان معتبر کلوارا نیست.");
    row(
        "no version", [](Json& d) { d.erase("format_version"); }, "نسخه فایل پشتیبان مشخص نیست.");
    // Text "2" is accepted elsewhere, but "2.5" counts as no version, as does the out-of-range
    // 1e300 below.
    row(
        "version 2.5 as text", [](Json& d) { d["format_version"] = "2.5"; }, "نسخه فایل پشتیبان مشخص نیست.");
    // 0 is read but out of range and 3 is newer than this reader supports; each has its own
    // message.
    row(
        "version 0", [](Json& d) { d["format_version"] = 0; }, "نسخه فایل پشتیبان معتبر نیست.");
    row(
        "version 3", [](Json& d) { d["format_version"] = 3; },
        "این نسخه از فایل پشتیبان توسط این نسخه از برنامه پشتیبانی "
        "نمی‌شود.");
    row(
        "huge version", [](Json& d) { d["format_version"] = 1e300; }, "نسخه فایل پشتیبان مشخص نیست.");
    // Version 2 requires the signature member; version 1 files without it are accepted elsewhere.
    row(
        "version 2 unsigned", [](Json& d) { d.erase("file_signature"); },
        "امضای فایل KVB معتبر نیست. این فایل توسط قالب رسمی پشتیبان دورنیکا ساخته نشده است.");
    row(
        "application", [](Json& d) { d["application"] = nullptr; }, "فایل متعلق به برنامه دورنیکا نیست.");
    row(
        "module", [](Json& d) { d["module"] = "x"; }, "فایل متعلق به ماژول کلوارا نیست.");
    row(
        "created_at", [](Json& d) { d["created_at"] = "دیروز"; }, "تاریخ ایجاد فایل پشتیبان معتبر نیست.");
    row(
        "projects object", [](Json& d) { d["projects"] = Json::object(); },
        "بخش پروژه‌های فایل پشتیبان معتبر نیست.", notJson);
    // An object where the projects array belongs: the one pass, deciding alone, reads the file as
    // no backup and gives the generic message.
    row(
        "projects missing", [](Json& d) { d.erase("projects"); },
        "بخش پروژه‌های فایل پشتیبان معتبر نیست.");
    row(
        "projects empty", [](Json& d) { d["projects"] = Json::array(); },
        "فایل پشتیبان هیچ پروژه‌ای ندارد.");
    // A declared count of 0 is refused on its own, while 3 for one project is refused as a
    // mismatch.
    row(
        "count 0", [](Json& d) { d["project_count"] = 0; },
        "تعداد پروژه‌های اعلام‌شده در فایل پشتیبان معتبر "
        "نیست.");
    row(
        "count 3 for 1", [](Json& d) { d["project_count"] = 3; },
        "تعداد پروژه‌های فایل پشتیبان با محتوای واقعی آن "
        "مطابقت "
        "ندارد.");
    // Entry checks name the project by its 1-based position in the file.
    row(
        "project empty", [](Json& d) { firstEntry(d)["project"] = Json::object(); },
        "اطلاعات پروژه شماره 1 در فایل پشتیبان معتبر نیست.");
    row(
        "nodes not a list", [](Json& d) { firstEntry(d)["nodes"] = 5; },
        "ساختار شاخه‌های پروژه شماره 1 معتبر نیست.");
    row(
        "rebars missing", [](Json& d) { firstEntry(d).erase("rebars"); },
        "ساختار اطلاعات میلگرد پروژه شماره 1 معتبر نیست.", notJson);
    // The pushed 3 is the third element of nodes, so the message names record 3.
    row(
        "node not an object", [](Json& d) { firstEntry(d)["nodes"].push_back(3); },
        "رکورد شماره 3 در بخش nodes معتبر نیست.");
    row(
        "project name number", [](Json& d) { firstEntry(d)["project"]["name"] = 5; },
        "نام یکی از پروژه‌ها در فایل پشتیبان معتبر نیست.");
    row(
        "project id text", [](Json& d) { firstEntry(d)["project"]["id"] = "x"; },
        "شناسه یکی از پروژه‌ها در فایل پشتیبان معتبر نیست.");
    row(
        "node without id", [](Json& d) { firstEntry(d)["nodes"][0].erase("id"); },
        "یکی از شاخه‌های فایل پشتیبان شناسه معتبر ندارد.");
    // The second node's id as the text "10" collides with the first node's integer 10, so text and
    // number ids are compared as one id.
    row(
        "node id twice", [](Json& d) { firstEntry(d)["nodes"][1]["id"] = "10"; },
        "شناسه یکی از شاخه‌های فایل پشتیبان تکراری است.");
    row(
        "node name list", [](Json& d) { firstEntry(d)["nodes"][0]["name"] = Json::array(); },
        "نام یکی از شاخه‌های فایل پشتیبان معتبر نیست.");
    row(
        "parent text", [](Json& d) { firstEntry(d)["nodes"][1]["parent_id"] = "بالا"; },
        "ارتباط والد یکی از شاخه‌های فایل پشتیبان معتبر نیست.");
    // Node 11 naming itself as parent and naming the absent node 99 are refused with separate
    // messages.
    row(
        "own parent", [](Json& d) { firstEntry(d)["nodes"][1]["parent_id"] = 11; },
        "یکی از شاخه‌های فایل پشتیبان به خودش متصل شده است.");
    row(
        "missing parent", [](Json& d) { firstEntry(d)["nodes"][1]["parent_id"] = 99; },
        "یکی از شاخه‌های فایل پشتیبان به والد ناموجود متصل "
        "است.");
    // A floating-point id is refused even when whole, like 3.0.
    row(
        "rebar id 3.0", [](Json& d) { firstEntry(d)["rebars"][0]["id"] = 3.0; },
        "شناسه یکی از اطلاعات میلگرد در فایل پشتیبان معتبر نیست.");
    row(
        "rebar without node", [](Json& d) { firstEntry(d)["rebars"][0].erase("node_id"); },
        "یکی از اطلاعات میلگرد فایل پشتیبان به شاخه متصل نیست.");
    row(
        "rebar node null", [](Json& d) { firstEntry(d)["rebars"][0]["node_id"] = nullptr; },
        "شناسه شاخه یکی از اطلاعات میلگرد فایل پشتیبان معتبر نیست.");
    // A text node_id on a rebar is refused, unlike a text id on a node, which counts.
    row(
        "rebar node as text", [](Json& d) { firstEntry(d)["rebars"][0]["node_id"] = "11"; },
        "شناسه شاخه یکی از اطلاعات میلگرد فایل پشتیبان معتبر نیست.");
}

// Each refusal is the same for inspection and restore, and a refused restore changes nothing.
void TestBackup::refusals()
{
    // Writes the mutated file, adds one project to the fixture database and dumps it. Each refusal
    // runs with the default whole-document limit and then with the limit at 0; in each, inspection
    // and then restore must refuse, and the database must be unchanged afterwards.
    QFETCH(Mutation, mutate);
    QFETCH(QString, message);
    QFETCH(QString, onePassWords);
    Json document = validDocument();
    mutate(document);
    const QString path = writeBackup(QStringLiteral("file.kvb"), bytesOf(document));

    addProject(QStringLiteral("پیشین"));
    const QStringList before = dumpDatabase(db());
    // A file too large to be read again whole is decided by the one pass alone, in the same words.
    for (bool onePassAlone : {false, true}) {
        KelvaraRestoreService service(*m_database);
        if (onePassAlone)
            service.setWholeDocumentMaxSize(0);
        for (bool restore : {false, true}) {
            try {
                if (restore)
                    service.restoreFile(path);
                else
                    service.inspectFile(path);
                QFAIL("accepted");
            } catch (const RefusedFileError& error) {
                // Restore checks entries with its own wording for the first four entry checks.
                if (!restore || !message.contains(QStringLiteral("پروژه شماره")))
                    QCOMPARE(error.message(),
                             onePassAlone && !onePassWords.isEmpty() ? onePassWords : message);
            }
        }
        QCOMPARE(dumpDatabase(db()), before);
    }
}

// Faults that inspection lets through and only a restore finds. The cycle: node 10 gets node 11 as
// parent while 11 already names 10.
void TestBackup::restoreOnlyRefusals_data()
{
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("message");
    QTest::newRow("two nodes in a cycle")
        << Mutation([](Json& d) { firstEntry(d)["nodes"][0]["parent_id"] = 11; })
        << QStringLiteral(
               "ساختار شاخه‌های فایل پشتیبان نامعتبر است؛ ارتباط "
               "بین "
               "شاخه‌ها "
               "قابل "
               "بازیابی "
               "نیست.");
    QTest::newRow("rebar under another project's node") << Mutation([](Json& d) {
        Json second = firstEntry(d);
        second["nodes"][0]["id"] = 20;
        second["nodes"][1]["id"] = 21;
        second["nodes"][1]["parent_id"] = 20;
        d["projects"].push_back(second); // its rebar still points to node 11 of the first project
        d["project_count"] = 2;
    }) << QStringLiteral("ارتباط یکی از میلگردهای فایل پشتیبان با ساختار پروژه پیدا نشد.");
    // A null or missing required rebar value, and a null project field, are each named in the
    // message.
    QTest::newRow("diameter null") << Mutation([](Json& d) {
        firstEntry(d)["rebars"][0]["diameter"] = nullptr;
    }) << QStringLiteral("مقدار «diameter» در یکی از اطلاعات میلگرد فایل پشتیبان وجود ندارد.");
    QTest::newRow("weight missing") << Mutation([](Json& d) {
        firstEntry(d)["rebars"][0].erase("total_weight");
    }) << QStringLiteral("مقدار «total_weight» در یکی از اطلاعات میلگرد فایل پشتیبان وجود ندارد.");
    QTest::newRow("employer null")
        << Mutation([](Json& d) { firstEntry(d)["project"]["employer"] = nullptr; })
        << QStringLiteral(
               "مقدار «employer» در اطلاعات یکی از پروژه‌های فایل "
               "پشتیبان وجود ندارد.");
}

// Faults that only the restore itself finds: it fails whole, even after earlier projects went in.
void TestBackup::restoreOnlyRefusals()
{
    // Puts a good copy of the project first and the broken one second. Since every mutation edits
    // the first entry, the broken project is mutated inside a one-project copy and its entries are
    // spliced back; for the cross-project row the copy gains a project, so the file ends with
    // three. project_count is then set to the real size.
    QFETCH(Mutation, mutate);
    QFETCH(QString, message);
    Json document = validDocument();
    // A good project first, so that a partial restore would show.
    document["projects"].insert(document["projects"].begin(), validDocument()["projects"][0]);
    document["project_count"] = 2;
    Json& broken = document["projects"][1];
    Json single = validDocument();
    single["projects"][0] = broken;
    mutate(single);
    // Removes the unmutated second entry before the mutated entries are appended.
    document["projects"].erase(1);
    for (Json& entry : single["projects"])
        document["projects"].push_back(entry);
    document["project_count"] = document["projects"].size();
    const QString path = writeBackup(QStringLiteral("file.kvb"), bytesOf(document));

    for (bool onePassAlone : {false, true}) {
        KelvaraRestoreService service(*m_database);
        if (onePassAlone)
            service.setWholeDocumentMaxSize(0);
        // Inspection must accept the file, as nothing catches here, so only the restore refuses.
        service.inspectFile(path);
        const QStringList before = dumpDatabase(db());
        try {
            service.restoreFile(path);
            QFAIL("restored");
        } catch (const RefusedFileError& error) {
            QCOMPARE(error.message(), message);
        }
        // Nothing from the good first project may remain after the refused restore.
        QCOMPARE(dumpDatabase(db()), before);
    }
}

// Files built to be refused, each quickly and in the expected words. The nodes row repeats a
// 2019-byte node 17000 times, about 34.3 million bytes, just past 32 MiB (33554432); all share id
// 1, so the size refusal must come before any duplicate-id one.
void TestBackup::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // What the one pass says when it alone decides, where that differs.
    QTest::addColumn<QString>("onePassWords");
    const QString notJson =
        QStringLiteral("ساختار فایل پشتیبان معتبر نیست. این فایل احتمالاً یک فایل KVB دورنیکا نیست.");
    // 50 MiB of lower-case letters: plain ASCII with no JSON in it anywhere.
    QByteArray junk(50 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < junk.size(); ++i)
        junk[i] = char('a' + (i * 7919) % 26);
    QTest::newRow("50 MB of junk") << junk << notJson << QString();
    // Nesting far past the 64-level limit, five million brackets bare and a hundred thousand
    // braces inside a member, must still be refused within the time bound.
    QTest::newRow("deep nesting") << QByteArray(5 * 1024 * 1024, '[') << notJson << QString();
    QTest::newRow("deep nesting inside a member")
        << QByteArray("{\"format\":") + QByteArray(100000, '{') << notJson << QString();
    // Invalid and overlong UTF-8 get the encoding message, not the generic one.
    QTest::newRow("not UTF-8") << QByteArray("{\"format\":\"\xff\xfe\"}")
                               << QStringLiteral(
                                      "کدگذاری فایل پشتیبان قابل تشخیص نیست. فایل KVB باید با UTF-8 "
                                      "ذخیره شده باشد.")
                               << QString();
    QTest::newRow("overlong UTF-8") << QByteArray("{\"a\":\"\xc0\xaf\"}")
                                    << QStringLiteral(
                                           "کدگذاری فایل پشتیبان قابل تشخیص نیست. فایل KVB باید با UTF-8 "
                                           "ذخیره شده باشد.")
                                    << QString();
    // Broken JSON before the bad byte still gets the encoding refusal.
    QTest::newRow("not UTF-8 after broken JSON")
        << QByteArray("{\"a\" 1, \"b\": \"\xff\"}")
        << QStringLiteral("کدگذاری فایل پشتیبان قابل تشخیص نیست. فایل KVB باید با UTF-8 "
                          "ذخیره شده باشد.")
        << QString();
    // A byte-order mark followed only by blanks counts as an empty file.
    QTest::newRow("only a byte-order mark and blanks")
        << QByteArray("\xEF\xBB\xBF \n\t ") << QStringLiteral("فایل پشتیبان خالی است.") << QString();
    // A top-level array gets its own message from the whole-document checks; the one pass gives
    // the generic one.
    QTest::newRow("array") << QByteArray("[1,2]")
                           << QStringLiteral(
                                  "ساختار فایل پشتیبان معتبر نیست. قالب KVB دورنیکا باید شامل اطلاعات "
                                  "پروژه‌ها باشد.")
                           << notJson;
    // The first 300 bytes of a valid file, cut mid-document.
    QTest::newRow("truncated") << bytesOf(validDocument()).left(300) << notJson << QString();
    Json huge = validDocument();
    // 1e308 reads as a valid double but cannot serve as a node id, so the parent message is given.
    firstEntry(huge)["nodes"][1]["parent_id"] = 1e308;
    QTest::newRow("huge parent id")
        << bytesOf(huge)
        << QStringLiteral(
               "ارتباط والد یکی از شاخه‌های فایل پشتیبان معتبر "
               "نیست.")
        << QString();
    // Every string is held whole while it is read: one past 16 MB is refused in words of its own.
    QTest::newRow("a text past 16 MB")
        << QByteArray(R"({"format":"kelvara-project-backup","format_version":2,"module":")") +
               QByteArray(17 * 1024 * 1024, 'a') + QByteArray(R"("})")
        << QStringLiteral(
               "یکی از متن‌های فایل پشتیبان از 16 مگابایت بلندتر "
               "است "
               "و "
               "خوانده "
               "نمی‌شود.")
        << QString();
    // A project's nodes are held whole while they are checked: past 32 MB of them is refused too.
    QTest::newRow("nodes past 32 MB")
        << QByteArray(R"({"format":"kelvara-project-backup","file_signature":"DORNIKA-KELVARA-KVB",)"
                      R"("format_version":2,"application":"dornika","module":"kelvara","projects":[)"
                      R"({"project":{"name":"x"},"nodes":[)") +
               QByteArray(QByteArray(R"({"id":1,"name":")") + QByteArray(2000, 'x') + QByteArray(R"("},)"))
                   .repeated(17000) +
               QByteArray(R"({"id":2}],"rebars":[]}]})")
        << QStringLiteral("اطلاعات پروژه یا شاخه‌های فایل پشتیبان از 32 "
                          "مگابایت "
                          "بزرگ‌تر "
                          "است "
                          "و "
                          "خوانده نمی‌شود.")
        << QString();
    // 1e999 is past double, so the text is not readable JSON; the 23-digit integer below still
    // reads, but as a number too large to be a version.
    QTest::newRow("number past double")
        << QByteArray(R"({"format":"kelvara-project-backup","format_version":1e999})") << notJson
        << QString();
    QTest::newRow("integer past 64 bits")
        << QByteArray(R"({"format":"kelvara-project-backup","format_version":99999999999999999999999})")
        << QStringLiteral("نسخه فایل پشتیبان مشخص نیست.") << QString();
}

// Runs each file four ways, whole or one pass alone, inspect or restore. The ten-second bound
// covers all four together, and none of them may store a project.
void TestBackup::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(QString, onePassWords);
    const QString path = writeBackup(QStringLiteral("hostile.kvb"), bytes);
    QElapsedTimer timer;
    timer.start();
    for (bool onePassAlone : {false, true}) {
        for (bool restore : {false, true}) {
            KelvaraRestoreService service(*m_database);
            if (onePassAlone)
                service.setWholeDocumentMaxSize(0);
            try {
                if (restore)
                    service.restoreFile(path);
                else
                    service.inspectFile(path);
                QFAIL("accepted");
            } catch (const RefusedFileError& error) {
                QCOMPARE(error.message(), onePassAlone && !onePassWords.isEmpty() ? onePassWords : message);
            }
        }
    }
    QVERIFY2(timer.elapsed() < 10000, "a hostile file must not hold the program up");
    QCOMPARE(*sqlInt(db().scalar(QStringLiteral("SELECT COUNT(*) FROM projects"))), qint64(0));
}

// A restore of many rows sets the plain indexes of rebar_items aside and builds them again: they
// come back the same, also when the restore is refused at its last row, and serve the rows restored.
void TestBackup::largeRestoreKeepsTheIndexes()
{
    // Lists the name and SQL of every index on rebar_items, sorted by name, so setting them aside
    // and building them again must give back the same definitions.
    const auto indexes = [this] {
        QStringList found;
        for (const SqlRow& row : db().query(QStringLiteral(
                 "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'rebar_items'"
                 " ORDER BY name")))
            found << LenientRead::toText(row.at(0)) + QLatin1Char('|') + LenientRead::toText(row.at(1));
        return found;
    };
    const QStringList before = indexes();
    // At least four such indexes exist in the schema, so the comparison has something to check.
    QVERIFY(before.size() >= 4);
    Json document = validDocument();
    Json& rows = firstEntry(document)["rebars"];
    const Json row = rows[0];
    // 2999 copies with new ids, their own sort order and a description over 300 bytes each, making
    // the file larger than 1 MiB with 3000 rows.
    for (int i = 1; i < 3000; ++i) {
        Json copy = row;
        copy["id"] = 100 + i;
        copy["description"] = "آرماتور " + std::to_string(i) + std::string(300, 'x');
        copy["sort_order"] = i;
        rows.push_back(copy);
    }
    rows.back()["node_id"] = "11"; // refused at the last row
    const QString broken = writeBackup(QStringLiteral("broken.kvb"), bytesOf(document));
    QVERIFY(QFileInfo(broken).size() > 1024 * 1024);
    // Refused in both ways, the indexes must be back as they were and no rebar may remain.
    for (bool onePassAlone : {false, true}) {
        KelvaraRestoreService service(*m_database);
        if (onePassAlone)
            service.setWholeDocumentMaxSize(0);
        QVERIFY_THROWS_EXCEPTION(RefusedFileError, service.restoreFile(broken));
        QCOMPARE(indexes(), before);
        QCOMPARE(*sqlInt(db().scalar(QStringLiteral("SELECT COUNT(*) FROM rebar_items"))), qint64(0));
    }

    // With the last row fixed and the default limit, the restore goes through the one pass.
    rows.back()["node_id"] = 11;
    KelvaraRestoreService service(*m_database);
    const qint64 project =
        service.restoreFile(writeBackup(QStringLiteral("whole.kvb"), bytesOf(document))).projectIds.at(0);
    QVERIFY(service.lastRestoreStreamed());
    QCOMPARE(indexes(), before);
    // integrity_check returns the single row ok when the rebuilt indexes agree with the table.
    QCOMPARE(LenientRead::toText(db().scalar(QStringLiteral("PRAGMA integrity_check"))),
             QStringLiteral("ok"));
    // INDEXED BY makes SQLite fail the query if the named index is missing or unusable, so
    // counting 3000 rows through it proves the rebuilt index exists and covers the restored rows.
    QCOMPARE(*sqlInt(db().scalar(QStringLiteral("SELECT COUNT(*) FROM rebar_items INDEXED BY "
                                                "idx_rebar_items_project WHERE project_id = ?"),
                                 {sqlArg(project)})),
             qint64(3000));
}

// Path checks come before any reading: a blank path, a wrong extension, a missing file and an
// empty file each get their own message.
void TestBackup::inspectSummary()
{
    KelvaraRestoreService service(*m_database);
    const auto message = [&](const QString& path) {
        try {
            service.inspectFile(path);
        } catch (const RefusedFileError& error) {
            return error.message();
        }
        return QStringLiteral("<accepted>");
    };
    QCOMPARE(message(QStringLiteral("  ")), QStringLiteral("مسیر فایل پشتیبان معتبر نیست."));
    QCOMPARE(
        message(m_dir->filePath(QStringLiteral("a.json"))),
        QStringLiteral("فقط فایل‌های پشتیبان با پسوند .kvb قابل استفاده "
                       "هستند."));
    QCOMPARE(message(m_dir->filePath(QStringLiteral("missing.kvb"))),
             QStringLiteral("فایل پشتیبان پیدا نشد."));
    QCOMPARE(message(writeBackup(QStringLiteral("empty.kvb"), QByteArray())),
             QStringLiteral("فایل پشتیبان خالی است."));

    // A file with no project_count and the version as the text "2" is still accepted, and a blank
    // project name is shown as a placeholder.
    Json document = validDocument();
    document.erase("project_count");
    document["format_version"] = "2";
    firstEntry(document)["project"]["name"] = "  ";
    const QString path = writeBackup(QStringLiteral("named.kvb"), bytesOf(document));
    const KelvaraRestoreFileInfo info = service.inspectFile(path);
    QCOMPARE(info.fileName, QStringLiteral("named.kvb"));
    QCOMPARE(info.size, QFileInfo(path).size());
    QCOMPARE(info.projectNames, QStringList{QStringLiteral("پروژه بدون نام")});
    QCOMPARE(info.nodeCount, qint64(2));
    QCOMPARE(info.rebarCount, qint64(1));
    // Six fractional digits are read.
    QCOMPARE(info.createdAt, std::optional<QDateTime>(kNow));
}

// Rows pin the unit steps: 1023 is still bytes, 1536 / 1024 = 1.5 KB, 3 MiB + 200 KiB = 3.195 MiB
// shown as 3.2 MB, and 1342177280 / 1073741824 = 1.25 GB.
void TestBackup::sizeLabels_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("label");
    QTest::newRow("bytes") << qint64(900) << QStringLiteral("900 B");
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
    QTest::newRow("1.5 KB") << qint64(1536) << QStringLiteral("1.5 KB");
    QTest::newRow("MB") << qint64(3 * 1024 * 1024 + 200 * 1024) << QStringLiteral("3.2 MB");
    QTest::newRow("GB") << qint64(1342177280) << QStringLiteral("1.25 GB");
}

void TestBackup::sizeLabels()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, label);
    QCOMPARE(KelvaraRestoreFileInfo::sizeLabel(bytes), label);
}

void TestBackup::libraryListing()
{
    QDir().mkpath(backupFolder());
    const QDir folder(backupFolder());
    const auto put = [&](const QString& name, const char* createdAt) {
        Json document = validDocument();
        if (createdAt)
            document["created_at"] = createdAt;
        else
            document.erase("created_at");
        writeFile(folder.filePath(name), bytesOf(document));
    };
    put(QStringLiteral("a.kvb"), "2024-03-05T10:00:00.000");
    put(QStringLiteral("b.KVB"), "2024-03-06T10:00:00.000");
    put(QStringLiteral("c.kvb"), "2024-03-06T10:00:00.000");
    put(QStringLiteral("d.kvb"), nullptr);
    put(QStringLiteral("e.kvb.bak"), "2024-03-07T10:00:00.000");
    writeFile(folder.filePath(QStringLiteral("text.kvb")), "just some notes");
    QDir().mkpath(folder.filePath(QStringLiteral("sub.kvb")));

    // The import service takes a restore service, built here as a temporary on the fixture's
    // database.
    KelvaraProjectImportService library(KelvaraRestoreService{*m_database});
    QStringList names;
    for (const KelvaraBackupFile& file : library.listBackupFiles())
        names << QFileInfo(file.path).fileName();
    QCOMPARE(names, (QStringList{QStringLiteral("d.kvb"), QStringLiteral("c.kvb"), QStringLiteral("b.KVB"),
                                 QStringLiteral("a.kvb")}));

    // Deleting a file that is already gone must not throw, and three listed files remain.
    library.deleteBackupFile(folder.filePath(QStringLiteral("c.kvb")));
    library.deleteBackupFile(folder.filePath(QStringLiteral("c.kvb"))); // gone already: no error
    QCOMPARE(library.listBackupFiles().size(), size_t(3));
}

// Imports copy a checked file into the backup folder under a free name and leave the source in
// place. By the end the folder must hold six files, four site copies, _report.kvb and
// planted_2.kvb, with the planted link left out of the count by NoSymLinks.
void TestBackup::importNames()
{
    KelvaraProjectImportService library(KelvaraRestoreService{*m_database});
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    const auto importMessage = [&](const QString& path) {
        try {
            library.importBackupFile(path);
        } catch (const RefusedFileError& error) {
            return error.message();
        }
        return QStringLiteral("<imported>");
    };

    // Four imports of one file get site.kvb, then _2, _3 and _4 before the extension, each copy
    // holding the source's bytes.
    writeFile(outside + QStringLiteral("/site.kvb"), bytesOf(validDocument()));
    QStringList copies;
    for (int i = 0; i < 4; ++i)
        copies << QFileInfo(library.importBackupFile(outside + QStringLiteral("/site.kvb")).path).fileName();
    QCOMPARE(copies, (QStringList{QStringLiteral("site.kvb"), QStringLiteral("site_2.kvb"),
                                  QStringLiteral("site_3.kvb"), QStringLiteral("site_4.kvb")}));
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/site.kvb")));
    QCOMPARE(readFile(QDir(backupFolder()).filePath(QStringLiteral("site_3.kvb"))), bytesOf(validDocument()));

    // A colon in the source name becomes an underscore in the copy's name.
    writeFile(outside + QStringLiteral("/:report.kvb"), bytesOf(validDocument()));
    QCOMPARE(QFileInfo(library.importBackupFile(outside + QStringLiteral("/:report.kvb")).path).fileName(),
             QStringLiteral("_report.kvb"));

    // A link planted in the library never leads the copy out of it.
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.kvb"));
    // planted.kvb in the library is a link to a file that does not exist. The import must treat
    // the name as taken and write planted_2.kvb, and the link's target must still not exist
    // afterwards, so nothing was written through the link.
    QVERIFY(QFile::link(elsewhere, QDir(backupFolder()).filePath(QStringLiteral("planted.kvb"))));
    writeFile(outside + QStringLiteral("/planted.kvb"), bytesOf(validDocument()));
    QCOMPARE(QFileInfo(library.importBackupFile(outside + QStringLiteral("/planted.kvb")).path).fileName(),
             QStringLiteral("planted_2.kvb"));
    QVERIFY(!QFileInfo::exists(elsewhere));

    // Bad content, a wrong extension, a missing file and an empty file each get the import's own
    // message; the empty-file wording differs from inspection's.
    writeFile(outside + QStringLiteral("/notes.kvb"), "plain text");
    QCOMPARE(importMessage(outside + QStringLiteral("/notes.kvb")),
             QStringLiteral("ساختار فایل پشتیبان معتبر نیست. این فایل احتمالاً یک فایل KVB دورنیکا نیست."));
    writeFile(outside + QStringLiteral("/notes.txt"), "plain text");
    QCOMPARE(importMessage(outside + QStringLiteral("/notes.txt")),
             QStringLiteral(
                 "فرمت فایل انتخاب‌شده معتبر نیست. فقط فایل‌های .kvb "
                 "پشتیبانی "
                 "می‌شوند."));
    QCOMPARE(importMessage(outside + QStringLiteral("/none.kvb")),
             QStringLiteral("فایل انتخاب‌شده پیدا نشد."));
    writeFile(outside + QStringLiteral("/empty.kvb"), QByteArray());
    QCOMPARE(importMessage(outside + QStringLiteral("/empty.kvb")),
             QStringLiteral("فایل پشتیبان خالی یا خراب است."));

    // The static name function gives a default name for blank input, turns backslashes and
    // direction controls into underscores, and appends .kvb when the name lacks it.
    QCOMPARE(KelvaraProjectImportService::safeFileName(QStringLiteral(" ")),
             QStringLiteral("kelvara_import.kvb"));
    QCOMPARE(KelvaraProjectImportService::safeFileName(QStringLiteral("..\\..\\x")),
             QStringLiteral(".._.._x.kvb"));
    QCOMPARE(KelvaraProjectImportService::safeFileName(QStringLiteral("invoice\u202Egpj.exe\u2066.kvb")),
             QStringLiteral("invoice_gpj.exe_.kvb"));
    // A name that is only the extension is expected to become .kvb_2.kvb.
    QCOMPARE(
        QFileInfo(KelvaraProjectImportService::buildUniqueDestination(backupFolder(), QStringLiteral(".kvb")))
            .fileName(),
        QStringLiteral(".kvb_2.kvb"));
    // Only files; the library folder holds nothing but the copies.
    QCOMPARE(QDir(backupFolder()).entryList(QDir::Files | QDir::NoSymLinks).size(), 6);
}

// Runs the tests without a GUI application object; the moc include supplies the meta-object code
// for the slots declared in this file.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
