/*
 * Checks and restores Kelvara backup files. Inspection and restore both try a one-pass streaming
 * reader first, which checks and acts on the projects, nodes and rebar rows as they arrive. If
 * that pass stops, a file no larger than m_wholeDocumentMaxSize is read whole, parsed as JSON and
 * checked again, so the whole-document code words the refusal. A restore runs inside one
 * transaction: each project row, then its nodes parent first with their ids remapped, then its
 * rebar rows bound to the new node ids. RestoreContext holds the shared timestamp and caches each
 * table's columns and the RebarPlan, which fixes the rebar members, the insert order and the
 * required-column checks.
 */
#include "core/backup/KelvaraRestoreService.h"

#include "core/backup/BackupJsonReader.h"
#include "core/backup/BackupReadAhead.h"
#include "core/backup/BackupStreamReader.h"
#include "core/backup/KelvaraBackupService.h"
#include "core/db/SqlBulkStatement.h"
#include "core/model/KelvaraRebarItem.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"
#include "core/util/IsoTime.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace kelvara {

using BackupJson::Json;
using BackupJson::member;

namespace {

// Rows inserted between two reports of progress.
constexpr size_t kProgressStep = 5000;

// Refusals are RefusedFileError. The streamed paths catch any std::exception, so a refusal raised
// during a pass usually just stops that pass and sends the file to the whole-document checks.
[[noreturn]] void refuse(const QString& message)
{
    throw RefusedFileError(message);
}

// These messages are shared by the streaming path and the whole-document path, so both word the
// same fault in the same way.
QString unreadableMessage()
{
    return QStringLiteral("محتوای فایل پشتیبان قابل خواندن نیست.");
}

QString notJsonMessage()
{
    return QStringLiteral("ساختار فایل پشتیبان معتبر نیست. این فایل احتمالاً یک فایل KVB دورنیکا نیست.");
}

QString notUtf8Message()
{
    return QStringLiteral("کدگذاری فایل پشتیبان قابل تشخیص نیست. فایل KVB باید با UTF-8 ذخیره شده باشد.");
}

QString largeValueMessage()
{
    return QStringLiteral("اطلاعات پروژه یا شاخه‌های فایل پشتیبان از 32 مگابایت بزرگ‌تر است "
                          "و "
                          "خوانده نمی‌شود.");
}

QString longTextMessage()
{
    return QStringLiteral(
        "یکی از متن‌های فایل پشتیبان از 16 مگابایت بلندتر است و "
        "خوانده "
        "نمی‌شود.");
}

// Ends the one-pass restore without a message of its own: the whole-document restore, which runs
// next, finds the fault and words the refusal.
struct OnePassStopped : std::exception {};

[[noreturn]] void stopOnePass()
{
    throw OnePassStopped();
}

// The checks of validateRebarMaps on a row's cells, with its refusals: an id, when given, is an
// integer; the node id is one.
void checkRebarIds(const BackupCell& id, const BackupCell& nodeId)
{
    using Kind = BackupCell::Kind;
    // A Missing or Null old id is allowed, because the old id is only checked and never written.
    if (id.kind != Kind::Missing && id.kind != Kind::Null && !BackupRowBatch::isInteger(id))
        refuse(QStringLiteral("شناسه یکی از اطلاعات میلگرد در فایل پشتیبان معتبر نیست."));
    if (nodeId.kind == Kind::Missing)
        refuse(QStringLiteral("یکی از اطلاعات میلگرد فایل پشتیبان به شاخه متصل نیست."));
    if (!BackupRowBatch::isInteger(nodeId))
        refuse(QStringLiteral("شناسه شاخه یکی از اطلاعات میلگرد فایل پشتیبان معتبر نیست."));
}

// Puts the 1-based entry number between the two UTF-8 parts. For example, n = 3 gives before + "3"
// + after.
QString numbered(const char* before, qsizetype n, const char* after)
{
    return QString::fromUtf8(before) + QString::number(n) + QString::fromUtf8(after);
}

bool isNonEmptyObject(const Json* value)
{
    // A present but empty object is rejected as well, since it is a project with no fields.
    return value && value->is_object() && !value->empty();
}

bool presentNotNull(const Json* value)
{
    // True only for a member that exists and is not JSON null, so every check that uses it treats
    // a null like an absent member.
    return value && !value->is_null();
}

// Finds named members of many objects that mostly list their members in one order: each key is
// first compared with the key the previous object had at the same place, so a row costs one
// comparison per member instead of a search for each name.
class MemberFinder {
public:
    explicit MemberFinder(std::vector<std::string> names)
        : m_names(std::move(names))
        , m_found(m_names.size())
    {
    }

    // Takes the members of `object`, which must be an object.
    void collect(const Json& object)
    {
        // The results are cleared first, so a member the previous object had and this one lacks
        // reads as nullptr.
        std::fill(m_found.begin(), m_found.end(), nullptr);
        const auto& members = object.get_ref<const Json::object_t&>();
        // The key cache only grows. If an object has 3 members after one with 5, slots 3 and 4
        // keep their keys for a later, larger object.
        if (m_keys.size() < members.size()) {
            m_keys.resize(members.size());
            m_slots.resize(members.size(), kNone);
        }
        size_t i = 0;
        for (const auto& [key, value] : members) {
            // For example, if two rows both hold node_id then diameter, the first row searches the
            // names once for each key and the second only compares two strings.
            if (m_keys[i] != key) {
                m_keys[i] = key;
                // A key that is not among the names gets the slot m_names.size(), which the next
                // test skips. kNone only marks slots that were never filled.
                m_slots[i] = size_t(std::find(m_names.begin(), m_names.end(), key) - m_names.begin());
            }
            if (m_slots[i] < m_names.size())
                m_found[m_slots[i]] = &value;
            ++i;
        }
    }

    // The member called names[i] of the last object taken, or nullptr.
    const Json* found(size_t i) const { return i < m_found.size() ? m_found[i] : nullptr; }

private:
    static constexpr size_t kNone = size_t(-1);

    std::vector<std::string> m_names;
    std::vector<const Json*> m_found;
    std::vector<std::string> m_keys;
    std::vector<size_t> m_slots;
};

} // namespace

// What one restore keeps while it runs: the connection, its one timestamp, the tables' columns.
struct KelvaraRestoreService::RestoreContext {
    struct Columns {
        QStringList names;
        QSet<QString> notNull;
        QSet<QString> withDefault;
    };

    SqlConnection& db;
    // One timestamp, used as created_at and updated_at on every row this restore inserts.
    QString now;
    BackupProgress progress;
    // Only advance uses these. The whole-document restore sets total before its transaction. The
    // streamed restore leaves both at zero and reports bytes itself.
    qint64 done = 0;
    qint64 total = 0;
    QHash<QString, Columns> columns;
    std::shared_ptr<RebarPlan> plan;

