/*
 * Checks how project, project-node and rebar records are read from SQL rows and written back by
 * toMap. Rebar fields and record dates read leniently: numbers, text and doubles convert across
 * types, and bad or absent input falls back to zero, empty text or no value. Several project and
 * node columns read strictly and throw a StateError that names the column. The helpers build
 * single-column or fixture rows, and describe() tags each value with its SQLite type, so a change
 * of type as well as of value shows in a failed comparison.
 */
#include "core/model/KelvaraProject.h"
#include "core/model/KelvaraProjectNode.h"
#include "core/model/KelvaraRebarItem.h"
#include "core/util/Errors.h"
#include "core/util/NumberText.h"

#include <QScopeGuard>
#include <QTest>
#include <functional>

using namespace kelvara;

// Registered so SqlValue, SqlRow and RowReader can be QTest data columns and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(kelvara::SqlValue)
Q_DECLARE_METATYPE(kelvara::SqlRow)
using RowReader = std::function<void(const SqlRow&)>;
Q_DECLARE_METATYPE(RowReader)

namespace {

// Values with their SQLite type, so a 12 that turned into 12.0 (or into text) shows in the diff.
QString describe(const SqlValue& value)
{
    // Null is tested first, so a null value never reaches std::get below, which would throw for a
    // non-text alternative.
    if (isNull(value))
        return QStringLiteral("null");
    if (const auto* i = std::get_if<qint64>(&value))
        return QStringLiteral("i:%1").arg(*i);
    if (const auto* d = std::get_if<double>(&value))
        return QStringLiteral("r:") + NumberText::doubleText(*d);
    return QStringLiteral("t:") + std::get<QString>(value);
}

QStringList describe(const SqlValues& values)
{
    QStringList lines;
    // Keeps the map's own order, so comparing two lists also checks the column order, not just the
    // contents.
    for (const auto& [key, value] : values)
        lines << key + QLatin1Char('=') + describe(value);
    return lines;
}

QStringList keys(const SqlValues& values)
{
    QStringList names;
    for (const auto& entry : values)
        names << entry.first;
    return names;
}

// Default-constructed value, used as the SQL NULL case throughout the data tables.
const SqlValue kNull;
// Any text equal to this marker is also dropped by rowFor, so no test row may use it as a real
// value.
const SqlValue kMissing = QStringLiteral("<missing>"); // marker: leave the key out of the row

// A row holding one column, or no column at all for kMissing.
SqlRow rowFor(const QString& column, const SqlValue& value)
{
    // A row with no columns lets the readers be tested on an absent key, which can behave
    // differently from a present null.
    return value == kMissing ? SqlRow::fromValues({}) : SqlRow::fromValues({{column, value}});
}

SqlValues projectMap()
{
    return {
        {"id", qint64(4)},
        {"name", QStringLiteral("برج مسکونی")},
        {"employer", QStringLiteral("کارفرما")},
        {"consultant", QStringLiteral("مشاور")},
        {"contractor", QStringLiteral("پیمانکار")},
        {"resident_supervisor", QStringLiteral("ناظر مقیم")},
        {"contract_date", QStringLiteral("۱۴۰۲/۰۵/۱۰")},
        {"contract_number", QStringLiteral("ق-۱۲")},
        {"created_at", QStringLiteral("2024-03-20T14:07:09.123")},
        {"updated_at", QStringLiteral("2024-03-21T08:00:00.000")},
    };
}

SqlValues rebarMap()
{
    return {
        {"id", qint64(42)},
        {"project_id", qint64(4)},
        {"node_id", qint64(9)},
        {"diameter", 16.0},
        {"quantity", qint64(10)},
        {"length", 12.0},
        {"spacing", 20.5},
        {"usage", QStringLiteral("ستون")},
        {"description", QStringLiteral("آرماتور طولی")},
        {"shape_data", QStringLiteral("{\"type\":\"straight\"}")},
        {"unit_weight", 1.58},
        {"total_length", 120.0},
        {"total_weight", 189.63},
        {"sort_order", qint64(3)},
        {"created_at", QStringLiteral("2024-03-20T14:07:09.123")},
        {"updated_at", QStringLiteral("2024-03-21T08:00:00.000")},
    };
}

// Replaces the value of every entry whose key matches; an unknown key leaves the list unchanged
// rather than adding an entry.
SqlValues with(SqlValues values, const QString& key, const SqlValue& value)
{
    for (auto& entry : values) {
        if (entry.first == key)
            entry.second = value;
    }
    return values;
}

} // namespace

