#pragma once

#include <QString>

namespace kelvara::AppAssets {

// The asset folder the host handed over at start-up (fonts/, images/).
void setDir(const QString& dir);
QString dir();
// A file inside the asset folder, e.g. path("images/logo.png").
QString path(const QString& relative);

} // namespace kelvara::AppAssets
