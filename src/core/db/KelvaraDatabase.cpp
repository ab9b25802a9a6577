#include "core/db/KelvaraDatabase.h"

#include "core/config/AppPaths.h"
#include "core/db/DatabaseSchema.h"
#include "core/util/Errors.h"

#include <QDir>

namespace kelvara {

QString KelvaraDatabase::checkEngine()
{
    try {
        SqlConnection probe(QStringLiteral(":memory:"));
        probe.scalar(QStringLiteral("SELECT 1"));
        return {};
    } catch (const std::exception& error) {
        return QStringLiteral("پایگاه دادهٔ SQLite راه‌اندازی نشد:\n%1").arg(QString::fromUtf8(error.what()));
    }
}

KelvaraDatabase& KelvaraDatabase::instance()
{
    static KelvaraDatabase database(QDir(AppPaths::dataDir()).filePath(QString::fromLatin1(kFileName)));
    return database;
}

KelvaraDatabase::KelvaraDatabase(QString path)
    : m_path(std::move(path))
{
}

KelvaraDatabase::~KelvaraDatabase() = default;

SqlConnection& KelvaraDatabase::database()
{
    if (m_connection)
        return *m_connection;

    auto connection = std::make_unique<SqlConnection>(m_path);
    configure(*connection);
    migrate(*connection);
    m_connection = std::move(connection);
    return *m_connection;
}

void KelvaraDatabase::configure(SqlConnection& connection)
{
    connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

void KelvaraDatabase::migrate(SqlConnection& connection)
{
    // A newer program may have reshaped the tables in ways this one does not know; writing to such a
    // file, or stamping it with an older version, would make the newer program migrate it again.
    if (connection.userVersion() > kSchemaVersion) {
        throw RefusedFileError(QStringLiteral("این پایگاه داده با نسخهٔ جدیدتری از کلوارا ساخته شده است و این "
                                              "نسخه نمی‌تواند آن را باز کند. "
                                              "لطفاً برنامه را به‌روز کنید."));
    }
    if (connection.userVersion() == kSchemaVersion)
        return;

    connection.transaction(
        [&] {
            const int oldVersion = connection.userVersion();
            if (oldVersion == 0)
                schema::create(connection);
            else if (oldVersion < kSchemaVersion)
                schema::upgrade(connection, oldVersion);
            connection.setUserVersion(kSchemaVersion);
        },
        SqlConnection::TransactionKind::Exclusive);
}

} // namespace kelvara
