/*
 * Keeps the user interface's signed-in state over an AuthService: restoring a stored session,
 * signing in by hand, signing out, and signing out after idleness. A restore answer is dropped
 * once a manual sign-in has begun, by comparing the round it captured with m_restoreRound.
 * Activity is recorded locally on every call but forwarded to the service at most once per
 * kTouchIntervalSeconds. A token the service refuses clears the user without a sign-out request.
 */
#include "core/auth/DornikaAuthController.h"

#include "core/auth/AuthService.h"
#include "core/util/Clock.h"

namespace kelvara {

namespace {
QDateTime now()
{
    return Clock::current().now();
}
} // namespace

DornikaAuthController::DornikaAuthController(AuthService* service, QObject* parent)
    : AuthController(parent)
    , m_service(service)
    , m_lastActivity(now())
    , m_lastTouch(QDateTime::fromMSecsSinceEpoch(0))
{
    m_idleTimer.setInterval(kIdleCheckIntervalMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &DornikaAuthController::checkIdle);
    m_idleTimer.start();
    // A token the service no longer accepts ends the session here too, whichever request found it.
    connect(m_service, &AuthService::sessionRejected, this, &DornikaAuthController::endRejectedSession);
}

void DornikaAuthController::endRejectedSession()
{
    if (!isSignedIn())
        return;
    m_user.reset();
    m_errorMessage.reset();
    setState(false, false);
    notify();
}

void DornikaAuthController::restoreSession()
{
    // Someone already began signing in by hand: a stored session no longer counts.
    if (!isRestoring())
        return;
    // Incrementing the round also invalidates any earlier restore still pending, so only the
    // latest answer is applied.
    m_service->currentUser(this, [this, round = ++m_restoreRound](std::optional<AppUser> user) {
        if (round != m_restoreRound)
            return;
        m_user = user;
        m_lastActivity = now();
        setState(false, user.has_value() || isSignedIn());
        notify();
    });
}

void DornikaAuthController::beginManualSignIn()
{
    if (!isRestoring())
        return;
    // Any restore answer still pending now carries an old round and is ignored.
    ++m_restoreRound;
    setState(false, isSignedIn());
}

void DornikaAuthController::signIn(const QString& login, const QString& password,
                                   std::function<void(bool)> done)
{
    beginManualSignIn();
    // While a sign-in is pending, a second one answers at once with the current state instead of
    // sending another request.
    if (m_busy) {
        if (done)
            done(isSignedIn());
        return;
    }
    m_busy = true;
    m_errorMessage.reset();
    notify();
    m_service->signInWithReason(login, password, this, [this, done](AuthService::SignInOutcome outcome) {
        const std::optional<AppUser>& user = outcome.user;
        if (user) {
            m_user = user;
            m_lastActivity = now();
        } else {
            // The service's request to wait says more than the general refusal.
            m_errorMessage = outcome.problem.value_or(
                QStringLiteral("نام کاربری یا رمز عبور درست نیست، یا ارتباط با سرور برقرار نشد."));
        }
        m_busy = false;
        // A failure keeps an earlier signed-in state; only a success can sign in.
        setState(false, user.has_value() || isSignedIn());
        notify();
        if (done)
            done(isSignedIn());
    });
}

void DornikaAuthController::signOut(std::function<void()> done)
{
    m_service->signOut(this, [this, done] {
        m_user.reset();
        m_errorMessage.reset();
        setState(false, false);
        notify();
        if (done)
            done();
    });
}

void DornikaAuthController::registerActivity() noexcept
{
    const QDateTime current = now();
    m_lastActivity = current;
    if (isSignedIn() && m_lastTouch.secsTo(current) >= kTouchIntervalSeconds) {
        m_lastTouch = current;
        m_service->touchActivity();
    }
}

void DornikaAuthController::checkIdle()
{
    // The state clears only after the service's sign-out answers.
    if (isSignedIn() && m_lastActivity.secsTo(now()) >= kIdleLimitSeconds)
        signOut();
}

} // namespace kelvara
