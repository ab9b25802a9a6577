#include "core/config/BuildInfo.h"

// Written into the build folder at every build (cmake/BuildInfo.cmake); only this file includes it,
// so a new commit recompiles one file.
#include "kelvara/BuildInfoGenerated.h"

namespace kelvara::BuildInfo {

QString version()
{
    return QStringLiteral(KELVARA_BUILD_VERSION);
}

QString buildNumber()
{
    return QStringLiteral(KELVARA_BUILD_COMMIT);
}

QString versionText()
{
    const QString build = buildNumber();
    return build.isEmpty() ? version() : version() + QStringLiteral(" (") + build + QLatin1Char(')');
}

} // namespace kelvara::BuildInfo
