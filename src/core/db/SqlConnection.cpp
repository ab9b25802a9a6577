/*
 * Wraps one SQLiteCpp database in a small access layer. Every query, scalar, execute, insert,
 * update and remove goes through prepared, which reuses a cached statement per SQL text, resets it
 * and binds SqlValues. Results come back as SqlValues read column by column. Table and column
 * names built into SQL pass checkedIdentifier first. TransactionScope nests by counting depth on
 * the connection, so only the outermost scope issues BEGIN, COMMIT or ROLLBACK, and the error
 * helpers sort exceptions by SQLite's primary result code.
 */
#include "core/db/SqlConnection.h"

#include <QRegularExpression>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <stdexcept>

namespace kelvara {

namespace {

// Once this many distinct SQL texts are cached, the whole cache is dropped and refilled, rather
// than one statement being evicted.
constexpr size_t kStatementCacheLimit = 96;

void bindValue(SQLite::Statement& statement, int index, const SqlValue& value)
{
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // An empty value binds NULL; text is bound as UTF-8.
            if constexpr (std::is_same_v<T, std::monostate>)
                statement.bind(index);
            else if constexpr (std::is_same_v<T, qint64>)
                statement.bind(index, static_cast<int64_t>(v));
            else if constexpr (std::is_same_v<T, double>)
                statement.bind(index, v);
            else
                statement.bind(index, v.toStdString());
        },
        value);
}

SqlValue columnValue(const SQLite::Statement& statement, int index)
{
    const SQLite::Column column = statement.getColumn(index);
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return qint64(column.getInt64());
    case SQLITE_FLOAT:
        return column.getDouble();
    case SQLITE_NULL:
        return std::monostate{};
    default:
        // Text and blob both land here and are read as UTF-8 text of the column's byte length.
        return QString::fromUtf8(column.getText(), column.getBytes());
    }
}

} // namespace

SqlConnection::SqlConnection(const QString& path, int busyTimeoutMs)
    : m_path(path)
    , m_db(std::make_unique<SQLite::Database>(path.toStdString(),
                                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busyTimeoutMs))
{
}

sqlite3* SqlConnection::handle() const
{
    return m_db->getHandle();
}

SqlConnection::~SqlConnection()
{
    // Statements must be finalised before the connection closes.
    m_statements.clear();
}

// Returns its argument unchanged so it can sit inside an arg() call. For example, rebar_items
// passes, while 1a, or a name with a space or a semicolon, throws invalid_argument.
const QString& SqlConnection::checkedIdentifier(const QString& name)
{
    // Anchored to the whole string: a bare "$" would also accept a trailing newline.
    static const QRegularExpression identifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    if (!identifier.match(name).hasMatch())
        throw std::invalid_argument("not a plain SQL identifier: " + name.toStdString());
    return name;
}

SQLite::Statement& SqlConnection::prepared(const QString& sql, const std::vector<SqlValue>& args)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        // A returned statement reference stays valid only until a later prepared call may clear
        // the cache, so callers use it at once.
        if (m_statements.size() >= kStatementCacheLimit)
            m_statements.clear();
        it = m_statements.emplace(sql, std::make_unique<SQLite::Statement>(*m_db, sql.toStdString())).first;
    }
    SQLite::Statement& statement = *it->second;
    // A cached statement may still be mid-step or hold the last call's values. Resetting it and
    // clearing them makes each call start fresh, with any unbound slot NULL.
    statement.tryReset();
    statement.clearBindings();
    // A wrong number of values throws before the statement runs.
    if (int(args.size()) != statement.getBindParameterCount()) {
        throw std::invalid_argument("statement expects " + std::to_string(statement.getBindParameterCount()) +
                                    " values, got " + std::to_string(args.size()));
    }
    for (size_t i = 0; i < args.size(); ++i)
        bindValue(statement, int(i) + 1, args[i]);
    return statement;
}

std::vector<SqlRow> SqlConnection::query(const QString& sql, const std::vector<SqlValue>& args)
{
    SQLite::Statement& statement = prepared(sql, args);
    const int columnCount = statement.getColumnCount();
    // One list of column names is shared by every row of the result.
    auto columns = std::make_shared<QStringList>();
    columns->reserve(columnCount);
    for (int i = 0; i < columnCount; ++i)
        columns->append(QString::fromUtf8(statement.getColumnName(i)));

    std::vector<SqlRow> rows;
    while (statement.executeStep()) {
        std::vector<SqlValue> values;
        values.reserve(size_t(columnCount));
        for (int i = 0; i < columnCount; ++i)
            values.push_back(columnValue(statement, i));
        rows.emplace_back(columns, std::move(values));
    }
    // Reset after the last row so the statement holds no read lock while it waits in the cache.
    statement.tryReset();
    return rows;
}

