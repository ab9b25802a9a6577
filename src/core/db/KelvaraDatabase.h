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
    // How long the window's own connection waits for another program's lock before it gives up and
    // lets the screen retry later: a moment, never long enough to freeze the window.
    static constexpr int kUiBusyTimeoutMs = 150;

    // Opens and closes an in-memory database to prove the SQLite engine works. Returns a Persian
    // message for the user when it does not, an empty string otherwise.
    static QString checkEngine();

    // The program's database: "kelvara.db" in the data folder. Its connection serves the window, so
    // it waits only kUiBusyTimeoutMs for a lock; callers that may block set a longer wait.
    static KelvaraDatabase& instance();

    // A database at an explicit path (the command-line tool, tests, benchmarks).
    explicit KelvaraDatabase(QString path, int busyTimeoutMs = SqlConnection::kDefaultBusyTimeoutMs);
    ~KelvaraDatabase();

    const QString& path() const { return m_path; }
    bool isOpen() const { return bool(m_connection); }
    // Applies now to an open connection, and to the next one opened.
    void setBusyTimeout(int milliseconds);

    // The Persian text for an error of opening, reading or writing the file at `path` (named in the
    // text when given): a lock held by another program, a damaged, unopenable or read-only file, a
    // full disk and an I/O error get their own sentence; any other error its own message.
    static QString describeError(const std::exception& error, const QString& path = {});
    // The same for this database's file.
    QString describe(const std::exception& error) const { return describeError(error, m_path); }
    // Whether `error` is one of the database's own (SQLite's), which describe() words in Persian.
    static bool isDatabaseError(const std::exception& error);

    // The open connection. The first call opens the file, creating or upgrading it to the current
    // schema in one exclusive transaction; a failure rolls everything back, leaves the file as it
    // was, throws, and the next call tries again. A file this program cannot own is refused
    // (RefusedFileError) and left byte for byte as it was: a version it does not know (newer, or
    // below zero), or a version-0 file that already holds anything.
    SqlConnection& database();

private:
    static void configure(SqlConnection& connection);
    static void migrate(SqlConnection& connection);
    static void addMissingIndexes(SqlConnection& connection);

    QString m_path;
    int m_busyTimeoutMs;
    std::unique_ptr<SqlConnection> m_connection;
};

} // namespace kelvara