    const Columns& columnsOf(const QString& table)
    {
        auto it = columns.find(table);
        if (it == columns.end()) {
            Columns found;
            for (const SqlRow& row : db.query(QStringLiteral("PRAGMA table_info(\"%1\")")
                                                  .arg(SqlConnection::checkedIdentifier(table)))) {
                const QString name = LenientRead::toText(row.value(u"name"));
                if (name.isEmpty())
                    continue;
                found.names.append(name);
                if (LenientRead::toInt(row.value(u"notnull")) != 0)
                    found.notNull.insert(name);
                // dflt_value is NULL when a column has no default, so any non-null value marks a
                // column that has one.
                if (!isNull(row.value(u"dflt_value")))
                    found.withDefault.insert(name);
            }
            // An empty column list means the table could not be found or read, and it is refused
            // before any insert.
            if (found.names.isEmpty())
                refuse(QStringLiteral("ساختار جدول «") + table + QStringLiteral("» قابل شناسایی نیست."));
            it = columns.insert(table, found);
        }
        return *it;
    }

    const RebarPlan& rebarPlan();

    void advance(qint64 steps)
    {
        done += steps;
        if (progress)
            progress(done, total);
    }
};

// How rebar rows are read: the members taken from each row, in the insert's order after project_id
// (node_id first), then the other columns that must not be missing.
struct KelvaraRestoreService::RebarPlan {
    // These are indexes both into names and into the cells of each streamed row. Their order
    // matches the VALUES that follow project_id.
    enum Member : size_t {
        nodeId,
        diameter,
        quantity,
        length,
        spacing,
        usage,
        description,
        shapeData,
        unitWeight,
        totalLength,
        totalWeight,
        sortOrder,
        memberCount
    };

    std::vector<std::string> names;
    // NOT NULL columns the file gives (not those the restore sets), and where they are in `names`.
    QStringList checked;
    std::vector<size_t> checkedAt;
    QSet<QString> withDefault;

    // Values bound for each row.
    static constexpr int kInsertColumns = 15;

