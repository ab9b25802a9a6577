/*
 * Manages the backup folder as a library of backup files. Every file found there, and every
 * outside file offered for import, passes through validateAndInspect, which runs the restore
 * service's inspection and turns any failure into a RefusedFileError. Listing keeps only the files
 * that pass and sorts them newest first. Import cleans the source's file name, picks an unused
 * name in the folder and copies the bytes through a QSaveFile, so the copy appears only once it is
 * whole. Deleting removes only the file, and restoring is handed straight to the owned restore
 * service.
 */
#include "core/backup/KelvaraProjectImportService.h"

#include "core/backup/KelvaraBackupService.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace kelvara {

namespace {

// Every check in this file refuses through here, so each refusal is a RefusedFileError that
// carries the message meant for the user.
[[noreturn]] void refuse(const QString& message)
{
    throw RefusedFileError(message);
}

// A dangling link counts as taken too: writing through it would put the file somewhere else.
bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool hasKvbExtension(const QString& path)
{
    // The suffix test ignores case, so «a.KVB» passes like «a.kvb». It looks only at the name,
    // never at the content.
    return path.toLower().endsWith(QLatin1String(".kvb"));
}

} // namespace

KelvaraRestoreFileInfo KelvaraProjectImportService::validateAndInspect(const QString& path)
{
    // Cheap checks on the path come first, so a missing, misnamed or empty file is refused before
    // it is opened and parsed.
    const QFileInfo file(path);
    if (!file.exists())
        refuse(QStringLiteral("فایل انتخاب‌شده پیدا نشد."));
    if (!hasKvbExtension(path))
        refuse(QStringLiteral("این فایل با قالب KVB دورنیکا سازگار نیست."));
    if (file.size() == 0)
        refuse(QStringLiteral("فایل پشتیبان خالی یا خراب است."));
    KelvaraRestoreFileInfo info;
    try {
        // Any failure during inspection, whatever its type, becomes a refusal. Its own message is
        // kept when it has text; otherwise a generic message is used.
        info = m_restore.inspectFile(path);
    } catch (const std::exception& error) {
        const QString message = errorMessage(error).trimmed();
        refuse(message.isEmpty() ? QStringLiteral("ساختار فایل پشتیبان دورنیکا معتبر نیست.") : message);
    }
    // A summary with no projects is refused here even if inspection let it through.
    if (info.projectCount == 0)
        refuse(QStringLiteral(
            "فایل پشتیبان معتبر است اما هیچ پروژه‌ای داخل آن "
            "وجود "
            "ندارد."));
    return info;
}

std::vector<KelvaraBackupFile> KelvaraProjectImportService::listBackupFiles()
{
    std::vector<KelvaraBackupFile> files;
    for (const QFileInfo& entry : libraryFiles()) {
        try {
            // Each candidate is fully inspected, so listing reads every backup in the folder once.
            files.push_back({entry.absoluteFilePath(), validateAndInspect(entry.absoluteFilePath())});
        } catch (const std::exception&) {
            // A file that is no valid backup simply is not part of the library.
        }
    }
    // Newest createdAt first. When either date is missing or the two dates are equal, the paths
    // are compared in reverse order, so the same set of files always sorts the same way.
    std::sort(files.begin(), files.end(), [](const KelvaraBackupFile& a, const KelvaraBackupFile& b) {
        if (a.info.createdAt && b.info.createdAt && *a.info.createdAt != *b.info.createdAt)
            return *a.info.createdAt > *b.info.createdAt;
        return a.path > b.path;
    });
    return files;
}

QFileInfoList KelvaraProjectImportService::libraryFiles()
{
    const QDir folder(KelvaraBackupService::backupDirectory());
    QFileInfoList files;
    // NoSymLinks already leaves links out; the test below repeats that for each entry. Hidden lets
    // dot-files in as well.
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        if (entry.isFile() && !entry.isSymLink() && hasKvbExtension(entry.fileName()))
            files.append(entry);
    }
    return files;
}

QString KelvaraProjectImportService::safeFileName(const QString& name)
{
    // These are the two path separators plus the characters reserved in names on common file
    // systems. Replacing them keeps the name inside its folder.
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]"));
    QString safe = name.trimmed();
    // A blank name gets a fixed default, which already ends in «.kvb».
    if (safe.isEmpty())
        return QStringLiteral("kelvara_import.kvb");
    safe.replace(reserved, QStringLiteral("_"));
    for (QChar& c : safe) {
        if (KelvaraBackupService::isControlInName(c))
            c = QLatin1Char('_');
    }
    // For example, «report» becomes «report.kvb», and «a/b.KVB» becomes «a_b.KVB» with its suffix
    // kept as it was.
    if (!hasKvbExtension(safe))
        safe += QStringLiteral(".kvb");
    return safe;
}

