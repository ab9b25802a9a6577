/*
 * Wraps one raw SQLite statement that is prepared once and kept for reuse. Values are bound by
 * position, run executes the statement once and resets it, and next steps a query row by row for
 * the column readers. Every SQLite failure becomes a SQLite::Exception carrying the connection's
 * message.
 */
#include "core/db/SqlBulkStatement.h"

#include "core/db/SqlConnection.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace kelvara {

// Prepared against the connection's raw handle and marked persistent, a hint to SQLite that it
// will be kept and run many times. The byte length is passed so no terminator is searched for. A
// prepare error throws from the constructor.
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
        // Unlike bindText, these bytes live in a local array that is gone at the end of this
        // branch, so SQLite is told to copy them.
        const QByteArray bytes = s->toUtf8();
        check(sqlite3_bind_text64(m_statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
    } else {
        bindNull(index);
    }
}

qint64 SqlBulkStatement::run()
{
    // Reset straight after the step, even on failure, so the next bind and run start on a clean
    // statement; any row the statement returns is ignored.
    const int result = sqlite3_step(m_statement);
    sqlite3_reset(m_statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW)
        throw SQLite::Exception(m_db, sqlite3_extended_errcode(m_db));
    // The connection's last inserted id: after a statement that inserts nothing, this is the id of
    // an earlier insert.
    return sqlite3_last_insert_rowid(m_db);
}

bool SqlBulkStatement::next()
{
    const int result = sqlite3_step(m_statement);
    // On a row, the statement is left as it is so the readers can see it. Only at the end or on an
    // error is it reset, ready to be bound and run again.
    if (result == SQLITE_ROW)
        return true;
    sqlite3_reset(m_statement);
    if (result != SQLITE_DONE)
        throw SQLite::Exception(m_db, sqlite3_extended_errcode(m_db));
    return false;
}

int SqlBulkStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

const char* SqlBulkStatement::columnName(int column) const
{
    return sqlite3_column_name(m_statement, column);
}

SqlBulkStatement::Type SqlBulkStatement::type(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return Type::integer;
    case SQLITE_FLOAT:
        return Type::real;
    case SQLITE_TEXT:
        return Type::text;
    case SQLITE_BLOB:
        return Type::blob;
    default:
        return Type::null;
    }
}

qint64 SqlBulkStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqlBulkStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

std::string_view SqlBulkStatement::bytes(int column) const
{
    // The pointer first, then the size, as SQLite asks.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // A NULL column or an empty value gives a null pointer, and so an empty view.
    return data ? std::string_view(data, size_t(size)) : std::string_view();
}

} // namespace kelvara
