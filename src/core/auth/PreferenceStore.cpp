/*
 * Keeps plain preferences either in an INI file through QSettings, written to disk after each
 * change, or in a map in memory. Both answer nullopt for a missing key.
 */
#include "core/auth/PreferenceStore.h"

#include <QDir>
#include <QStandardPaths>

namespace kelvara {

// INI format on every platform, so the file is the same text file wherever the program runs.
QSettingsPreferenceStore::QSettingsPreferenceStore(const QString& filePath)
    : m_settings(filePath, QSettings::IniFormat)
{
}

QString QSettingsPreferenceStore::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("preferences.ini"));
}

std::shared_ptr<PreferenceStore> QSettingsPreferenceStore::program()
{
    // A function-local static: made once on the first call, and every later call returns the same
    // shared store.
    static const std::shared_ptr<PreferenceStore> store =
        std::make_shared<QSettingsPreferenceStore>(defaultFilePath());
    return store;
}

std::optional<QString> QSettingsPreferenceStore::get(const QString& key) const
{
    // A file that could not be parsed reads as empty rather than as partial values.
    if (m_settings.status() == QSettings::FormatError)
        return std::nullopt;
    const QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    // Values are written as strings, so reading them back as a string gives what was set.
    return value.toString();
}

void QSettingsPreferenceStore::set(const QString& key, const QString& value)
{
    m_settings.setValue(key, value);
    // Written through at once: a crash must not lose a sign-in or a sign-out.
    m_settings.sync();
}

void QSettingsPreferenceStore::remove(const QString& key)
{
    m_settings.remove(key);
    m_settings.sync();
}

std::optional<QString> MemoryPreferenceStore::get(const QString& key) const
{
    // constFind looks the key up once, so a missing key is not inserted.
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace kelvara
