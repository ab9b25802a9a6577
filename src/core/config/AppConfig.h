#pragma once

#include <QString>

namespace kelvara {

// The program's three settings. Read, in rising priority, from the delivered "kelvara.conf" beside
// the executable, the user's own configuration file (AppPaths::userConfigFile) and the environment
// variables KELVARA_ACCOUNT_URL and KELVARA_SITE_URL.
struct AppConfig {
    QString accountUrl; // base address of the account service
    QString siteUrl;    // the maker's web site
    QString tagline;    // the maker's tagline

    // Loads the settings from the standard places.
    static AppConfig load();
    // Loads from explicit files (either may be missing) and then the environment.
    static AppConfig load(const QString& deliveredFile, const QString& userFile);
    // The loaded settings of this process (loaded once, on first use).
    static const AppConfig& current();
};

} // namespace kelvara