std::optional<SqlRow> SqlConnection::queryOne(const QString& sql, const std::vector<SqlValue>& args)
{
    // Reads every row and keeps the first, so the SQL should limit itself when many rows could
    // match.
    auto rows = query(sql, args);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

SqlValue SqlConnection::scalar(const QString& sql, const std::vector<SqlValue>& args)
{
    SQLite::Statement& statement = prepared(sql, args);
    SqlValue result;
    // With no row or no column, the result stays the empty value.
    if (statement.executeStep() && statement.getColumnCount() > 0)
        result = columnValue(statement, 0);
    statement.tryReset();
    return result;
}

int SqlConnection::execute(const QString& sql, const std::vector<SqlValue>& args)
{
    SQLite::Statement& statement = prepared(sql, args);
    // Steps through any rows the statement returns, then reports sqlite3_changes. That counts the
    // rows changed by the most recent INSERT, UPDATE or DELETE on the connection, not necessarily
    // by this statement.
    while (statement.executeStep()) {
    }
    statement.tryReset();
    return sqlite3_changes(m_db->getHandle());
}

qint64 SqlConnection::insert(const QString& table, const SqlValues& values)
{
    QString columns;
    QString marks;
    std::vector<SqlValue> args;
    args.reserve(values.size());
    for (const auto& [column, value] : values) {
        if (!args.empty()) {
            columns += QLatin1String(", ");
            marks += QLatin1String(", ");
        }
        columns += checkedIdentifier(column);
        marks += QLatin1Char('?');
        args.push_back(value);
    }
    // Example: values name and created_at on projects give INSERT INTO projects (name, created_at)
    // VALUES (?, ?). No values at all give a row of defaults.
    const QString sql =
        values.empty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(checkedIdentifier(table))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(checkedIdentifier(table), columns, marks);
    execute(sql, args);
    return sqlite3_last_insert_rowid(m_db->getHandle());
}

int SqlConnection::update(const QString& table, const SqlValues& values, const QString& where,
                          const std::vector<SqlValue>& whereArgs)
{
    // With no values the SET clause would be empty SQL, so the call is refused.
    if (values.empty())
        throw std::invalid_argument("update without values");
    QString assignments;
    std::vector<SqlValue> args;
    args.reserve(values.size() + whereArgs.size());
    for (const auto& [column, value] : values) {
        if (!args.empty())
            assignments += QLatin1String(", ");
        assignments += checkedIdentifier(column) + QLatin1String(" = ?");
        args.push_back(value);
    }
    // The where text goes in as written, unchecked. Its placeholders come after those of SET, so
    // whereArgs are appended last.
    args.insert(args.end(), whereArgs.begin(), whereArgs.end());
    return execute(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(checkedIdentifier(table), assignments, where), args);
}

int SqlConnection::remove(const QString& table, const QString& where, const std::vector<SqlValue>& whereArgs)
{
    return execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(checkedIdentifier(table), where), whereArgs);
}

qint64 SqlConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db->getHandle());
}

void SqlConnection::setBusyTimeout(int milliseconds)
{
    m_db->setBusyTimeout(milliseconds);
}

namespace {

int primaryCode(const std::exception& error)
{
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
    // The mask keeps the low byte, turning an extended code into its primary one:
    // SQLITE_IOERR_WRITE becomes SQLITE_IOERR. Any non-SQLite exception gives SQLITE_OK, which
    // matches none of the cases below.
    return sqlite ? sqlite->getErrorCode() & 0xFF : SQLITE_OK;
}

} // namespace

int SqlConnection::errorCode(const std::exception& error)
{
    return primaryCode(error);
}

bool SqlConnection::isFileOrMachineError(const std::exception& error)
{
    // Errors of the file, the disk, locks, permissions or memory, rather than of the SQL itself.
    switch (primaryCode(error)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_NOMEM:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

bool SqlConnection::isBusyError(const std::exception& error)
{
    const int code = primaryCode(error);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool SqlConnection::isDamagedFileError(const std::exception& error)
{
    const int code = primaryCode(error);
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

int SqlConnection::userVersion()
{
    // A missing or non-integer result counts as 0.
    return int(sqlInt(scalar(QStringLiteral("PRAGMA user_version"))).value_or(0));
}

void SqlConnection::setUserVersion(int version)
{
    // PRAGMA takes no bound parameters; the value is an integer the program chose.
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqlConnection::tableExists(const QString& table)
{
    return queryOne(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
                    {sqlArg(table)})
        .has_value();
}

QStringList SqlConnection::columnNames(const QString& table)
{
    QStringList names;
    for (const SqlRow& row : query(QStringLiteral("PRAGMA table_info(%1)").arg(checkedIdentifier(table))))
        names.append(sqlText(row.value(u"name")).value_or(QString()));
    return names;
}

SqlConnection::TransactionScope::TransactionScope(SqlConnection& connection, TransactionKind kind)
    : m_connection(connection)
    , m_outermost(connection.m_transactionDepth == 0)
{
    // Only the outermost scope starts a real transaction; nested ones just raise the depth and
    // join it. If BEGIN throws, the depth is left untouched.
    if (m_outermost) {
        const char* begin = kind == TransactionKind::Exclusive   ? "BEGIN EXCLUSIVE"
                            : kind == TransactionKind::Immediate ? "BEGIN IMMEDIATE"
                                                                 : "BEGIN";
        m_connection.m_db->exec(begin);
    }
    ++m_connection.m_transactionDepth;
}

// If COMMIT throws, m_done stays false and the depth is unchanged, so the destructor still lowers
// the depth and rolls back.
void SqlConnection::TransactionScope::commit()
{
    if (m_outermost)
        m_connection.m_db->exec("COMMIT");
    m_done = true;
    --m_connection.m_transactionDepth;
}

SqlConnection::TransactionScope::~TransactionScope()
{
    if (m_done)
        return;
    // An inner scope that ends uncommitted does not roll back by itself. The work is undone only
    // if the outermost scope also ends uncommitted.
    --m_connection.m_transactionDepth;
    if (m_outermost) {
        // Reset every cached statement first: a statement left mid-step would keep the
        // transaction's read lock and make the rollback fail.
        for (auto& [sql, statement] : m_connection.m_statements)
            statement->tryReset();
        // The rollback's result is ignored so the destructor never throws.
        sqlite3_exec(m_connection.m_db->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace kelvara
