#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;
class QSaveFile;

namespace kelvara {

// `path` as a Persian message shows it: the platform's separators, kept left to right as one
// island (U+2066 … U+2069), so a right-to-left line reads «/home/sara/report.pdf» and not
// «home/sara/report.pdf/»; digits after a Persian name keep their place (a left-to-right mark
// before each run of them).
QString isolatedPath(const QString& path);

// Whether writing `path` through `device` failed because its disk (or the user's quota on it) is
// full.
bool isDiskFull(const QFileDevice& device, const QString& path);

// Why writing `path` through `device` failed, in Persian and naming the file: a full disk in so
// many words, anything else as `failed` with the system's reason.
QString fileWriteError(const QString& failed, const QString& path, const QFileDevice& device);

// Writes out what `file` still buffers and commits it; false, with the file left as it was, when
// either fails.
bool commitWhole(QSaveFile& file);

// Writes `bytes` to `path` whole or not at all (QSaveFile): on any failure a file already there
// stays as it was and a KelvaraError carries fileWriteError(failed, path, …).
void writeWholeFile(const QString& path, const QByteArray& bytes, const QString& failed);

} // namespace kelvara
