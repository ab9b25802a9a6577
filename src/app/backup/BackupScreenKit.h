#pragma once

#include "core/backup/BackupProgress.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QObject;
class QProgressBar;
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

} // namespace BackupScreens
} // namespace kelvara
