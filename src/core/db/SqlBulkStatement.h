#pragma once

#include "core/db/SqlValue.h"

#include <QString>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvara {

class SqlConnection;

// One statement run many times with values bound straight from the caller's buffers, for bulk
// inserts of many thousands of rows where turning every value into a SqlValue (and every text into
// UTF-16 and back) would cost more than the insert itself. Failures surface as SQLite::Exception
// with SQLite's own message, like the rest of the access layer.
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

private:
    void check(int result);

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace kelvara
