#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractScrollArea;
class QLabel;

namespace kelvara {

// Helpers shared by the project list, the project form and the project detail screen.
namespace ProjectScreens {

// Shows `screen` as a full page above `from`: pushed on the window's navigator, or as a window of its
// own when there is none. `onClosed` runs once the screen is gone, whoever closed it, and only while
// `from` still exists.
void openFullPage(QWidget* from, QWidget* screen, std::function<void()> onClosed = {});
// Closes a screen opened with openFullPage.
void closeFullPage(QWidget* screen);

// True while a screen is still open: a dialog's nested event loop may have outlived it.
inline bool stillOpen(const QPointer<QWidget>& screen)
{
    return screen && !screen->isHidden();
}

constexpr int kNoticeMs = 4000;

// The kit's timed dark notice at the foot of the window, for four seconds by default. Persistent
// notices with an action use the toast instead.
void showNotice(QWidget* context, const QString& message, int durationMs = kNoticeMs);

// A label for names and messages: plain text, never markup.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// Thin rounded scroll bars on the light page, and no painted background of its own.
void styleScrollArea(QAbstractScrollArea* area);

// The refresh arrow, in the style of the shared line icons (which have none).
QIcon refreshIcon(int size, const QColor& color);

} // namespace ProjectScreens
} // namespace kelvara
