/*
 * Signs users in against an account service and falls back to a local password verifier when the
 * service cannot be used. The known users and the current user are kept in preferences, while the
 * bearer token is held by m_session over the secure store. Every public call is asynchronous, and
 * answers that are ready at once go through later(), a queued call, so they arrive after the call
 * has returned. checkLoggedIn combines the stored user, the token, a 15-minute inactivity window
 * and the service's current-user endpoint. Account changes send PATCH requests with the token, and
 * a 401 answer ends the session and emits sessionRejected.
 */
#include "core/auth/AuthService.h"

#include "core/auth/Guarded.h"
#include "core/auth/KeychainSecureStore.h"
#include "core/auth/QtHttpTransport.h"
#include "core/config/AppConfig.h"
#include "core/format/FaFormat.h"
#include "core/util/Clock.h"
#include "core/util/IsoTime.h"

#include <algorithm>
#include <sodium.h>
#include <stdexcept>

namespace kelvara {

namespace {

using Json = nlohmann::ordered_json;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// The paths are appended to the configured base address by endpoint().
const QString kLoginPath = QStringLiteral("/api/auth/login");
const QString kMePath = QStringLiteral("/api/auth/me");
const QString kPasswordPath = QStringLiteral("/api/auth/password");
const QString kProfilePath = QStringLiteral("/api/auth/profile");
const QString kLogoutPath = QStringLiteral("/api/auth/logout");

// 15 minutes, that is 900000 ms. Any longer gap since the last activity ends the session at the
// next check.
constexpr qint64 kActivityWindowMs = 15 * 60 * 1000;

// clang-format off
const QString kNewPasswordBlank = QStringLiteral("رمز عبور جدید نمی‌تواند خالی باشد.");
const QString kNewPasswordShort = QStringLiteral("رمز عبور جدید باید حداقل ۷ کاراکتر باشد.");
const QString kNeedsCapital = QStringLiteral("رمز عبور باید حداقل یک حرف انگلیسی بزرگ داشته باشد.");
const QString kNeedsSmall = QStringLiteral("رمز عبور باید حداقل یک حرف انگلیسی کوچک داشته باشد.");
const QString kNeedsDigit = QStringLiteral("رمز عبور باید حداقل یک عدد داشته باشد.");
const QString kNeedsSymbol = QStringLiteral("رمز عبور باید حداقل یک نماد داشته باشد.");
const QString kNoSession = QStringLiteral("نشست حساب کاربری معتبر نیست. لطفاً دوباره وارد حساب شوید.");
const QString kPasswordSessionExpired =
    QStringLiteral("نشست حساب کاربری منقضی شده است. لطفاً دوباره وارد حساب شوید.");
const QString kProfileSessionExpired =
    QStringLiteral("نشست حساب کاربری منقضی شده است. لطفاً دوباره وارد شوید.");
const QString kPasswordFailed = QStringLiteral("تغییر رمز عبور انجام نشد. لطفاً دوباره تلاش کنید.");
const QString kProfileFailed = QStringLiteral("به‌روزرسانی اطلاعات حساب انجام نشد. لطفاً دوباره تلاش کنید.");
const QString kNoConnection = QStringLiteral("ارتباط با سرور برقرار نشد. لطفاً اتصال اینترنت را بررسی کنید.");
// The %1 placeholders take a seconds count, filled in by waitMessage().
const QString kTooManyAttempts = QStringLiteral("تلاش‌های ناموفق بیش از حد مجاز بود. لطفاً %1 ثانیه دیگر دوباره تلاش کنید.");
const QString kTooManyAttemptsLater = QStringLiteral("تلاش‌های ناموفق بیش از حد مجاز بود. لطفاً کمی بعد دوباره تلاش کنید.");
const QString kServerBusy =
    QStringLiteral("سرور حساب کاربری مشغول است. لطفاً %1 ثانیه دیگر دوباره تلاش کنید.");
const QString kServerBusyLater = QStringLiteral("سرور حساب کاربری مشغول است. لطفاً کمی بعد دوباره تلاش کنید.");
// clang-format on

// Seconds the answer asks to wait (Retry-After as seconds or as an HTTP date), when it says so.
std::optional<qint64> retryAfterSeconds(const QByteArray& value)
{
    // A wait is capped at one day, 86400 seconds.
    constexpr qint64 kLongest = 24 * 60 * 60;
    if (value.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The numeric form: "120" gives 120, "-5" gives nullopt, and "100000" is capped at 86400.
    const qint64 seconds = value.toLongLong(&ok);
    if (ok)
        return seconds >= 0 ? std::optional<qint64>(std::min(seconds, kLongest)) : std::nullopt;
    // HTTP dates end in "GMT", which the RFC 2822 reader takes only as a numeric zone.
    QString date = QString::fromLatin1(value);
    // chopped(3) removes only "GMT" and keeps the space, so the text ends in " +0000".
    if (date.endsWith(QLatin1String(" GMT")))
        date = date.chopped(3) + QLatin1String("+0000");
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    // A date already in the past clamps to 1 second, never to 0 or a negative value.
    return std::clamp<qint64>(Clock::current().now().secsTo(at), 1, kLongest);
}

// The user's message for an answer that asks to wait (429, 503), or nullopt for any other answer.
std::optional<QString> waitMessage(const HttpResponse& response)
{
    if (response.status != 429 && response.status != 503)
        return std::nullopt;
    const bool busy = response.status == 503;
    if (const std::optional<qint64> seconds = retryAfterSeconds(response.retryAfter))
        return (busy ? kServerBusy : kTooManyAttempts).arg(fa::toFaDigits(std::max<qint64>(1, *seconds)));
    return busy ? kServerBusyLater : kTooManyAttemptsLater;
}

bool ensureSodium()
{
    // The function-local static runs sodium_init once. A failure is cached too, so every later
    // hash or verify fails the same way.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QString> hashPassword(const QString& password, const PasswordHashCost& cost)
{
    if (!ensureSodium())
        return std::nullopt;
    QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_STRBYTES covers the whole verifier string including its terminating zero.
    char verifier[crypto_pwhash_STRBYTES];
    const int result =
        crypto_pwhash_str(verifier, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          cost.opsLimit, static_cast<size_t>(cost.memLimitBytes));
    // The UTF-8 copy of the password is wiped whether or not hashing succeeded.
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    if (result != 0)
        return std::nullopt;
    // The verifier string is plain ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(verifier);
}

bool verifyPassword(const QString& verifier, const QString& password)
{
    if (!ensureSodium())
        return false;
    const QByteArray stored = verifier.toLatin1();
    // An empty verifier, or one too long to fit in STRBYTES with its terminator, is refused before
    // libsodium reads it.
    if (stored.isEmpty() || stored.size() >= qsizetype(crypto_pwhash_STRBYTES))
        return false;
    QByteArray utf8 = password.toUtf8();
    const bool matches = crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                                  static_cast<unsigned long long>(utf8.size())) == 0;
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    return matches;
}

// How an answer body reads: nothing usable (empty, or JSON that is not an object), an object, or
// text that is not JSON at all.
struct Answer {
    enum class Kind { None, Object, Unreadable };
    Kind kind = Kind::None;
    Json object;
};

Answer readAnswer(const QByteArray& body)
{
    const QByteArray trimmed = body.trimmed();
    // A body of only whitespace counts as empty.
    if (trimmed.isEmpty())
        return {};
    // Parsing with exceptions turned off gives a discarded value on invalid text instead of
    // throwing.
    Json json = Json::parse(trimmed.constBegin(), trimmed.constEnd(), nullptr, false);
    if (json.is_discarded())
        return {Answer::Kind::Unreadable, {}};
    // An array or a scalar counts as None, the same as an empty body.
    if (!json.is_object())
        return {};
    return {Answer::Kind::Object, std::move(json)};
}

// The text under `key`; nullopt when missing or null. Any other type is an unreadable answer.
std::optional<QString> textField(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // Callers catch this as std::exception and treat the whole answer as unusable.
    if (!it->is_string())
        throw std::runtime_error("unexpected value type in answer");
    return QString::fromStdString(it->get<std::string>());
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// The first entry of the first non-empty list among errors.<fields>, as the service wrote it.
std::optional<QString> fieldMessage(const Json& answer, std::initializer_list<const char*> fields)
{
    const auto errors = answer.find("errors");
    if (errors == answer.end() || !errors->is_object())
        return std::nullopt;
    for (const char* field : fields) {
        const auto list = errors->find(field);
        if (list == errors->end() || !list->is_array() || list->empty())
            continue;
        const Json& first = list->front();
        // For example, errors {"password": [], "current_password": ["wrong"]} gives "wrong",
        // because the empty list is skipped. An entry that is not text, such as a number, is
        // returned as its JSON text.
        return QString::fromStdString(first.is_string() ? first.get<std::string>() : first.dump());
    }
    return std::nullopt;
}

std::optional<QString> plainMessage(const Json& answer)
{
    const auto it = answer.find("message");
    if (it == answer.end() || !it->is_string())
        return std::nullopt;
    const QString message = QString::fromStdString(it->get<std::string>());
    // A message that is blank after trimming counts as no message.
    if (message.trimmed().isEmpty())
        return std::nullopt;
    return message;
}

QByteArray jsonBody(const Json& body)
{
    return QByteArray::fromStdString(body.dump());
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QByteArray bearer(const QString& token)
{
    return QByteArrayLiteral("Bearer ") + token.toUtf8();
}

const QByteArray kAccept = QByteArrayLiteral("Accept");
const QByteArray kContentType = QByteArrayLiteral("Content-Type");
const QByteArray kAuthorization = QByteArrayLiteral("Authorization");
const QByteArray kJsonType = QByteArrayLiteral("application/json");

// A change of the signed-in account: PATCH with a JSON body and the bearer token.
HttpRequest accountPatch(const QUrl& url, const QString& token, const Json& body, int timeoutMs)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("PATCH");
    request.url = url;
    // The PATCH requests for password and profile share these three headers.
    request.headers = {{kAccept, kJsonType}, {kContentType, kJsonType}, {kAuthorization, bearer(token)}};
    request.body = jsonBody(body);
    request.timeoutMs = timeoutMs;
    return request;
}

} // namespace

PasswordHashCost PasswordHashCost::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashCost PasswordHashCost::minimum()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

// Exactly one outcome is meant: a user, a refusal (rejected), or an unusable service (offline),
// with problem optionally added to either of the last two.
struct AuthService::RemoteSignInResult {
    std::optional<AppUser> user;
    bool rejected = false;          // the service refused the credentials
    bool offline = false;           // the service was not usable: an offline sign-in may be tried
    std::optional<QString> problem; // the service asked to wait, in the user's words

    // Marks the service as offline and not rejected, which lets signInWithReason try the local
    // verifier.
    static RemoteSignInResult unusable() { return {std::nullopt, false, true, std::nullopt}; }
};

struct AuthService::RemoteCurrentUserResult {
    std::optional<AppUser> user;
    bool unauthorized = false; // the token is no longer valid
    bool offline = false;      // the check was not possible

    // An offline result with no user; checkLoggedIn keeps the stored session on this result.
    static RemoteCurrentUserResult unusable() { return {std::nullopt, false, true}; }
};

AuthService::AuthService(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecureStore> secure,
                         std::shared_ptr<HttpTransport> http, QString baseUrl, Options options,
                         QObject* parent)
    : QObject(parent)
    , m_preferences(std::move(preferences))
    , m_secure(std::move(secure))
    , m_http(std::move(http))
    , m_session(m_secure, m_preferences)
    , m_baseUrl(std::move(baseUrl))
    , m_options(options)
{
    // libsodium is initialised up front. hashPassword and verifyPassword still check the cached
    // result on each call.
    ensureSodium();
}

AuthService::~AuthService() = default;

std::unique_ptr<AuthService> AuthService::createForProgram()
{
    // The program's wiring: preferences in QSettings, secrets in the system keychain, requests
    // through Qt networking, and the base address from AppConfig.
    return std::make_unique<AuthService>(
        QSettingsPreferenceStore::program(), std::make_shared<KeychainSecureStore>(),
        std::make_shared<QtHttpTransport>(), AppConfig::current().accountUrl);
}

void AuthService::later(std::function<void()> step)
{
    // An empty step is dropped. The queued invoke runs the step on a later turn of this object's
    // event loop.
    if (step)
        QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

std::optional<QUrl> AuthService::endpoint(const QString& path) const
{
    // A base that is empty after trimming means no service, and every request path then falls back
    // as offline.
    QString base = m_baseUrl.trimmed();
    if (base.isEmpty())
        return std::nullopt;
    // One trailing slash is removed so that the path's own leading slash does not make a double
    // slash.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + path, QUrl::StrictMode);
    // An address that would send secrets in the clear counts as no usable service.
    if (!isAllowedServiceUrl(url))
        return std::nullopt;
    return url;
}

QString AuthService::preference(const QString& key) const
{
    // A missing preference reads as an empty text.
    return m_preferences->get(key).value_or(QString());
}

// ---- Sign-in ---------------------------------------------------------------------------------

void AuthService::signIn(const QString& login, const QString& password, QObject* context, UserDone done)
{
    // The same sign-in, passing on only the user and dropping the reason.
    signInWithReason(login, password, context, [done = std::move(done)](SignInOutcome outcome) {
        if (done)
            done(std::move(outcome.user));
    });
}

void AuthService::signInWithReason(const QString& login, const QString& password, QObject* context,
                                   SignInDone done)
{
    auto answer = guarded(context, std::move(done));
    const QString trimmedLogin = login.trimmed();
    // Only the login is trimmed; a password of spaces is sent as typed. A blank login or an empty
    // password gives an empty outcome and sends no request.
    if (trimmedLogin.isEmpty() || password.isEmpty()) {
        later([answer] { answer({}); });
        return;
    }

    signInOnline(trimmedLogin, password, [this, trimmedLogin, password, answer](RemoteSignInResult remote) {
        const auto finish = [answer](std::optional<AppUser> user) {
            answer({std::move(user), std::nullopt});
        };
        if (!remote.user) {
            // The local verifier is tried only when the service was unusable and did not refuse.
            // Its wait message is reported only if the local sign-in fails too.
            if (remote.offline && !remote.rejected) {
                signInLocal(trimmedLogin, password,
                            [answer, problem = remote.problem](std::optional<AppUser> user) {
                                answer({user, user ? std::nullopt : problem});
                            });
            } else {
                answer({std::nullopt, remote.problem});
            }
            return;
        }

        const AppUser& server = *remote.user;
        QList<AppUser> list = users();
        const auto storedAt = std::find_if(list.begin(), list.end(),
                                           [&](const AppUser& u) { return u.username == server.username; });
        // Server texts win unless they are empty, in which case the stored ones stay. Both flags
        // always come from the stored record, so a user seen for the first time gets them false.
        const AppUser stored = storedAt != list.end() ? *storedAt : AppUser();
        AppUser merged;
        merged.username = server.username;
        merged.name = server.name.isEmpty() ? stored.name : server.name;
        merged.surname = server.surname.isEmpty() ? stored.surname : server.surname;
        merged.mobile = server.mobile.isEmpty() ? stored.mobile : server.mobile;
        merged.email = server.email.isEmpty() ? stored.email : server.email;
        merged.isAdmin = stored.isAdmin;
        merged.membershipPaid = stored.membershipPaid;
        if (storedAt != list.end())
            *storedAt = merged;
        else
            list.append(merged);
        saveUsers(list);
        // The current user and the list are saved before the background password write starts.
        m_preferences->set(kCurrentUserKey, merged.username);

        // Written in the background: a locked or slow store must not hold the sign-in up.
        saveOfflinePassword(password, merged.username, {});
        // Each sign-in restarts the inactivity window.
        saveLoginActivity();
        finish(merged);
    });
}

void AuthService::signInOnline(const QString& login, const QString& password,
                               std::function<void(RemoteSignInResult)> done)
{
    const std::optional<QUrl> url = endpoint(kLoginPath);
    if (!url) {
        // No usable address counts as an unusable service, so the offline sign-in can still run.
        later([done] { done(RemoteSignInResult::unusable()); });
        return;
    }

    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = *url;
    request.headers = {{kAccept, kJsonType}, {kContentType, kJsonType}};
    request.body = jsonBody(Json{{"login", utf8(login)},
                                 {"password", utf8(password)},
                                 {"device_name", "Dornika Windows"},
                                 {"platform", "windows"}});
    request.timeoutMs = m_options.signInTimeoutMs;

    m_http->send(std::move(request), this, [this, login, done](HttpResponse response) {
        // No answer at all, such as a network failure or a timeout, also allows the offline
        // sign-in.
        if (!response.answered())
            return done(RemoteSignInResult::unusable());
        // 401 and 422 are refusals, which are final: no offline attempt follows.
        if (response.status == 401 || response.status == 422)
            return done({std::nullopt, true, false, std::nullopt});
        // Too many failed attempts: final like a refusal, or the offline way would get round it.
        if (response.status == 429)
            return done({std::nullopt, true, false, waitMessage(response)});
        // Any other failure, 500 or 503 for example, allows an offline attempt and carries a wait
        // message when the answer asked for one.
        if (!isSuccess(response.status)) {
            RemoteSignInResult result = RemoteSignInResult::unusable();
            result.problem = waitMessage(response);
            return done(result);
        }

        std::optional<QString> token;
        std::optional<QString> serverTime;
        AppUser user;
        try {
            const Answer answer = readAnswer(response.body);
            if (answer.kind != Answer::Kind::Object)
                return done(RemoteSignInResult::unusable());
            token = textField(answer.object, "token");
            const auto userObject = answer.object.find("user");
            // A token that is not one (a line break would smuggle header lines into every later
            // request) makes the answer as unusable as a missing one; nothing of it is stored.
            if (!token || !SanctumSession::isWellFormedToken(*token) || userObject == answer.object.end() ||
                !userObject->is_object())
                return done(RemoteSignInResult::unusable());
            const QString username = textField(*userObject, "username").value_or(QString());
            // A blank username in the answer falls back to the trimmed login as typed.
            user.username = username.trimmed().isEmpty() ? login : username;
            user.name = textField(*userObject, "name").value_or(QString());
            user.surname = textField(*userObject, "surname").value_or(QString());
            // The service's "phone" becomes the local mobile.
            user.mobile = textField(*userObject, "phone").value_or(QString());
            user.email = textField(*userObject, "email").value_or(QString());
            const auto time = answer.object.find("server_time");
            if (time != answer.object.end() && time->is_string())
                serverTime = QString::fromStdString(time->get<std::string>());
        } catch (const std::exception&) {
            // A field of the wrong type, thrown by textField, makes the answer unusable instead of
            // reaching the caller.
            return done(RemoteSignInResult::unusable());
        }

        // The session holds the token from here on; the store keeps it across restarts when it
        // can, and a store that is missing, locked or slow does not hold the sign-in up.
        m_session.save(serverTime, *token, this, {});
        done({user, false, false, std::nullopt});
    });
}

void AuthService::signInLocal(const QString& login, const QString& password, UserDone done)
{
    // A login matches by username, mobile or email, so the offline sign-in accepts whatever was
    // typed online.
    const std::optional<AppUser> match = findLocalUserByLogin(users(), login);
    if (!match) {
        later([done] { done(std::nullopt); });
        return;
    }
    readOfflinePassword(match->username,
                        [this, user = *match, password, done](std::optional<QString> verifier) {
                            // No stored verifier means no offline sign-in. That is the case when
                            // this user never signed in online here, or the store could not
                            // answer.
                            if (!verifier || !verifyPassword(*verifier, password))
                                return done(std::nullopt);
                            m_preferences->set(kCurrentUserKey, user.username);
                            saveLoginActivity();
                            done(user);
                        });
}

std::optional<AppUser> AuthService::findLocalUserByLogin(const QList<AppUser>& users, const QString& login)
{
    // Comparisons use trimmed, lower-cased texts, and the first user in list order that matches
    // wins.
    const QString wanted = login.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const AppUser& user : users) {
        if (user.username.trimmed().toLower() == wanted || user.mobile.trimmed().toLower() == wanted ||
            user.email.trimmed().toLower() == wanted)
            return user;
    }
    return std::nullopt;
}

// ---- Offline verifier ------------------------------------------------------------------------

QString AuthService::offlinePasswordKey(const QString& username)
{
    // The username is normalised before encoding, so "User " and "user" share one key. Base64url
    // keeps the key free of '/' and '+'.
    const QByteArray part = username.trimmed().toLower().toUtf8().toBase64(QByteArray::Base64UrlEncoding);
    return kOfflinePasswordKeyPrefix + QString::fromLatin1(part);
}

void AuthService::saveOfflinePassword(const QString& password, const QString& username, Done done)
{
    // Nothing is stored for a blank username or an empty password, but done still runs later.
    if (username.trimmed().isEmpty() || password.isEmpty()) {
        later(std::move(done));
        return;
    }
    // Hashing runs right here on the calling thread; only the store write is asynchronous.
    const std::optional<QString> verifier = hashPassword(password, m_options.hashCost);
    if (!verifier) {
        later(std::move(done));
        return;
    }
    m_secure->write(offlinePasswordKey(username), *verifier, this, std::move(done));
}

void AuthService::readOfflinePassword(const QString& username, SecureStore::ReadDone done)
{
    // A blank username reads as no verifier, without asking the store.
    if (username.trimmed().isEmpty()) {
        later([done] { done(std::nullopt); });
        return;
    }
    m_secure->read(offlinePasswordKey(username), this, std::move(done));
}

// ---- Stored session --------------------------------------------------------------------------

void AuthService::saveLoginActivity()
{
    // The time goes through Clock::current(), so the checks that read it back use the same clock.
    m_preferences->set(kLastActivityKey, IsoTime::format(Clock::current().now()));
}

QList<AppUser> AuthService::users()
{
    const std::optional<QString> stored = m_preferences->get(kUsersKey);
    // The first read stores an empty list "[]" so the key exists from then on.
    if (!stored) {
        m_preferences->set(kUsersKey, QStringLiteral("[]"));
        return {};
    }
    const Json list = Json::parse(utf8(*stored), nullptr, false);
    // Stored text that is not a JSON array reads as no users and is left as it is. The next
    // saveUsers overwrites it.
    if (list.is_discarded() || !list.is_array())
        return {};
    QList<AppUser> result;
    try {
        for (const Json& item : list) {
            // Entries that are not objects are skipped, and users without a username are dropped.
            if (!item.is_object())
                continue;
            AppUser user = AppUser::fromJson(item);
            if (!user.username.trimmed().isEmpty())
                result.append(std::move(user));
        }
    } catch (const std::exception&) {
        // One entry with a wrong value type drops the whole list, not only that entry.
        return {};
    }
    return result;
}

void AuthService::saveUsers(const QList<AppUser>& users)
{
    Json list = Json::array();
    for (const AppUser& user : users)
        list.push_back(user.toJson());
    // The whole list is written back as one JSON text under kUsersKey.
    m_preferences->set(kUsersKey, QString::fromStdString(list.dump()));
}

bool AuthService::hasValidActivitySession()
{
    const QDateTime now = Clock::current().now();
    if (const std::optional<QString> stored = m_preferences->get(kLastActivityKey)) {
        if (const std::optional<QDateTime> last = IsoTime::parse(*stored))
            return last->msecsTo(now) < kActivityWindowMs;
    }
    // With no stamp, or one that cannot be read, a stamp is started now and the session counts as
    // fresh.
    m_preferences->set(kLastActivityKey, IsoTime::format(now));
    return true;
}

void AuthService::clearExpiredSession(Done done)
{
    // Everything but the stored token goes at once, the session's own token included, so the
    // session is over without waiting for a secure store that may be slow or never answer.
    m_preferences->remove(kCurrentUserKey);
    m_preferences->remove(kLastActivityKey);
    m_session.clear(this, {});
    later(std::move(done));
}

void AuthService::hasAnyStoredSession(BoolDone done)
{
    // A stored current user counts as a session without asking the secure store.
    if (!preference(kCurrentUserKey).trimmed().isEmpty()) {
        later([done] { done(true); });
        return;
    }
    // Any token counts here, even a blank one.
    m_session.token(this, [done](std::optional<QString> token) { done(token.has_value()); });
}

void AuthService::touchActivity(QObject* context, Done done)
{
    auto finish = guarded(context, std::move(done));
    hasAnyStoredSession([this, finish](bool stored) {
        // Activity is recorded only while some session exists, so an event after sign-out does not
        // start a new window.
        if (stored)
            saveLoginActivity();
        finish();
    });
}

// ---- Restore check ---------------------------------------------------------------------------

void AuthService::isLoggedIn(QObject* context, BoolDone done)
{
    checkLoggedIn(guarded(context, std::move(done)));
}

void AuthService::checkLoggedIn(BoolDone done)
{
    // Read before the token request, so the check uses the current user as it was when the call
    // was made.
    const bool hasUser = !preference(kCurrentUserKey).trimmed().isEmpty();
    m_session.token(this, [this, hasUser, done](std::optional<QString> token) {
        const bool hasToken = token && !token->trimmed().isEmpty();
        // Neither a user nor a token means no session, and nothing is cleared.
        if (!hasUser && !hasToken)
            return done(false);
        // The inactivity window is checked before any request; an expired one clears the session
        // without contacting the service.
        if (!hasValidActivitySession()) {
            clearExpiredSession([done] { done(false); });
            return;
        }
        // A user without a token, as after an offline sign-in, stays signed in without contacting
        // the service.
        if (!hasToken)
            return done(true);
        fetchCurrentUserOnline(*token, [this, hasUser, done](RemoteCurrentUserResult remote) {
            if (remote.unauthorized) {
                clearExpiredSession([done] { done(false); });
                return;
            }
            // Without an answer a stored session survives: the service may just be out of reach.
            done(remote.user.has_value() || hasUser);
        });
    });
}

void AuthService::fetchCurrentUserOnline(const QString& token,
                                         std::function<void(RemoteCurrentUserResult)> done)
{
    const std::optional<QUrl> url = endpoint(kMePath);
    // A blank token is treated like no service, so no request is sent.
    if (!url || token.trimmed().isEmpty()) {
        later([done] { done(RemoteCurrentUserResult::unusable()); });
        return;
    }

    HttpRequest request;
    request.method = QByteArrayLiteral("GET");
    request.url = *url;
    request.headers = {{kAccept, kJsonType}, {kAuthorization, bearer(token)}};
    request.timeoutMs = m_options.currentUserTimeoutMs;

    m_http->send(std::move(request), this, [this, done](HttpResponse response) {
        if (!response.answered())
            return done(RemoteCurrentUserResult::unusable());
        // The session's token is cleared first, and sessionRejected is emitted before the caller
        // learns the result. checkLoggedIn then removes the rest.
        if (response.status == 401) {
            m_session.clear(this, [this, done] {
                Q_EMIT sessionRejected();
                done({std::nullopt, true, false});
            });
            return;
        }
        if (!isSuccess(response.status))
            return done(RemoteCurrentUserResult::unusable());

        AppUser merged;
        QList<AppUser> list;
        try {
            const Answer answer = readAnswer(response.body);
            if (answer.kind != Answer::Kind::Object)
                return done(RemoteCurrentUserResult::unusable());
            const auto userObject = answer.object.find("user");
            if (userObject == answer.object.end() || !userObject->is_object())
                return done(RemoteCurrentUserResult::unusable());
            // Unlike sign-in, this answer must carry its own non-blank username; the login is not
            // used as a fallback.
            const std::optional<QString> username = textField(*userObject, "username");
            if (!username || username->trimmed().isEmpty())
                return done(RemoteCurrentUserResult::unusable());

            list = users();
            const auto storedAt = std::find_if(list.begin(), list.end(),
                                               [&](const AppUser& u) { return u.username == *username; });
            const AppUser stored = storedAt != list.end() ? *storedAt : AppUser();
            merged.username = *username;
            // Here only a missing or null field keeps the stored value. A present but empty text
            // from the service replaces it, unlike during sign-in.
            merged.name = textField(*userObject, "name").value_or(stored.name);
            merged.surname = textField(*userObject, "surname").value_or(stored.surname);
            merged.email = textField(*userObject, "email").value_or(stored.email);
            merged.mobile = textField(*userObject, "phone").value_or(stored.mobile);
            merged.isAdmin = stored.isAdmin;
            merged.membershipPaid = stored.membershipPaid;
            if (storedAt != list.end())
                *storedAt = merged;
            else
                list.append(merged);
        } catch (const std::exception&) {
            return done(RemoteCurrentUserResult::unusable());
        }

        // A successful check updates the list, sets the current user and restarts the inactivity
        // window, just as a sign-in does.
        saveUsers(list);
        m_preferences->set(kCurrentUserKey, merged.username);
        saveLoginActivity();
        done({merged, false, false});
    });
}

void AuthService::currentUser(QObject* context, UserDone done)
{
    auto finish = guarded(context, std::move(done));
    checkLoggedIn([this, finish](bool loggedIn) {
        const QString current = preference(kCurrentUserKey);
        // Read after the check, which may have changed or removed the current user.
        if (!loggedIn || current.trimmed().isEmpty())
            return finish(std::nullopt);
        // The current user must also be in the saved list; otherwise no user is returned even
        // though the check passed.
        for (const AppUser& user : users()) {
            if (user.username == current)
                return finish(user);
        }
        finish(std::nullopt);
    });
}

// ---- Account changes -------------------------------------------------------------------------

std::optional<QString> AuthService::newPasswordProblem(const QString& newPassword)
{
    // The checks run in a fixed order and the first failure is reported: blank, shorter than 7,
    // then missing capital, small letter, digit or symbol. For example, "abcdefg1" reports the
    // missing capital.
    if (newPassword.trimmed().isEmpty())
        return kNewPasswordBlank;
    if (newPassword.size() < 7)
        return kNewPasswordShort;
    bool capital = false;
    bool small = false;
    bool digit = false;
    bool symbol = false;
    for (const QChar c : newPassword) {
        // The length and the loop count UTF-16 code units. Letters and digits count only in their
        // ASCII ranges.
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            capital = true;
        else if (u >= u'a' && u <= u'z')
            small = true;
        else if (u >= u'0' && u <= u'9')
            digit = true;
        else if (!c.isSpace())
            symbol = true; // anything else, a Persian letter too
    }
    if (!capital)
        return kNeedsCapital;
    if (!small)
        return kNeedsSmall;
    if (!digit)
        return kNeedsDigit;
    if (!symbol)
        return kNeedsSymbol;
    return std::nullopt;
}

void AuthService::changePassword(const QString& currentPassword, const QString& newPassword,
                                 const QString& username, QObject* context, MessageDone done)
{
    auto finish = guarded(context, std::move(done));
    if (std::optional<QString> problem = newPasswordProblem(newPassword)) {
        // A rule failure is reported without reading the token or contacting the service.
        later([finish, problem] { finish(problem); });
        return;
    }

    m_session.token(this, [this, currentPassword, newPassword, username,
                           finish](std::optional<QString> token) {
        // Without a token, for example after an offline sign-in, account changes cannot be sent.
        if (!token || token->trimmed().isEmpty())
            return finish(kNoSession);
        const std::optional<QUrl> url = endpoint(kPasswordPath);
        if (!url)
            return finish(kNoConnection);

        HttpRequest request = accountPatch(*url, *token,
                                           Json{{"current_password", utf8(currentPassword)},
                                                {"password", utf8(newPassword)},
                                                {"password_confirmation", utf8(newPassword)}},
                                           m_options.otherTimeoutMs);

        m_http->send(std::move(request), this, [this, newPassword, username, finish](HttpResponse response) {
            if (!response.answered())
                return finish(kNoConnection);
            if (response.status == 401) {
                clearExpiredSession([this, finish] {
                    Q_EMIT sessionRejected();
                    finish(kPasswordSessionExpired);
                });
                return;
            }
            // A 429 or 503 wait message is given before the body is read.
            if (std::optional<QString> wait = waitMessage(response))
                return finish(wait);
            const Answer answer = readAnswer(response.body);
            // A body that is not JSON is reported as a connection problem rather than as a
            // refusal.
            if (answer.kind == Answer::Kind::Unreadable)
                return finish(kNoConnection);
            if (answer.kind == Answer::Kind::None)
                return finish(kPasswordFailed);
            // Success is judged only after the body is known to be a JSON object.
            if (isSuccess(response.status)) {
                // The new verifier replaces the old one, so the next offline sign-in needs the new
                // password.
                saveOfflinePassword(newPassword, username, {});
                saveLoginActivity();
                return finish(std::nullopt);
            }
            // A message for a field is preferred over the general message, and the new password's
            // field is looked at before the current one's.
            if (std::optional<QString> message =
                    fieldMessage(answer.object, {"password", "current_password"}))
                return finish(message);
            if (std::optional<QString> message = plainMessage(answer.object))
                return finish(message);
            finish(kPasswordFailed);
        });
    });
}

void AuthService::updateProfile(const QString& name, const QString& surname, const QString& username,
                                QObject* context, MessageDone done)
{
    auto finish = guarded(context, std::move(done));
    // The trimmed texts are sent, and they also stand in for fields the answer leaves out.
    const QString sentName = name.trimmed();
    const QString sentSurname = surname.trimmed();
    const QString wantedUsername = username.trimmed();

    m_session.token(this, [this, sentName, sentSurname, wantedUsername,
                           finish](std::optional<QString> token) {
        if (!token || token->trimmed().isEmpty())
            return finish(kNoSession);
        const std::optional<QUrl> url = endpoint(kProfilePath);
        if (!url)
            return finish(kNoConnection);

        HttpRequest request =
            accountPatch(*url, *token, Json{{"name", utf8(sentName)}, {"surname", utf8(sentSurname)}},
                         m_options.otherTimeoutMs);

        m_http->send(
            std::move(request), this,
            [this, sentName, sentSurname, wantedUsername, finish](HttpResponse response) {
                if (!response.answered())
                    return finish(kNoConnection);
                if (response.status == 401) {
                    clearExpiredSession([this, finish] {
                        Q_EMIT sessionRejected();
                        finish(kProfileSessionExpired);
                    });
                    return;
                }
                if (std::optional<QString> wait = waitMessage(response))
                    return finish(wait);
                const Answer answer = readAnswer(response.body);
                if (answer.kind == Answer::Kind::Unreadable)
                    return finish(kNoConnection);
                if (answer.kind == Answer::Kind::None)
                    return finish(kProfileFailed);
                if (!isSuccess(response.status)) {
                    if (std::optional<QString> message = fieldMessage(answer.object, {"name", "surname"}))
                        return finish(message);
                    if (std::optional<QString> message = plainMessage(answer.object))
                        return finish(message);
                    return finish(kProfileFailed);
                }

                // The local record changes only when the answer holds a user object and
                // wantedUsername is in the list. Otherwise the change still reports success.
                const auto userObject = answer.object.find("user");
                if (userObject != answer.object.end() && userObject->is_object()) {
                    QList<AppUser> list = users();
                    const auto storedAt = std::find_if(list.begin(), list.end(), [&](const AppUser& u) {
                        return u.username == wantedUsername;
                    });
                    if (storedAt != list.end()) {
                        try {
                            *storedAt =
                                storedAt->copyWith(textField(*userObject, "email").value_or(storedAt->email),
                                                   textField(*userObject, "phone").value_or(storedAt->mobile),
                                                   textField(*userObject, "name").value_or(sentName),
                                                   textField(*userObject, "surname").value_or(sentSurname));
                        } catch (const std::exception&) {
                            // A field of the wrong type in an otherwise successful answer is
                            // reported as a connection problem, and the list is not saved.
                            return finish(kNoConnection);
                        }
                        saveUsers(list);
                    }
                }
                // Reached for every successful answer, whether or not the local record was
                // updated.
                saveLoginActivity();
                finish(std::nullopt);
            });
    });
}

// ---- Sign-out --------------------------------------------------------------------------------

void AuthService::signOut(QObject* context, Done done)
{
    auto finish = guarded(context, std::move(done));
    m_session.token(this, [this, finish](std::optional<QString> token) {
        // The logout request is sent only when a non-blank token and a usable address exist.
        if (token && !token->trimmed().isEmpty()) {
            if (const std::optional<QUrl> url = endpoint(kLogoutPath)) {
                HttpRequest request;
                request.method = QByteArrayLiteral("POST");
                request.url = *url;
                request.headers = {{kAccept, kJsonType}, {kAuthorization, bearer(*token)}};
                request.timeoutMs = m_options.otherTimeoutMs;
                // The answer does not matter: the session ends here either way, and the user is
                // not kept waiting on a slow service.
                m_http->send(std::move(request), this, {});
            }
        }
        // The session is cleared even when no token was stored or no request could be sent.
        clearExpiredSession(finish);
    });
}

} // namespace kelvara