    // The insert of `rows` rows in one statement, in their order.
    static QString insertSql(int rows = 1)
    {
        QString sql = QStringLiteral(
            "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length, spacing, usage,"
            " description, shape_data, unit_weight, total_length, total_weight, sort_order, created_at,"
            " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // For example, rows = 3 gives the first VALUES group plus two more: 45 placeholders, bound
        // row after row.
        for (int i = 1; i < rows; ++i)
            sql += QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        return sql;
    }

    // Refuses a row that leaves out a checked column without a default, or sets one to null.
    template <class IsMissing, class IsNull> void checkRequired(IsMissing isMissing, IsNull isNullAt) const
    {
        for (qsizetype c = 0; c < checked.size(); ++c) {
            const size_t at = checkedAt[size_t(c)];
            // A missing column passes only if it has a default; a present one passes unless it is
            // null. The two callbacks let the same rule run on JSON members and on streamed cells.
            if (isMissing(at) ? !withDefault.contains(checked[c]) : isNullAt(at)) {
                refuse(QStringLiteral("مقدار «") + checked[c] +
                       QStringLiteral("» در یکی از اطلاعات میلگرد فایل پشتیبان وجود ندارد."));
            }
        }
    }
};

const KelvaraRestoreService::RebarPlan& KelvaraRestoreService::RestoreContext::rebarPlan()
{
    // The plan is built once per restore and shared by every project.
    if (plan)
        return *plan;
    const Columns& table = columnsOf(QStringLiteral("rebar_items"));
    RebarPlan made;
    made.names = {"node_id",     "diameter",   "quantity",    "length",       "spacing",      "usage",
                  "description", "shape_data", "unit_weight", "total_length", "total_weight", "sort_order"};
    static_assert(RebarPlan::memberCount == 12);
    // The restore fills these columns itself, so the file is never required to give them.
    static const QSet<QString> setHere = {QStringLiteral("id"), QStringLiteral("project_id"),
                                          QStringLiteral("node_id"), QStringLiteral("created_at"),
                                          QStringLiteral("updated_at")};
    for (const QString& column : table.names) {
        if (!table.notNull.contains(column) || setHere.contains(column))
            continue;
        made.checked.append(column);
        const std::string name = column.toStdString();
        // A NOT NULL «diameter» is found at position 1. A NOT NULL column outside the twelve gets
        // position 12, the next one 13, and so on.
        const auto it = std::find(made.names.begin(), made.names.end(), name);
        made.checkedAt.push_back(size_t(it - made.names.begin()));
        if (it == made.names.end())
            made.names.push_back(name);
    }
    made.withDefault = table.withDefault;
    plan = std::make_shared<RebarPlan>(std::move(made));
    return *plan;
}

// Only the text of the path is checked here; whether the file exists and what it holds come later,
// in openBackup.
void KelvaraRestoreService::validateFilePath(const QString& path)
{
    if (path.trimmed().isEmpty())
        refuse(QStringLiteral("مسیر فایل پشتیبان معتبر نیست."));
    if (!path.toLower().endsWith(QLatin1String(".kvb")))
        refuse(QStringLiteral(
            "فقط فایل‌های پشتیبان با پسوند .kvb قابل استفاده "
            "هستند."));
}

std::unique_ptr<QFile> KelvaraRestoreService::openBackup(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        refuse(QStringLiteral("فایل پشتیبان پیدا نشد."));
    // The empty-file check applies only to regular files. Anything else goes on to the open below
    // and is refused as unreadable.
    if (info.isFile() && info.size() == 0)
        refuse(QStringLiteral("فایل پشتیبان خالی است."));
    auto file = std::make_unique<QFile>(path);
    if (!info.isFile() || !file->open(QIODevice::ReadOnly))
        refuse(unreadableMessage());
    return file;
}

BackupFileBytes KelvaraRestoreService::readWhole(QFile& file, qint64 size)
{
    BackupFileBytes bytes;
    // Reading starts at byte 0 whatever the position was, since a streamed pass may already have
    // moved it.
    if (!file.seek(0) || !bytes.read(file, size))
        refuse(unreadableMessage());
    return bytes;
}

BackupJsonReader::Source KelvaraRestoreService::fileSource(QFile& file)
{
    // Every pass starts at byte 0. The lambda keeps a reference, so the file must outlive the
    // source.
    file.seek(0);
    return [&file](char* buffer, qint64 size) { return file.read(buffer, size); };
}

// Words the refusal for a stopped one-pass read of a file too large to read whole, matching
// decodeBackup's wording. Known faults are handled first; after that, one full scan decides
// between an empty file, a file that is not UTF-8, and a file that is not a backup.
void KelvaraRestoreService::refuseStopped(QFile& file, const BackupStreamReader::Stop& stop)
{
    using Fault = BackupJsonReader::Fault;
    const Fault fault = stop.fault;
    if (stop.projectsMissing)
        refuse(QStringLiteral("بخش پروژه‌های فایل پشتیبان معتبر نیست."));
    if (fault == Fault::longText)
        refuse(longTextMessage());
    if (fault == Fault::largeValue)
        refuse(largeValueMessage());
    if (fault == Fault::read)
        refuse(unreadableMessage());
    // Not JSON, or JSON in another layout: worded as the whole-document reading words a file that
    // is no backup, after one more pass over the bytes for their encoding.
    if (!file.seek(0))
        refuse(unreadableMessage());
    std::string piece(size_t(1) << 20, '\0');
    std::string carry;
    bool blank = true;
    bool utf8 = true;
    bool first = true;
    while (true) {
        const qint64 read = file.read(piece.data(), qint64(piece.size()));
        if (read < 0)
            refuse(unreadableMessage());
        if (read == 0)
            break;
        std::string_view bytes(piece.data(), size_t(read));
        // A byte-order mark is skipped only at the very start of the file.
        if (first && bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        first = false;
        // blank stays true only if every piece holds nothing but blanks, so such a file gets the
        // empty-file refusal.
        if (blank && !BackupJson::trimmed(bytes).empty())
            blank = false;
        // A sequence cut by the piece's end is checked with the next piece.
        std::string joined = carry + std::string(bytes);
        size_t whole = joined.size();
        // Walks back at most three bytes looking for a lead byte. If the sequence it starts needs
        // more bytes than remain, those bytes are held back. For example, a piece ending in E2 82
        // reaches the lead byte E2 at back = 2, needs length 3 > 2, and carries both bytes into
        // the next piece.
        for (size_t back = 1; back <= 3 && back <= joined.size(); ++back) {
            const auto c = static_cast<unsigned char>(joined[joined.size() - back]);
            if ((c & 0xC0) == 0xC0) { // the lead byte of a sequence
                const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
                if (size_t(length) > back)
                    whole = joined.size() - back;
                break;
            }
            // A byte that is neither a lead byte nor a continuation byte, such as ASCII, ends the
            // search and nothing is cut.
            if ((c & 0xC0) != 0x80)
                break;
        }
        if (utf8 && !BackupJson::isValidUtf8(std::string_view(joined).substr(0, whole)))
            utf8 = false;
        carry = joined.substr(whole);
    }
    // Bytes still held at the end belong to a sequence cut off by the end of the file, so the file
    // is not valid UTF-8.
    if (!carry.empty())
        utf8 = false;
    if (blank)
        refuse(QStringLiteral("فایل پشتیبان خالی است."));
    refuse(utf8 ? notJsonMessage() : notUtf8Message());
}

Json KelvaraRestoreService::decodeBackup(std::string_view bytes)
{
    const QString notUtf8 =
        QStringLiteral("کدگذاری فایل پشتیبان قابل تشخیص نیست. فایل KVB باید با UTF-8 ذخیره شده باشد.");
    // Only blanks and a byte-order mark are trimmed, all of them UTF-8.
    const std::string_view text = BackupJson::trimmed(bytes);
    if (text.empty())
        refuse(QStringLiteral("فایل پشتیبان خالی است."));
    const QString notJson =
        QStringLiteral("ساختار فایل پشتیبان معتبر نیست. این فایل احتمالاً یک فایل KVB دورنیکا نیست.");
    // The reader checks UTF-8 as it reads, so the bytes are gone over once; which refusal a
    // failure gets is decided only then.
    BackupJsonReader::Fault fault = BackupJsonReader::Fault::none;
    std::optional<Json> parsed = BackupJsonReader::parse(text, &fault);
    // The long-text refusal is used only when the bytes are valid UTF-8; otherwise the encoding
    // refusal below takes its place.
    if (!parsed && fault == BackupJsonReader::Fault::longText && BackupJson::isValidUtf8(bytes))
        refuse(longTextMessage());
    if (!parsed)
        refuse(BackupJson::isValidUtf8(bytes) ? notJson : notUtf8);
    Json root = std::move(*parsed);
    if (!root.is_object()) {
        refuse(QStringLiteral("ساختار فایل پشتیبان معتبر نیست. قالب KVB دورنیکا باید شامل اطلاعات "
                              "پروژه‌ها "
                              "باشد."));
    }
    validateHeader(root);
    return root;
}

void KelvaraRestoreService::validateHeader(const Json& root)
{
    // Header members are checked first, then the shape of projects, then the declared count.
    validateHeaderMembers(root);
    const Json* projects = member(root, "projects");
    if (!projects || !projects->is_array())
        refuse(QStringLiteral("بخش پروژه‌های فایل پشتیبان معتبر نیست."));
    validateProjectCount(root, qint64(projects->size()));
}

void KelvaraRestoreService::validateHeaderMembers(const Json& root)
{
    using namespace BackupJson;
    if (stringValue(member(root, "format")) != QLatin1String(KelvaraBackupService::kFormat))
        refuse(QStringLiteral("این فایل، فایل پشتیبان معتبر کلوارا نیست."));
    const std::optional<qint64> version = intValue(member(root, "format_version"));
    if (!version)
        refuse(QStringLiteral("نسخه فایل پشتیبان مشخص نیست."));
    // Accepted versions run from 1 to kFormatVersion. A newer file is refused with its own message
    // instead of being misread.
    if (*version < 1)
        refuse(QStringLiteral("نسخه فایل پشتیبان معتبر نیست."));
    if (*version > KelvaraBackupService::kFormatVersion)
        refuse(QStringLiteral("این نسخه از فایل پشتیبان توسط این نسخه از برنامه پشتیبانی "
                              "نمی‌شود."));
    // Only version 2 files must carry the signature; version 1 files pass without one.
    if (*version == 2 &&
        stringValue(member(root, "file_signature")) != QLatin1String(KelvaraBackupService::kSignature)) {
        refuse(QStringLiteral(
            "امضای فایل KVB معتبر نیست. این فایل توسط قالب رسمی پشتیبان دورنیکا ساخته نشده است."));
    }
    if (stringValue(member(root, "application")) != QLatin1String(KelvaraBackupService::kApplication))
        refuse(QStringLiteral("فایل متعلق به برنامه دورنیکا نیست."));
    if (stringValue(member(root, "module")) != QLatin1String(KelvaraBackupService::kModule))
        refuse(QStringLiteral("فایل متعلق به ماژول کلوارا نیست."));
    // created_at is optional. Only a non-empty value that does not read as a date is refused.
    if (!stringValue(member(root, "created_at")).isEmpty() && !dateTimeValue(member(root, "created_at")))
        refuse(QStringLiteral("تاریخ ایجاد فایل پشتیبان معتبر نیست."));
}

void KelvaraRestoreService::validateProjectCount(const Json& root, qint64 entries)
{
    // An empty projects list is refused whether or not project_count is given.
    if (entries == 0)
        refuse(QStringLiteral("فایل پشتیبان هیچ پروژه‌ای ندارد."));
    // project_count is optional. When it is present it must be at least 1 and equal the number of
    // entries; for example, 3 entries with project_count 2 are refused.
    if (const std::optional<qint64> count = BackupJson::intValue(member(root, "project_count"))) {
        if (*count < 1)
            refuse(QStringLiteral(
                "تعداد پروژه‌های اعلام‌شده در فایل پشتیبان معتبر "
                "نیست."));
        if (*count != entries)
            refuse(QStringLiteral(
                "تعداد پروژه‌های فایل پشتیبان با محتوای واقعی آن "
                "مطابقت "
                "ندارد."));
    }
}

const Json& KelvaraRestoreService::extractProjects(const Json& root)
{
    const Json* projects = member(root, "projects");
    if (!projects || !projects->is_array())
        refuse(QStringLiteral("بخش پروژه‌های فایل پشتیبان معتبر نیست."));
    if (projects->empty())
        refuse(QStringLiteral("فایل پشتیبان هیچ پروژه‌ای ندارد."));
    // n numbers the entries from 1 for the messages. Only the presence of the three members is
    // checked here; their shapes are checked later.
    qsizetype n = 0;
    for (const Json& entry : *projects) {
        ++n;
        if (!entry.is_object())
            refuse(numbered("ساختار پروژه شماره ", n, " در فایل پشتیبان معتبر نیست."));
        if (!member(entry, "project"))
            refuse(numbered("اطلاعات اصلی پروژه شماره ", n, " در فایل پشتیبان وجود ندارد."));
        if (!member(entry, "nodes"))
            refuse(numbered("بخش شاخه‌های پروژه شماره ", n,
                            " در فایل پشتیبان وجود ندارد."));
        if (!member(entry, "rebars"))
            refuse(numbered("بخش اطلاعات میلگرد پروژه شماره ", n, " در فایل پشتیبان وجود ندارد."));
    }
    return *projects;
}

// section is the JSON key placed inside the message, so the user can see which list holds the bad
// record.
const Json& KelvaraRestoreService::requireMapList(const Json* value, const QString& message,
                                                  const char* section)
{
    if (!value || !value->is_array())
        refuse(message);
    qsizetype n = 0;
    for (const Json& element : *value) {
        ++n;
        if (!element.is_object()) {
            refuse(QStringLiteral("رکورد شماره ") + QString::number(n) + QStringLiteral(" در بخش ") +
                   QLatin1String(section) + QStringLiteral(" معتبر نیست."));
        }
    }
    return *value;
}

void KelvaraRestoreService::validateProjectMap(const Json& project)
{
    // name and id may be absent or null; only a present value of the wrong type is refused.
    if (project.empty())
        refuse(QStringLiteral("اطلاعات اصلی پروژه در فایل پشتیبان خالی است."));
    const Json* name = member(project, "name");
    if (presentNotNull(name) && !name->is_string())
        refuse(QStringLiteral(
            "نام یکی از پروژه‌ها در فایل پشتیبان معتبر نیست."));
    const Json* id = member(project, "id");
    if (presentNotNull(id) && !BackupJson::intValue(id))
        refuse(QStringLiteral(
            "شناسه یکی از پروژه‌ها در فایل پشتیبان معتبر نیست."));
}

void KelvaraRestoreService::validateNodeMaps(const Json& nodes)
{
    // Parents are collected and checked after the loop, so a child may appear before its parent in
    // the file.
    QSet<qint64> ids;
    std::vector<qint64> parents;
    for (const Json& node : nodes) {
        const std::optional<qint64> id = BackupJson::intValue(member(node, "id"));
        if (!id)
            refuse(QStringLiteral(
                "یکی از شاخه‌های فایل پشتیبان شناسه معتبر ندارد."));
        if (ids.contains(*id))
            refuse(QStringLiteral(
                "شناسه یکی از شاخه‌های فایل پشتیبان تکراری است."));
        ids.insert(*id);
        const Json* name = member(node, "name");
        if (presentNotNull(name) && !name->is_string())
            refuse(QStringLiteral(
                "نام یکی از شاخه‌های فایل پشتیبان معتبر نیست."));
        const Json* parentValue = member(node, "parent_id");
        if (presentNotNull(parentValue)) {
            const std::optional<qint64> parent = BackupJson::intValue(parentValue);
            if (!parent)
                refuse(QStringLiteral(
                    "ارتباط والد یکی از شاخه‌های فایل پشتیبان معتبر "
                    "نیست."));
            // Only a node that is its own parent is caught here. Longer cycles are found by
            // restoreNodes while it orders the inserts.
            if (*parent == *id)
                refuse(QStringLiteral(
                    "یکی از شاخه‌های فایل پشتیبان به خودش متصل شده "
                    "است."));
            parents.push_back(*parent);
        }
    }
    for (qint64 parent : parents) {
        if (!ids.contains(parent))
            refuse(QStringLiteral(
                "یکی از شاخه‌های فایل پشتیبان به والد ناموجود متصل "
                "است."));
    }
}

// A rebar's node_id only has to be an integer here; whether it names a node of the project is
// checked while restoring.
void KelvaraRestoreService::validateRebarMaps(const Json& rebars)
{
    for (const Json& rebar : rebars) {
        const Json* id = member(rebar, "id");
        if (presentNotNull(id) && !BackupJson::isInteger(id))
            refuse(QStringLiteral("شناسه یکی از اطلاعات میلگرد در فایل پشتیبان معتبر نیست."));
        const Json* nodeId = member(rebar, "node_id");
        if (!nodeId)
            refuse(QStringLiteral("یکی از اطلاعات میلگرد فایل پشتیبان به شاخه متصل نیست."));
        if (!BackupJson::isInteger(nodeId))
            refuse(QStringLiteral("شناسه شاخه یکی از اطلاعات میلگرد فایل پشتیبان معتبر نیست."));
    }
}

// Relies on decodeBackup having already checked that «projects» is a non-empty array.
KelvaraRestoreFileInfo KelvaraRestoreService::parseFileInfo(const Json& root, const QString& fileName,
                                                            qint64 size)
{
    KelvaraRestoreFileInfo info;
    info.fileName = fileName;
    info.size = size;
    // A missing or unreadable created_at leaves createdAt empty; decodeBackup has already refused
    // a non-empty value that is bad.
    info.createdAt = BackupJson::dateTimeValue(member(root, "created_at"));
    qsizetype n = 0;
    for (const Json& entry : *member(root, "projects")) {
        ++n;
        const Json* project = member(entry, "project");
        if (!isNonEmptyObject(project))
            refuse(numbered("اطلاعات پروژه شماره ", n, " در فایل پشتیبان معتبر نیست."));
        const Json& nodes = requireMapList(
            member(entry, "nodes"),
            numbered("ساختار شاخه‌های پروژه شماره ", n, " معتبر نیست."), "nodes");
        const Json& rebars =
            requireMapList(member(entry, "rebars"),
                           numbered("ساختار اطلاعات میلگرد پروژه شماره ", n, " معتبر نیست."), "rebars");
        validateProjectMap(*project);
        validateNodeMaps(nodes);
        validateRebarMaps(rebars);

        const QString name = BackupJson::stringValue(member(*project, "name"));
        // A blank or absent name gets a fixed placeholder, so projectNames holds one entry for
        // each project.
        info.projectNames.append(name.isEmpty() ? QStringLiteral("پروژه بدون نام") : name);
        info.nodeCount += qint64(nodes.size());
        info.rebarCount += qint64(rebars.size());
    }
    info.projectCount = n;
    return info;
}

// Checks a document as parseFileInfo does while the one-pass reader goes through it, collecting
// the summary; any fault stops the pass and leaves the decision to the whole-document checks.
class KelvaraRestoreService::StreamedInspection : public BackupStreamReader::Sink {
public:
    // Cell 0 is the old id and cell 1 the node id, the order rows() reads them in.
    static std::vector<std::string> rowMembers() { return {"id", "node_id"}; }

    // The header members are checked as soon as the reader meets them. The count is checked in
    // end, once all projects have been counted.
    void header(const Json& members) override
    {
        m_header = members;
        validateHeaderMembers(m_header);
        info.createdAt = BackupJson::dateTimeValue(member(m_header, "created_at"));
    }

    // m_entry numbers the projects from 1 for the messages, as parseFileInfo does. Each project
    // and its nodes are checked before its rebar rows arrive.
    void beginProject(const Json& project, const Json& nodes) override
    {
        ++m_entry;
        if (!isNonEmptyObject(&project))
            refuse(numbered("اطلاعات پروژه شماره ", m_entry, " در فایل پشتیبان معتبر نیست."));
        requireMapList(
            &nodes,
            numbered("ساختار شاخه‌های پروژه شماره ", m_entry, " معتبر نیست."),
            "nodes");
        validateProjectMap(project);
        validateNodeMaps(nodes);
        const QString name = BackupJson::stringValue(member(project, "name"));
        info.projectNames.append(name.isEmpty() ? QStringLiteral("پروژه بدون نام") : name);
        info.nodeCount += qint64(nodes.size());
    }

    void rows(BackupRowBatch& batch) override
    {
        for (size_t r = 0; r < batch.rowCount(); ++r)
            checkRebarIds(batch.row(r)[0], batch.row(r)[1]);
        info.rebarCount += qint64(batch.rowCount());
    }

    void endProject() override {}

    // The header is copied in header() because the count can only be compared here, after the last
    // project.
    void end(qint64 projectCount) override
    {
        validateProjectCount(m_header, projectCount);
        info.projectCount = projectCount;
    }

    KelvaraRestoreFileInfo info;

private:
    Json m_header;
    qsizetype m_entry = 0;
};

KelvaraRestoreFileInfo KelvaraRestoreService::inspectBytes(std::string_view bytes, const QString& fileName,
                                                           bool streaming)
{
    // A streamed read that returns false or throws falls through to decodeBackup and
    // parseFileInfo, and their refusal is the one the caller sees.
    if (streaming) {
        try {
            StreamedInspection inspection;
            if (BackupStreamReader(BackupJson::trimmed(bytes), StreamedInspection::rowMembers())
                    .read(inspection)) {
                inspection.info.fileName = fileName;
                // The size reported is that of the untrimmed bytes, the same as on the
                // whole-document path.
                inspection.info.size = qint64(bytes.size());
                return inspection.info;
            }
        } catch (const std::exception&) {
            // decided below
        }
    }
    const Json root = decodeBackup(bytes);
    return parseFileInfo(root, fileName, qint64(bytes.size()));
}

KelvaraRestoreFileInfo KelvaraRestoreService::inspectFile(const QString& path)
{
    validateFilePath(path);
    const std::unique_ptr<QFile> file = openBackup(path);
    const qint64 size = file->size(); // the open file's, in case it changed since it was looked at
    const QString fileName = QFileInfo(path).fileName();
    // A file above m_wholeDocumentMaxSize can be decided only by the streamed pass, so any failure
    // there is final.
    const bool wholeAllowed = size <= m_wholeDocumentMaxSize;
    if (m_streamingEnabled) {
        StreamedInspection inspection;
        BackupStreamReader reader(fileSource(*file), StreamedInspection::rowMembers());
        try {
            if (reader.read(inspection)) {
                inspection.info.fileName = fileName;
                inspection.info.size = size;
                return inspection.info;
            }
        } catch (const std::exception&) {
            // Small files are decided below, by the whole-document checks.
            if (!wholeAllowed)
                throw;
        }
        // A pass that stopped without throwing on a large file is worded by refuseStopped, using
        // the reader's stop record.
        if (!wholeAllowed)
            refuseStopped(*file, reader.stop());
    }
    // With streaming off, a file too large to read whole is refused without being read.
    if (!wholeAllowed)
        refuse(unreadableMessage());
    const BackupFileBytes bytes = readWhole(*file, size);
    return inspectBytes(bytes.view(), fileName, false);
}

SqlValues KelvaraRestoreService::filterColumns(RestoreContext& context, const QString& table,
                                               SqlValues values)
{
    // Every value whose key is not a column of the table is dropped, so unknown members in the
    // file are ignored instead of failing the insert.
    const QStringList& names = context.columnsOf(table).names;
    values.erase(std::remove_if(values.begin(), values.end(),
                                [&](const auto& entry) { return !names.contains(entry.first); }),
                 values.end());
    return values;
}

namespace {

// Replaces the value of an existing column in place, or appends it, so the column appears only
// once.
void setValue(SqlValues& values, const QString& column, const SqlValue& value)
{
    for (auto& entry : values) {
        if (entry.first == column) {
            entry.second = value;
            return;
        }
    }
    values.emplace_back(column, value);
}

} // namespace

qint64 KelvaraRestoreService::restoreProject(RestoreContext& context, const Json& project)
{
    SqlValues values;
    // Every member except the old id is copied. Columns are matched by name, and the filter below
    // drops any that the table lacks.
    for (auto it = project.begin(); it != project.end(); ++it) {
        if (it.key() != "id")
            values.emplace_back(QString::fromStdString(it.key()), BackupJson::toValue(it.value()));
    }
    // The restore's timestamp replaces whatever times the file gave.
    setValue(values, QStringLiteral("created_at"), context.now);
    setValue(values, QStringLiteral("updated_at"), context.now);
    // A project with a blank or absent name gets a fixed name instead.
    if (BackupJson::stringValue(member(project, "name")).isEmpty())
        setValue(values, QStringLiteral("name"), QStringLiteral("پروژه بازیابی‌شده"));
    values = filterColumns(context, QStringLiteral("projects"), std::move(values));

    // A NULL or a missing value without default would only fail in SQLite's own words.
    const auto& columns = context.columnsOf(QStringLiteral("projects"));
    // This check runs after filtering, so only real columns count. id is skipped because the
    // insert does not set it.
    for (const QString& column : columns.names) {
        if (!columns.notNull.contains(column) || column == QLatin1String("id"))
            continue;
        const auto found = std::find_if(values.begin(), values.end(),
                                        [&](const auto& entry) { return entry.first == column; });
        if (found == values.end() ? !columns.withDefault.contains(column) : isNull(found->second)) {
            refuse(
                QStringLiteral("مقدار «") + column +
                QStringLiteral(
                    "» در اطلاعات یکی از پروژه‌های فایل پشتیبان وجود "
                    "ندارد."));
        }
    }
    // The id returned here becomes project_id for the project's nodes and rebar rows.
    return context.db.insert(QStringLiteral("projects"), values);
}

QHash<qint64, qint64> KelvaraRestoreService::restoreNodes(RestoreContext& context, const Json& nodes,
                                                          qint64 projectId)
{
    struct Pending {
        qint64 id;
        std::optional<qint64> parent;
        const Json* row;
    };
    std::vector<Pending> rows;
    rows.reserve(nodes.size());
    QHash<qint64, size_t> indexOf;
    for (const Json& node : nodes) {
        const std::optional<qint64> id = BackupJson::intValue(member(node, "id"));
        if (!id)
            refuse(QStringLiteral(
                "یکی از شاخه‌های فایل پشتیبان شناسه معتبر ندارد."));
        const Json* parent = member(node, "parent_id");
        // validateNodeMaps has already refused duplicate ids. indexOf maps each old id to its
        // node's position in rows.
        indexOf.insert(*id, rows.size());
        // A present parent that is not an integer becomes nullopt, and the node is treated as a
        // root.
        rows.push_back({*id, presentNotNull(parent) ? BackupJson::intValue(parent) : std::nullopt, &node});
    }

    // Every node goes in after its parent; otherwise in file order, so siblings keep their order
    // of ids. Walking up from each node finds its missing ancestors in time linear in the nodes, and
    // meeting a node of the walk again is a cycle.
    const QString cycle = QStringLiteral(
        "ساختار شاخه‌های فایل پشتیبان نامعتبر است؛ ارتباط بین "
        "شاخه‌ها "
        "قابل بازیابی نیست.");
    enum State : char { pending, walking, inserted };
    std::vector<State> state(rows.size(), pending);
    QHash<qint64, qint64> newIds;
    newIds.reserve(qsizetype(rows.size()));
    std::vector<size_t> chain;
    for (size_t start = 0; start < rows.size(); ++start) {
        chain.clear();
        // For example, with nodes A(1), B(2, parent 3) and C(3, parent 1) in file order: start 0
        // inserts A; start 1 walks from B to C, stops at A, which is already inserted, then
        // inserts C and then B.
        for (size_t i = start; state[i] != inserted;) {
            // Meeting a node already on the current walk means a cycle, such as 5 → 6 → 5.
            if (state[i] == walking)
                refuse(cycle);
            state[i] = walking;
            chain.push_back(i);
            // A root ends the walk; it stays in chain and is inserted first.
            if (!rows[i].parent)
                break;
            const auto parent = indexOf.constFind(*rows[i].parent);
            if (parent == indexOf.constEnd())
                refuse(QStringLiteral(
                    "یکی از شاخه‌های فایل پشتیبان به والد ناموجود "
                    "متصل "
                    "است."));
            i = *parent;
        }
        // The chain is inserted in reverse, so each parent's new id is already in newIds when its
        // child is inserted.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Pending& row = rows[*it];
            SqlValues values = {
                {QStringLiteral("project_id"), projectId},
                {QStringLiteral("parent_id"), row.parent ? SqlValue(newIds.value(*row.parent)) : sqlNull()},
                {QStringLiteral("name"), BackupJson::stringValue(member(*row.row, "name"))},
                {QStringLiteral("sort_order"),
                 BackupJson::intValue(member(*row.row, "sort_order")).value_or(0)},
                {QStringLiteral("created_at"), context.now},
                {QStringLiteral("updated_at"), context.now},
            };
            newIds.insert(row.id, context.db.insert(QStringLiteral("project_nodes"),
                                                    filterColumns(context, QStringLiteral("project_nodes"),
                                                                  std::move(values))));
            state[*it] = inserted;
        }
        // Progress counts the nodes inserted, one step per node.
        if (!chain.empty())
            context.advance(qint64(chain.size()));
    }
    return newIds;
}

void KelvaraRestoreService::restoreRebars(RestoreContext& context, const Json& rebars, qint64 projectId,
                                          const QHash<qint64, qint64>& nodeIds)
{
    using namespace LenientRead;
    using Plan = RebarPlan;
    const Plan& plan = context.rebarPlan();
    MemberFinder members(plan.names);

    // One statement for every row, in file order, each row keeping its stored order.
    const QString insert = Plan::insertSql();
    // Positions 0, 13 and 14 are the same for every row and are set once. Positions 1 to 12 are
    // overwritten for each row.
    std::vector<SqlValue> args(15);
    args[0] = projectId;
    args[13] = context.now;
    args[14] = context.now;
    // A member the row lacks is read as a default SqlValue, which the conversions below then turn
    // into a column value.
    const auto read = [&](size_t member) {
        const Json* value = members.found(member);
        return value ? BackupJson::toValue(*value) : SqlValue();
    };
    size_t sinceProgress = 0;
    for (const Json& rebar : rebars) {
        members.collect(rebar);
        // The node id was validated earlier, but it is read again here because it must also map to
        // a node restored for this project.
        const std::optional<qint64> fileNode = BackupJson::intValue(members.found(Plan::nodeId));
        if (!fileNode)
            refuse(QStringLiteral(
                "یکی از اطلاعات میلگرد به هیچ شاخه‌ای متصل نیست."));
        const auto node = nodeIds.constFind(*fileNode);
        if (node == nodeIds.constEnd())
            refuse(QStringLiteral("ارتباط یکی از میلگردهای فایل پشتیبان با ساختار پروژه پیدا نشد."));
        // The null test runs only for members the missing test found present, so found(at) is not
        // null there.
        plan.checkRequired([&](size_t at) { return members.found(at) == nullptr; },
                           [&](size_t at) { return members.found(at)->is_null(); });
        args[1] = *node;
        args[2] = toDouble(read(Plan::diameter));
        args[3] = toInt(read(Plan::quantity));
        args[4] = toDouble(read(Plan::length));
        args[5] = toDouble(read(Plan::spacing));
        args[6] = toText(read(Plan::usage));
        args[7] = toText(read(Plan::description));
        args[8] = toText(read(Plan::shapeData));
        args[9] = toDouble(read(Plan::unitWeight));
        args[10] = toDouble(read(Plan::totalLength));
        args[11] = toDouble(read(Plan::totalWeight));
        args[12] = toInt(read(Plan::sortOrder));
        context.db.execute(insert, args);
        // Progress is reported every 5000 rows, with the rest at the end. For example, 12,000 rows
        // give reports of 5000, 5000 and 2000.
        if (++sinceProgress == kProgressStep) {
            context.advance(qint64(sinceProgress));
            sinceProgress = 0;
        }
    }
    if (sinceProgress)
        context.advance(qint64(sinceProgress));
}

// Takes what the one-pass reader finds and restores it as it comes, with the checks of the
// whole-document restore; any refusal ends the pass (and its transaction) and leaves the decision
// to the whole-document restore.
class KelvaraRestoreService::StreamedRestore : public BackupStreamReader::Sink {
public:
    // Progress counts the bytes of the document read so far.
    StreamedRestore(KelvaraRestoreService& service, RestoreContext& context, KelvaraRestoreResult& result,
                    BackupProgress progress, qint64 total)
        : m_service(service)
        , m_context(context)
        , m_plan(context.rebarPlan())
        , m_result(result)
        , m_now(context.now.toStdString())
        , m_insert(context.db, RebarPlan::insertSql())
        , m_insertMany(context.db, RebarPlan::insertSql(kRowsPerInsert))
        , m_progress(std::move(progress))
        , m_total(total)
    {
    }

