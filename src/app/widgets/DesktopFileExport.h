#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QWidget;

namespace kelvara {

enum class DesktopFileSaveResult { saved, cancelled };

// The platform's file dialogs between the program and the user's folders. Every write is atomic
// (QSaveFile): a failed or interrupted save never leaves a truncated file in place of a good one.
// A failed write or copy throws KelvaraError with a Persian message; cancelling is not an error.

// Asks where to save a file of the kind `filter` names ("PDF (*.pdf)"), suggesting `suggestedName`;
// appends "." + `extension` when the chosen name lacks it (any letter case) and writes `bytes` there,
// replacing an existing file. When the appended extension names a file that already exists, the
// user is asked before it is replaced. Returns the path written, or nothing when the user cancelled.
std::optional<QString> saveBytesWithDialog(QWidget* context, const QByteArray& bytes,
                                           const QString& suggestedName, const QString& extension,
                                           const QString& filter);

// saveBytesWithDialog for a PDF.
std::optional<QString> savePdfBytesWithDialog(QWidget* context, const QByteArray& bytes,
                                              const QString& suggestedName);

// Asks where to put a copy of the backup file at `sourcePath` (suggesting its file name), appends
// ".kvb" when missing and copies the file there; the source stays where it is.
DesktopFileSaveResult saveFileWithDialog(QWidget* context, const QString& sourcePath);

// Asks for any file to import. Returns its full path, or nothing when cancelled.
std::optional<QString> pickBackupFilePath(QWidget* context);

// `path` with ".extension" appended unless it already ends so, ignoring letter case.
QString withFileExtension(const QString& path, const QString& extension);

// Writes `bytes` to `path` atomically; throws KelvaraError with a Persian message on failure.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace kelvara
