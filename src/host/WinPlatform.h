#pragma once

// The few things the host does with the Windows API. On other systems they do nothing.

#include <QtCore/qsystemdetection.h>

class QByteArray;
class QWidget;

namespace kelvarahost {

#ifdef Q_OS_WIN
// Sends standard output and error to the parent's console when started from one, or to a console
// of its own under a debugger.
void attachConsole();
// Sets the title bar dark when the user's apps use the dark theme ("AppsUseLightTheme" is 0).
void applyTitleBarTheme(void* windowHandle);
bool isColorizationMessage(void* message);
#endif

inline void attachConsoleIfAny()
{
#ifdef Q_OS_WIN
    attachConsole();
#endif
}

void applyTitleBarTheme(QWidget* window);
bool isColorizationChange(const QByteArray& eventType, void* message);

} // namespace kelvarahost