    // The row members to read: the plan's, then the old row's id, which is only checked.
    std::vector<std::string> rowMembers() const
    {
        // id goes last, at index names.size(), which rows() uses as idAt.
        std::vector<std::string> names = m_plan.names;
        names.emplace_back("id");
        return names;
    }

    void header(const Json& members) override
    {
        m_header = members;
        validateHeaderMembers(m_header);
    }

    // The project and its nodes are inserted here, before any of its rebar rows arrive, so
    // m_nodeIds is ready when rows() runs.
    void beginProject(const Json& project, const Json& nodes) override
    {
        if (!isNonEmptyObject(&project))
            refuse(QStringLiteral(
                "اطلاعات یکی از پروژه‌های فایل پشتیبان معتبر "
                "نیست."));
        requireMapList(
            &nodes,
            QStringLiteral("ساختار شاخه‌های یکی از پروژه‌های فایل "
                           "پشتیبان معتبر نیست."),
            "nodes");
        validateProjectMap(project);
        validateNodeMaps(nodes);
        m_projectId = m_service.restoreProject(m_context, project);
        m_nodeIds = m_service.restoreNodes(m_context, nodes, m_projectId);
    }

    void rows(BackupRowBatch& batch) override
    {
        using namespace LenientRead;
        using Kind = BackupCell::Kind;
        using Plan = RebarPlan;
        const size_t idAt = m_plan.names.size();
        const size_t count = batch.rowCount();
        // Rows go in kRowsPerInsert to a statement: SQLite's work for each statement run (the
        // AUTOINCREMENT counter among it) is done once for them all. Then the rest one by one.
        for (size_t r = 0; r < count;) {
            // Groups of 32 rows share one statement, and whatever is left goes in one row at a
            // time. For example, 70 rows give two statements of 32, then six single-row
            // statements.
            const size_t group = count - r >= kRowsPerInsert ? kRowsPerInsert : 1;
            SqlBulkStatement& insert = group == kRowsPerInsert ? m_insertMany : m_insert;
            for (size_t end = r + group; r < end; ++r) {
                // Within a group, the k-th row (counting from 0) gets base = k × 15, and its binds
                // use base + 1 to base + 15 in the insert's column order.
                const int base = int(group - (end - r)) * RebarPlan::kInsertColumns;
                const BackupCell* cells = batch.row(r);
                const BackupCell& fileNode = cells[Plan::nodeId];
                checkRebarIds(cells[idAt], fileNode);
                const std::optional<qint64> nodeId = batch.intValue(fileNode);
                if (!nodeId)
                    refuse(QStringLiteral(
                        "یکی از اطلاعات میلگرد به هیچ شاخه‌ای متصل "
                        "نیست."));
                const auto node = m_nodeIds.constFind(*nodeId);
                if (node == m_nodeIds.constEnd())
                    refuse(QStringLiteral("ارتباط یکی از میلگردهای فایل پشتیبان با ساختار پروژه پیدا نشد."));
                m_plan.checkRequired([&](size_t at) { return cells[at].kind == Kind::Missing; },
                                     [&](size_t at) { return cells[at].kind == Kind::Null; });

                // Each binder takes a direct path when the cell already has the column's kind, and
                // converts through batch.value otherwise.
                const auto real = [&](int index, size_t at) {
                    const BackupCell& cell = cells[at];
                    if (cell.kind == Kind::Float)
                        insert.bind(base + index, cell.floating);
                    else if (cell.kind == Kind::Integer)
                        insert.bind(base + index, double(cell.integer));
                    else
                        insert.bind(base + index, toDouble(batch.value(cell)));
                };
                const auto integer = [&](int index, size_t at) {
                    const BackupCell& cell = cells[at];
                    insert.bind(base + index,
                                cell.kind == Kind::Integer ? qint64(cell.integer) : toInt(batch.value(cell)));
                };
                const auto text = [&](int index, size_t at) {
                    const BackupCell& cell = cells[at];
                    if (cell.kind == Kind::Text)
                        insert.bindText(base + index, batch.textOf(cell));
                    else
                        insert.bind(base + index, SqlValue(toText(batch.value(cell))));
                };
                insert.bind(base + 1, m_projectId);
                insert.bind(base + 2, *node);
                real(3, Plan::diameter);
                integer(4, Plan::quantity);
                real(5, Plan::length);
                real(6, Plan::spacing);
                text(7, Plan::usage);
                text(8, Plan::description);
                text(9, Plan::shapeData);
                real(10, Plan::unitWeight);
                real(11, Plan::totalLength);
                real(12, Plan::totalWeight);
                integer(13, Plan::sortOrder);
                insert.bindText(base + 14, m_now);
                insert.bindText(base + 15, m_now);
            }
            // One run per group, after every row of the group has been bound.
            insert.run();
        }
        // Progress here is the document's byte offset at the end of this batch, out of the file's
        // size.
        if (m_progress)
            m_progress(qint64(batch.endOffset), m_total);
    }

