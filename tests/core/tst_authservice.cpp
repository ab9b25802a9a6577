/*
 * Drives AuthService through sign-in, session restore, password and profile changes and sign-out
 * against a ScriptedHttpServer that each test scripts by method and path, with in-memory
 * preference and secure stores and a ManualClock set to a fixed local moment. init builds fresh
 * stores and a fresh service for every test and cleanup tears them down, so state carries only
 * between the steps of one test. Asynchronous calls become plain return values through waitFor,
 * which spins the event loop until the single callback arrives, and pref and secret read stored
 * values back with a marker for missing keys. RecordingTransport stands in for the network where
 * only the requests built matter, and the rule for which service addresses may be used is tested
 * on its own.
 */
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/Guarded.h"
#include "core/auth/KeychainSecureStore.h"
#include "core/auth/QtHttpTransport.h"
#include "core/util/Clock.h"
#include "core/util/IsoTime.h"

#include "ScriptedHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kelvara;

namespace kelvara {
// Lets QCOMPARE and QFETCH failures print an AppUser field by field; it sits in the type's own
// namespace so QTest finds it by argument-dependent lookup.
char* toString(const AppUser& user)
{
    return QTest::toString(QStringLiteral("AppUser(%1, %2, %3, %4, %5, admin=%6, paid=%7)")
                               .arg(user.username, user.name, user.surname, user.mobile, user.email)
                               .arg(user.isAdmin)
                               .arg(user.membershipPaid));
}
} // namespace kelvara

namespace {

// Used for every sign-in of sara and as the current password in the changePassword calls.
const QString kPassword = QStringLiteral("Sara#2024");
// Secure-store key of sara's offline password verifier; offlinePasswordKey checks how the suffix
// follows from the user name, with this key as its padded row.
const QString kSaraKey = QStringLiteral("auth.offline_password.c2FyYQ==");
// These five keys name what the service keeps: the token in the secure store, the rest in
// preferences, which secretsStayOutOfPreferenceFile checks for the token and the verifier.
const QString kTokenKey = QStringLiteral("auth.sanctum_token");
const QString kUsers = QStringLiteral("auth.users");
const QString kCurrent = QStringLiteral("auth.current_user");
const QString kActivity = QStringLiteral("auth.last_activity_at");
const QString kServerTime = QStringLiteral("auth.server_time");

// User-facing messages the service returns; tests compare them exactly, so a change of wording in
// the service has to be matched here.
const QString kNoSession = QStringLiteral("نشست حساب کاربری معتبر نیست. لطفاً دوباره وارد حساب شوید.");
const QString kNoConnection = QStringLiteral("ارتباط با سرور برقرار نشد. لطفاً اتصال اینترنت را بررسی کنید.");
const QString kPasswordFailed = QStringLiteral("تغییر رمز عبور انجام نشد. لطفاً دوباره تلاش کنید.");
// clang-format off
const QString kProfileFailed = QStringLiteral("به‌روزرسانی اطلاعات حساب انجام نشد. لطفاً دوباره تلاش کنید.");
// clang-format on

const QByteArray kSaraAnswer = R"({"token":"tok-1","server_time":"2024-03-20T06:30:00Z","user":{
    "username":"sara","name":"سارا","surname":"رضایی","phone":"09120000000","email":"Sara@Example.com"}})";

// The record the service should build from kSaraAnswer: the answer's phone becomes mobile, and
// both flags are false because the answer carries neither.
AppUser sara()
{
    return AppUser{QStringLiteral("sara"),
                   QStringLiteral("سارا"),
                   QStringLiteral("رضایی"),
                   QStringLiteral("09120000000"),
                   QStringLiteral("Sara@Example.com"),
                   false,
                   false};
}

// Shortens every request limit to 2 s so the unanswered cases end quickly, and drops the hashing
// cost to its minimum so each verifier made or checked does not slow the run.
AuthService::Options fastOptions()
{
    AuthService::Options options;
    options.signInTimeoutMs = 2000;
    options.currentUserTimeoutMs = 2000;
    options.otherTimeoutMs = 2000;
    options.hashCost = PasswordHashCost::minimum();
    return options;
}

// Waits for the one answer of an asynchronous operation.
template <typename T> T waitFor(const std::function<void(QObject*, std::function<void(T)>)>& start)
{
    // Lives only for this wait, so an answer arriving after a timeout is addressed to a context
    // that no longer exists.
    QObject receiver;
    std::optional<T> result;
    start(&receiver, [&result](T value) { result = std::move(value); });
    // Spins the event loop for up to 20 s; on timeout the test is marked failed and a default T is
    // returned so the caller can reach its next check.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000)) {
        QTest::qFail("the operation never answered", __FILE__, __LINE__);
        return T();
    }
    return std::move(*result);
}

// Adapts an operation whose callback takes no value to waitFor by answering true once it is
// called.
void waitDone(const std::function<void(QObject*, std::function<void()>)>& start)
{
    waitFor<bool>(
        [&](QObject* context, std::function<void(bool)> done) { start(context, [done] { done(true); }); });
}

// Shared by the fixture's own signIn and by tests that build a separate AuthService over another
// transport.
std::optional<AppUser> signIn(AuthService& auth, const QString& login, const QString& password)
{
    return waitFor<std::optional<AppUser>>(
        [&](QObject* context, AuthService::UserDone done) { auth.signIn(login, password, context, done); });
}

// Answers each request by its path; paths without an answer fail as an unreachable service would.
class RecordingTransport final : public QObject, public HttpTransport {
public:
    // Records every request so tests can read back the paths and timeouts the service built,
    // without any connection being made.
    void send(HttpRequest request, QObject* context, Done done) override
    {
        sent.append(request);
        // Looked up by path alone, so the method plays no part in which answer comes back; an
        // unlisted path gets a default-constructed response.
        const HttpResponse response = answers.value(request.url.path());
        // Queued, so the callback runs from the event loop after send has returned, as a network
        // answer would, and it goes through guarded with the caller's context.
        QMetaObject::invokeMethod(
            this, [response, done = guarded(context, std::move(done))] { done(response); },
            Qt::QueuedConnection);
    }

    QList<HttpRequest> sent;
    QMap<QString, HttpResponse> answers;
};

// Builds a response as if the server had answered with this status and body.
HttpResponse answered(int status, const QByteArray& body)
{
    return HttpResponse{HttpResponse::Outcome::Answered, status, body};
}

} // namespace

class AuthServiceTest : public QObject {
    Q_OBJECT

private:
    // Local time, so stamp yields local stamps with milliseconds and no zone suffix, the form
    // signInSendsRequestAndStoresAccount expects.
    QDateTime m_now = QDateTime(QDate(2024, 3, 20), QTime(10, 0), Qt::LocalTime);
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<ScriptedHttpServer> m_server;
    // Shared pointers, so a test can replace m_auth by a new service over the same stores, the way
    // a new start of the program would find them.
    std::shared_ptr<MemoryPreferenceStore> m_prefs;
    std::shared_ptr<MemorySecureStore> m_secure;
    // The program's real transport; requests from m_auth reach m_server through it.
    std::shared_ptr<QtHttpTransport> m_http;
    std::unique_ptr<AuthService> m_auth;