// QtTest runs each private slot as a test, and each foo_data slot supplies the rows that foo then
// reads with QFETCH.
class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rebarIntegers_data();
    void rebarIntegers();
    void rebarDoubles_data();
    void rebarDoubles();
    void rebarId_data();
    void rebarId();
    void rebarTexts_data();
    void rebarTexts();
    void dates_data();
    void dates();
    void datesFollowTheLocalZone_data();
    void datesFollowTheLocalZone();
    void projectNullTexts();
    void strictReadingRefuses_data();
    void strictReadingRefuses();
    void nodeReading();
    void toMapKeysAndTypes();
    void roundTrip_data();
    void roundTrip();
};

void TestRecords::rebarIntegers_data()
{
    QTest::addColumn<SqlValue>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("integer") << SqlValue(qint64(12)) << qint64(12);
    // Doubles are truncated, not rounded: 3.9 gives 3 and -3.9 gives -3.
    QTest::newRow("double truncated") << SqlValue(3.9) << qint64(3);
    QTest::newRow("negative double towards zero") << SqlValue(-3.9) << qint64(-3);
    QTest::newRow("integer text") << SqlValue(QStringLiteral("12")) << qint64(12);
    QTest::newRow("text with spaces") << SqlValue(QStringLiteral(" 12 ")) << qint64(12);
    // Integer fields refuse decimal text and read 0, while the double fields in rebarDoubles read
    // the same text as 12.5.
    QTest::newRow("decimal text") << SqlValue(QStringLiteral("12.5")) << qint64(0);
    QTest::newRow("letters") << SqlValue(QStringLiteral("abc")) << qint64(0);
    QTest::newRow("null") << kNull << qint64(0);
    QTest::newRow("missing") << kMissing << qint64(0);
    // A double beyond the qint64 range reads as 0 and is not clamped to the largest integer.
    QTest::newRow("double beyond 64 bits") << SqlValue(1e300) << qint64(0);
}

void TestRecords::rebarIntegers()
{
    QFETCH(SqlValue, value);
    QFETCH(qint64, expected);
    // Pointers to members, so one loop checks all four integer fields against the same input.
    const std::pair<const char*, qint64 KelvaraRebarItem::*> fields[] = {
        {"quantity", &KelvaraRebarItem::quantity},
        {"project_id", &KelvaraRebarItem::projectId},
        {"node_id", &KelvaraRebarItem::nodeId},
        {"sort_order", &KelvaraRebarItem::sortOrder},
    };
    for (const auto& [column, field] : fields) {
        // Each field is read from a row holding only its own column, so the other fields take
        // their defaults and cannot affect the result.
        const qint64 read = KelvaraRebarItem::fromMap(rowFor(QString::fromLatin1(column), value)).*field;
        // QVERIFY2 rather than QCOMPARE, so a failure names the column that went wrong inside the
        // loop.
        QVERIFY2(read == expected, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(column)).arg(read)));
    }
}

void TestRecords::rebarDoubles_data()
{
    QTest::addColumn<SqlValue>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("double") << SqlValue(0.395) << 0.395;
    QTest::newRow("integer") << SqlValue(qint64(16)) << 16.0;
    QTest::newRow("decimal text") << SqlValue(QStringLiteral("12.5")) << 12.5;
    QTest::newRow("exponent text") << SqlValue(QStringLiteral("1.5e1")) << 15.0;
    QTest::newRow("letters") << SqlValue(QStringLiteral("abc")) << 0.0;
    QTest::newRow("null") << kNull << 0.0;
    QTest::newRow("missing") << kMissing << 0.0;
    // Text that overflows or names no number must not turn into infinity or NaN.
    QTest::newRow("1e400") << SqlValue(QStringLiteral("1e400")) << 0.0;
    QTest::newRow("-1e400") << SqlValue(QStringLiteral("-1e400")) << 0.0;
    QTest::newRow("NaN") << SqlValue(QStringLiteral("NaN")) << 0.0;
    QTest::newRow("Infinity") << SqlValue(QStringLiteral("Infinity")) << 0.0;
}

