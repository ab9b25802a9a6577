#pragma once

#include "core/backup/BackupProgress.h"
#include "core/backup/KelvaraProjectImportService.h"
#include "core/db/KelvaraDatabase.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QObject;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace kelvara {

// Pieces shared by the backup and restore screens.
namespace BackupScreens {

// Runs `work` on a thread of its own so the window keeps answering while a large file is written,
// read or restored. `onProgress` and then `onDone` (with the error's message, empty on success) run
// on the thread of `context`, and only while `context` exists. The work must not touch widgets.
void runInBackground(QObject* context, std::function<void(const BackupProgress&)> work,
                     std::function<void(qint64 done, qint64 total)> onProgress,
                     std::function<void(const QString& error)> onDone);

// Lists the library's valid files (newest first) on a worker thread. `onDone` runs on the thread of
// `context`, while it exists, with the files, or with nothing when they could not be listed
// (kLibraryUnreadable is the message for that).
void fetchLibrary(QObject* context, KelvaraProjectImportService service,
                  std::function<void(std::optional<std::vector<KelvaraBackupFile>> files)> onDone);
inline const QString kLibraryUnreadable =
    QStringLiteral("دریافت فایل‌های پشتیبان انجام نشد.");

// Runs `work` (on a worker thread) with a connection of its own to the database file `shared` uses:
// a connection serves one thread, and the window's keeps serving the window meanwhile, its reads
// waiting at most a moment on the worker's locks. An in-memory database has no second connection;
// `shared` itself is used then. Capture `shared` on the window's thread; only its path is read here.
template <class Work>
decltype(auto) onOwnConnection(KelvaraDatabase& shared, const QString& path, Work&& work)
{
    if (path == QLatin1String(":memory:"))
        return work(shared);
    KelvaraDatabase own(path);
    return work(own);
}

// «1402/12/15» of the local day; "تاریخ نامشخص" without a time.
QString jalaliDate(const std::optional<QDateTime>& time, bool persianDigits);
// The same with two spaces and HH:MM.
QString jalaliDateTime(const std::optional<QDateTime>& time, bool persianDigits);

// A file name as one left-to-right island in Persian text, so «…_150709.kvb» keeps its order.
QString isolatedFileName(const QString& name);

// A white rounded card (objectName `name`) whose tint changes with `selected`.
void styleCard(QWidget* card, bool selected);
// Plain text that wraps, never markup.
QLabel* textLabel(const QString& text, qreal px, int weight, const QColor& color, QWidget* parent = nullptr);
// A square icon button with its tooltip as accessible name.
QToolButton* iconButton(const QString& icon, const QString& tip, const QColor& color,
                        QWidget* parent = nullptr);
// A thin progress bar; an unknown total shows a moving bar.
QProgressBar* progressBar(QWidget* parent = nullptr);
void setProgress(QProgressBar* bar, qint64 done, qint64 total);

// `content` in a padded panel at the top centre of an empty page (error and empty states).
QWidget* centredPanel(QWidget* content, int maxWidth = 600);
// The scroll area a screen's list of cards lives in.
QScrollArea* listScrollArea();
// The toolbar's refresh button (F5); the caller connects it.
QToolButton* newRefreshButton();
// The white bar along the bottom holding a progress bar (returned in `progress`) above `action`.
QWidget* actionBar(const QString& objectName, QPushButton* action, QProgressBar** progress);
// `failure`, the screen's own sentence for an action that did not happen, followed on a line of its
// own by `cause` (why, such as a full disk) when there is one; the request to try again that ends
// `failure` then gives way to the cause's own advice.
QString failureNotice(const QString& failure, const QString& cause);
// Offers to save a copy of the file at `path` where the user wants and says how it went; `failure`
// is shown, with the cause, when the copy cannot be made. False when `screen` was closed meanwhile.
bool saveCopyWithFeedback(QWidget* screen, const QString& path, const QString& failure);

} // namespace BackupScreens
} // namespace kelvara
