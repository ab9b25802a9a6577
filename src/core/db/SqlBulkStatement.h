#pragma once

#include "core/db/SqlValue.h"

#include <QString>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvara {

class SqlConnection;

// One statement run many times with values bound straight from the caller's buffers, or a query whose
// rows are read in place one after the other: for bulk work on many thousands of rows, where turning
// every value into a SqlValue (and every text into UTF-16 and back) would cost more than the
// statement itself. Failures surface as SQLite::Exception with SQLite's own message, like the rest
// of the access layer.
class SqlBulkStatement {
public:
    SqlBulkStatement(SqlConnection& connection, const QString& sql);
    ~SqlBulkStatement();
    SqlBulkStatement(const SqlBulkStatement&) = delete;
    SqlBulkStatement& operator=(const SqlBulkStatement&) = delete;

    // Parameters count from 1, as in SQL.
    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, double value);
    // The bytes are not copied: they must stay as they are until run() returns.
    void bindText(int index, std::string_view utf8);
    void bind(int index, const SqlValue& value);

    // Runs the statement once with the values bound and makes it ready for the next run. Returns
    // the id of the row an INSERT made.
    qint64 run();

    // Steps a query to its next row; false after the last one. The column readers below see the
    // current row, and what they return stays valid until the next step.
    bool next();
    enum class Type { integer, real, text, blob, null };
    int columnCount() const;
    const char* columnName(int column) const;
    Type type(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // Text as stored (UTF-8 as written, not checked), or a blob's bytes.
    std::string_view bytes(int column) const;

private:
    void check(int result);

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace kelvara
