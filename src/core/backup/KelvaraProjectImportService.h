#pragma once

#include "core/backup/KelvaraBackupFile.h"
#include "core/backup/KelvaraRestoreService.h"

#include <QFileInfoList>
#include <QString>
#include <vector>

namespace kelvara {

// The program's library of backup files (the backup folder): lists the valid ones with their
// summaries, copies outside files into it, deletes files from it and restores them.
class KelvaraProjectImportService {
public:
    explicit KelvaraProjectImportService(KelvaraRestoreService restoreService = KelvaraRestoreService())
        : m_restore(restoreService)
    {
    }

    // Valid files only, newest first; files that fail a check are left out without a word.
    std::vector<KelvaraBackupFile> listBackupFiles();
    // The candidates of the library, unchecked: the ".kvb" files of the backup folder, links left out.
    static QFileInfoList libraryFiles();
    // Checks the file and copies it into the library under a safe, unused name. The outside file
    // stays where it is.
    KelvaraBackupFile importBackupFile(const QString& path);
    // Removes the file when it exists; projects restored from it stay.
    void deleteBackupFile(const QString& path);
    KelvaraRestoreResult restoreFile(const QString& path, const BackupProgress& progress = {});
    // The database restored files go into.
    KelvaraDatabase& database() const { return m_restore.database(); }

    // A name that cannot leave the folder or upset a file system, ending in ".kvb".
    static QString safeFileName(const QString& name);
    // «base_2.kvb», «base_3.kvb», … : the first that does not exist in `folder`.
    static QString buildUniqueDestination(const QString& folder, const QString& name);

private:
    KelvaraRestoreFileInfo validateAndInspect(const QString& path);

    KelvaraRestoreService m_restore;
};

} // namespace kelvara