void TestRecords::rebarDoubles()
{
    QFETCH(SqlValue, value);
    QFETCH(double, expected);
    const std::pair<const char*, double KelvaraRebarItem::*> fields[] = {
        {"diameter", &KelvaraRebarItem::diameter},        {"length", &KelvaraRebarItem::length},
        {"spacing", &KelvaraRebarItem::spacing},          {"unit_weight", &KelvaraRebarItem::unitWeight},
        {"total_length", &KelvaraRebarItem::totalLength}, {"total_weight", &KelvaraRebarItem::totalWeight},
    };
    for (const auto& [column, field] : fields) {
        const double read = KelvaraRebarItem::fromMap(rowFor(QString::fromLatin1(column), value)).*field;
        // Exact comparison is intended: each expected value is the same double the text or integer
        // should parse to.
        QVERIFY2(read == expected, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(column)).arg(read)));
    }
}

void TestRecords::rebarId_data()
{
    QTest::addColumn<SqlValue>("value");
    QTest::addColumn<bool>("hasId");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("missing") << kMissing << false << qint64(0);
    QTest::newRow("null") << kNull << false << qint64(0);
    QTest::newRow("integer") << SqlValue(qint64(7)) << true << qint64(7);
    QTest::newRow("text 7") << SqlValue(QStringLiteral("7")) << true << qint64(7);
    // Unlike the strict project and node ids, a rebar id truncates a double: 7.9 gives id 7.
    QTest::newRow("double 7.9") << SqlValue(7.9) << true << qint64(7);
    // Text that is not an integer leaves the id absent, not zero, so the record still looks new.
    QTest::newRow("text x") << SqlValue(QStringLiteral("x")) << false << qint64(0);
    QTest::newRow("empty text") << SqlValue(QString()) << false << qint64(0);
}

void TestRecords::rebarId()
{
    QFETCH(SqlValue, value);
    QFETCH(bool, hasId);
    QFETCH(qint64, expected);
    const auto id = KelvaraRebarItem::fromMap(rowFor("id", value)).id;
    QCOMPARE(id.has_value(), hasId);
    if (hasId)
        QCOMPARE(*id, expected);
}

void TestRecords::rebarTexts_data()
{
    QTest::addColumn<SqlValue>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << SqlValue(QStringLiteral("تیر")) << QStringLiteral("تیر");
    QTest::newRow("null") << kNull << QString();
    QTest::newRow("missing") << kMissing << QString();
    QTest::newRow("integer") << SqlValue(qint64(12)) << QStringLiteral("12");
    QTest::newRow("double") << SqlValue(2.5) << QStringLiteral("2.5");
    // A whole double keeps its ".0", so it stays distinct from the integer 12, which reads as
    // "12".
    QTest::newRow("whole double") << SqlValue(12.0) << QStringLiteral("12.0");
    // Large and small doubles must come out in plain decimal form, not in exponent notation.
    QTest::newRow("large whole double") << SqlValue(100000.0) << QStringLiteral("100000.0");
    QTest::newRow("small double") << SqlValue(0.0001) << QStringLiteral("0.0001");
}

void TestRecords::rebarTexts()
{
    QFETCH(SqlValue, value);
    QFETCH(QString, expected);
    QCOMPARE(KelvaraRebarItem::fromMap(rowFor("usage", value)).usage, expected);
    QCOMPARE(KelvaraRebarItem::fromMap(rowFor("description", value)).description, expected);
    QCOMPARE(KelvaraRebarItem::fromMap(rowFor("shape_data", value)).shapeData, expected);
}

