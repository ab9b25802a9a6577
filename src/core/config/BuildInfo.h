#pragma once

#include <QString>

namespace kelvara {

// What the build stamped into the program: the project version and, when it was built from a git
// checkout, the commit as its build number.
namespace BuildInfo {

// "0.1.0"
QString version();
// The short commit hash; empty when the build had no git checkout.
QString buildNumber();
// The version with the build number in brackets when there is one: "0.1.0 (1a2b3c4d5e)".
QString versionText();

} // namespace BuildInfo
} // namespace kelvara
