// The session controller: restoring a stored session, signing in and out, the idle sign-out and how
// often user input refreshes the stored activity time. The account service runs without an address,
// so every sign-in is an offline one against stores the tests fill themselves.

#include "ScriptedHttpServer.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/QtHttpTransport.h"
#include "core/util/Clock.h"
#include "core/util/IsoTime.h"

#include <QSignalSpy>
#include <QTest>

using namespace kelvara;

namespace {
// Stored user list with one user, "sara", and her email; init writes it under kUsersKey so the
// offline service has a user to match sign-ins against.
const QString kUsers = QStringLiteral(
    R"([{"username":"sara","name":"سارا","surname":"","mobile":"","email":"sara@example.org","isAdmin":false,"membershipPaid":false}])");
}

// Each test slot runs between init and cleanup, so every test gets a new clock, new stores and a
// new service.
class TestSessionController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void restoreFollowsTheActivityWindow_data();
    void restoreFollowsTheActivityWindow();
    void signsInOfflineAndRefusesWrongPasswords();
    void ignoresASecondSignInWhileBusy();
    void signsOutAfterFifteenIdleMinutes();
    void inputRefreshesTheStoredActivityAtMostEvery30Seconds();

private:
    // Every AuthService built in these tests, offline or online, gets these options with the
    // lowest hash cost.
    AuthService::Options cheapOptions() const
    {
        AuthService::Options options;
        options.hashCost = PasswordHashCost::minimum();
        return options;
    }
    void storeOfflinePassword(const QString& password);

    // Installed as the current clock in init, so every time the service and controller read comes
    // from here and moves only when a test advances it.
    std::unique_ptr<ManualClock> m_clock;
    // Shared by m_service and the online service in storeOfflinePassword, so what the online
    // sign-in stores is there for the offline one.
    std::shared_ptr<MemoryPreferenceStore> m_prefs;
    std::shared_ptr<MemorySecureStore> m_secure;
    std::unique_ptr<AuthService> m_service;
};

void TestSessionController::init()
{
    // A fixed start time makes every stored IsoTime value predictable.
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 5, 10), QTime(10, 0)));
    Clock::setCurrent(m_clock.get());
    m_prefs = std::make_shared<MemoryPreferenceStore>();
    m_secure = std::make_shared<MemorySecureStore>();
    m_prefs->set(AuthService::kUsersKey, kUsers);
    // Built with an empty address over the same two stores that storeOfflinePassword fills.
    m_service = std::make_unique<AuthService>(m_prefs, m_secure, std::make_shared<QtHttpTransport>(),
                                              QString(), cheapOptions());
}

void TestSessionController::cleanup()
{
    // The service goes first, while the manual clock is still the current one.
    m_service.reset();
    Clock::setCurrent(nullptr);
}

void TestSessionController::storeOfflinePassword(const QString& password)
{
    // The controller's service has no address, so it signs in offline only: the user signed in
    // online once before, through a service that could reach the account server.
    ScriptedHttpServer server;
    // Only the login route is scripted; it answers with a token and a user whose username and
    // email match the stored list.
    server.reply("POST", QStringLiteral("/api/auth/login"), 200,
                 R"({"token":"t-1","user":{"username":"sara","email":"sara@example.org"}})");
    // Built over m_prefs and m_secure, so the credential from this sign-in remains for m_service
    // after this object is gone.
    AuthService online(m_prefs, m_secure, std::make_shared<QtHttpTransport>(), server.baseUrl(),
                       cheapOptions());
    std::optional<AppUser> user;
    bool answered = false;
    // signIn answers later through the callback; QTRY_VERIFY runs the event loop until it has.
    online.signIn(QStringLiteral("sara"), password, this, [&](std::optional<AppUser> u) {
        user = u;
        answered = true;
    });
    QTRY_VERIFY(answered);
    QVERIFY(user.has_value());
    bool signedOut = false;
    // Signing out ends the session but leaves the credential stored, since the later tests sign in
    // offline with this same password.
    online.signOut(this, [&] { signedOut = true; });
    QTRY_VERIFY(signedOut);
}

void TestSessionController::restoreFollowsTheActivityWindow_data()
{
    // The rows bracket the 900-second limit: 899 seconds still restores, 900 does not, so a
    // session lives only while idle time stays below 15 minutes.
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("10 minutes") << 600 << true;
    QTest::newRow("14:59") << 899 << true;
    QTest::newRow("exactly 15 minutes") << 900 << false;
    QTest::newRow("a day") << 86400 << false;
}

void TestSessionController::restoreFollowsTheActivityWindow()
{
    QFETCH(int, secondsAgo);
    QFETCH(bool, signedIn);
    // A new controller reports restoring until restoreSession has run.
    DornikaAuthController controller(m_service.get());
    QVERIFY(controller.isRestoring());
    // Moving 1.5 s past construction lets the lastActivity check below tell the restore moment
    // from the construction moment.
    m_clock->advanceMs(1500);
    m_prefs->set(AuthService::kCurrentUserKey, QStringLiteral("sara"));
    // For the row "14:59" the stored time is now minus 899 s, one second inside the window.
    m_prefs->set(AuthService::kLastActivityKey, IsoTime::format(m_clock->now().addSecs(-secondsAgo)));
    controller.restoreSession();
    QTRY_VERIFY(!controller.isRestoring());
    QCOMPARE(controller.isSignedIn(), signedIn);
    // The idle clock starts at the restore, not at the stored activity time.
    QCOMPARE(controller.lastActivity(), m_clock->now());
    if (signedIn)
        QCOMPARE(controller.user()->username, QStringLiteral("sara"));
}