void TestRecords::dates_data()
{
    QTest::addColumn<SqlValue>("value");
    // An invalid QDateTime in this column means the reader must return no value.
    QTest::addColumn<QDateTime>("expected"); // invalid: absent
    const QDateTime t(QDate(2024, 3, 20), QTime(14, 7, 9, 123));
    QTest::newRow("iso with milliseconds") << SqlValue(QStringLiteral("2024-03-20T14:07:09.123")) << t;
    // Up to six fractional digits are accepted and cut to milliseconds: .123456 reads as .123.
    QTest::newRow("iso with microseconds") << SqlValue(QStringLiteral("2024-03-20T14:07:09.123456")) << t;
    QTest::newRow("space and no fraction")
        << SqlValue(QStringLiteral("2024-03-20 14:07:09")) << QDateTime(QDate(2024, 3, 20), QTime(14, 7, 9));
    // A single fractional digit counts as tenths: .1 gives 100 ms.
    QTest::newRow("one fractional digit") << SqlValue(QStringLiteral("2024-03-20T14:07:09.1"))
                                          << QDateTime(QDate(2024, 3, 20), QTime(14, 7, 9, 100));
    QTest::newRow("T and no fraction")
        << SqlValue(QStringLiteral("2024-03-20T14:07:09")) << QDateTime(QDate(2024, 3, 20), QTime(14, 7, 9));
    // Seven fractional digits, or a dot with no digits, make the whole text unreadable.
    QTest::newRow("seven fractional digits")
        << SqlValue(QStringLiteral("2024-03-20T14:07:09.1234567")) << QDateTime();
    QTest::newRow("dot without digits") << SqlValue(QStringLiteral("2024-03-20T14:07:09.")) << QDateTime();
    QTest::newRow("hour 24") << SqlValue(QStringLiteral("2024-03-20T24:00:00.000")) << QDateTime();
    QTest::newRow("letter among the digits")
        << SqlValue(QStringLiteral("2024-03-2xT14:07:09.123")) << QDateTime();
    QTest::newRow("utc zone") << SqlValue(QStringLiteral("2024-03-20T14:07:09.123Z"))
                              << QDateTime(QDate(2024, 3, 20), QTime(14, 7, 9, 123), Qt::UTC).toLocalTime();
    QTest::newRow("empty text") << SqlValue(QString()) << QDateTime();
    QTest::newRow("not a date") << SqlValue(QStringLiteral("not a date")) << QDateTime();
    QTest::newRow("impossible day") << SqlValue(QStringLiteral("2024-02-30T10:00:00")) << QDateTime();
    // Integers are not taken as epoch seconds; only text is read as a date.
    QTest::newRow("integer") << SqlValue(qint64(1710943629)) << QDateTime();
    QTest::newRow("null") << kNull << QDateTime();
    QTest::newRow("missing") << kMissing << QDateTime();
}

void TestRecords::dates()
{
    QFETCH(SqlValue, value);
    QFETCH(QDateTime, expected);
    // has_value() must match the expected validity, and a present value must equal it; the message
    // prints what was read.
    const auto check = [&](const std::optional<QDateTime>& read, const char* what) {
        QVERIFY2(read.has_value() == expected.isValid(), what);
        if (read)
            QVERIFY2(*read == expected,
                     qPrintable(QStringLiteral("%1: %2").arg(what, read->toString(Qt::ISODateWithMs))));
    };
    check(KelvaraProject::fromMap(rowFor("created_at", value)).createdAt, "project created_at");
    check(KelvaraProject::fromMap(rowFor("updated_at", value)).updatedAt, "project updated_at");
    check(KelvaraRebarItem::fromMap(rowFor("created_at", value)).createdAt, "rebar created_at");
    check(KelvaraRebarItem::fromMap(rowFor("updated_at", value)).updatedAt, "rebar updated_at");
    // The node row always carries project_id because node reading refuses a row without it.
    const SqlRow nodeRow = SqlRow::fromValues({{"project_id", qint64(1)}, {"created_at", value}});
    // nodeRow is built directly rather than through rowFor, so the missing marker would be stored
    // as plain text; that case is skipped for nodes.
    if (value != kMissing)
        check(KelvaraProjectNode::fromMap(nodeRow).createdAt, "node created_at");
}

