#pragma once

#include "core/backup/BackupFileBytes.h"
#include "core/backup/BackupJson.h"
#include "core/backup/BackupJsonReader.h"
#include "core/backup/BackupProgress.h"
#include "core/backup/BackupStreamReader.h"
#include "core/backup/KelvaraRestoreFileInfo.h"
#include "core/backup/KelvaraRestoreResult.h"
#include "core/db/KelvaraDatabase.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

namespace kelvara {

// Reads a backup file, checks it thoroughly and either summarises it or adds its projects to the
// database as new projects. Every refusal is a RefusedFileError carrying the Persian message the
// screens show. A restore is one transaction: it adds everything or nothing and never changes or
// removes existing data.
class KelvaraRestoreService {
public:
    // Files up to this size that the one-pass reading cannot take are read again as a whole document
    // to word the refusal as the step-by-step checks do (or to restore a file in another layout);
    // larger ones are read only piece by piece, and the one pass decides.
    static constexpr qint64 kWholeDocumentMaxSize = qint64(32) * 1024 * 1024;
    // The page cache a restore may fill (KiB): a large restore writes far more than the usual cache
    // holds, and spilling it to the file half-way costs more than the rows themselves.
    static constexpr qint64 kCacheKiB = 64 * 1024;

    explicit KelvaraRestoreService(KelvaraDatabase& database = KelvaraDatabase::instance())
        : m_database(database)
    {
    }

    KelvaraDatabase& database() const { return m_database; }

    KelvaraRestoreFileInfo inspectFile(const QString& path);
    // Files in the layout backups are written in are restored in one pass over their text, read in
    // pieces, rows going into the database as they are read. Any other file up to
    // kWholeDocumentMaxSize, and any such file the pass cannot take (every refusal among them), is
    // read as a whole document and checked step by step, so what is stored and every message stay
    // those of the whole-document restore; a larger one is decided by the pass, in the same words.
    KelvaraRestoreResult restoreFile(const QString& path, const BackupProgress& progress = {});

    // The one-pass restore can be switched off, to compare the two ways.
    void setStreamingEnabled(bool enabled) { m_streamingEnabled = enabled; }
    // Files larger than this are decided by the one pass alone (lowered to check that pass's
    // refusals on small files).
    void setWholeDocumentMaxSize(qint64 bytes) { m_wholeDocumentMaxSize = bytes; }
    // Whether the last successful restoreFile took the one-pass way.
    bool lastRestoreStreamed() const { return m_lastRestoreStreamed; }

    // The checks of inspectFile on bytes already read: decoding, the header and every entry. Like a
    // restore, files in the written layout are checked in one pass (unless `streaming` is off), and
    // any file that pass stops on is read as a whole document, which decides.
    static KelvaraRestoreFileInfo inspectBytes(std::string_view bytes, const QString& fileName,
                                               bool streaming = true);
    // UTF-8, JSON and the header; returns the document.
    static BackupJson::Json decodeBackup(std::string_view bytes);

private:
    static void validateFilePath(const QString& path);
    // The file opened for reading, with the refusals for a missing, empty or unopenable one.
    static std::unique_ptr<QFile> openBackup(const QString& path);
    // The whole file, for the step-by-step checks.
    static BackupFileBytes readWhole(QFile& file, qint64 size);
    // Reads `file` from its start in pieces.
    static BackupJsonReader::Source fileSource(QFile& file);
    // Refuses a file the one-pass reading stopped on for `stop` (the sink gave no message).
    [[noreturn]] static void refuseStopped(QFile& file, const BackupStreamReader::Stop& stop);
    static void validateHeader(const BackupJson::Json& root);
    // The header checks before "projects", and those on the number of entries.
    static void validateHeaderMembers(const BackupJson::Json& root);
    static void validateProjectCount(const BackupJson::Json& root, qint64 entries);
    static const BackupJson::Json& extractProjects(const BackupJson::Json& root);
    static const BackupJson::Json& requireMapList(const BackupJson::Json* value, const QString& message,
                                                  const char* section);
    static void validateProjectMap(const BackupJson::Json& project);
    static void validateNodeMaps(const BackupJson::Json& nodes);
    static void validateRebarMaps(const BackupJson::Json& rebars);
    static KelvaraRestoreFileInfo parseFileInfo(const BackupJson::Json& root, const QString& fileName,
                                                qint64 size);

    struct RestoreContext;
    struct RebarPlan;
    class StreamedRestore;
    class StreamedInspection;
    KelvaraRestoreResult restoreChecked(const QString& path, const BackupProgress& progress);
    // The one-pass restore; nothing when it stopped and `final` is false, the refusal when it is
    // true.
    std::optional<KelvaraRestoreResult> restoreStreamed(QFile& file, qint64 size, bool final,
                                                        const BackupProgress& progress);
    qint64 restoreProject(RestoreContext& context, const BackupJson::Json& project);
    QHash<qint64, qint64> restoreNodes(RestoreContext& context, const BackupJson::Json& nodes,
                                       qint64 projectId);
    void restoreRebars(RestoreContext& context, const BackupJson::Json& rebars, qint64 projectId,
                       const QHash<qint64, qint64>& nodeIds);
    SqlValues filterColumns(RestoreContext& context, const QString& table, SqlValues values);

    KelvaraDatabase& m_database;
    bool m_streamingEnabled = true;
    bool m_lastRestoreStreamed = false;
    qint64 m_wholeDocumentMaxSize = kWholeDocumentMaxSize;
};

} // namespace kelvara
