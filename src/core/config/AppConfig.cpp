#include "core/config/AppConfig.h"

#include "core/config/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kelvara {

namespace {

void readFile(const QString& file, AppConfig& config)
{
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("kelvara"));
    const auto take = [&](const char* key, QString& target) {
        const QVariant value = settings.value(QLatin1String(key));
        if (value.isValid())
            target = value.toString().trimmed();
    };
    take("account_url", config.accountUrl);
    take("site_url", config.siteUrl);
    take("tagline", config.tagline);
}

void readEnvironment(const char* name, QString& target)
{
    if (qEnvironmentVariableIsSet(name))
        target = qEnvironmentVariable(name).trimmed();
}

} // namespace

AppConfig AppConfig::load()
{
    const QString delivered =
        QCoreApplication::instance()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvara.conf"))
            : QString();
    return load(delivered, AppPaths::userConfigFile());
}

AppConfig AppConfig::load(const QString& deliveredFile, const QString& userFile)
{
    AppConfig config;
    readFile(deliveredFile, config);
    readFile(userFile, config);
    readEnvironment("KELVARA_ACCOUNT_URL", config.accountUrl);
    readEnvironment("KELVARA_SITE_URL", config.siteUrl);
    return config;
}

const AppConfig& AppConfig::current()
{
    static const AppConfig config = load();
    return config;
}

} // namespace kelvara
