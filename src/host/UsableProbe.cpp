/*
 * Signals once, when the window's focused line edit can really take typing. The window must be
 * exposed, and the field must be visible, enabled, writable, unfaded, fully opaque and not
 * overlapped by a later sibling at any level up to the window. An application-wide event filter
 * watches for the focus widget's paint and queues a check for the next event-loop turn. After the
 * first passing check, the probe removes the filter and emits usable.
 */
#include "UsableProbe.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// A sibling stacked above `widget` (later among its parent's children) that covers part of it.
bool isCovered(const QWidget* widget)
{
    const QObject* parent = widget->parentWidget();
    if (!parent)
        return false;
    const QObjectList& siblings = parent->children();
    // Only siblings after this one in the children list paint above it, so the search starts just
    // past its position.
    const qsizetype at = siblings.indexOf(const_cast<QWidget*>(widget));
    for (qsizetype i = at + 1; i < siblings.size(); ++i) {
        const auto* above = qobject_cast<const QWidget*>(siblings.at(i));
        if (above && !above->isWindow() && above->isVisible() &&
            above->geometry().intersects(widget->geometry()))
            return true;
    }
    return false;
}

} // namespace

UsableProbe::UsableProbe(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

bool UsableProbe::isFieldUsable(QWidget* window)
{
    if (!window || !window->windowHandle() || !window->windowHandle()->isExposed())
        return false;
    const auto* field = qobject_cast<const QLineEdit*>(window->focusWidget());
    if (!field || !field->isVisible() || !field->isEnabled() || field->isReadOnly() || field->width() <= 0)
        return false;
    // Checks the field and each ancestor below the window for a fading effect, a window opacity
    // under 1 and an overlapping later sibling.
    for (const QWidget* w = field; w && w != window; w = w->parentWidget()) {
        if (const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
            fade && fade->isEnabled() && fade->opacity() < 1.0)
            return false;
        if (w->windowOpacity() < 1.0 || isCovered(w))
            return false;
    }
    return window->windowOpacity() >= 1.0;
}

bool UsableProbe::eventFilter(QObject* watched, QEvent* event)
{
    // The field's paint event runs inside the window's repaint; the frame is flushed once control
    // is back in the event loop.
    if (!m_done && event->type() == QEvent::Paint && m_window && watched == m_window->focusWidget() &&
        !m_checkQueued) {
        // Several paints before the timer fires still lead to a single pending check.
        m_checkQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_checkQueued = false;
            check();
        });
    }
    return QObject::eventFilter(watched, event);
}

void UsableProbe::check()
{
    // A failed check leaves the filter in place, so the next paint of the focus widget tries
    // again.
    if (m_done || !isFieldUsable(m_window))
        return;
    m_done = true;
    qApp->removeEventFilter(this);
    Q_EMIT usable();
}