    // A project's id is recorded only after all of its rows have been inserted.
    void endProject() override { m_result.projectIds.push_back(m_projectId); }

    void end(qint64 projectCount) override { validateProjectCount(m_header, projectCount); }

private:
    KelvaraRestoreService& m_service;
    RestoreContext& m_context;
    const RebarPlan& m_plan;
    KelvaraRestoreResult& m_result;
    // 32 rows × 15 columns gives 480 placeholders in the grouped statement.
    static constexpr size_t kRowsPerInsert = 32;

    // The timestamp is kept as a std::string so each row binds it as text without converting it
    // again.
    std::string m_now;
    SqlBulkStatement m_insert;
    SqlBulkStatement m_insertMany;
    BackupProgress m_progress;
    qint64 m_total;
    Json m_header;
    qint64 m_projectId = 0;
    QHash<qint64, qint64> m_nodeIds;
};

namespace {

// A connection setting changed for the span of one restore and put back afterwards.
class PragmaScope {
public:
    // The old value is read before the new one is set, so the destructor can put it back.
    PragmaScope(SqlConnection& db, const char* name, qint64 value)
        : m_db(db)
        , m_name(QString::fromLatin1(name))
        , m_old(LenientRead::toInt(db.scalar(QStringLiteral("PRAGMA ") + m_name)))
    {
        // PRAGMA takes no bound parameters; name and value are the program's own.
        m_db.execute(QStringLiteral("PRAGMA %1 = %2").arg(m_name).arg(value));
    }
    // Errors are swallowed here because a destructor must not throw; the old setting may then stay
    // changed.
    ~PragmaScope()
    {
        try {
            m_db.execute(QStringLiteral("PRAGMA %1 = %2").arg(m_name).arg(m_old));
        } catch (const std::exception&) {
        }
    }

private:
    SqlConnection& m_db;
    QString m_name;
    qint64 m_old;
};

// The plain (not unique) indexes of rebar_items, set aside for a large restore and built again
// once its rows are in: building an index from all its rows at once sorts them, where keeping it
// up to date row by row searches it for each one. All within the restore's transaction, so a
// refused restore brings them back as they were.
class RebuiltIndexes {
public:
    RebuiltIndexes(SqlConnection& db, qint64 fileSize)
        : m_db(db)
    {
        // Only worth it when the rows to come outnumber those the indexes already hold; a row
        // takes about 570 bytes of a backup, so this errs toward keeping them.
        const qint64 coming = fileSize / 1024;
        const qint64 held = LenientRead::toInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM rebar_items")));
        if (coming < 1000 || held > coming)
            return;
        for (const SqlRow& index : db.query(QStringLiteral("PRAGMA index_list(rebar_items)"))) {
            // Only plain indexes made by CREATE INDEX are dropped: origin "c", neither unique nor
            // partial.
            if (LenientRead::toInt(index.value(u"unique")) != 0 ||
                LenientRead::toText(index.value(u"origin")) != QLatin1String("c") ||
                LenientRead::toInt(index.value(u"partial")) != 0)
                continue;
            const QString name = LenientRead::toText(index.value(u"name"));
            const QString sql = LenientRead::toText(
                db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"),
                          {sqlArg(name)}));
            // An index whose SQL cannot be found is left in place, because it could not be built
            // again.
            if (sql.isEmpty())
                continue;
            m_sql.append(sql);
            m_db.execute(QStringLiteral("DROP INDEX \"%1\"").arg(SqlConnection::checkedIdentifier(name)));
        }
    }

