#pragma once

#include "core/backup/BackupJson.h"
#include "core/backup/BackupProgress.h"
#include "core/backup/KelvaraRestoreFileInfo.h"
#include "core/backup/KelvaraRestoreResult.h"
#include "core/db/KelvaraDatabase.h"

#include <QHash>
#include <QString>
#include <string_view>

namespace kelvara {

// Reads a backup file, checks it thoroughly and either summarises it or adds its projects to the
// database as new projects. Every refusal is a RefusedFileError carrying the Persian message the
// screens show. A restore is one transaction: it adds everything or nothing and never changes or
// removes existing data.
class KelvaraRestoreService {
public:
    // Larger files are refused as unreadable instead of being taken into memory.
    static constexpr qint64 kMaxFileSize = qint64(512) * 1024 * 1024;

    explicit KelvaraRestoreService(KelvaraDatabase& database = KelvaraDatabase::instance())
        : m_database(database)
    {
    }

    KelvaraRestoreFileInfo inspectFile(const QString& path);
    KelvaraRestoreResult restoreFile(const QString& path, const BackupProgress& progress = {});

    // The checks of inspectFile on bytes already read: decoding, the header and every entry.
    static KelvaraRestoreFileInfo inspectBytes(std::string_view bytes, const QString& fileName);
    // UTF-8, JSON and the header; returns the document.
    static BackupJson::Json decodeBackup(std::string_view bytes);

private:
    static void validateFilePath(const QString& path);
    static QByteArray readBackupBytes(const QString& path);
    static void validateHeader(const BackupJson::Json& root);
    static const BackupJson::Json& extractProjects(const BackupJson::Json& root);
    static const BackupJson::Json& requireMapList(const BackupJson::Json* value, const QString& message,
                                                  const char* section);
    static void validateProjectMap(const BackupJson::Json& project);
    static void validateNodeMaps(const BackupJson::Json& nodes);
    static void validateRebarMaps(const BackupJson::Json& rebars);
    static KelvaraRestoreFileInfo parseFileInfo(const BackupJson::Json& root, const QString& fileName,
                                                qint64 size);

    struct RestoreContext;
    qint64 restoreProject(RestoreContext& context, const BackupJson::Json& project);
    QHash<qint64, qint64> restoreNodes(RestoreContext& context, const BackupJson::Json& nodes,
                                       qint64 projectId);
    void restoreRebars(RestoreContext& context, const BackupJson::Json& rebars, qint64 projectId,
                       const QHash<qint64, qint64>& nodeIds);
    SqlValues filterColumns(RestoreContext& context, const QString& table, SqlValues values);

    KelvaraDatabase& m_database;
};

} // namespace kelvara
