#pragma once

#include <QWidget>

namespace kelvara {
class AuthController;
class AuthGate;
class Navigator;
class ActivityEventFilter;

// The application root: holds the navigator whose first route is the gate, reports every input
// event to the session controller, and closes the ended session's screens when the gate returns to
// the login view. Lays out everything right to left.
class KelvaraDesktopApp : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraDesktopApp(AuthController* controller, QWidget* parent = nullptr);
    // With `gate` null the program's own gate is built in place.
    KelvaraDesktopApp(AuthController* controller, AuthGate* gate, QWidget* parent = nullptr);
    ~KelvaraDesktopApp() override;

    static QString applicationTitle();

    AuthController* controller() const { return m_controller; }
    AuthGate* gate() const { return m_gate; }
    Navigator* navigator() const { return m_navigator; }

private:
    AuthController* m_controller;
    AuthGate* m_gate;
    Navigator* m_navigator;
    ActivityEventFilter* m_activity;
};

} // namespace kelvara