QString KelvaraProjectImportService::buildUniqueDestination(const QString& folder, const QString& name)
{
    // The name is split at its last dot. For example, «site.kvb» gives «site» and «.kvb». A name
    // with no dot, or whose only dot comes first like «.kvb», stays whole as the base and gets
    // «.kvb» added, giving «.kvb_2.kvb».
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    const bool split = point > 0;
    const QString base = split ? name.left(point) : name;
    const QString extension = split ? name.mid(point) : QStringLiteral(".kvb");
    const QDir dir(folder);
    // The counter has no upper bound. It stops at the first name that neither exists nor is a
    // link: «site_2.kvb», then «site_3.kvb», and so on.
    for (int n = 2;; ++n) {
        const QString path = dir.filePath(base + QLatin1Char('_') + QString::number(n) + extension);
        if (!taken(path))
            return path;
    }
}

KelvaraBackupFile KelvaraProjectImportService::importBackupFile(const QString& path)
{
    // The path is checked here before inspection, so a missing or misnamed file gets this import's
    // own wording.
    if (!QFileInfo::exists(path))
        refuse(QStringLiteral("فایل انتخاب‌شده پیدا نشد."));
    if (!hasKvbExtension(path))
        refuse(QStringLiteral(
            "فرمت فایل انتخاب‌شده معتبر نیست. فقط فایل‌های .kvb "
            "پشتیبانی "
            "می‌شوند."));
    const KelvaraRestoreFileInfo info = validateAndInspect(path);

    const QString folder = KelvaraBackupService::backupDirectory();
    // The name comes from the inspected summary, which is the source file's last path component,
    // cleaned before use.
    const QString name = safeFileName(info.fileName.trimmed().isEmpty() ? QStringLiteral("kelvara_import.kvb")
                                                                        : info.fileName);
    const QDir dir(folder);
    QString target = dir.filePath(name);
    // An existing name gets a numbered one instead, so no file already in the library is
    // overwritten.
    if (taken(target))
        target = buildUniqueDestination(folder, name);
    // The name has no separators left, so the copy lands in the library and nowhere else.
    if (QFileInfo(target).absolutePath() != QFileInfo(folder).absoluteFilePath())
        refuse(QStringLiteral(
            "فرمت فایل انتخاب‌شده معتبر نیست. فقط فایل‌های .kvb "
            "پشتیبانی "
            "می‌شوند."));

    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw KelvaraError(QStringLiteral("فایل انتخاب‌شده خوانده نشد:\n%1\n%2")
                               .arg(isolatedPath(path), source.errorString()));
    // Copied piece by piece: a backup may be far larger than the memory it is worth using.
    QSaveFile copy(target);
    // The write error is built in one place and reads the QSaveFile's state at the moment it is
    // thrown.
    const auto failed = [&] {
        return KelvaraError(
            fileWriteError(QStringLiteral("فایل پشتیبان در کتابخانه ذخیره نشد:"), target, copy));
    };
    if (!copy.open(QIODevice::WriteOnly))
        throw failed();
    // A single 1 MiB buffer is reused for every read.
    QByteArray piece(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 read = source.read(piece.data(), piece.size());
        if (read < 0)
            throw KelvaraError(QStringLiteral("فایل انتخاب‌شده خوانده نشد:\n%1\n%2")
                                   .arg(isolatedPath(path), source.errorString()));
        if (read == 0)
            break;
        // A short write counts as failure. The QSaveFile is then destroyed without a commit, so
        // nothing appears under target.
        if (copy.write(piece.constData(), read) != read)
            throw failed();
    }
    if (!commitWhole(copy))
        throw failed();
    // The summary stays the source's, except that fileName becomes the copy's name, for example
    // «site_2.kvb».
    KelvaraBackupFile file{QFileInfo(target).absoluteFilePath(), info};
    file.info.fileName = QFileInfo(target).fileName();
    return file;
}

void KelvaraProjectImportService::deleteBackupFile(const QString& path)
{
    QFile file(path);
    // A file that is already gone is not an error, so deleting the same file twice succeeds.
    if (file.exists() && !file.remove())
        throw KelvaraError(QStringLiteral("فایل پشتیبان حذف نشد:\n%1").arg(file.errorString()));
}

KelvaraRestoreResult KelvaraProjectImportService::restoreFile(const QString& path,
                                                              const BackupProgress& progress)
{
    return m_restore.restoreFile(path, progress);
}

} // namespace kelvara