void TestRecords::datesFollowTheLocalZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("first");
    // Each row gives a zone and the first of two days; the test walks every quarter hour of both.
    QTest::newRow("daylight saving at 02:00") << QByteArray("Europe/Berlin") << QDate(2024, 3, 30);
    QTest::newRow("daylight saving at midnight") << QByteArray("Asia/Tehran") << QDate(2021, 3, 20);
    QTest::newRow("half-hour offset, no switch") << QByteArray("Asia/Tehran") << QDate(2024, 3, 20);
}

// Every quarter hour of two days around a switch, read as stored text, is the same moment and wall
// time as the local date-time the system's rules give.
void TestRecords::datesFollowTheLocalZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, first);
    // Offsets already read are kept for a second.
    const auto settle = [] { QTest::qSleep(1100); };
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", zone);
    settle();
    // The guard restores or unsets TZ even when a QVERIFY returns early, so later tests run in the
    // original zone.
    const auto restore = qScopeGuard([&] {
        if (previous.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        settle();
    });
    bool sawOffset = false;
    // 192 quarters cover two days; quarter 101, for example, falls on the second day (101 / 96 =
    // 1) at 01:15:07.250 (101 % 96 = 5, giving hour 5 / 4 = 1 and minute 5 % 4 × 15 = 15).
    for (int quarter = 0; quarter < 2 * 24 * 4; ++quarter) {
        const QDate date = first.addDays(quarter / 96);
        const QTime time(quarter % 96 / 4, quarter % 4 * 15, 7, 250);
        // The expected value is built by QDateTime from local wall time, so it applies the
        // system's zone rules, including a time in a switch's gap.
        const QDateTime expected(date, time, Qt::LocalTime);
        const QString text =
            QStringLiteral("%1T%2").arg(date.toString(Qt::ISODate), time.toString(u"HH:mm:ss.zzz"));
        const std::optional<QDateTime> read = LenientRead::toDate(SqlValue(text));
        QVERIFY2(read.has_value(), qPrintable(text));
        // If TZ had no effect and every offset were zero, the loop would pass trivially; the check
        // at the end rules that out.
        sawOffset = sawOffset || expected.offsetFromUtc() != 0;
        // QDateTime equality compares instants only, so date and time are checked as well to pin
        // the wall-clock reading.
        QVERIFY2(*read == expected && read->date() == expected.date() && read->time() == expected.time(),
                 qPrintable(text + QStringLiteral(" → ") + read->toString(Qt::ISODateWithMs) +
                            QStringLiteral(" / ") + expected.toString(Qt::ISODateWithMs)));
    }
    QVERIFY(sawOffset);
}

void TestRecords::projectNullTexts()
{
    SqlValues map = projectMap();
    // Every column except id is set to null, so the id proves the row was read while all other
    // fields fall back.
    for (auto& [key, value] : map) {
        if (key != "id")
            value = SqlValue();
    }
    const KelvaraProject project = KelvaraProject::fromMap(SqlRow::fromValues(map));
    QCOMPARE(project.id, std::optional<qint64>(4));
    for (const QString& text : {project.name, project.employer, project.consultant, project.contractor,
                                project.residentSupervisor, project.contractDate, project.contractNumber}) {
        QCOMPARE(text, QString());
    }
    // Null date columns leave both dates absent rather than setting an invalid QDateTime.
    QVERIFY(!project.createdAt && !project.updatedAt);

    // An empty row (every key missing) reads the same way.
    QCOMPARE(KelvaraProject::fromMap(SqlRow::fromValues({})).contractDate, QString());
    QVERIFY(!KelvaraProject::fromMap(SqlRow::fromValues({})).id);
}

