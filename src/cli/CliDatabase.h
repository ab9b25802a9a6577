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
    explicit CliDatabase(const QHash<QString, QString>& options);
    KelvaraDatabase& get() { return *m_database; }

private:
    std::optional<KelvaraDatabase> m_explicit;
    KelvaraDatabase* m_database = nullptr;
};

} // namespace kelvara::cli