    // Builds them again; the caller's transaction keeps them or, when it fails, brings them back.
    void rebuild()
    {
        for (const QString& sql : std::as_const(m_sql))
            m_db.execute(sql);
        m_sql.clear();
    }

private:
    SqlConnection& m_db;
    QStringList m_sql;
};

} // namespace

// Returns the result when the pass decides the restore. nullopt asks the caller to try the
// whole-document restore. final means there is no fallback, so a stop is refused and any error is
// rethrown.
std::optional<KelvaraRestoreResult>
KelvaraRestoreService::restoreStreamed(QFile& file, qint64 size, bool final, const BackupProgress& progress)
{
    SqlConnection& db = m_database.database();
    // Inside a caller's transaction a failed pass could not be undone on its own, and the
    // whole-document restore could not follow it; only a pass that decides runs there.
    if (db.inTransaction() && !final)
        return std::nullopt;
    // The context gets no progress callback, since StreamedRestore reports bytes itself.
    RestoreContext context{db, IsoTime::format(Clock::current().now()), {}, 0, 0, {}, {}};
    BackupStreamReader::Stop fault;
    try {
        // A negative cache_size sets the page cache in KiB rather than in pages.
        const PragmaScope cache(db, "cache_size", -KelvaraRestoreService::kCacheKiB);
        KelvaraRestoreResult result;
        db.transaction([&] {
            // The indexes are dropped inside the transaction, so a refused pass leaves them as
            // they were.
            RebuiltIndexes indexes(db, size);
            {
                StreamedRestore sink(*this, context, result, progress, size);
                // A false read becomes OnePassStopped, which is thrown out of the transaction so
                // nothing of this pass is kept.
                if (!BackupReadAhead::read(fileSource(file), sink.rowMembers(), sink, &fault))
                    stopOnePass();
            }
            indexes.rebuild();
        });
        // The final report marks the whole file as read.
        if (progress)
            progress(size, size);
        return result;
    } catch (const OnePassStopped&) {
        // A stop on a final pass is worded from the fault the reader recorded.
        if (final)
            refuseStopped(file, fault);
        return std::nullopt;
    } catch (const std::exception& error) {
        // A lock, a full disk or a failing file would only be met again, after another wait: final.
        if (final || SqlConnection::isFileOrMachineError(error))
            throw;
        return std::nullopt;
    }
}

