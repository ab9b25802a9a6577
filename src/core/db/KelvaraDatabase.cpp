#include "core/db/KelvaraDatabase.h"

#include "core/config/AppPaths.h"
#include "core/db/DatabaseSchema.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace kelvara {

QString KelvaraDatabase::checkEngine()
{
    try {
        SqlConnection probe(QStringLiteral(":memory:"));
        probe.scalar(QStringLiteral("SELECT 1"));
        return {};
    } catch (const std::exception& error) {
        return QStringLiteral("پایگاه دادهٔ SQLite راه‌اندازی نشد:\n%1")
            .arg(QString::fromUtf8(error.what()));
    }
}

KelvaraDatabase& KelvaraDatabase::instance()
{
    static KelvaraDatabase database(QDir(AppPaths::dataDir()).filePath(QString::fromLatin1(kFileName)),
                                    kUiBusyTimeoutMs);
    return database;
}

KelvaraDatabase::KelvaraDatabase(QString path, int busyTimeoutMs)
    : m_path(std::move(path))
    , m_busyTimeoutMs(busyTimeoutMs)
{
}

KelvaraDatabase::~KelvaraDatabase() = default;

void KelvaraDatabase::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    if (m_connection)
        m_connection->setBusyTimeout(milliseconds);
}

bool KelvaraDatabase::isDatabaseError(const std::exception& error)
{
    return dynamic_cast<const SQLite::Exception*>(&error) != nullptr;
}

QString KelvaraDatabase::describeError(const std::exception& error, const QString& path)
{
    // The file's name, when known, as one left-to-right island after a space.
    const QString file = path.isEmpty() || path == QLatin1String(":memory:")
                             ? QString()
                             : QLatin1Char(' ') + isolatedPath(QFileInfo(path).absoluteFilePath());
    switch (SqlConnection::errorCode(error)) {
    case SQLITE_FULL:
        return QStringLiteral("دیسک پر است و پایگاه داده%1 نوشته نشد؛ هیچ تغییری در آن ذخیره نشد. "
                              "کمی جا باز کنید و دوباره تلاش کنید.")
            .arg(file);
    case SQLITE_CANTOPEN:
        return QStringLiteral("فایل پایگاه داده%1 باز نمی‌شود: پوشهٔ آن وجود ندارد "
                              "یا "
                              "اجازهٔ "
                              "دسترسی به آن نیست.")
            .arg(file);
    case SQLITE_READONLY:
        return QStringLiteral("پایگاه داده%1 فقط خواندنی است و تغییری در آن نوشته "
                              "نمی‌شود.")
            .arg(file);
    case SQLITE_IOERR:
        return QStringLiteral("خواندن یا نوشتن پایگاه داده%1 با خطای دیسک "
                              "روبه‌رو "
                              "شد. "
                              "دوباره تلاش کنید.")
            .arg(file);
    default:
        break;
    }
    if (SqlConnection::isBusyError(error))
        return QStringLiteral("پایگاه داده%1 در دست برنامهٔ دیگری است و فعلاً خوانده "
                              "نمی‌شود. "
                              "آن برنامه را ببندید و دوباره تلاش کنید.")
            .arg(file);
    if (SqlConnection::isDamagedFileError(error))
        return QStringLiteral("فایل پایگاه داده%1 آسیب‌دیده است یا پایگاه دادهٔ کلوارا نیست "
                              "و "
                              "خوانده "
                              "نمی‌شود.")
            .arg(file);
    return errorMessage(error);
}

SqlConnection& KelvaraDatabase::database()
{
    if (m_connection)
        return *m_connection;

    auto connection = std::make_unique<SqlConnection>(m_path, m_busyTimeoutMs);
    configure(*connection);
    migrate(*connection);
    addMissingIndexes(*connection);
    m_connection = std::move(connection);
    return *m_connection;
}

void KelvaraDatabase::configure(SqlConnection& connection)
{
    connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

namespace {

// Versions this program knows run from 0 (a new, empty file) to its own. Anything else was written by
// a newer program, or by something that is not this program at all: upgrading it would rebuild tables
// whose shape is unknown and lose data.
void refuseUnknownVersion(int version)
{
    if (version > KelvaraDatabase::kSchemaVersion) {
        throw RefusedFileError(QStringLiteral("این پایگاه داده با نسخهٔ جدیدتری از کلوارا ساخته شده است و این "
                                              "نسخه نمی‌تواند آن را باز کند. "
                                              "لطفاً برنامه را به‌روز کنید."));
    }
    if (version < 0) {
        throw RefusedFileError(QStringLiteral(
            "نسخهٔ ثبت‌شده در این پایگاه داده نامعتبر است. "
            "کلوارا آن را باز نمی‌کند و هیچ تغییری در آن "
            "نمی‌دهد."));
    }
}

} // namespace

void KelvaraDatabase::migrate(SqlConnection& connection)
{
    // A first look without a write lock: a current file, the usual case, needs nothing more.
    refuseUnknownVersion(connection.userVersion());
    if (connection.userVersion() == kSchemaVersion)
        return;

    connection.transaction(
        [&] {
            // Decided again under the exclusive lock: another program may have changed the file since
            // the first look, and stamping it with this program's version would undo its work.
            const int oldVersion = connection.userVersion();
            refuseUnknownVersion(oldVersion);
            if (oldVersion == kSchemaVersion)
                return;
            if (oldVersion == 0) {
                // Version 0 with something in it is another program's database, not a new file.
                if (sqlInt(connection.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
                        .value_or(0) != 0) {
                    throw RefusedFileError(QStringLiteral(
                        "این فایل پایگاه دادهٔ کلوارا نیست و داده‌های "
                        "برنامهٔ دیگری در آن است. "
                        "کلوارا آن را باز نمی‌کند و هیچ تغییری در آن "
                        "نمی‌دهد."));
                }
                schema::create(connection);
            } else {
                schema::upgrade(connection, oldVersion);
            }
            connection.setUserVersion(kSchemaVersion);
        },
        SqlConnection::TransactionKind::Exclusive);
}

void KelvaraDatabase::addMissingIndexes(SqlConnection& connection)
{
    // Indexes that only make things faster; older programs read and write the file as before. A
    // failure (a read-only file, another program's write lock) leaves it for the next opening.
    const std::pair<const char*, void (*)(SqlConnection&)> indexes[] = {
        {schema::kNodeParentIndex, &schema::createNodeParentIndex},
        {schema::kRebarFiguresIndex, &schema::createRebarFiguresIndex},
    };
    for (const auto& [name, create] : indexes) {
        if (connection.queryOne(
                QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"),
                {sqlArg(name)}))
            continue;
        try {
            create(connection);
        } catch (const SQLite::Exception&) {
        }
    }
}

} // namespace kelvara