void TestRecords::strictReadingRefuses_data()
{
    QTest::addColumn<RowReader>("read");
    QTest::addColumn<SqlRow>("row");
    QTest::addColumn<QString>("column");
    // Each reader discards the record; only whether fromMap throws matters.
    const RowReader project = [](const SqlRow& row) { KelvaraProject::fromMap(row); };
    const RowReader node = [](const SqlRow& row) { KelvaraProjectNode::fromMap(row); };
    const SqlValues goodNode = {{"id", qint64(5)},
                                {"project_id", qint64(1)},
                                {"parent_id", qint64(2)},
                                {"name", QStringLiteral("طبقه")},
                                {"sort_order", qint64(0)}};
    const auto projectRow = [](const QString& key, const SqlValue& value) {
        return SqlRow::fromValues(with(projectMap(), key, value));
    };
    const auto nodeRow = [&](const QString& key, const SqlValue& value) {
        return SqlRow::fromValues(with(goodNode, key, value));
    };
    SqlValues withoutProject = goodNode;
    // Removes the second entry, project_id, so the row lacks that key rather than holding a null.
    withoutProject.erase(withoutProject.begin() + 1);

    QTest::newRow("project id as text") << project << projectRow("id", QStringLiteral("7")) << "id";
    // Project ids are strict: a double 7.0 is refused even though rebar ids accept 7.9.
    QTest::newRow("project id as double") << project << projectRow("id", 7.0) << "id";
    QTest::newRow("project name as integer") << project << projectRow("name", qint64(7)) << "name";
    QTest::newRow("project contract_date as double")
        << project << projectRow("contract_date", 1402.05) << "contract_date";
    QTest::newRow("node without project_id") << node << SqlRow::fromValues(withoutProject) << "project_id";
    // A null project_id is refused like a missing one, while a null parent_id is accepted in
    // nodeReading.
    QTest::newRow("node project_id null") << node << nodeRow("project_id", SqlValue()) << "project_id";
    QTest::newRow("node project_id as text")
        << node << nodeRow("project_id", QStringLiteral("1")) << "project_id";
    QTest::newRow("node parent_id as double") << node << nodeRow("parent_id", 2.0) << "parent_id";
    QTest::newRow("node id as text") << node << nodeRow("id", QStringLiteral("5")) << "id";
    QTest::newRow("node name as integer") << node << nodeRow("name", qint64(3)) << "name";
    QTest::newRow("node sort_order as text")
        << node << nodeRow("sort_order", QStringLiteral("1")) << "sort_order";
}

void TestRecords::strictReadingRefuses()
{
    QFETCH(RowReader, read);
    QFETCH(SqlRow, row);
    QFETCH(QString, column);
    try {
        read(row);
        // Reached only if the reader did not throw.
        QFAIL("read a value of the wrong type");
    } catch (const StateError& error) {
        // The message must name the offending column, so each row's expected column is matched
        // against it.
        QVERIFY2(error.message().contains(column), qPrintable(error.message()));
    }
}

void TestRecords::nodeReading()
{
    // Null parent_id, name and sort_order are accepted for a node and give no parent, empty text
    // and 0, unlike values of the wrong type.
    const KelvaraProjectNode top = KelvaraProjectNode::fromMap(
        SqlRow::fromValues({{"id", qint64(5)},
                            {"project_id", qint64(1)},
                            {"parent_id", SqlValue()},
                            {"name", SqlValue()},
                            {"sort_order", SqlValue()},
                            {"created_at", QStringLiteral("2024-03-20T14:07:09.000")}}));
    QCOMPARE(top.id, std::optional<qint64>(5));
    QCOMPARE(top.projectId, qint64(1));
    QVERIFY(!top.parentId);
    QCOMPARE(top.name, QString());
    QCOMPARE(top.sortOrder, qint64(0));
    QCOMPARE(top.createdAt, std::optional<QDateTime>(QDateTime(QDate(2024, 3, 20), QTime(14, 7, 9))));
    QVERIFY(!top.updatedAt);

    const KelvaraProjectNode child =
        KelvaraProjectNode::fromMap(SqlRow::fromValues({{"project_id", qint64(1)},
                                                        {"parent_id", qint64(5)},
                                                        {"name", QStringLiteral("ستون")},
                                                        {"sort_order", qint64(3)}}));
    // A row without id reads as a new node with no id.
    QVERIFY(!child.id);
    QCOMPARE(child.parentId, std::optional<qint64>(5));
    QCOMPARE(child.name, QStringLiteral("ستون"));
    QCOMPARE(child.sortOrder, qint64(3));
}

