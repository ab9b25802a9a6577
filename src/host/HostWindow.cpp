#include "HostWindow.h"

#include "WinPlatform.h"

#include <QEvent>
#include <QLayout>
#include <QTimer>

HostWindow::HostWindow()
{
    setWindowTitle(QStringLiteral("kelvarawin"));
    // Origin and size in logical pixels; Qt scales them by the monitor's DPI.
    move(10, 10);
    resize(1280, 720);
    setMinimumSize(720, 480);
}

void HostWindow::showWhenPainted()
{
    if (layout())
        layout()->activate();
    ensurePolished();
    m_waitingForFirstFrame = true;
#ifdef Q_OS_WIN
    // A native window shows its empty background before the first paint; keep it fully transparent
    // until the first frame is there.
    setWindowOpacity(0.0);
#endif
    show();
    kelvarahost::applyTitleBarTheme(this);
}

bool HostWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && m_waitingForFirstFrame) {
        m_waitingForFirstFrame = false;
        // The frame is flushed to the screen once painting returns to the event loop.
        QTimer::singleShot(0, this, [this] {
#ifdef Q_OS_WIN
            setWindowOpacity(1.0);
#endif
            Q_EMIT firstFramePainted();
        });
    }
    return handled;
}

bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (kelvarahost::isColorizationChange(eventType, message))
        kelvarahost::applyTitleBarTheme(this);
    return QWidget::nativeEvent(eventType, message, result);
}
