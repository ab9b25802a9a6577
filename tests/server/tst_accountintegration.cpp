// The program's own account client, session controller and stores against the real account server
// on 127.0.0.1: sign in online, restore, change profile and password, sign out, and sign in offline
// once the server is gone.

#include "AccountServerProcess.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/QtHttpTransport.h"
#include "core/auth/SanctumSession.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;

namespace {
// Runs the account server binary as a separate process over a temporary accounts database and
// drives the client stack against it. initTestCase seeds the user "sara" through the server's
// --add-user option and then starts the server, whose address lands in m_baseUrl. Each slot builds
// its own AuthService over in-memory preference and secret stores, so no slot sees another's
// stored session. All slots share the one server process, and aWholeAccountSession kills it part
// way through, so it has to stay the last slot, since Qt Test runs slots in declaration order.
// Asynchronous service calls become plain values through await, while controller callbacks are
// polled with QTRY macros.
const QString kServer = QStringLiteral(KELVARA_BIN_DIR "/kelvara-account-server");
const QString kPassword = QStringLiteral("Rebar#2026x");

// Hands call a local context object and a callback that stores the answer, then spins the event
// loop in 50 ms slices until an answer arrives. With T an optional, an empty answer still counts
// as arrived, because result wraps T in its own optional. If nothing arrives within 30 seconds,
// qFatal aborts the whole test run instead of failing one check.
template <typename T> T await(std::function<void(QObject*, std::function<void(T)>)> call)
{
    std::optional<T> result;
    QObject context;
    call(&context, [&](T value) { result = std::move(value); });
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!result)
        qFatal("no answer within 30 s");
    return *result;
}
} // namespace

class TestAccountIntegration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void aDeadTokenEndsTheSession_data();
    void aDeadTokenEndsTheSession();
    // Stops the server at its end: keep it last.
    void aWholeAccountSession();

private:
    void addUser(const QString& username);

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_baseUrl;
};

// Adds username with the shared password to the database the running server reads. A failed check
// here returns only from this helper, so the calling slot carries on.
void TestAccountIntegration::addUser(const QString& username)
{
    QProcess add;
    add.start(kServer, {QStringLiteral("--db"), m_dir.filePath(QStringLiteral("accounts.db")),
                        QStringLiteral("--add-user"), username, QStringLiteral("--password"), kPassword});
    QVERIFY(add.waitForFinished(30000));
    QCOMPARE(add.exitCode(), 0);
}

void TestAccountIntegration::initTestCase()
{
    const QString db = m_dir.filePath(QStringLiteral("accounts.db"));
    QProcess add;
    add.start(kServer,
              {QStringLiteral("--db"), db, QStringLiteral("--add-user"), QStringLiteral("sara"),
               QStringLiteral("--password"), kPassword, QStringLiteral("--name"), QStringLiteral("سارا"),
               QStringLiteral("--email"), QStringLiteral("Sara@Example.org")});
    QVERIFY(add.waitForFinished(30000));
    QCOMPARE(add.exitCode(), 0);

    // The seeding above finishes before the server starts, so the server opens a database that
    // already holds sara.
    startAccountServer(m_server, db, &m_baseUrl);
}

void TestAccountIntegration::cleanupTestCase()
{
    // The server may already be gone, because aWholeAccountSession kills it before its offline
    // sign-ins.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

// One row per request kind. "me" expects no text because currentUser answers with an absent user.
// The profile and password texts differ in wording, so each row carries its own.
void TestAccountIntegration::aDeadTokenEndsTheSession_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("message");
    QTest::newRow("current user") << QStringLiteral("me") << QString();
    QTest::newRow("profile") << QStringLiteral("profile")
                             << QStringLiteral("نشست حساب کاربری منقضی شده است. لطفاً دوباره وارد شوید.");
    QTest::newRow("password") << QStringLiteral("password")
                              << QStringLiteral(
                                     "نشست حساب کاربری منقضی شده است. لطفاً دوباره وارد حساب شوید.");
}

