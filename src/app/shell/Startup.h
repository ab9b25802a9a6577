#pragma once

#include <QString>

class QWidget;

namespace kelvara {

// Program start-up inside the application library: fonts, SQLite check, data folder, locale and
// direction, theme, the session controller and the root. Returns 0 when the root is in place;
// otherwise the user has been told what went wrong and the returned code ends the process.
int startApplication(const QString& assetsDir, QWidget* window);

// Shows a start-up failure in a message box (right to left, Persian).
void showStartupFailure(QWidget* parent, const QString& message);

} // namespace kelvara
