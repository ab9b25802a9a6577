/*
 * Resolves the folders and the configuration file the program uses. A non-blank environment
 * variable wins over the platform's per-user writable location from QStandardPaths.
 * ensureWritableDir checks a folder before use, returning a user message on failure or an empty
 * string when the folder is usable.
 */
#include "core/config/AppPaths.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kelvara::AppPaths {

namespace {
QString fromEnvironment(const char* name)
{
    // The value is trimmed and then normalised by cleanPath, so "data//dir/" becomes "data/dir".
    return QDir::cleanPath(qEnvironmentVariable(name).trimmed());
}
} // namespace

QString dataDir()
{
    // Only a blank or unset variable falls through to the standard location; a variable that holds
    // only spaces counts as unset.
    if (!qEnvironmentVariable("KELVARA_DATA_DIR").trimmed().isEmpty())
        return fromEnvironment("KELVARA_DATA_DIR");
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString documentsDir()
{
    if (!qEnvironmentVariable("KELVARA_DOCUMENTS_DIR").trimmed().isEmpty())
        return fromEnvironment("KELVARA_DOCUMENTS_DIR");
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString userConfigFile()
{
    const QString overridden = fromEnvironment("KELVARA_CONFIG");
    if (!qEnvironmentVariable("KELVARA_CONFIG").trimmed().isEmpty())
        return overridden;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("kelvara.conf"));
}

QString ensureWritableDir(const QString& dir)
{
    // An empty path means the standard location could not be determined.
    if (dir.isEmpty())
        return QStringLiteral(
            "پوشهٔ داده‌های برنامه در این رایانه پیدا نشد.");
    if (!QDir().mkpath(dir))
        return QStringLiteral("پوشهٔ داده‌های برنامه ساخته نشد:\n%1")
            .arg(QDir::toNativeSeparators(dir));
    // The probe file is created only to prove that writing works, and QTemporaryFile deletes it
    // when it goes out of scope.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-check-XXXXXX")));
    if (!probe.open())
        return QStringLiteral(
                   "در پوشهٔ داده‌های برنامه نمی‌توان نوشت:\n%1")
            .arg(QDir::toNativeSeparators(dir));
    // An empty string means the folder exists and is writable.
    return {};
}

} // namespace kelvara::AppPaths
