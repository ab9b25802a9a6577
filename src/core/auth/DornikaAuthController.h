#pragma once

#include "core/auth/AppUser.h"
#include "core/auth/AuthController.h"

#include <QDateTime>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace kelvara {
class AuthService;

// The program's session controller: restores a stored session at start-up, signs users in and out
// through the account service, and ends a session after 15 minutes without user input.
class DornikaAuthController : public AuthController {
    Q_OBJECT
public:
    static constexpr qint64 kIdleLimitSeconds = 15 * 60;
    static constexpr qint64 kTouchIntervalSeconds = 30;
    static constexpr int kIdleCheckIntervalMs = 30 * 1000;

    // The controller uses `service` for every account operation; it does not own it.
    explicit DornikaAuthController(AuthService* service, QObject* parent = nullptr);

    bool isBusy() const { return m_busy; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QDateTime& lastActivity() const { return m_lastActivity; }
    const QDateTime& lastTouch() const { return m_lastTouch; }
    // The signed-in user, when the service named one.
    const std::optional<AppUser>& user() const { return m_user; }
    AuthService* service() const { return m_service; }

    void restoreSession() override;
    // Answers whether a user is now signed in.
    void signIn(const QString& login, const QString& password, std::function<void(bool)> done = {});
    void signOut(std::function<void()> done = {});
    // The person started signing in by hand (typed into the login view) while the stored session was
    // still being looked up: the restore ends now, signed out, and its late answer is ignored, so the
    // view they type into is not taken from under their hands.
    void beginManualSignIn();
    void registerActivity() noexcept override;

    // The idle check the timer runs every 30 seconds; public so tests can run it at a chosen time.
    void checkIdle();

private:
    void endRejectedSession();

    AuthService* m_service;
    bool m_busy = false;
    // Bumped by every restore and by a manual sign-in, so only the latest restore's answer counts.
    quint64 m_restoreRound = 0;
    std::optional<QString> m_errorMessage;
    std::optional<AppUser> m_user;
    QDateTime m_lastActivity;
    QDateTime m_lastTouch;
    QTimer m_idleTimer;
};

} // namespace kelvara
