/*
 * Qt-facing wrappers of the Windows services: on Windows they pass the window's native handle or
 * the native message on, and elsewhere they do nothing and report no colorization change.
 */
#include "WinPlatform.h"

#include <QByteArray>
#include <QWidget>

namespace kelvarahost {

void applyTitleBarTheme(QWidget* window)
{
#ifdef Q_OS_WIN
    applyTitleBarTheme(reinterpret_cast<void*>(window->winId()));
#else
    Q_UNUSED(window);
#endif
}

bool isColorizationChange(const QByteArray& eventType, void* message)
{
#ifdef Q_OS_WIN
    return eventType == "windows_generic_MSG" && isColorizationMessage(message);
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}

} // namespace kelvarahost