    // Each new service reuses the current stores and transport; only the base address and the
    // options change.
    std::unique_ptr<AuthService> service(const QString& baseUrl, AuthService::Options options = fastOptions())
    {
        return std::make_unique<AuthService>(m_prefs, m_secure, m_http, baseUrl, options);
    }
    std::optional<AppUser> signIn(const QString& login, const QString& password)
    {
        return ::signIn(*m_auth, login, password);
    }
    bool isLoggedIn()
    {
        return waitFor<bool>(
            [&](QObject* context, AuthService::BoolDone done) { m_auth->isLoggedIn(context, done); });
    }
    std::optional<AppUser> currentUser()
    {
        return waitFor<std::optional<AppUser>>(
            [&](QObject* context, AuthService::UserDone done) { m_auth->currentUser(context, done); });
    }
    std::optional<QString> changePassword(const QString& current, const QString& next)
    {
        return waitFor<std::optional<QString>>([&](QObject* context, AuthService::MessageDone done) {
            m_auth->changePassword(current, next, QStringLiteral("sara"), context, done);
        });
    }
    std::optional<QString> updateProfile(const QString& name, const QString& surname)
    {
        return waitFor<std::optional<QString>>([&](QObject* context, AuthService::MessageDone done) {
            m_auth->updateProfile(name, surname, QStringLiteral(" sara "), context, done);
        });
    }
    void signOut()
    {
        waitDone([&](QObject* context, AuthService::Done done) { m_auth->signOut(context, done); });
    }
    // A missing key maps to <absent>, so a missing key is told apart from an empty stored value.
    QString pref(const QString& key) const { return m_prefs->get(key).value_or(QStringLiteral("<absent>")); }
    QString secret(const QString& key) const
    {
        return m_secure->values().value(key, QStringLiteral("<absent>"));
    }
    // Formats the clock's starting moment minus secondsAgo the way the service stores it; a
    // negative argument gives a later moment, so stamp(-60) is the stamp written after
    // advanceMs(60'000).
    QString stamp(qint64 secondsAgo) const { return IsoTime::format(m_now.addSecs(-secondsAgo)); }

