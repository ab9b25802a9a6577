#pragma once

#include "core/db/KelvaraDatabase.h"

#include <QHash>
#include <QString>
#include <optional>

namespace kelvara::cli {

// The database a command works on: the file of --db when given, else the program's own database in
// its data folder (created when missing).
class CliDatabase {
public:
    // Whether a --db file that does not exist yet is created or refused.
    enum class Missing { create, refuse };

    explicit CliDatabase(const QHash<QString, QString>& options, Missing missing = Missing::create);
    KelvaraDatabase& get() { return *m_database; }

    // The file of the database the command opened last, for naming it in a message; empty before.
    static QString lastPath();

private:
    std::optional<KelvaraDatabase> m_explicit;
    KelvaraDatabase* m_database = nullptr;
};

} // namespace kelvara::cli
