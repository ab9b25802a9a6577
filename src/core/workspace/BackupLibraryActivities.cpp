#include "core/workspace/BackupLibraryActivities.h"

#include "core/backup/KelvaraProjectImportService.h"
#include "core/backup/KelvaraRestoreService.h"
#include "core/workspace/WorkspaceController.h"

#include <QFileInfo>

namespace kelvara {

BackupLibraryActivities::BackupLibraryActivities(KelvaraDatabase& database)
    : m_database(database)
{
}

QList<WorkspaceActivity> BackupLibraryActivities::operator()()
{
    QHash<QString, Entry> seen;
    QList<WorkspaceActivity> activities;
    for (const QFileInfo& file : KelvaraProjectImportService::libraryFiles()) {
        const QString path = file.absoluteFilePath();
        Entry entry = m_seen.value(path);
        if (!m_seen.contains(path) || entry.size != file.size() || entry.modified != file.lastModified()) {
            entry = {file.size(), file.lastModified(), std::nullopt};
            try {
                const KelvaraRestoreFileInfo info = KelvaraRestoreService(m_database).inspectFile(path);
                entry.activity = WorkspaceController::backupActivity(
                    info.projectNames, int(info.projectCount), info.createdAt.value_or(file.lastModified()));
            } catch (const std::exception&) {
                // A file that is no valid backup is not part of the library.
            }
        }
        if (entry.activity)
            activities.append(*entry.activity);
        seen.insert(path, entry);
    }
    m_seen = std::move(seen); // files that went away are forgotten
    return activities;
}

} // namespace kelvara
