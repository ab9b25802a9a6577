#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvara {

// The summary of one valid backup file.
struct KelvaraRestoreFileInfo {
    QString fileName; // last component of the path
    qint64 size = 0;  // bytes
    std::optional<QDateTime> createdAt;
    QStringList projectNames; // trimmed, "پروژه بدون نام" for a blank one, in file order
    qint64 projectCount = 0;
    qint64 nodeCount = 0;
    qint64 rebarCount = 0;

    // "900 B", "1.5 KB", "3.2 MB", "1.25 GB": Latin digits, a point as decimal separator.
    QString fileSizeLabel() const { return sizeLabel(size); }
    static QString sizeLabel(qint64 bytes);

    bool operator==(const KelvaraRestoreFileInfo&) const = default;
};

} // namespace kelvara
