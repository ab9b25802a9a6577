#pragma once

#include <QObject>

namespace kelvara {

// What the application root and the gate need from the session controller: two flags, a change
// signal and a cheap activity call. The full sign-in controller derives from this.
class AuthController : public QObject {
    Q_OBJECT
public:
    explicit AuthController(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // True from construction until restoreSession() has finished, successfully or not.
    bool isRestoring() const { return m_restoring; }
    // True while a user is signed in.
    bool isSignedIn() const { return m_signedIn; }

    // Decides whether a stored session is still valid. Returns at once; the result arrives through
    // changed(). Always ends with isRestoring() false.
    virtual void restoreSession() = 0;
    // Records that the user did something now. Called for every mouse and key event, so it must
    // stay cheap and must never throw.
    virtual void registerActivity() noexcept = 0;

Q_SIGNALS:
    void changed();

protected:
    // Changes the two flags and notifies when either changed.
    void setState(bool restoring, bool signedIn);
    // Notifies listeners of a change of the controller's other state.
    void notify() { Q_EMIT changed(); }

private:
    bool m_restoring = true;
    bool m_signedIn = false;
};

} // namespace kelvara
