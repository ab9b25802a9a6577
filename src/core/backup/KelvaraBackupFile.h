#pragma once

#include "core/backup/KelvaraRestoreFileInfo.h"

#include <QString>

namespace kelvara {

// One file of the backup library with its summary.
struct KelvaraBackupFile {
    QString path;
    KelvaraRestoreFileInfo info;

    QString sizeLabel() const { return info.fileSizeLabel(); }

    bool operator==(const KelvaraBackupFile&) const = default;
};

} // namespace kelvara
