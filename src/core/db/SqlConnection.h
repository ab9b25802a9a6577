#pragma once

#include "core/db/SqlValue.h"

#include <QString>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace kelvara {

// The program's SQLite access layer: one open connection with query, insert, update, delete and
// raw-statement helpers. Every value travels as a bound parameter, never spliced into SQL text;
// table and column names come from the program itself and are checked to be plain identifiers.
// Database failures surface as SQLite::Exception with SQLite's own message.
class SqlConnection {
public:
    enum class TransactionKind { Deferred, Immediate, Exclusive };

    static constexpr int kDefaultBusyTimeoutMs = 5000;

    // Opens (creating when missing) the file at `path`; ":memory:" gives a private in-memory database.
    // A statement that meets another connection's lock waits up to `busyTimeoutMs`, then fails with
    // SQLITE_BUSY.
    explicit SqlConnection(const QString& path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    const QString& path() const { return m_path; }

    std::vector<SqlRow> query(const QString& sql, const std::vector<SqlValue>& args = {});
    std::optional<SqlRow> queryOne(const QString& sql, const std::vector<SqlValue>& args = {});
    // First column of the first row; NULL when there is no row.
    SqlValue scalar(const QString& sql, const std::vector<SqlValue>& args = {});
    // Runs one statement of any kind and returns the number of rows it changed.
    int execute(const QString& sql, const std::vector<SqlValue>& args = {});

    // INSERT INTO table (columns…) VALUES (?…); returns the new row id.
    qint64 insert(const QString& table, const SqlValues& values);
    // UPDATE table SET column = ?… WHERE where; returns the number of changed rows.
    int update(const QString& table, const SqlValues& values, const QString& where,
               const std::vector<SqlValue>& whereArgs = {});
    // DELETE FROM table WHERE where; returns the number of deleted rows.
    int remove(const QString& table, const QString& where, const std::vector<SqlValue>& whereArgs = {});

    // Runs `work` inside a transaction: committed when it returns, rolled back when it throws (the
    // exception goes on to the caller). A transaction begun inside another joins the outer one.
    template <class Work>
    decltype(auto) transaction(Work&& work, TransactionKind kind = TransactionKind::Immediate)
    {
        TransactionScope scope(*this, kind);
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            scope.commit();
        } else {
            decltype(auto) result = work();
            scope.commit();
            return result;
        }
    }
    bool inTransaction() const { return m_transactionDepth > 0; }

    // The id of the row the last successful INSERT on this connection made.
    qint64 lastInsertRowId() const;
    void setBusyTimeout(int milliseconds);

    // True for an error raised because another connection held a lock the statement needed.
    static bool isBusyError(const std::exception& error);
    // True for an error raised because the file is not a database or is damaged.
    static bool isDamagedFileError(const std::exception& error);
    // SQLite's primary result code of an error the connection raised; 0 for any other error.
    static int errorCode(const std::exception& error);
    // True for a failure of the file or the machine rather than of the statement: a lock, a damaged,
    // unopenable or read-only file, a full disk, an I/O error, no memory. Running the same work
    // again another way meets it again.
    static bool isFileOrMachineError(const std::exception& error);

    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString& table);
    QStringList columnNames(const QString& table);

    // The connection itself, for SqlBulkStatement.
    sqlite3* handle() const;

    // Checks that `name` is a plain SQL identifier; throws std::invalid_argument otherwise.
    static const QString& checkedIdentifier(const QString& name);

private:
    class TransactionScope {
    public:
        TransactionScope(SqlConnection& connection, TransactionKind kind);
        ~TransactionScope();
        void commit();

    private:
        SqlConnection& m_connection;
        bool m_outermost;
        bool m_done = false;
    };

    SQLite::Statement& prepared(const QString& sql, const std::vector<SqlValue>& args);

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
    std::unordered_map<QString, std::unique_ptr<SQLite::Statement>> m_statements;
    int m_transactionDepth = 0;
};

} // namespace kelvara
