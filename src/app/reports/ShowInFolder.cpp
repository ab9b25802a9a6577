/*
 * Shows a file in the desktop's file manager with the file selected, or hands the path to an
 * opener a test has put in place. On Windows it starts explorer detached. Elsewhere it asks the
 * file manager over D-Bus through dbus-send, and opens the containing folder instead when that
 * call fails to start, crashes or exits non-zero. The started QProcess has no owner, so whichever
 * handler sees it end schedules its deletion.
 */
#include "app/reports/ShowInFolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace kelvara {

namespace {

std::function<void(const QString&)>& handler()
{
    // Built empty on first use and shared by every caller; while it is empty the platform code
    // below runs.
    static std::function<void(const QString&)> current;
    return current;
}

void openFolder(const QString& path)
{
    // absolutePath gives the file's folder, so only the folder opens and nothing in it is
    // selected.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void setShowFileInFolderHandler(std::function<void(const QString&)> replacement)
{
    handler() = std::move(replacement);
}

void showFileInFolder(const QString& path)
{
    if (handler()) {
        handler()(path);
        return;
    }
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("explorer.exe"),
                            {QStringLiteral("/select,"), QDir::toNativeSeparators(path)});
#else
    // The file manager's standard call; when no file manager answers it, the folder opens instead.
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, process,
                     [process, path](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             openFolder(path);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, path](QProcess::ProcessError error) {
                         // Only FailedToStart is handled here, because then finished is never
                         // emitted; a crash still ends in finished with CrashExit, which falls
                         // back and cleans up there.
                         if (error == QProcess::FailedToStart) {
                             openFolder(path);
                             process->deleteLater();
                         }
                     });
    // --print-reply makes dbus-send wait for the answer, so a refusal from the file manager shows
    // up as a non-zero exit; the trailing empty "string:" fills the startup-id argument that
    // ShowItems takes.
    process->start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.FileManager1"),
                    QStringLiteral("/org/freedesktop/FileManager1"),
                    QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                    // dbus-send splits array items at commas.
                    QStringLiteral("array:string:") + QUrl::fromLocalFile(path)
                                                          .toString(QUrl::FullyEncoded)
                                                          .replace(QLatin1Char(','), QStringLiteral("%2C")),
                    QStringLiteral("string:")});
#endif
}

} // namespace kelvara
