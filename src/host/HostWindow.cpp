#include "HostWindow.h"

#include "WinPlatform.h"

#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QWindow>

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
    // The native window exists once shown; its first expose paints and flushes the whole content.
    winId();
    windowHandle()->installEventFilter(this);
    show();
    kelvarahost::applyTitleBarTheme(this);
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_waitingForFirstFrame && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        m_waitingForFirstFrame = false;
        windowHandle()->removeEventFilter(this);
        // The window paints and flushes while it handles this expose; the frame is on screen once
        // control is back in the event loop.
        QTimer::singleShot(0, this, [this] {
#ifdef Q_OS_WIN
            setWindowOpacity(1.0);
#endif
            Q_EMIT firstFramePainted();
        });
    }
    return QWidget::eventFilter(watched, event);
}

bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (kelvarahost::isColorizationChange(eventType, message))
        kelvarahost::applyTitleBarTheme(this);
    return QWidget::nativeEvent(eventType, message, result);
}
