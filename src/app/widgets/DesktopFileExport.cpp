/*
 * Runs the save and open file prompts and writes the chosen files. askPath takes its answer from
 * an active FileDialogSeam or shows the platform dialog. The save functions then add the extension
 * with withFileExtension and check with mayWrite before replacing a file the dialog did not ask
 * about. Only then do they write through writeFileAtomically. Cancelling at any step gives nothing
 * or cancelled; only read and write failures throw KelvaraError.
 */
#include "app/widgets/DesktopFileExport.h"

#include "app/widgets/DesktopDialogs.h"
#include "app/widgets/FileDialogSeam.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace kelvara {

namespace {

// A seam answer is used as it is; the platform dialogs return an empty path on cancel, which
// becomes nothing. The open dialog gets no suggested name, only the filter.
std::optional<QString> askPath(QWidget* context, const FileDialogRequest& request)
{
    if (FileDialogSeam* seam = FileDialogSeam::active())
        return seam->take(request);
    QString path;
    if (request.kind == FileDialogKind::save) {
        path = QFileDialog::getSaveFileName(context, QString(), request.suggestedName, request.filter);
    } else {
        path = QFileDialog::getOpenFileName(context, QString(), QString(), request.filter);
    }
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// The dialog asked about the name the user typed; a name we changed by appending the extension may
// point at another file, and that one is never replaced without asking.
bool mayWrite(QWidget* context, const QString& chosen, const QString& target)
{
    // An unchanged name needs no question here, and neither does a target that does not exist yet.
    if (chosen == target || !QFileInfo::exists(target))
        return true;
    const std::optional<bool> answer = showWorkspaceConfirmDialog(
        context, QStringLiteral("جایگزین کن"),
        QStringLiteral("فایلی با نام «%1» از قبل وجود دارد. جایگزین شود؟").arg(QFileInfo(target).fileName()),
        QStringLiteral("جایگزینی فایل"));
    // A dismissed question counts as no, so nothing is written.
    return answer.value_or(false);
}

} // namespace

// Compares in lower case: "Report.PDF" with "pdf" stays as it is, "report" becomes "report.pdf",
// and "reportpdf" becomes "reportpdf.pdf" because the dot is part of the check.
QString withFileExtension(const QString& path, const QString& extension)
{
    const QString suffix = QLatin1Char('.') + extension;
    if (path.toLower().endsWith(suffix.toLower()))
        return path;
    return path + suffix;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    writeWholeFile(path, bytes, QStringLiteral("ذخیرهٔ فایل انجام نشد:"));
}

std::optional<QString> saveBytesWithDialog(QWidget* context, const QByteArray& bytes,
                                           const QString& suggestedName, const QString& extension,
                                           const QString& filter)
{
    const std::optional<QString> chosen = askPath(context, {FileDialogKind::save, suggestedName, filter});
    if (!chosen)
        return std::nullopt;
    const QString target = withFileExtension(*chosen, extension);
    // The question is asked only after the extension is added, since it concerns the final target.
    if (!mayWrite(context, *chosen, target))
        return std::nullopt;
    writeFileAtomically(target, bytes);
    return target;
}

std::optional<QString> savePdfBytesWithDialog(QWidget* context, const QByteArray& bytes,
                                              const QString& suggestedName)
{
    return saveBytesWithDialog(context, bytes, suggestedName, QStringLiteral("pdf"),
                               QStringLiteral("PDF (*.pdf)"));
}

DesktopFileSaveResult saveFileWithDialog(QWidget* context, const QString& sourcePath)
{
    // Backslashes separate folders in paths that came from Windows; the suggestion is the last part.
    QString suggested = sourcePath;
    // For "C:\data\x.kvb" the suggestion is "x.kvb"; a path without a backslash gets its name from
    // QFileInfo.
    const qsizetype backslash = suggested.lastIndexOf(QLatin1Char('\\'));
    if (backslash >= 0)
        suggested = suggested.mid(backslash + 1);
    else
        suggested = QFileInfo(sourcePath).fileName();

    const std::optional<QString> chosen =
        askPath(context, {FileDialogKind::save, suggested, QStringLiteral("پشتیبان کلوارا (*.kvb)")});
    if (!chosen)
        return DesktopFileSaveResult::cancelled;
    const QString target = withFileExtension(*chosen, QStringLiteral("kvb"));
    if (!mayWrite(context, *chosen, target))
        return DesktopFileSaveResult::cancelled;

    QFile source(sourcePath);
    // The source is read only after a target is chosen; a failure to open or to read throws with
    // the source path and Qt's error text.
    if (!source.open(QIODevice::ReadOnly)) {
        throw KelvaraError(QStringLiteral("خواندن فایل %1 انجام نشد: %2")
                               .arg(isolatedPath(sourcePath), source.errorString()));
    }
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        throw KelvaraError(QStringLiteral("خواندن فایل %1 انجام نشد: %2")
                               .arg(isolatedPath(sourcePath), source.errorString()));
    }
    // An empty canonical path means the file does not exist, and the emptiness check keeps such a
    // path from ever counting as the source.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(sourcePath).canonicalFilePath() &&
        !QFileInfo(target).canonicalFilePath().isEmpty())
        return DesktopFileSaveResult::saved; // copying a file onto itself leaves it as it is
    writeFileAtomically(target, bytes);
    return DesktopFileSaveResult::saved;
}

std::optional<QString> pickBackupFilePath(QWidget* context)
{
    // No filter is given, so any file can be picked.
    return askPath(context, {FileDialogKind::open, QString(), QString()});
}

} // namespace kelvara
