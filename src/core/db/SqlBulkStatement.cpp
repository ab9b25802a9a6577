#include "core/db/SqlBulkStatement.h"

#include "core/db/SqlConnection.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace kelvara {

SqlBulkStatement::SqlBulkStatement(SqlConnection& connection, const QString& sql)
    : m_db(connection.handle())
{
    const QByteArray text = sql.toUtf8();
    check(sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                             &m_statement, nullptr));
}

SqlBulkStatement::~SqlBulkStatement()
{
    sqlite3_finalize(m_statement);
}

void SqlBulkStatement::check(int result)
{
    if (result != SQLITE_OK)
        throw SQLite::Exception(m_db, result);
}

void SqlBulkStatement::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement, index));
}

void SqlBulkStatement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
}

void SqlBulkStatement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_statement, index, value));
}

void SqlBulkStatement::bindText(int index, std::string_view utf8)
{
    // A null pointer would bind NULL instead of the empty text.
    check(sqlite3_bind_text64(m_statement, index, utf8.data() ? utf8.data() : "", utf8.size(), SQLITE_STATIC,
                              SQLITE_UTF8));
}

void SqlBulkStatement::bind(int index, const SqlValue& value)
{
    if (const auto* i = std::get_if<qint64>(&value)) {
        bind(index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        bind(index, *d);
    } else if (const auto* s = std::get_if<QString>(&value)) {
        const QByteArray bytes = s->toUtf8();
        check(sqlite3_bind_text64(m_statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
    } else {
        bindNull(index);
    }
}

qint64 SqlBulkStatement::run()
{
    const int result = sqlite3_step(m_statement);
    sqlite3_reset(m_statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW)
        throw SQLite::Exception(m_db, sqlite3_extended_errcode(m_db));
    return sqlite3_last_insert_rowid(m_db);
}

} // namespace kelvara