void TestSessionController::signsInOfflineAndRefusesWrongPasswords()
{
    storeOfflinePassword(QStringLiteral("Kelvara#2026"));
    DornikaAuthController controller(m_service.get());
    controller.restoreSession();
    QTRY_VERIFY(!controller.isRestoring());
    QVERIFY(!controller.isSignedIn());

    // Empty until the callback runs, so "not answered yet" stays apart from an answer of false.
    std::optional<bool> result;
    controller.signIn(QStringLiteral("sara@example.org"), QStringLiteral("wrong"),
                      [&](bool ok) { result = ok; });
    // The controller is busy from the call itself until the answer arrives.
    QVERIFY(controller.isBusy());
    QTRY_VERIFY(result.has_value());
    QVERIFY(!*result);
    QVERIFY(!controller.isBusy());
    QCOMPARE(*controller.errorMessage(),
             QStringLiteral("نام کاربری یا رمز عبور درست نیست، یا ارتباط با سرور برقرار نشد."));

    result.reset();
    // Spaces around the identifier and upper-case letters in the email still sign in, so the
    // stored email is matched after trimming and without regard to case.
    controller.signIn(QStringLiteral(" SARA@example.org "), QStringLiteral("Kelvara#2026"),
                      [&](bool ok) { result = ok; });
    QTRY_VERIFY(result.has_value());
    QVERIFY(*result);
    QVERIFY(controller.isSignedIn());
    // A successful sign-in clears the error left by the failed one.
    QVERIFY(!controller.errorMessage().has_value());
}

void TestSessionController::ignoresASecondSignInWhileBusy()
{
    storeOfflinePassword(QStringLiteral("Kelvara#2026"));
    DornikaAuthController controller(m_service.get());
    int answers = 0;
    controller.signIn(QStringLiteral("sara"), QStringLiteral("Kelvara#2026"), [&](bool) { ++answers; });
    QVERIFY(controller.isBusy());
    bool secondAnswer = true;
    // This call comes while the first is still running, so it is answered false before returning
    // and changes nothing.
    controller.signIn(QStringLiteral("sara"), QStringLiteral("other"), [&](bool ok) { secondAnswer = ok; });
    QVERIFY(!secondAnswer); // answered at once, nothing started
    // The first sign-in still completes with one answer, using its own password.
    QTRY_COMPARE(answers, 1);
    QVERIFY(controller.isSignedIn());
}

void TestSessionController::signsOutAfterFifteenIdleMinutes()
{
    storeOfflinePassword(QStringLiteral("Kelvara#2026"));
    DornikaAuthController controller(m_service.get());
    bool done = false;
    controller.signIn(QStringLiteral("sara"), QStringLiteral("Kelvara#2026"), [&](bool) { done = true; });
    QTRY_VERIFY(done);
    QVERIFY(controller.isSignedIn());

    // 14 min 59 s idle: checkIdle keeps the session, and the short wait lets any queued sign-out
    // run before the check.
    m_clock->advanceMs((15 * 60 - 1) * 1000);
    controller.checkIdle();
    QTest::qWait(20);
    QVERIFY(controller.isSignedIn());

    // A full 15 minutes idle signs out, the same limit a restore applies.
    m_clock->advanceMs(1000);
    controller.checkIdle();
    QTRY_VERIFY(!controller.isSignedIn());
    // The stored session ended too; the user list stays for a later offline sign-in.
    QVERIFY(!m_prefs->get(AuthService::kCurrentUserKey).has_value());
    QVERIFY(m_prefs->get(AuthService::kUsersKey).has_value());
}

void TestSessionController::inputRefreshesTheStoredActivityAtMostEvery30Seconds()
{
    storeOfflinePassword(QStringLiteral("Kelvara#2026"));
    DornikaAuthController controller(m_service.get());
    bool done = false;
    controller.signIn(QStringLiteral("sara"), QStringLiteral("Kelvara#2026"), [&](bool) { done = true; });
    QTRY_VERIFY(done);

    // Reads the stored activity time, or an empty string if none is stored.
    const auto stored = [&] { return m_prefs->get(AuthService::kLastActivityKey).value_or(QString()); };
    m_clock->advanceMs(5000);
    controller.registerActivity(); // the first input after sign-in refreshes
    QTRY_COMPARE(stored(), IsoTime::format(m_clock->now()));
    const QString first = stored();

    // A stream of mouse moves over the next 29 seconds does not.
    for (int i = 0; i < 29; ++i) {
        // Each input 1 to 29 s after the last refresh moves the in-memory time, but not the stored
        // one.
        m_clock->advanceMs(1000);
        controller.registerActivity();
    }
    QTest::qWait(20);
    QCOMPARE(stored(), first);
    // The in-memory activity time follows every input, even when the stored one lags.
    QCOMPARE(controller.lastActivity(), m_clock->now());

    m_clock->advanceMs(1000); // 30 seconds after the last refresh
    controller.registerActivity();
    QTRY_COMPARE(stored(), IsoTime::format(m_clock->now()));
}

QTEST_GUILESS_MAIN(TestSessionController)
#include "tst_sessioncontroller.moc"