KelvaraRestoreResult KelvaraRestoreService::restoreFile(const QString& path, const BackupProgress& progress)
{
    try {
        // Refusals pass through unchanged; only the database's own errors are reworded.
        return restoreChecked(path, progress);
    } catch (const std::exception& error) {
        // The database's own failures (a lock, a full disk) in Persian, naming the database's file.
        if (KelvaraDatabase::isDatabaseError(error))
            throw KelvaraError(m_database.describe(error));
        throw;
    }
}

KelvaraRestoreResult KelvaraRestoreService::restoreChecked(const QString& path,
                                                           const BackupProgress& progress)
{
    validateFilePath(path);
    // The flag is reset first, so it is true only when this call's streamed pass decides the
    // restore.
    m_lastRestoreStreamed = false;
    const std::unique_ptr<QFile> file = openBackup(path);
    const qint64 size = file->size(); // the open file's, in case it changed since it was looked at
    const bool wholeAllowed = size <= m_wholeDocumentMaxSize;
    if (m_streamingEnabled) {
        if (std::optional<KelvaraRestoreResult> result =
                restoreStreamed(*file, size, !wholeAllowed, progress)) {
            m_lastRestoreStreamed = true;
            return std::move(*result);
        }
    }
    if (!wholeAllowed)
        refuse(unreadableMessage());
    Json root;
    {
        // The raw bytes live only inside this block, so they are freed before the restore starts.
        const BackupFileBytes bytes = readWhole(*file, size);
        root = decodeBackup(bytes.view());
    }
    const Json& projects = extractProjects(root);

    SqlConnection& db = m_database.database();
    RestoreContext context{db, IsoTime::format(Clock::current().now()), progress, 0, 0, {}, {}};
    // total is the number of nodes plus rebar rows, counted before validation. A list that is not
    // an array counts 0 and is refused inside the transaction.
    for (const Json& entry : projects) {
        const Json* nodes = member(entry, "nodes");
        const Json* rebars = member(entry, "rebars");
        context.total += (nodes && nodes->is_array() ? qint64(nodes->size()) : 0) +
                         (rebars && rebars->is_array() ? qint64(rebars->size()) : 0);
    }

    KelvaraRestoreResult result;
    const PragmaScope cache(db, "cache_size", -KelvaraRestoreService::kCacheKiB);
    db.transaction([&] {
        // Each project is validated inside the transaction, so refusing the third project also
        // undoes the first two.
        for (const Json& entry : projects) {
            const Json* project = member(entry, "project");
            if (!isNonEmptyObject(project))
                refuse(QStringLiteral(
                    "اطلاعات یکی از پروژه‌های فایل پشتیبان معتبر "
                    "نیست."));
            const Json& nodes = requireMapList(
                member(entry, "nodes"),
                QStringLiteral("ساختار شاخه‌های یکی از پروژه‌های فایل "
                               "پشتیبان معتبر نیست."),
                "nodes");
            const Json& rebars = requireMapList(
                member(entry, "rebars"),
                QStringLiteral("ساختار اطلاعات میلگرد یکی از پروژه‌های "
                               "فایل پشتیبان معتبر نیست."),
                "rebars");
            validateProjectMap(*project);
            validateNodeMaps(nodes);
            validateRebarMaps(rebars);

            const qint64 projectId = restoreProject(context, *project);
            const QHash<qint64, qint64> nodeIds = restoreNodes(context, nodes, projectId);
            restoreRebars(context, rebars, projectId, nodeIds);
            result.projectIds.push_back(projectId);
        }
    });
    return result;
}

} // namespace kelvara
