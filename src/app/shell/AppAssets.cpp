/*
 * Keeps one process-wide asset folder, cleaned when set, and joins relative file names onto it;
 * until setDir runs, dir() returns empty.
 */
#include "app/shell/AppAssets.h"

#include <QDir>

namespace kelvara::AppAssets {

namespace {
QString& assetsDir()
{
    static QString dir;
    return dir;
}
} // namespace

void setDir(const QString& dir)
{
    assetsDir() = QDir::cleanPath(dir);
}

QString dir()
{
    return assetsDir();
}

QString path(const QString& relative)
{
    return QDir(assetsDir()).filePath(relative);
}

} // namespace kelvara::AppAssets