    // Sara signs in online once: she is stored with her verifier, token and activity.
    void signInSaraOnline()
    {
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 200, kSaraAnswer);
        const std::optional<AppUser> user = signIn(QStringLiteral("sara"), kPassword);
        QVERIFY(user);
        QCOMPARE(*user, sara());
        // Clears the request log so later counts see only the test's own requests; the stores keep
        // what this sign-in wrote.
        m_server->clearRequests();
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<ManualClock>(m_now);
        // Makes the service read time from the manual clock, so stamps are predictable and
        // advanceMs moves them.
        Clock::setCurrent(m_clock.get());
        m_server = std::make_unique<ScriptedHttpServer>();
        QVERIFY(m_server->isListening());
        m_prefs = std::make_shared<MemoryPreferenceStore>();
        m_secure = std::make_shared<MemorySecureStore>();
        m_http = std::make_shared<QtHttpTransport>();
        // Base address with a trailing slash; unansweredSignInEndsAtItsLimit uses it without one,
        // and the login request still reaches /api/auth/login.
        m_auth = service(m_server->baseUrl() + QLatin1Char('/'));
    }

    void cleanup()
    {
        // The service goes before its transport and the server it talks to, and the global clock
        // is unset before the clock it points at is freed, so no current clock is left dangling.
        m_auth.reset();
        m_http.reset();
        m_server.reset();
        Clock::setCurrent(nullptr);
        m_clock.reset();
    }

    void signInAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");

        // A minimal user without the surname and contact fields of kSaraAnswer, so an online
        // outcome is told from the stored record by its name alone.
        const QByteArray user = R"("user":{"username":"sara","name":"Sara"})";
        QTest::newRow("200 with token") << 200 << ("{\"token\":\"tok-2\"," + user + "}") << "online";
        QTest::newRow("200 without token") << 200 << ("{" + user + "}") << "offline";
        // A whitespace-only token counts as no token, like a missing one.
        QTest::newRow("200 with blank token") << 200 << ("{\"token\":\"  \"," + user + "}") << "offline";
        // A token alone is not enough: the answer also needs a user object, or the sign-in falls
        // back to the offline verifier.
        QTest::newRow("200 with user not an object")
            << 200 << QByteArray(R"({"token":"tok-2","user":"sara"})") << "offline";
        // An unreadable 200 falls back offline instead of failing the sign-in.
        QTest::newRow("200 with empty body") << 200 << QByteArray() << "offline";
        QTest::newRow("200 with malformed JSON") << 200 << QByteArray(R"({"token":"tok-2",)") << "offline";
        QTest::newRow("401") << 401 << QByteArray(R"({"message":"Unauthenticated."})") << "rejected";
        QTest::newRow("422") << 422 << QByteArray(R"({"errors":{"login":["wrong"]}})") << "rejected";
        // A 500 is treated like no answer, so the stored verifier decides.
        QTest::newRow("500") << 500 << QByteArray("<html>error</html>") << "offline";
        // The redirect is taken as the final answer, which is neither success nor rejection, so
        // the offline verifier decides.
        QTest::newRow("302 is not followed") << 302 << QByteArray() << "offline";
    }

    // A sign-in after an earlier online one, so that the offline verifier would always match.
    void signInAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        // Stores the verifier the fallback checks; the sign-out then clears the current user so
        // the test can see whether this sign-in sets it again.
        signInSaraOnline();
        signOut();
        m_server->reply("POST", QStringLiteral("/api/auth/login"), status, body);

        const std::optional<AppUser> user = signIn(QStringLiteral("sara"), kPassword);

        // Exactly one login request: the outcome comes from a single answer, with no retry.
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/auth/login")).size(), 1);
        if (outcome == QLatin1String("rejected")) {
            QVERIFY(!user);
            // A rejection by the server ends the attempt even though the verifier would match, and
            // no current user is set.
            QCOMPARE(pref(kCurrent), QStringLiteral("<absent>"));
            return;
        }
        QVERIFY(user);
        QCOMPARE(pref(kCurrent), QStringLiteral("sara"));
        // Both successful ways stamp activity with the clock's current moment.
        QCOMPARE(pref(kActivity), stamp(0));
        if (outcome == QLatin1String("online")) {
            QCOMPARE(secret(kTokenKey), QStringLiteral("tok-2"));
            QCOMPARE(user->name, QStringLiteral("Sara"));
        } else {
            // The fallback returns the stored record from the earlier online sign-in, and no token
            // is kept from this answer.
            QCOMPARE(*user, sara());
            QCOMPARE(secret(kTokenKey), QStringLiteral("<absent>"));
        }
    }

    // clang-format off
    void signInAskedToWait_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter"); // empty: no header
        QTest::addColumn<bool>("signedInBefore");   // an offline verifier is stored
        QTest::addColumn<bool>("signsIn");
        QTest::addColumn<QString>("problem");

        // Both templates hold a %1 for the wait: either the seconds phrase built from in, or a
        // fixed phrase used when no time is given.
        const QString tooMany = QStringLiteral("تلاش‌های ناموفق بیش از حد مجاز بود. لطفاً %1 دوباره تلاش کنید.");
        const QString busy = QStringLiteral("سرور حساب کاربری مشغول است. لطفاً %1 دوباره تلاش کنید.");
        const QString in = QStringLiteral("%1 ثانیه دیگر");
        // Too many failed attempts is final: the offline verifier would get round the limit.
        QTest::newRow("429 in seconds")
            << 429 << QByteArray("30") << true << false << tooMany.arg(in.arg(QStringLiteral("۳۰")));
        QTest::newRow("429 without a time")
            << 429 << QByteArray() << false << false << tooMany.arg(QStringLiteral("کمی بعد"));
        // An HTTP-date in the C locale for two minutes after the clock's moment; the service
        // measures from its manual clock, so the message counts 120 seconds.
        const QByteArray inTwoMinutes =
            QLocale::c().toString(m_now.addSecs(120).toUTC(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'").toLatin1();
        QTest::newRow("429 until a date")
            << 429 << inTwoMinutes << false << false << tooMany.arg(in.arg(QStringLiteral("۱۲۰")));
        // A busy service is one that cannot be used now: the offline way is tried first.
        QTest::newRow("503, signed in here before") << 503 << QByteArray("5") << true << true << QString();
        // Without a stored verifier there is nothing to fall back to, so the busy message with the
        // 5-second wait comes back.
        QTest::newRow("503, first sign-in here")
            << 503 << QByteArray("5") << false << false << busy.arg(in.arg(QStringLiteral("۵")));
        QTest::newRow("503 without a time")
            << 503 << QByteArray() << false << false << busy.arg(QStringLiteral("کمی بعد"));
        // Retry-After on a 500 is ignored: no problem text, so the controller below shows its
        // generic message.
        QTest::newRow("500 says nothing of waiting") << 500 << QByteArray("5") << false << false << QString();
    }
    // clang-format on

    // The login screen tells a user who has to wait how long, instead of blaming the password.
    void signInAskedToWait()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(bool, signedInBefore);
        QFETCH(bool, signsIn);
        QFETCH(QString, problem);
        if (signedInBefore) {
            signInSaraOnline();
            signOut();
        }
        // The remaining Reply fields keep plain values; the Retry-After header is added only when
        // the row gives one.
        ScriptedHttpServer::Reply reply{status, R"({"message":"x"})", 0, false, {}};
        if (!retryAfter.isEmpty())
            reply.extraHeaders = "Retry-After: " + retryAfter + "\r\n";
        m_server->script("POST", QStringLiteral("/api/auth/login"), reply);

        // signInWithReason answers with the user on success or with a problem text explaining why
        // not, unlike signIn whose answer carries only the user.
        const AuthService::SignInOutcome outcome =
            waitFor<AuthService::SignInOutcome>([&](QObject* context, AuthService::SignInDone done) {
                m_auth->signInWithReason(QStringLiteral("sara"), kPassword, context, done);
            });
        QCOMPARE(outcome.user.has_value(), signsIn);
        QCOMPARE(outcome.problem.value_or(QString()), problem);

        // The session controller shows it as the sign-in's message.
        DornikaAuthController controller(m_auth.get());
        std::optional<bool> done;
        controller.signIn(QStringLiteral("sara"), kPassword, [&](bool ok) { done = ok; });
        QTRY_VERIFY(done.has_value());
        QCOMPARE(*done, signsIn);
        if (!signsIn) {
            QCOMPARE(controller.errorMessage().value_or(QString()),
                     problem.isEmpty()
                         ? QStringLiteral("نام کاربری یا رمز عبور درست نیست، یا ارتباط با سرور برقرار نشد.")
                         : problem);
        }
    }

    // clang-format off
    void accountChangesAskedToWait_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("password, too many wrong current passwords")
            << "/api/auth/password" << 429
            << QStringLiteral("تلاش‌های ناموفق بیش از حد مجاز بود. لطفاً ۴۵ ثانیه دیگر دوباره تلاش کنید.");
        QTest::newRow("password, busy")
            << "/api/auth/password" << 503
            << QStringLiteral("سرور حساب کاربری مشغول است. لطفاً ۴۵ ثانیه دیگر دوباره تلاش کنید.");
        QTest::newRow("profile, busy")
            << "/api/auth/profile" << 503
            << QStringLiteral("سرور حساب کاربری مشغول است. لطفاً ۴۵ ثانیه دیگر دوباره تلاش کنید.");
    }
    // clang-format on

    void accountChangesAskedToWait()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, message);
        signInSaraOnline();
        // The header asks for 45 seconds, which the expected messages carry.
        m_server->script("PATCH", path, {status, "{}", 0, false, "Retry-After: 45\r\n"});

        const std::optional<QString> answer =
            path.endsWith(QLatin1String("password"))
                ? changePassword(kPassword, QStringLiteral("New#2024x"))
                : updateProfile(QStringLiteral("سارا"), QStringLiteral("رضایی"));
        // The wait message comes back as the operation's error text.
        QCOMPARE(answer.value_or(QString()), message);
        // Waiting is no sign of a dead session.
        QCOMPARE(pref(kCurrent), QStringLiteral("sara"));
        QCOMPARE(secret(kTokenKey), QStringLiteral("tok-1"));
    }

    void signInTokenForm_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("accepted");

        // A CR or LF would let the token add lines to the Authorization header.
        QTest::newRow("CR/LF with a header line") << QStringLiteral("abc\r\nX-Injected: yes") << false;
        QTest::newRow("LF alone") << QStringLiteral("abc\nX-Injected: yes") << false;
        QTest::newRow("NUL") << QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("def") << false;
        QTest::newRow("space inside") << QStringLiteral("abc def") << false;
        QTest::newRow("leading space") << QStringLiteral(" abc") << false;
        QTest::newRow("quote") << QStringLiteral("abc\"") << false;
        QTest::newRow("non-ASCII letters") << QStringLiteral("توکن") << false;
        // An equal sign is accepted only as trailing padding after other characters.
        QTest::newRow("padding inside") << QStringLiteral("ab=c") << false;
        QTest::newRow("padding alone") << QStringLiteral("==") << false;
        // Tokens longer than 4096 characters are refused; the 4 KB row shows 4096 itself passes.
        QTest::newRow("over 4 KB") << QString(4097, u'a') << false;
        // Letters, digits, -, ., _, ~, + and / are accepted, with = only at the end.
        QTest::newRow("every token character") << QStringLiteral("Az09-._~+/x==") << true;
        // The | separating an id from its secret is accepted too.
        QTest::newRow("id and secret") << QStringLiteral("17|Xk3pQ9rLm2") << true;
        QTest::newRow("4 KB") << QString(4096, u'a') << true;
    }

    // The token goes back out in an Authorization header: anything that is not a bearer token is a
    // broken answer, so the sign-in goes the offline way and nothing of the answer is kept.
    void signInTokenForm()
    {
        QFETCH(QString, token);
        QFETCH(bool, accepted);
        signInSaraOnline();
        signOut();
        // server_time and the user name Online mark what only an accepted answer would store.
        const QJsonObject answer{{"token", token},
                                 {"server_time", "2024-03-20T06:31:00Z"},
                                 {"user", QJsonObject{{"username", "sara"}, {"name", "Online"}}}};
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 200, QJsonDocument(answer).toJson());

        const std::optional<AppUser> user = signIn(QStringLiteral("sara"), kPassword);

        QVERIFY(user);
        QCOMPARE(pref(kCurrent), QStringLiteral("sara"));
        if (accepted) {
            QCOMPARE(user->name, QStringLiteral("Online"));
            QCOMPARE(secret(kTokenKey), token);
            QCOMPARE(pref(kServerTime), QStringLiteral("2024-03-20T06:31:00Z"));
            return;
        }
        QCOMPARE(*user, sara()); // the stored record: an offline sign-in
        QCOMPARE(secret(kTokenKey), QStringLiteral("<absent>"));
        QCOMPARE(pref(kServerTime), QStringLiteral("<absent>"));
        QCOMPARE(pref(kUsers).contains(QLatin1String("Online")), false);
        // With no token kept, nothing is sent with it later either.
        QVERIFY(isLoggedIn());
        QVERIFY(m_server->requestsTo(QStringLiteral("/api/auth/me")).isEmpty());
    }

    void signInSendsRequestAndStoresAccount()
    {
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 200, kSaraAnswer);
        // Spaces around the login are trimmed before sending, as the login field checked below
        // shows.
        QVERIFY(signIn(QStringLiteral("  sara  "), kPassword));

        QCOMPARE(m_server->requests().size(), 1);
        const ScriptedHttpServer::Request request = m_server->requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/api/auth/login"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The login request carries no bearer token, unlike the four requests in
        // requestsWithToken.
        QVERIFY(!request.hasHeader("Authorization"));
        const QJsonObject sent = request.json();
        // Exactly four fields, so nothing beyond login, password, device name and platform goes
        // out.
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.value("login").toString(), QStringLiteral("sara"));
        QCOMPARE(sent.value("password").toString(), kPassword);
        QCOMPARE(sent.value("device_name").toString(), QStringLiteral("Dornika Windows"));
        QCOMPARE(sent.value("platform").toString(), QStringLiteral("windows"));

        // The stored list keeps its keys in their fixed order.
        QCOMPARE(pref(kUsers), QStringLiteral(R"([{"username":"sara","name":"سارا","surname":"رضایی",)"
                                              R"("mobile":"09120000000","email":"Sara@Example.com",)"
                                              R"("isAdmin":false,"membershipPaid":false}])"));
        QCOMPARE(pref(kCurrent), QStringLiteral("sara"));
        // The clock's moment in local time with milliseconds and no zone, the form stamp produces.
        QCOMPARE(pref(kActivity), QStringLiteral("2024-03-20T10:00:00.000"));
        // The answer's server_time is kept as received, in UTC with its Z suffix.
        QCOMPARE(pref(kServerTime), QStringLiteral("2024-03-20T06:30:00Z"));
        QCOMPARE(secret(kTokenKey), QStringLiteral("tok-1"));
        const QString verifier = secret(kSaraKey);
        // The verifier is an argon2id encoded string rather than the password itself.
        QVERIFY2(verifier.startsWith(QLatin1String("$argon2id$")), qPrintable(verifier));
        QVERIFY(!verifier.contains(kPassword));
    }

    void offlinePasswordKey_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("key");
        QTest::newRow("padded") << "sara" << kSaraKey;
        // Per the row names, the suffix encodes the lower-cased name's UTF-8 bytes in a URL-safe
        // alphabet and keeps its padding.
        QTest::newRow("url-safe alphabet, lower-cased") << "MINA>?"
                                                        << "auth.offline_password.bWluYT4_";
        QTest::newRow("Persian, UTF-8") << "مریم"
                                        << "auth.offline_password.2YXYsduM2YU=";
    }

    void offlinePasswordKey()
    {
        QFETCH(QString, username);
        QFETCH(QString, key);
        // The answer names the user, so the typed login whoever plays no part in the key.
        const auto answer = [&](const QString& name) {
            return QJsonDocument(QJsonObject{{"token", "tok-1"}, {"user", QJsonObject{{"username", name}}}})
                .toJson();
        };
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 200, answer(username));
        QVERIFY(signIn(QStringLiteral("whoever"), kPassword));
        // Exactly the verifier and the token are kept in the secure store.
        QCOMPARE(m_secure->values().keys(), QStringList({key, kTokenKey}));
        const QString first = secret(key);

        // The same name in another letter case shares the entry; the new password replaces the old.
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 200, answer(username.toLower()));
        QVERIFY(signIn(QStringLiteral("whoever"), QStringLiteral("Other#2024")));
        QCOMPARE(m_secure->values().keys(), QStringList({key, kTokenKey}));
        // A different password yields a different verifier under the unchanged key.
        QVERIFY(secret(key) != first);
    }

    void mergeWithStoredUsers()
    {
        // Stored records may use phone for the mobile number and may leave fields out, which then
        // read as empty strings and false flags.
        m_prefs->set(kUsers, QStringLiteral(R"([
            {"username":"ana","name":"Ana","phone":"0911"},
            {"username":"sara","name":"Old","surname":"Rezaei","mobile":"0912","email":"s@x.ir",
             "isAdmin":true,"membershipPaid":true},
            {"username":"reza"}])"));
        // The empty surname and email in this answer do not overwrite the stored ones; only the
        // non-empty name replaces the old one.
        m_server->reply(
            "POST", QStringLiteral("/api/auth/login"), 200,
            R"({"token":"t","user":{"username":"sara","name":"Sara N","surname":"","email":""}})");

        const std::optional<AppUser> merged = signIn(QStringLiteral("sara"), kPassword);

        // Flags and fields the answer leaves out or empty come from the stored record, and the
        // record keeps its place in the list.
        const AppUser expected{"sara", "Sara N", "Rezaei", "0912", "s@x.ir", true, true};
        QVERIFY(merged);
        QCOMPARE(*merged, expected);
        QList<AppUser> users = m_auth->users();
        QCOMPARE(users.size(), 3);
        QCOMPARE(users.at(0), (AppUser{"ana", "Ana", "", "0911", "", false, false}));
        QCOMPARE(users.at(1), expected);
        // Records the answer does not name are left where they were.
        QCOMPARE(users.at(2).username, QStringLiteral("reza"));

        // User names compare exactly: another case is another record, appended without flags.
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 200,
                        R"({"token":"t","user":{"username":"Sara","phone":"0935"}})");
        QVERIFY(signIn(QStringLiteral("Sara"), kPassword));
        users = m_auth->users();
        QCOMPARE(users.size(), 4);
        // The appended record takes only what the answer gives, with phone stored as the mobile
        // number.
        QCOMPARE(users.at(3), (AppUser{"Sara", "", "", "0935", "", false, false}));
        QCOMPARE(pref(kCurrent), QStringLiteral("Sara"));
    }

    void unansweredSignInEndsAtItsLimit()
    {
        // Checks the default limits before the test replaces the sign-in limit with 300 ms.
        QCOMPARE(AuthService::Options().signInTimeoutMs, 8000);
        QCOMPARE(AuthService::Options().currentUserTimeoutMs, 8000);
        signInSaraOnline();
        signOut();
        AuthService::Options options = fastOptions();
        options.signInTimeoutMs = 300;
        // Built after the online sign-in, so the new service finds the verifier the earlier one
        // stored.
        m_auth = service(m_server->baseUrl(), options);
        // The server holds this login request unanswered, so only the 300 ms limit can end it and
        // the offline verifier then decides.
        m_server->script("POST", QStringLiteral("/api/auth/login"), {200, kSaraAnswer, 0, true});

        QElapsedTimer clock;
        clock.start();
        const std::optional<AppUser> user = signIn(QStringLiteral("sara"), kPassword);

        QVERIFY(user);
        QCOMPARE(*user, sara());
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/auth/login")).size(), 1);
        // At least 250 ms shows the limit was waited for; under 3 s shows the sign-in did not wait
        // on the held request.
        QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 3000,
                 qPrintable(QString::number(clock.elapsed())));
    }

    void programTimeLimits()
    {
        const auto program = AuthService::createForProgram();
        QCOMPARE(program->options().signInTimeoutMs, 8000);
        QCOMPARE(program->options().currentUserTimeoutMs, 8000);
        QCOMPARE(program->options().otherTimeoutMs, 15000);

        // The limits reach the requests themselves.
        auto transport = std::make_shared<RecordingTransport>();
        // Default options apart from the hash cost, so the limits recorded are the defaults.
        AuthService::Options options;
        options.hashCost = PasswordHashCost::minimum();
        // The transport never connects, so this address only has to pass the address rule, which
        // https does.
        AuthService auth(m_prefs, m_secure, transport, QStringLiteral("https://accounts.example"), options);
        transport->answers.insert(QStringLiteral("/api/auth/login"), answered(200, kSaraAnswer));
        QVERIFY(::signIn(auth, QStringLiteral("sara"), kPassword));
        waitFor<bool>([&](QObject* c, AuthService::BoolDone done) { auth.isLoggedIn(c, done); });
        waitFor<std::optional<QString>>([&](QObject* c, AuthService::MessageDone done) {
            auth.changePassword(kPassword, QStringLiteral("New#2024x"), QStringLiteral("sara"), c, done);
        });
        waitFor<std::optional<QString>>([&](QObject* c, AuthService::MessageDone done) {
            auth.updateProfile(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("sara"), c, done);
        });
        waitDone([&](QObject* c, AuthService::Done done) { auth.signOut(c, done); });

        // Keyed by path: one entry for each of the five endpoints the calls above reach, holding
        // the limit sent with it.
        QMap<QString, int> limits;
        for (const HttpRequest& request : std::as_const(transport->sent))
            limits.insert(request.url.path(), request.timeoutMs);
        QCOMPARE(limits, (QMap<QString, int>{{"/api/auth/login", 8000},
                                             {"/api/auth/me", 8000},
                                             {"/api/auth/password", 15000},
                                             {"/api/auth/profile", 15000},
                                             {"/api/auth/logout", 15000}}));
    }

    void requestsWithToken_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("current user")
            << "me" << QByteArray("GET") << "/api/auth/me" << QByteArray() << QJsonObject();
        QTest::newRow("change password")
            << "password" << QByteArray("PATCH") << "/api/auth/password" << QByteArray("application/json")
            << QJsonObject{{"current_password", kPassword},
                           {"password", "New#2024x"},
                           {"password_confirmation", "New#2024x"}};
        QTest::newRow("update profile")
            << "profile" << QByteArray("PATCH") << "/api/auth/profile" << QByteArray("application/json")
            << QJsonObject{{"name", "سارا"}, {"surname", "رضایی نو"}};
        QTest::newRow("sign out") << "logout" << QByteArray("POST") << "/api/auth/logout" << QByteArray()
                                  << QJsonObject();
    }

    void requestsWithToken()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, contentType);
        QFETCH(QJsonObject, body);
        signInSaraOnline();
        // A 200 with an empty object answers whichever request the row makes.
        m_server->reply(method, path, 200, "{}");

        if (operation == QLatin1String("me"))
            QVERIFY(isLoggedIn());
        else if (operation == QLatin1String("password"))
            QCOMPARE(changePassword(kPassword, QStringLiteral("New#2024x")), std::nullopt);
        else if (operation == QLatin1String("profile"))
            QCOMPARE(updateProfile(QStringLiteral("  سارا "), QStringLiteral(" رضایی نو ")), std::nullopt);
        else
            signOut();

        // Polled rather than checked once, so a request still on its way after the call has
        // answered is counted.
        QTRY_COMPARE(m_server->requests().size(), 1);
        const ScriptedHttpServer::Request request = m_server->requests().constFirst();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        // Each account request after sign-in carries the stored token as a bearer token.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.header("Content-Type"), contentType);
        // Names are sent trimmed, and requests without a body compare equal to an empty object.
        QCOMPARE(request.json(), body);
    }

    void offlineSignIn_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("succeeds");
        // Offline sign-in matches the login against user name, e-mail and mobile, ignoring letter
        // case and surrounding spaces.
        QTest::newRow("user name in capitals") << "SARA" << kPassword << true;
        QTest::newRow("e-mail, other case, spaces") << "  sara@EXAMPLE.com " << kPassword << true;
        QTest::newRow("mobile") << " 09120000000" << kPassword << true;
        QTest::newRow("wrong password") << "sara@example.com"
                                        << "Sara#2025" << false;
        QTest::newRow("unknown login") << "nobody" << kPassword << false;
        // ana is known but has no verifier, so no password opens the account offline.
        QTest::newRow("known user without verifier") << "ana" << kPassword << false;
    }

    // Without a base address every sign-in is an offline one.
    void offlineSignIn()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, succeeds);
        signInSaraOnline();
        signOut();
        // Waited for so the logout request cannot arrive after clearRequests and spoil the zero
        // count.
        QTRY_COMPARE(m_server->requestsTo(QStringLiteral("/api/auth/logout")).size(), 1);
        // Inserts a record without a verifier at the front by replacing the stored array's opening
        // bracket.
        m_prefs->set(kUsers, QStringLiteral(R"([{"username":"ana"},)") + pref(kUsers).mid(1));
        // Moves the clock a minute on so a new activity stamp is told from the one the online
        // sign-in wrote.
        m_clock->advanceMs(60'000);
        m_auth = service(QString());
        m_server->clearRequests();

        const std::optional<AppUser> user = signIn(login, password);

        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(user.has_value(), succeeds);
        if (succeeds) {
            QCOMPARE(*user, sara());
            QCOMPARE(pref(kCurrent), QStringLiteral("sara"));
            // The stamp is the advanced clock: stamp(-60) is one minute after the starting moment.
            QCOMPARE(pref(kActivity), stamp(-60));
        } else {
            QCOMPARE(pref(kCurrent), QStringLiteral("<absent>"));
        }
    }

    void signOutKeepsUsersAndVerifier()
    {
        signInSaraOnline();
        const QString users = pref(kUsers);
        const QString verifier = secret(kSaraKey);

        signOut();

        // Sign-out sends the logout request with the token before forgetting it, as
        // requestsWithToken checks for its header.
        QTRY_COMPARE(m_server->requestsTo(QStringLiteral("/api/auth/logout")).size(), 1);
        QCOMPARE(secret(kTokenKey), QStringLiteral("<absent>"));
        QCOMPARE(pref(kServerTime), QStringLiteral("<absent>"));
        QCOMPARE(pref(kCurrent), QStringLiteral("<absent>"));
        QCOMPARE(pref(kActivity), QStringLiteral("<absent>"));
        QCOMPARE(pref(kUsers), users);
        // The verifier survives sign-out, so the same user can still sign in offline later.
        QCOMPARE(secret(kSaraKey), verifier);
        // With the token and the current user gone, the session check fails.
        QVERIFY(!isLoggedIn());

        // Without a token nothing is sent, and the service being down does not stop an offline sign-in.
        m_server->clearRequests();
        signOut();
        // An empty 503 without Retry-After: the service cannot be used now, so the stored verifier
        // is checked instead.
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 503, {});
        const std::optional<AppUser> again = signIn(QStringLiteral("sara"), kPassword);
        QVERIFY(again);
        QCOMPARE(*again, sara());
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/auth/logout")).size(), 0);
    }

    void activityWindow_data()
    {
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<QString>("storedStamp"); // empty: missing
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("stampAfter");
        const QString absent = QStringLiteral("<absent>");
        // The window is 15 minutes: 899 s ago is kept, and the stamp is left as it was rather than
        // refreshed by the check.
        QTest::newRow("14:59 ago is inside") << true << stamp(899) << true << stamp(899);
        // At exactly 900 s the session ends: the current user and the stamp are both removed.
        QTest::newRow("15:00 ago is outside") << true << stamp(900) << false << absent;
        // A missing stamp does not end the session; the check writes the current moment.
        QTest::newRow("missing stamp is inside and stamped") << true << QString() << true << stamp(0);
        QTest::newRow("unreadable stamp is inside and stamped") << true << "yesterday" << true << stamp(0);
        // With no current user and no token, the stale stamp is neither removed nor rewritten.
        QTest::newRow("no user and no token changes nothing") << false << stamp(900) << false << stamp(900);
    }

    void activityWindow()
    {
        QFETCH(bool, hasUser);
        QFETCH(QString, storedStamp);
        QFETCH(bool, loggedIn);
        QFETCH(QString, stampAfter);
        m_prefs->set(kUsers, QStringLiteral(R"([{"username":"sara","name":"سارا"}])"));
        if (hasUser)
            m_prefs->set(kCurrent, QStringLiteral("sara"));
        if (!storedStamp.isEmpty())
            m_prefs->set(kActivity, storedStamp);

        // No token is stored, so these answers rest on the stored current user and stamp alone.
        QCOMPARE(isLoggedIn(), loggedIn);
        QCOMPARE(pref(kActivity), stampAfter);
        QCOMPARE(pref(kCurrent), loggedIn ? QStringLiteral("sara") : QStringLiteral("<absent>"));
        if (loggedIn) {
            const std::optional<AppUser> user = currentUser();
            QVERIFY(user);
            QCOMPARE(user->name, QStringLiteral("سارا"));
        }
        // The stored list is not rewritten by these checks, even when the session ends.
        QCOMPARE(pref(kUsers), QStringLiteral(R"([{"username":"sara","name":"سارا"}])"));
        QCOMPARE(m_server->requests().size(), 0);
    }

    void restoreWithToken_data()
    {
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<int>("status"); // 0: never answers
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("tokenKept");
        QTest::addColumn<AppUser>("storedAfter");
        QTest::addColumn<QString>("activityAfter");
        // The stored record each row starts from: isAdmin comes from the stored list,
        // membershipPaid reads as false because the list leaves it out.
        const AppUser stored{"sara", "سارا", "رضایی", "0912", "s@x.ir", true, false};
        // A stamp five minutes old, inside the window, so only the server's answer decides whether
        // it changes.
        const QString untouched = stamp(300);
        // Present values win, even empty ones; null and missing ones keep what was stored.
        QTest::newRow("user answer is merged")
            << true << 200
            << QByteArray(
                   R"({"user":{"username":"sara","name":"","surname":null,"email":"new@x.ir","phone":"0935"}})")
            << true << true << AppUser{"sara", "", "رضایی", "0935", "new@x.ir", true, false} << stamp(0);
        // With no current user stored, a valid answer makes the user it names current and merges
        // into the stored record, whose isAdmin stays true.
        QTest::newRow("user answer names the current user")
            << false << 200 << kSaraAnswer << true << true
            << AppUser{"sara", "سارا", "رضایی", "09120000000", "Sara@Example.com", true, false} << stamp(0);
        // 401 removes the token, the current user and the stamp, while the stored record stays.
        QTest::newRow("401 ends the session")
            << true << 401 << QByteArray() << false << false << stored << QStringLiteral("<absent>");
        // A server error keeps the session on the stored user without restamping activity.
        QTest::newRow("500 keeps a stored user")
            << true << 500 << QByteArray() << true << true << stored << untouched;
        // A whitespace-only user name makes the answer count as none.
        QTest::newRow("blank user name is no answer")
            << true << 200 << QByteArray(R"({"user":{"username":" "}})") << true << true << stored
            << untouched;
        // A request held past the limit is treated like a server error.
        QTest::newRow("no answer keeps a stored user")
            << true << 0 << QByteArray() << true << true << stored << untouched;
        // Without a stored current user a failed answer restores no session, yet the token stays
        // stored.
        QTest::newRow("no answer and only a token")
            << false << 500 << QByteArray() << false << true << stored << untouched;
    }

    void restoreWithToken()
    {
        QFETCH(bool, hasUser);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, loggedIn);
        QFETCH(bool, tokenKept);
        QFETCH(AppUser, storedAfter);
        QFETCH(QString, activityAfter);
        m_prefs->set(kUsers, QStringLiteral(R"([{"username":"sara","name":"سارا","surname":"رضایی",)"
                                            R"("mobile":"0912","email":"s@x.ir","isAdmin":true}])"));
        if (hasUser)
            m_prefs->set(kCurrent, QStringLiteral("sara"));
        m_prefs->set(kActivity, stamp(300));
        m_secure->put(kTokenKey, QStringLiteral("tok-1"));
        // Status 0 rows hold the request unanswered, so the 2 s limit from fastOptions ends it.
        m_server->script("GET", QStringLiteral("/api/auth/me"), {status, body, 0, status == 0});

        QCOMPARE(isLoggedIn(), loggedIn);

        // With a token stored, the check asks the server once whatever the outcome.
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/auth/me")).size(), 1);
        QCOMPARE(secret(kTokenKey), tokenKept ? QStringLiteral("tok-1") : QStringLiteral("<absent>"));
        QCOMPARE(pref(kCurrent), loggedIn ? QStringLiteral("sara") : QStringLiteral("<absent>"));
        QCOMPARE(pref(kActivity), activityAfter);
        // Compares the whole stored list, so merged fields and untouched ones are both checked.
        QCOMPARE(m_auth->users(), QList<AppUser>{storedAfter});
    }

    void userListReading_data()
    {
        QTest::addColumn<QString>("stored"); // null: missing
        QTest::addColumn<QStringList>("usernames");
        QTest::addColumn<QString>("storedAfter");
        // A missing list is written back as an empty array when read.
        QTest::newRow("missing is stored as an empty array") << QString() << QStringList() << "[]";
        // Text that is not an array reads as no users and stays stored as it was.
        QTest::newRow("an object is not replaced") << "{}" << QStringList() << "{}";
        QTest::newRow("text that is not JSON is not replaced") << "sara" << QStringList() << "sara";
        // Numbers, strings and blank names are dropped from the result, and null fields read as
        // missing ones.
        const QString mixed = R"([1, "x", {"username":" "}, {"username":"sara","name":null,"isAdmin":null}])";
        QTest::newRow("non-objects and blank names are skipped") << mixed << QStringList{"sara"} << mixed;
        const QString wrongType = R"([{"username":"sara"}, {"username":"ali","isAdmin":"yes"}])";
        // A field of the wrong type, here isAdmin as a string, empties the whole result rather
        // than dropping one record; the stored text is kept.
        QTest::newRow("one wrong type empties the list") << wrongType << QStringList() << wrongType;
    }

    void userListReading()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, usernames);
        QFETCH(QString, storedAfter);
        if (!stored.isNull())
            m_prefs->set(kUsers, stored);

        QStringList names;
        for (const AppUser& user : m_auth->users())
            names.append(user.username);

        QCOMPARE(names, usernames);
        QCOMPARE(pref(kUsers), storedAfter);
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // empty: the rules pass
        QTest::newRow("eight characters of every kind") << "Abcdef1!" << QString();
        // Anything other than an English letter, a digit or white space counts as a symbol,
        // Persian letters included.
        QTest::newRow("a Persian letter is a symbol") << "Abcdef1س" << QString();
        QTest::newRow("capital lower-cased") << "abcdef1!"
                                             << "رمز عبور باید حداقل یک حرف انگلیسی بزرگ داشته باشد.";
        QTest::newRow("no small letter") << "ABCDEF1!"
                                         << "رمز عبور باید حداقل یک حرف انگلیسی کوچک داشته باشد.";
        QTest::newRow("no digit") << "Abcdefg!"
                                  << "رمز عبور باید حداقل یک عدد داشته باشد.";
        QTest::newRow("symbol replaced by a letter") << "Abcdef1x"
                                                     << "رمز عبور باید حداقل یک نماد داشته باشد.";
        QTest::newRow("white space is no symbol") << "Abc def1"
                                                  << "رمز عبور باید حداقل یک نماد داشته باشد.";
        // Fewer than seven characters fails on length even with every kind of character present.
        QTest::newRow("four characters of every kind") << "Ab1!"
                                                       << "رمز عبور جدید باید حداقل ۷ کاراکتر باشد.";
        QTest::newRow("six characters") << "Abc1!x"
                                        << "رمز عبور جدید باید حداقل ۷ کاراکتر باشد.";
        // Seven characters is the shortest accepted length.
        QTest::newRow("seven characters of every kind") << "Abcd1!x" << QString();
        // A password of spaces only gets the same message as an empty one.
        QTest::newRow("blank") << "       "
                               << "رمز عبور جدید نمی‌تواند خالی باشد.";
        QTest::newRow("empty") << ""
                               << "رمز عبور جدید نمی‌تواند خالی باشد.";
    }

    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        // A stored token alone is enough to send the change; no signed-in user is needed.
        m_secure->put(kTokenKey, QStringLiteral("tok-1"));
        m_server->reply("PATCH", QStringLiteral("/api/auth/password"), 200, "{}");

        const std::optional<QString> result = changePassword(kPassword, password);

        QCOMPARE(result.value_or(QString()), message);
        // The static check returns the same message as the operation.
        QCOMPARE(AuthService::newPasswordProblem(password).value_or(QString()), message);
        // A password failing the rules is refused before any request.
        QCOMPARE(m_server->requests().size(), message.isEmpty() ? 1 : 0);
    }

    void changePasswordAnswers_data()
    {
        QTest::addColumn<int>("status"); // 0: never answers, -1: no token stored
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: success
        QTest::addColumn<bool>("sessionEnds");
        QTest::newRow("success") << 200 << QByteArray(R"({"message":"ok"})") << QString() << false;
        // A 200 counts as success only with a JSON object body; blank or array bodies count as
        // failure.
        QTest::newRow("success with empty body") << 200 << QByteArray(" ") << kPasswordFailed << false;
        QTest::newRow("success with an array") << 200 << QByteArray("[]") << kPasswordFailed << false;
        // 401 ends the session as well as reporting it.
        QTest::newRow("401") << 401 << QByteArray(R"({"message":"Unauthenticated."})")
                             << "نشست حساب کاربری منقضی شده است. لطفاً دوباره وارد حساب شوید." << true;
        // Errors for password come first, and only the first message of that list is used.
        QTest::newRow("password errors first")
            << 422
            << QByteArray(
                   R"({"message":"invalid","errors":{"current_password":["a"],"password":["رمز کوتاه است.","b"]}})")
            << "رمز کوتاه است." << false;
        // An empty password list is passed over for current_password.
        QTest::newRow("then current password errors")
            << 422 << QByteArray(R"({"errors":{"password":[],"current_password":["رمز فعلی درست نیست."]}})")
            << "رمز فعلی درست نیست." << false;
        // Errors under other keys are ignored in favour of the top-level message.
        QTest::newRow("then the message")
            << 422 << QByteArray(R"({"errors":{"other":["x"]},"message":"خطا"})") << "خطا" << false;
        // A whitespace-only message is not shown; the generic failure text is.
        QTest::newRow("blank message")
            << 500 << QByteArray(R"({"message":"  "})") << kPasswordFailed << false;
        // A body that is not JSON reads as a failed connection rather than a refusal.
        QTest::newRow("answer that is not JSON") << 500 << QByteArray("<html>") << kNoConnection << false;
        // A held request ends at the 2 s limit with the connection message.
        QTest::newRow("no answer") << 0 << QByteArray() << kNoConnection << false;
        // No request is sent when the stored token is blank.
        QTest::newRow("no token") << -1 << QByteArray() << kNoSession << false;
    }

    void changePasswordAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, sessionEnds);
        signInSaraOnline();
        const QString oldVerifier = secret(kSaraKey);
        if (status < 0) {
            // A blank token stored, as a new start of the program finds it.
            m_secure->put(kTokenKey, QStringLiteral(" "));
            // A new service, because the running one keeps the sign-in token in memory, as
            // sessionWithoutAStore shows; only a new one reads the blank token.
            m_auth = service(m_server->baseUrl());
        }
        m_server->script("PATCH", QStringLiteral("/api/auth/password"), {status, body, 0, status == 0});
        // Moves the clock a minute so a successful change can be seen to restamp activity.
        m_clock->advanceMs(60'000);

        const std::optional<QString> result = changePassword(kPassword, QStringLiteral("New#2024x"));

        QCOMPARE(result.value_or(QString()), message);
        // The blank token stops the request before it is sent.
        QCOMPARE(m_server->requests().size(), status < 0 ? 0 : 1);
        QCOMPARE(pref(kCurrent), sessionEnds ? QStringLiteral("<absent>") : QStringLiteral("sara"));
        QCOMPARE(secret(kTokenKey) == QLatin1String("<absent>"), sessionEnds);
        if (message.isEmpty()) {
            QCOMPARE(pref(kActivity), stamp(-60));
            // The new password now opens the account offline, the old one no longer does.
            QVERIFY(secret(kSaraKey) != oldVerifier);
            // A service without a base address checks only the stored verifier.
            m_auth = service(QString());
            QVERIFY(!signIn(QStringLiteral("sara"), kPassword));
            QVERIFY(signIn(QStringLiteral("sara"), QStringLiteral("New#2024x")));
        } else {
            QCOMPARE(secret(kSaraKey), oldVerifier);
        }
    }

    void updateProfileAnswers_data()
    {
        QTest::addColumn<int>("status"); // -1: no token stored
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: success
        QTest::addColumn<AppUser>("storedAfter");
        const AppUser before = sara();
        // The expected record carries the answer's name and phone together with the trimmed
        // surname that was sent.
        QTest::newRow("success with user")
            << 200 << QByteArray(R"({"user":{"name":"Sara N","phone":"0935","email":null}})") << QString()
            << before.copyWith(std::nullopt, QStringLiteral("0935"), QStringLiteral("Sara N"),
                               QStringLiteral("رضایی نو"));
        // Without a user object in the answer the stored record is left as it was, the sent
        // surname included.
        QTest::newRow("success without user")
            << 200 << QByteArray(R"({"message":"ok"})") << QString() << before;
        // An empty 200 body is a failure with the generic profile message.
        QTest::newRow("success with empty body") << 200 << QByteArray() << kProfileFailed << before;
        // This 401 message differs from the password one; both end the session.
        QTest::newRow("401") << 401 << QByteArray()
                             << "نشست حساب کاربری منقضی شده است. لطفاً دوباره وارد شوید." << before;
        QTest::newRow("name errors first")
            << 422 << QByteArray(R"({"errors":{"surname":["b"],"name":["نام لازم است."]},"message":"m"})")
            << "نام لازم است." << before;
        QTest::newRow("then surname errors")
            << 422 << QByteArray(R"({"errors":{"name":[],"surname":["نام خانوادگی لازم است."]}})")
            << "نام خانوادگی لازم است." << before;
        // Non-422 errors such as 400 still show a top-level message.
        QTest::newRow("then the message")
            << 400 << QByteArray(R"({"message":"درخواست نامعتبر"})") << "درخواست نامعتبر" << before;
        // An object without errors or message gives the generic text.
        QTest::newRow("nothing usable") << 500 << QByteArray("{}") << kProfileFailed << before;
        QTest::newRow("no token") << -1 << QByteArray() << kNoSession << before;
    }

    void updateProfileAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(AppUser, storedAfter);
        signInSaraOnline();
        if (status < 0) {
            // An empty token stored, as a new start of the program finds it.
            m_secure->put(kTokenKey, QString());
            m_auth = service(m_server->baseUrl());
        }
        m_server->reply("PATCH", QStringLiteral("/api/auth/profile"), status, body);

        const std::optional<QString> result =
            updateProfile(QStringLiteral(" سارا "), QStringLiteral("رضایی نو "));

        QCOMPARE(result.value_or(QString()), message);
        // The stored record changes only in the success-with-user row.
        QCOMPARE(m_auth->users(), QList<AppUser>{storedAfter});
        QCOMPARE(m_server->requests().size(), status < 0 ? 0 : 1);
        // Only 401 ends the session; the other failures leave user and token in place.
        const bool sessionEnds = status == 401;
        QCOMPARE(pref(kCurrent), sessionEnds ? QStringLiteral("<absent>") : QStringLiteral("sara"));
        QCOMPARE(secret(kTokenKey) == QLatin1String("<absent>"), sessionEnds);
    }

    void touchActivity_data()
    {
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<bool>("stamped");
        QTest::newRow("current user") << true << false << true;
        // A token alone counts as a session to stamp.
        QTest::newRow("token only") << false << true << true;
        // With neither, the old stamp stays.
        QTest::newRow("no session") << false << false << false;
    }

    void touchActivity()
    {
        QFETCH(bool, hasUser);
        QFETCH(bool, hasToken);
        QFETCH(bool, stamped);
        if (hasUser)
            m_prefs->set(kCurrent, QStringLiteral("sara"));
        if (hasToken)
            m_secure->put(kTokenKey, QStringLiteral("tok-1"));
        m_prefs->set(kActivity, stamp(600));

        waitDone([&](QObject* context, AuthService::Done done) { m_auth->touchActivity(context, done); });

        QCOMPARE(pref(kActivity), stamped ? stamp(0) : stamp(600));
    }

    void serviceAddressRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://accounts.example/api/auth/login" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/api" << true;
        QTest::newRow("http to elsewhere in 127/8") << "http://127.20.0.5/api" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080/api" << true;
        QTest::newRow("http to localhost") << "http://LocalHost:8080/api" << true;
        // Plain http to a host name other than localhost is refused.
        QTest::newRow("http to a name") << "http://accounts.example/api" << false;
        QTest::newRow("http to a private address") << "http://192.168.1.10/api" << false;
        // localhost has to be the whole host name; a longer name starting with it is refused.
        QTest::newRow("http to a look-alike name") << "http://localhost.accounts.example/api" << false;
        QTest::newRow("http to 0.0.0.0") << "http://0.0.0.0:8080/api" << false;
        // Every way of writing an address that the URL reads to one normal form.
        QTest::newRow("http to 127.1") << "http://127.1:8080/api" << true;
        QTest::newRow("http to octal and hex 127") << "http://0177.0.0.01/api" << true;
        QTest::newRow("http to 127 in hex") << "http://0x7f.0.0.1/api" << true;
        QTest::newRow("http to 127 as one number") << "http://2130706433/api" << true;
        QTest::newRow("http to ::1 in full") << "http://[0:0:0:0:0:0:0:1]/api" << true;
        QTest::newRow("http to ::1 with a zone") << "http://[::1%25eth0]/api" << true;
        QTest::newRow("http to 127 as mapped IPv6") << "http://[::ffff:7f00:1]/api" << true;
        QTest::newRow("http to 128.0.0.1") << "http://128.0.0.1/api" << false;
        // A trailing dot keeps the host from being read as the loopback address.
        QTest::newRow("http to 127 with a trailing dot") << "http://127.0.0.1./api" << false;
        // The IPv4-compatible form is refused, unlike the IPv4-mapped one above.
        QTest::newRow("http to 127 as compatible IPv6") << "http://[::127.0.0.1]/api" << false;
        QTest::newRow("http to ::") << "http://[::]/api" << false;
        QTest::newRow("http to a link-local IPv6") << "http://[fe80::1]/api" << false;
        // A mapped address passes only when the IPv4 address inside is loopback.
        QTest::newRow("http to a mapped private address") << "http://[::ffff:192.168.1.1]/api" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/api" << false;
        // A relative URL has no host, so neither the https nor the http rule can pass.
        QTest::newRow("no host") << "/api/auth/login" << false;
    }

    void serviceAddressRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedServiceUrl(QUrl(url)), allowed);
    }

    // A password must never cross a network in the clear: such an address counts as no service.
    void plainHttpToAnotherHostIsNeverSent()
    {
        auto transport = std::make_shared<RecordingTransport>();
        transport->answers.insert(QStringLiteral("/api/auth/login"), answered(200, kSaraAnswer));
        // An https service first stores the verifier and users that the plain-http service below
        // relies on.
        AuthService secure(m_prefs, m_secure, transport, QStringLiteral("https://accounts.example"),
                           fastOptions());
        QVERIFY(::signIn(secure, QStringLiteral("sara"), kPassword));
        // Forgets the login request so only what the plain-http service sends is counted.
        transport->sent.clear();

        AuthService plain(m_prefs, m_secure, transport, QStringLiteral("http://192.0.2.10/"), fastOptions());
        const std::optional<AppUser> user = ::signIn(plain, QStringLiteral("sara"), kPassword);
        // The sign-in succeeds offline with the verifier the https service stored.
        QVERIFY(user);
        QCOMPARE(*user, sara());
        const std::optional<QString> message =
            waitFor<std::optional<QString>>([&](QObject* c, AuthService::MessageDone done) {
                plain.changePassword(kPassword, QStringLiteral("New#2024x"), QStringLiteral("sara"), c, done);
            });
        // changePassword reports no connection rather than sending the passwords over plain http.
        QCOMPARE(message.value_or(QString()), kNoConnection);
        waitDone([&](QObject* c, AuthService::Done done) { plain.signOut(c, done); });
        QCOMPARE(transport->sent.size(), 0);

        // The program's transport refuses such an address by itself, without trying to connect.
        QElapsedTimer clock;
        clock.start();
        const HttpResponse response = waitFor<HttpResponse>([&](QObject* c, HttpTransport::Done done) {
            // The last field is a 10 s request limit; the refusal has to come well before it.
            m_http->send(HttpRequest{"POST", QUrl("http://192.0.2.10/api/auth/login"), {}, "{}", 10000}, c,
                         done);
        });
        QCOMPARE(response.outcome, HttpResponse::Outcome::Failed);
        // Far under the 10 s limit, so the transport refused instead of waiting on a connection.
        QVERIFY(clock.elapsed() < 2000);
    }

    void secretsStayOutOfPreferenceFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("preferences.ini"));
        const QString token = QStringLiteral("tok-9f8e7d6c5b4a");
        // A file-backed preference store, so what reaches the disk can be read back and searched.
        auto prefs = std::make_shared<QSettingsPreferenceStore>(file);
        // m_secure stays in memory, giving the secrets a home other than the file.
        AuthService auth(prefs, m_secure, m_http, m_server->baseUrl(), fastOptions());
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 200,
                        QByteArray(kSaraAnswer).replace("tok-1", token.toUtf8()));

        QVERIFY(::signIn(auth, QStringLiteral("sara"), kPassword));
        QVERIFY(waitFor<bool>([&](QObject* c, AuthService::BoolDone done) { auth.isLoggedIn(c, done); }));

        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        // The file was written, so the absences checked below mean something.
        QVERIFY(bytes.contains("auth.users"));
        QCOMPARE(m_secure->values().value(kTokenKey), token);
        const QString verifier = m_secure->values().value(kSaraKey);
        QVERIFY(!verifier.isEmpty());
        QVERIFY(!bytes.contains(token.toUtf8()));
        QVERIFY(!bytes.contains(kPassword.toUtf8()));
        QVERIFY(!bytes.contains(verifier.toUtf8()));
        // No argon2 string of any kind, not only this verifier.
        QVERIFY(!bytes.contains("argon2"));

        // What was written reads back whole through a new store on the same file.
        AuthService reread(std::make_shared<QSettingsPreferenceStore>(file), m_secure, m_http, QString(),
                           fastOptions());
        // An empty base address is enough, since users reads from the store without a request.
        QCOMPARE(reread.users(), QList<AppUser>{sara()});
    }

    void secureStoreFailureDoesNotStopOnlineSignIn()
    {
        m_secure->setFailing(true);
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 200, kSaraAnswer);

        QVERIFY(signIn(QStringLiteral("sara"), kPassword));
        QCOMPARE(pref(kCurrent), QStringLiteral("sara"));
        // The failing store holds nothing, yet the sign-in and the current user stand.
        QVERIFY(m_secure->values().isEmpty());

        // With nothing stored, the offline way stays closed.
        signOut();
        m_auth = service(QString());
        QVERIFY(!signIn(QStringLiteral("sara"), kPassword));
    }

    // A store that refuses everything (no keyring on the bus, a locked or refusing one) still leaves
    // a whole session: the token lives in memory until sign-out, which forgets it.
    void sessionWithoutAStore()
    {
        m_secure->setFailing(true);
        m_server->reply("POST", QStringLiteral("/api/auth/login"), 200, kSaraAnswer);
        m_server->reply("PATCH", QStringLiteral("/api/auth/profile"), 200, "{}");
        m_server->reply("PATCH", QStringLiteral("/api/auth/password"), 200, "{}");
        m_server->reply("GET", QStringLiteral("/api/auth/me"), 200, R"({"user":{"username":"sara"}})");
        m_server->reply("POST", QStringLiteral("/api/auth/logout"), 200, "{}");
        // The login reply carries tok-1, which the service keeps in memory since the store refuses
        // it.
        QVERIFY(signIn(QStringLiteral("sara"), kPassword));
        QVERIFY(m_secure->values().isEmpty());

        QCOMPARE(updateProfile(QStringLiteral("سارا"), QStringLiteral("رضایی نو")), std::nullopt);
        QCOMPARE(changePassword(kPassword, QStringLiteral("New#2024x")), std::nullopt);
        QVERIFY(isLoggedIn());
        signOut();
        QTRY_COMPARE(m_server->requestsTo(QStringLiteral("/api/auth/logout")).size(), 1);
        // Login, profile, password, me and logout: five requests, all but the login sent with the
        // in-memory token.
        QCOMPARE(m_server->requests().size(), 5);
        for (const ScriptedHttpServer::Request& request : m_server->requests().mid(1))
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));

        m_server->clearRequests();
        // After sign-out the in-memory token is gone, so both changes fail locally with the
        // no-session message.
        QCOMPARE(updateProfile(QStringLiteral("سارا"), QStringLiteral("رضایی")), kNoSession);
        QCOMPARE(changePassword(kPassword, QStringLiteral("Next#2024x")), kNoSession);
        QVERIFY(!isLoggedIn());
        // None of the three calls after sign-out reached the server.
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The caller may be gone when the answer comes: the work is stored, the callback is dropped.
    void answerAfterReceiverIsGone()
    {
        m_server->script("POST", QStringLiteral("/api/auth/login"), {200, kSaraAnswer, 200, false});
        bool called = false;
        // Owned here so it can be destroyed while the sign-in is still running.
        auto receiver = std::make_unique<QObject>();
        m_auth->signIn(QStringLiteral("sara"), kPassword, receiver.get(),
                       [&called](std::optional<AppUser>) { called = true; });
        // Destroyed before the event loop runs again, so no answer can have reached it yet.
        receiver.reset();

        // The stamp shows the sign-in finished storing its results without the receiver.
        QTRY_COMPARE(pref(kActivity), stamp(0));
        // Gives a late callback time to run, so its absence is meaningful.
        QTest::qWait(50);
        QVERIFY(!called);
        QCOMPARE(pref(kCurrent), QStringLiteral("sara"));
    }

    void keychainAnswersWithoutHanging()
    {
        // The platform secure store, under a test service name.
        KeychainSecureStore store(QStringLiteral("kelvara-test"));
        // A fresh random key, so no earlier run can have stored a value under it.
        const QString key = QStringLiteral("auth.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const auto read = [&] {
            return waitFor<std::optional<QString>>(
                [&](QObject* c, SecureStore::ReadDone done) { store.read(key, c, done); });
        };
        // A missing key reads as nullopt rather than an error.
        QCOMPARE(read(), std::nullopt);
        QElapsedTimer clock;
        clock.start();
        // Only the second read is timed, so a slow first start of the store does not count.
        QCOMPARE(read(), std::nullopt);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
};

// Runs without a GUI application object; the event loop the waits rely on still exists.
QTEST_GUILESS_MAIN(AuthServiceTest)
#include "tst_authservice.moc"
