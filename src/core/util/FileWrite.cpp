#include "core/util/FileWrite.h"

#include "core/util/Errors.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kelvara {

namespace {

// Below this much free space a failed write counts as a full disk whatever the system said: a file
// system that is out of room does not always say so in the error of the write that hit it.
constexpr qint64 kNearlyFull = 64 * 1024;

} // namespace

QString isolatedPath(const QString& path)
{
    // Inside the island, digits that follow Persian letters still count as Persian numbers:
    // «…/برج_20240305_150709.kvb» would show its time before its date. A left-to-right mark before
    // each such run of digits keeps every part where it is written.
    const QString native = QDir::toNativeSeparators(path);
    const auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    QString shown;
    shown.reserve(native.size() + 8);
    shown += QChar(0x2066);
    bool afterPersian = false; // the last letter with a direction was a right-to-left one
    for (qsizetype i = 0; i < native.size(); ++i) {
        const QChar c = native.at(i);
        if (afterPersian && isDigit(c) && (i == 0 || !isDigit(native.at(i - 1))))
            shown += QChar(0x200E);
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
            afterPersian = true;
            break;
        case QChar::DirL:
            afterPersian = false;
            break;
        default:
            break;
        }
        shown += c;
    }
    shown += QChar(0x2069);
    return shown;
}

bool isDiskFull(const QFileDevice& device, const QString& path)
{
    const QString reason = device.errorString();
    QList<QString> full = {qt_error_string(ENOSPC)};
#ifdef EDQUOT
    full.append(qt_error_string(EDQUOT));
#endif
#ifdef Q_OS_WIN
    full.append(qt_error_string(ERROR_DISK_FULL));
    full.append(qt_error_string(ERROR_HANDLE_DISK_FULL));
#endif
    for (const QString& text : std::as_const(full)) {
        if (!text.isEmpty() && reason.contains(text))
            return true;
    }
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    return storage.isValid() && storage.isReady() && storage.bytesAvailable() >= 0 &&
           storage.bytesAvailable() < kNearlyFull;
}

QString fileWriteError(const QString& failed, const QString& path, const QFileDevice& device)
{
    if (isDiskFull(device, path)) {
        return QStringLiteral("دیسک پر است و فایل %1 نوشته نشد. کمی جا باز کنید و دوباره تلاش کنید.")
            .arg(isolatedPath(path));
    }
    return QStringLiteral("%1\n%2\n%3").arg(failed, isolatedPath(path), device.errorString());
}

bool commitWhole(QSaveFile& file)
{
    // The last bytes may still wait in the file's buffer, and commit() renames the file into place
    // even when writing them out fails (an empty file on a full disk): they go out first.
    return file.flush() && file.commit();
}

void writeWholeFile(const QString& path, const QByteArray& bytes, const QString& failed)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !commitWhole(file))
        throw KelvaraError(fileWriteError(failed, path, file));
}

} // namespace kelvara
