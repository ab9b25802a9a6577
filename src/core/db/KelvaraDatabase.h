#pragma once

#include "core/db/SqlConnection.h"

#include <QString>
#include <memory>

namespace kelvara {

// Owns the project database file: where it lives, its schema version and the steps that bring an
// older file up to date. The program keeps one instance whose connection, once open, is shared by
// every repository and service until the program ends.
class KelvaraDatabase {
public:
    static constexpr int kSchemaVersion = 5;
    static constexpr const char* kFileName = "kelvara.db";

    // Opens and closes an in-memory database to prove the SQLite engine works. Returns a Persian
    // message for the user when it does not, an empty string otherwise.
    static QString checkEngine();

    // The program's database: "kelvara.db" in the data folder.
    static KelvaraDatabase& instance();

    // A database at an explicit path (the command-line tool, tests, benchmarks).
    explicit KelvaraDatabase(QString path);
    ~KelvaraDatabase();

    const QString& path() const { return m_path; }
    bool isOpen() const { return bool(m_connection); }

    // The open connection. The first call opens the file, creating or upgrading it to the current
    // schema in one exclusive transaction; a failure rolls everything back, leaves the file as it
    // was, throws, and the next call tries again. A file written by a newer program is refused
    // (RefusedFileError) and left untouched.
    SqlConnection& database();

private:
    static void configure(SqlConnection& connection);
    static void migrate(SqlConnection& connection);

    QString m_path;
    std::unique_ptr<SqlConnection> m_connection;
};

} // namespace kelvara
