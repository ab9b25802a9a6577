#pragma once

#include "core/backup/BackupJson.h"
#include "core/backup/BackupProgress.h"
#include "core/db/KelvaraDatabase.h"
#include "core/model/KelvaraProject.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace kelvara {

// Writes the chosen projects, each with all its nodes and rebar rows, to one ".kvb" file in the
// backup folder.
class KelvaraBackupService {
public:
    static constexpr const char* kFormat = "kelvara-project-backup";
    static constexpr const char* kSignature = "DORNIKA-KELVARA-KVB";
    static constexpr int kFormatVersion = 2;
    static constexpr const char* kApplication = "dornika";
    static constexpr const char* kModule = "kelvara";
    static constexpr const char* kFolderName = "kelvara_backups";

    explicit KelvaraBackupService(KelvaraDatabase& database = KelvaraDatabase::instance())
        : m_database(database)
    {
    }

    // Reads the projects afresh (only the records' ids and names are used), writes the file
    // atomically and returns its path: the file appears only once it is whole.
    QString createBackupFile(const std::vector<KelvaraProject>& projects,
                             const BackupProgress& progress = {});

    // Writes the file for `projects` as of `time` to `path` as createBackupFile does, piece by piece:
    // memory does not grow with the projects.
    void writeBackupFile(const QString& path, const std::vector<KelvaraProject>& projects,
                         const QDateTime& time, const BackupProgress& progress = {});

    // The whole file's bytes for `projects` as of `time` (no file is written).
    QByteArray buildBackup(const std::vector<KelvaraProject>& projects, const QDateTime& time,
                           const BackupProgress& progress = {});

    // "kelvara_backups" in the Documents folder, created when missing.
    static QString backupDirectory();
    // «base_YYYYMMDD_HHMMSS.kvb».
    static QString buildFileName(const QDateTime& time, const QStringList& projectNames);
    // Characters no file name may hold become "_", runs of white space one "_".
    static QString clean(const QString& name);
    // Characters a file name must not keep: control characters and the invisible marks that
    // change the direction text is shown in.
    static bool isControlInName(QChar c);

private:
    // Text handed to `flush` at a time (the last piece may be smaller).
    static constexpr size_t kFlushBytes = size_t(1) << 20;

    // Rows written between two reports of progress.
    static constexpr qint64 kProgressRows = 2048;

    // The file's text, handed to `flush` piece by piece in order; `flush` may take the piece's
    // content. Returns the number of progress steps, the last one (finishing the file) left to the
    // caller.
    qint64 writeDocument(const std::vector<KelvaraProject>& projects, const QDateTime& time,
                         const BackupProgress& progress, const std::function<void(std::string&)>& flush);
    // writeDocument with the database's failures worded for the user.
    qint64 writeDescribed(const std::vector<KelvaraProject>& projects, const QDateTime& time,
                          const BackupProgress& progress, const std::function<void(std::string&)>& flush);
    std::optional<SqlRow> loadProject(SqlConnection& db, qint64 projectId);

    KelvaraDatabase& m_database;
};

} // namespace kelvara
