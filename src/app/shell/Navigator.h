#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvara {

// The stack of full-page screens. The first route is the gate; every other screen is pushed on
// top of it and covers it completely. The navigator owns its screens.
class Navigator : public QWidget {
    Q_OBJECT
public:
    // `firstRoute` may be a child of the navigator already (built in place), or null when the first
    // route is built in place after the navigator and handed over with setFirstRoute().
    explicit Navigator(QWidget* firstRoute, QWidget* parent = nullptr);
    void setFirstRoute(QWidget* firstRoute);

    // The navigator of the window that holds `widget` (nullptr outside the application root).
    static Navigator* of(const QWidget* widget);

    void push(QWidget* screen);
    // Removes the top screen (never the first route) and deletes it.
    void pop();
    // Closes every screen above the first route and every dialog and menu open in the application.
    void popToFirst();

    int depth() const;
    // The position of a full-page screen on the stack (0 for the first route), -1 when not on it.
    int indexOf(const QWidget* screen) const;
    QWidget* top() const;

Q_SIGNALS:
    // A screen was removed; the screen below it is shown again.
    void popped(QWidget* uncovered);

private:
    QStackedLayout* m_stack;
};

} // namespace kelvara
