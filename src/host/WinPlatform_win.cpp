// Windows-only services of the host: console attachment and the title bar's dark mode. Written
// against the Windows API alone (no Qt headers beyond the platform macros), so it can be checked
// with a cross compiler on any machine. Per-monitor DPI awareness needs no code: Qt 6 declares the
// process per-monitor aware (v2) and scales the window's logical origin and size itself.

#include <QtCore/qsystemdetection.h>

#ifdef Q_OS_WIN

#include "WinPlatform.h"

#include <dwmapi.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

// Older SDK headers (mingw among them) lack the name of this attribute.
#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace kelvarahost {

void attachConsole()
{
    const bool attached = ::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    if (!attached && !(::IsDebuggerPresent() && ::AllocConsole()))
        return;
    FILE* stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        return;
    freopen_s(&stream, "CONOUT$", "w", stderr);
    std::ios::sync_with_stdio();
}

void applyTitleBarTheme(void* windowHandle)
{
    DWORD lightTheme = 1;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status = ::RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (status != ERROR_SUCCESS)
        return; // no setting: the system's default title bar stays
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(static_cast<HWND>(windowHandle), DWMWA_USE_IMMERSIVE_DARK_MODE, &dark,
                            sizeof(dark));
}

bool isColorizationMessage(void* message)
{
    const auto* msg = static_cast<const MSG*>(message);
    return msg && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

} // namespace kelvarahost

#endif // Q_OS_WIN
