/*
 * Builds the program's three text settings by layering sources: the delivered file beside the
 * executable, then the user's file, then two environment variables. Each later source overwrites a
 * field only when it actually has that key or variable. readFile parses each file as INI through
 * QSettings, and falls back to rawValue's hand scan when QSettings turns a comma value into a
 * list. current() keeps the result of the first load for the life of the process, so later edits
 * to the files or the environment are not seen.
 */
#include "core/config/AppConfig.h"

#include "core/config/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace kelvara {

namespace {

// Both QSettings and the hand scan in rawValue read keys only from this section, so the two agree
// on which lines count.
const QString kGroup = QStringLiteral("kelvara");

// The text after "key=" on the key's last line in the group, exactly as written (trimmed).
QString rawValue(const QString& file, const QString& key)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(in.readAll());
    // A leading byte-order mark would otherwise make the first "[section]" line fail to match.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    QString group;
    QString value;
    // The value is overwritten on every match, so a key written twice in the section yields its
    // last value.
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // A section header switches the current section; keys under any other header are ignored
        // until the section comes back.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // Requiring equals > 0 skips lines without '=' and lines with an empty key such as "=x".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (group == kGroup && equals > 0 && line.left(equals).trimmed() == key)
            value = line.mid(equals + 1).trimmed();
    }
    return value;
}

void readFile(const QString& file, AppConfig& config)
{
    // A missing file leaves every field as the earlier layer set it.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    const auto take = [&](const char* key, QString& target) {
        const QVariant value = settings.value(QLatin1String(key));
        // An absent key keeps the earlier layer's value; a key present with an empty value does
        // replace it with empty text.
        if (!value.isValid())
            return;
        // An unquoted value with a comma comes back as a list («Precision, in every bar»), which
        // reads as empty text: such a value is taken as it stands in the file.
        if (value.typeId() == QMetaType::QStringList)
            target = rawValue(file, QLatin1String(key));
        else
            target = value.toString().trimmed();
    };
    take("account_url", config.accountUrl);
    take("site_url", config.siteUrl);
    take("tagline", config.tagline);
}

void readEnvironment(const char* name, QString& target)
{
    // Only a variable that is set replaces the field, and its value is trimmed first.
    if (qEnvironmentVariableIsSet(name))
        target = qEnvironmentVariable(name).trimmed();
}

} // namespace

AppConfig AppConfig::load()
{
    // Without an application object there is no executable folder, so the path stays empty and
    // readFile skips the delivered layer.
    const QString delivered =
        QCoreApplication::instance()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvara.conf"))
            : QString();
    return load(delivered, AppPaths::userConfigFile());
}

AppConfig AppConfig::load(const QString& deliveredFile, const QString& userFile)
{
    AppConfig config;
    // The order of these calls is the priority: delivered file, then user file, then environment.
    readFile(deliveredFile, config);
    readFile(userFile, config);
    readEnvironment("KELVARA_ACCOUNT_URL", config.accountUrl);
    readEnvironment("KELVARA_SITE_URL", config.siteUrl);
    return config;
}

const AppConfig& AppConfig::current()
{
    // A function-local static is initialised once, on the first call, and C++ makes that
    // initialisation thread-safe.
    static const AppConfig config = load();
    return config;
}

} // namespace kelvara
