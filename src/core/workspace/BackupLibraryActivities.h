#pragma once

#include "core/workspace/WorkspaceRecords.h"

#include <QHash>
#include <QList>
#include <QString>

namespace kelvara {

class KelvaraDatabase;

// The dashboard's lines for the backup library: one per valid backup file, with the time the file
// says it was made. Each file is read once per path, size and modification time and remembered, so a
// dashboard load costs a listing of the folder, not a reading of every backup in it again.
class BackupLibraryActivities {
public:
    explicit BackupLibraryActivities(KelvaraDatabase& database);

    QList<WorkspaceActivity> operator()();

private:
    struct Entry {
        qint64 size = 0;
        QDateTime modified;
        std::optional<WorkspaceActivity> activity; // nothing for a file that is no valid backup
    };

    KelvaraDatabase& m_database;
    QHash<QString, Entry> m_seen;
};

} // namespace kelvara
