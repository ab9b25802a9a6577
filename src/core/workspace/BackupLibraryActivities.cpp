/*
 * Keeps the dashboard's backup lines without rereading unchanged files. Each call lists the
 * library folder under the mutex, reuses the stored entry of each file whose size and modification
 * time match, and hands the others to one background thread. That thread inspects them, merges its
 * entries into the shared map, clears the reading flag and queues onRead on the application's
 * thread. All of this state lives in a Shared object held by shared_ptr, so the thread and the
 * queued call keep it alive even after this object is destroyed.
 */
#include "core/workspace/BackupLibraryActivities.h"

#include "core/backup/KelvaraProjectImportService.h"
#include "core/backup/KelvaraRestoreService.h"
#include "core/workspace/WorkspaceController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

namespace kelvara {

// What the copies of one source share, the reading thread included.
struct BackupLibraryActivities::Shared {
    explicit Shared(KelvaraDatabase& database)
        : database(database)
    {
    }

    KelvaraDatabase& database;
    QMutex mutex;
    // Keyed by absolute path. A file that failed inspection is stored too, with no activity, so it
    // is not read again until it changes.
    QHash<QString, Entry> seen; // guarded by mutex
    bool reading = false;       // guarded by mutex
    // QPointer turns null once the context object is destroyed, so the queued call then skips
    // onRead.
    QPointer<QObject> context;
    std::function<void()> onRead;
};

BackupLibraryActivities::BackupLibraryActivities(KelvaraDatabase& database)
    : m_shared(std::make_shared<Shared>(database))
{
}

void BackupLibraryActivities::setOnRead(QObject* context, std::function<void()> onRead)
{
    m_shared->context = context;
    m_shared->onRead = std::move(onRead);
}

QList<WorkspaceActivity> BackupLibraryActivities::operator()()
{
    QList<WorkspaceActivity> activities;
    QList<QFileInfo> unread;
    bool startReading = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        QHash<QString, Entry> seen;
        for (const QFileInfo& file : KelvaraProjectImportService::libraryFiles()) {
            const QString path = file.absoluteFilePath();
            const auto known = m_shared->seen.constFind(path);
            // A different size or time marks the stored entry as stale, and the same path is read
            // again.
            if (known == m_shared->seen.constEnd() || known->size != file.size() ||
                known->modified != file.lastModified()) {
                unread.append(file);
                continue;
            }
            if (known->activity)
                activities.append(*known->activity);
            seen.insert(path, *known);
        }
        m_shared->seen = std::move(seen); // files that went away are forgotten
        // Only one reading thread runs at a time. Files found unread while it runs stay absent
        // from `seen`, so a later call lists them again.
        startReading = !unread.isEmpty() && !m_shared->reading;
        if (startReading)
            m_shared->reading = true;
    }
    // Started after the lock is released.
    if (startReading)
        readInBackground(unread);
    return activities;
}

void BackupLibraryActivities::readInBackground(const QList<QFileInfo>& files)
{
    QThread* thread = QThread::create([shared = m_shared, files] {
        QHash<QString, Entry> read;
        for (const QFileInfo& file : files) {
            Entry entry{file.size(), file.lastModified(), std::nullopt};
            try {
                // Inspection reads the file only; the database is not touched.
                const KelvaraRestoreFileInfo info =
                    KelvaraRestoreService(shared->database).inspectFile(file.absoluteFilePath());
                entry.activity = WorkspaceController::backupActivity(
                    info.projectNames, int(info.projectCount), info.createdAt.value_or(file.lastModified()));
            } catch (const std::exception&) {
                // A file that is no valid backup is not part of the library.
            }
            read.insert(file.absoluteFilePath(), entry);
        }
        {
            QMutexLocker lock(&shared->mutex);
            // Entries overwrite any stored under the same path. A path that a listing dropped
            // meanwhile is inserted again, and the next listing removes it.
            for (auto it = read.cbegin(); it != read.cend(); ++it)
                shared->seen.insert(it.key(), it.value());
            shared->reading = false;
        }
        // Told on the application's thread, where the context lives and is looked at.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [shared] {
                    if (shared->context && shared->onRead)
                        shared->onRead();
                },
                Qt::QueuedConnection);
    });
    // The QThread object frees itself once the lambda returns; nothing else keeps the pointer.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace kelvara
