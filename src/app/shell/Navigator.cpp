#include "app/shell/Navigator.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QStackedLayout>

namespace kelvara {

Navigator::Navigator(QWidget* firstRoute, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("navigator"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (firstRoute)
        setFirstRoute(firstRoute);
}

void Navigator::setFirstRoute(QWidget* firstRoute)
{
    if (m_stack->count() == 0)
        m_stack->insertWidget(0, firstRoute);
}

Navigator* Navigator::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return navigator;
    }
    // A dialog without a parent: the navigator of the main window.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* navigator = top->findChild<Navigator*>(QStringLiteral("navigator")))
            return navigator;
    }
    return nullptr;
}

void Navigator::push(QWidget* screen)
{
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    screen->setFocus(Qt::OtherFocusReason);
}

void Navigator::pop()
{
    if (m_stack->count() <= 1)
        return;
    QWidget* screen = m_stack->widget(m_stack->count() - 1);
    QWidget* uncovered = m_stack->widget(m_stack->count() - 2);
    // The control that had the keyboard before the screen above was opened gets it back.
    const QPointer<QWidget> remembered = uncovered->focusWidget();
    const QWidget* focus = window()->focusWidget();
    const bool hadFocus = !focus || focus == screen || screen->isAncestorOf(focus);
    m_stack->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
    m_stack->setCurrentWidget(uncovered);
    if (hadFocus) {
        if (remembered && remembered->isVisibleTo(uncovered) && remembered->isEnabled())
            remembered->setFocus(Qt::OtherFocusReason);
        else
            uncovered->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT popped(uncovered);
}

void Navigator::popToFirst()
{
    // Dialogs and menus first, innermost (most recently opened) last in the list, so close from
    // the end; closing a modal dialog ends its own event loop.
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        QWidget* top = *it;
        if (!top->isVisible())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(top))
            dialog->reject();
        else if (auto* menu = qobject_cast<QMenu*>(top))
            menu->close();
    }
    while (m_stack->count() > 1)
        pop();
}

int Navigator::depth() const
{
    return m_stack->count();
}

QWidget* Navigator::top() const
{
    return m_stack->currentWidget();
}

int Navigator::indexOf(const QWidget* screen) const
{
    return m_stack->indexOf(const_cast<QWidget*>(screen));
}

} // namespace kelvara
