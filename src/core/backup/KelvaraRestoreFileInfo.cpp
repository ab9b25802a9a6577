/*
 * Turns a byte count into a short label, dividing by 1024 at each step from bytes up to gigabytes.
 */
#include "core/backup/KelvaraRestoreFileInfo.h"

namespace kelvara {

QString KelvaraRestoreFileInfo::sizeLabel(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    const double kb = double(bytes) / 1024.0;
    if (kb < 1024)
        return QString::number(kb, 'f', 1) + QStringLiteral(" KB");
    const double mb = kb / 1024.0;
    if (mb < 1024)
        return QString::number(mb, 'f', 1) + QStringLiteral(" MB");
    // Every size of 1024 MB or more stays in GB, shown with two decimals.
    return QString::number(mb / 1024.0, 'f', 2) + QStringLiteral(" GB");
}

} // namespace kelvara
