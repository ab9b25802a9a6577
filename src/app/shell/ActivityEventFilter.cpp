/*
 * Reports user input to the session controller. eventFilter asks isUserInput about each event's
 * type, and only for pointer, wheel, gesture, touch, tablet and key types calls registerActivity;
 * the event then goes on unchanged.
 */
#include "app/shell/ActivityEventFilter.h"

#include "core/auth/AuthController.h"

#include <QEvent>

namespace kelvara {

ActivityEventFilter::ActivityEventFilter(AuthController* controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
}

bool ActivityEventFilter::isUserInput(QEvent::Type type)
{
    // Any type not listed, such as paint or timer events, returns false and is never reported.
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::NativeGesture: // touch-pad pinch and pan
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

bool ActivityEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (isUserInput(event->type()))
        m_controller->registerActivity();
    // Handing back the base result instead of true keeps the event flowing to its target.
    return QObject::eventFilter(watched, event);
}

} // namespace kelvara