void TestRecords::toMapKeysAndTypes()
{
    const QStringList projectKeys = {"id",
                                     "name",
                                     "employer",
                                     "consultant",
                                     "contractor",
                                     "resident_supervisor",
                                     "contract_date",
                                     "contract_number",
                                     "created_at",
                                     "updated_at"};
    KelvaraProject project;
    project.name = QStringLiteral("پل");
    // toMap emits every column in this fixed order, even for a default record.
    QCOMPARE(keys(project.toMap()), projectKeys);
    // A new record: id and dates are null, texts are text.
    QCOMPARE(describe(project.toMap()),
             QStringList({"id=null", "name=t:پل",
                          "employer=t:", "consultant=t:", "contractor=t:", "resident_supervisor=t:",
                          "contract_date=t:", "contract_number=t:", "created_at=null", "updated_at=null"}));

    KelvaraRebarItem item;
    item.id = 3;
    item.projectId = 1;
    item.nodeId = 2;
    // Fields assigned whole numbers still map to reals, so diameter comes out as r:16.0.
    item.diameter = 16; // whole numbers stay doubles
    item.quantity = 10;
    item.length = 12;
    item.spacing = 0;
    item.usage = QStringLiteral("ستون");
    item.unitWeight = 1.58;
    item.totalLength = 120;
    item.totalWeight = 189.63;
    item.sortOrder = 4;
    item.createdAt = QDateTime(QDate(2024, 3, 20), QTime(14, 7, 9, 5));
    // The created time's 5 ms is padded to three digits (.005), and the unset updatedAt stays
    // null.
    QCOMPARE(describe(item.toMap()),
             QStringList({"id=i:3", "project_id=i:1", "node_id=i:2", "diameter=r:16.0", "quantity=i:10",
                          "length=r:12.0", "spacing=r:0.0", "usage=t:ستون", "description=t:", "shape_data=t:",
                          "unit_weight=r:1.58", "total_length=r:120.0", "total_weight=r:189.63",
                          "sort_order=i:4", "created_at=t:2024-03-20T14:07:09.005", "updated_at=null"}));
    item.id.reset();
    // id is the first entry, so resetting it must turn that entry into null.
    QCOMPARE(describe(item.toMap().front().second), QStringLiteral("null"));
}

void TestRecords::roundTrip_data()
{
    QTest::addColumn<QString>("created");
    // Each created text is read by fromMap; the matching stored text is what toMap must write back
    // for it.
    QTest::addColumn<QString>("stored"); // what toMap gives back
    QTest::newRow("milliseconds") << "2024-03-20T14:07:09.123"
                                  << "2024-03-20T14:07:09.123";
    QTest::newRow("whole second") << "2024-03-20T14:07:09.000"
                                  << "2024-03-20T14:07:09.000";
    // The program's times carry milliseconds: finer digits of foreign data are dropped, not refused.
    QTest::newRow("microseconds") << "2024-03-20T14:07:09.123456"
                                  << "2024-03-20T14:07:09.123";
    // A text without a fraction is written back with .000, so stored texts all have the same
    // width.
    QTest::newRow("no fraction") << "2024-03-20T14:07:09"
                                 << "2024-03-20T14:07:09.000";
    QTest::newRow("new year's eve") << "2023-12-31T23:59:59.999"
                                    << "2023-12-31T23:59:59.999";
}

void TestRecords::roundTrip()
{
    QFETCH(QString, created);
    QFETCH(QString, stored);

    // Only created_at is varied, so every other fixture value must survive the round trip
    // unchanged in value and type.
    const SqlValues project = with(projectMap(), "created_at", created);
    QCOMPARE(describe(KelvaraProject::fromMap(SqlRow::fromValues(project)).toMap()),
             describe(with(project, "created_at", stored)));

    const SqlValues rebar = with(rebarMap(), "created_at", created);
    QCOMPARE(describe(KelvaraRebarItem::fromMap(SqlRow::fromValues(rebar)).toMap()),
             describe(with(rebar, "created_at", stored)));

    // Stored texts sort in time order.
    QVERIFY(stored < QStringLiteral("2024-03-21T08:00:00.000"));
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