void TestAccountIntegration::aDeadTokenEndsTheSession()
{
    QFETCH(QString, request);
    QFETCH(QString, message);
    // A user per row, for example "dead-profile", so no two rows act on the same account.
    const QString username = QStringLiteral("dead-") + request;
    addUser(username);
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    auto secure = std::make_shared<MemorySecureStore>();
    AuthService::Options options;
    options.hashCost = PasswordHashCost::minimum();
    AuthService service(prefs, secure, std::make_shared<QtHttpTransport>(), m_baseUrl, options);
    DornikaAuthController controller(&service);
    std::optional<bool> signedIn;
    controller.signIn(username, kPassword, [&](bool ok) { signedIn = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 20000);
    QVERIFY(*signedIn);

    // Adding the user again replaces it and ends its sessions on the server.
    addUser(username);
    int changes = 0;
    // Connected only after sign-in, so changes counts just what the dead token causes.
    connect(&controller, &AuthController::changed, this, [&] { ++changes; });
    if (request == QLatin1String("me")) {
        const auto user =
            await<std::optional<AppUser>>([&](QObject* c, auto done) { service.currentUser(c, done); });
        QVERIFY(!user);
    } else {
        const auto answer = await<std::optional<QString>>([&](QObject* c, auto done) {
            if (request == QLatin1String("profile"))
                service.updateProfile(QStringLiteral("نام"), QStringLiteral("تازه"), username, c, done);
            else
                service.changePassword(kPassword, QStringLiteral("Stirrup@135"), username, c, done);
        });
        // value_or turns a missing message into an empty string, so a request that unexpectedly
        // succeeds fails this comparison.
        QCOMPARE(answer.value_or(QString()), message);
    }
    // The controller's session ended with the stored one.
    QVERIFY(!controller.isSignedIn());
    QVERIFY(changes > 0);
    QVERIFY(!controller.user());
    // Both stores are emptied: the current-user preference and the token in the secure store.
    QVERIFY(!prefs->get(AuthService::kCurrentUserKey));
    QVERIFY(!secure->values().contains(SanctumSession::kTokenKey));
}

void TestAccountIntegration::aWholeAccountSession()
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    auto secure = std::make_shared<MemorySecureStore>();
    AuthService::Options options;
    options.hashCost = PasswordHashCost::minimum();
    AuthService service(prefs, secure, std::make_shared<QtHttpTransport>(), m_baseUrl, options);
    DornikaAuthController controller(&service);

    // A wrong password is refused by the server and not retried offline.
    std::optional<bool> signedIn;
    // Tried while the server is up, so the refusal comes from the server and must not fall back to
    // an offline check.
    controller.signIn(QStringLiteral("sara"), QStringLiteral("Wrong#2026"), [&](bool ok) { signedIn = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 20000);
    QVERIFY(!*signedIn);

    // Online sign-in with the e-mail address in another letter case.
    signedIn.reset();
    controller.signIn(QStringLiteral(" sara@example.ORG "), kPassword, [&](bool ok) { signedIn = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 20000);
    QVERIFY(*signedIn);
    QCOMPARE(controller.user()->username, QStringLiteral("sara"));
    QCOMPARE(controller.user()->name, QStringLiteral("سارا"));

    // The stored session is valid for a new start of the program: the server confirms the token.
    DornikaAuthController restarted(&service);
    // A second controller on the same service stands for a new start: it has only the stored
    // session to go on, not the first controller's state.
    restarted.restoreSession();
    QTRY_VERIFY_WITH_TIMEOUT(!restarted.isRestoring(), 20000);
    QVERIFY(restarted.isSignedIn());

    const auto profile = await<std::optional<QString>>([&](QObject* c, auto done) {
        service.updateProfile(QStringLiteral(" سارا "), QStringLiteral("رضایی"), QStringLiteral("sara"), c,
                              done);
    });
    QVERIFY2(!profile, qPrintable(profile.value_or(QString())));
    QCOMPARE(service.users().first().surname, QStringLiteral("رضایی"));

    const QString newPassword = QStringLiteral("Stirrup@135");
    const auto tooWeak = await<std::optional<QString>>([&](QObject* c, auto done) {
        service.changePassword(kPassword, QStringLiteral("short"), QStringLiteral("sara"), c, done);
    });
    // The weak password is refused with a message and the password stays kPassword, so the next
    // change from kPassword can succeed.
    QCOMPARE(tooWeak.value_or(QString()), QStringLiteral("رمز عبور جدید باید حداقل ۷ کاراکتر باشد."));
    const auto changed = await<std::optional<QString>>([&](QObject* c, auto done) {
        service.changePassword(kPassword, newPassword, QStringLiteral("sara"), c, done);
    });
    QVERIFY2(!changed, qPrintable(changed.value_or(QString())));

    bool signedOut = false;
    controller.signOut([&] { signedOut = true; });
    QTRY_VERIFY_WITH_TIMEOUT(signedOut, 20000);
    QVERIFY(!controller.isSignedIn());

    // With the server gone, the last password still signs in offline; the old one does not.
    m_server.kill();
    m_server.waitForFinished(5000);
    signedIn.reset();
    controller.signIn(QStringLiteral("sara"), kPassword, [&](bool ok) { signedIn = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 20000);
    // The old password fails offline, so the offline check uses the password set by the last
    // change.
    QVERIFY(!*signedIn);
    signedIn.reset();
    // "SARA" in capitals shows that the offline check also ignores letter case.
    controller.signIn(QStringLiteral("SARA"), newPassword, [&](bool ok) { signedIn = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 20000);
    QVERIFY(*signedIn);
}

QTEST_GUILESS_MAIN(TestAccountIntegration)
#include "tst_accountintegration.moc"
