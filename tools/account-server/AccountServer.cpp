/*
 * Serves an account HTTP API over TCP. Each accepted socket becomes an HttpConnection whose
 * requests go to dispatch, which matches a fixed route table, requires a bearer token on every
 * route but login, and answers through a Reply callback that writes JSON only if the connection
 * still exists. Password checks and hashing run on a thread pool through offload and startHashes,
 * at most m_hashThreads at once, and their results come back to the server's thread by a queued
 * call. admit and settle bracket every password check: admit refuses while a failure limiter asks
 * to wait or the queue is full, and settle reports the outcome. Store failures caught by
 * guardedStep answer 500.
 */
#include "AccountServer.h"

#include "PasswordHasher.h"
#include "PasswordRules.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

namespace kelvara::accounts {

namespace {

using Answer = AccountServer::Answer;

// Longest name or surname accepted after trimming, counted in UTF-16 code units as QString::size
// counts them.
constexpr qsizetype kMaxNameLength = 100;

const QString kNotFound = QStringLiteral("مسیر درخواستی پیدا نشد.");
// clang-format off
const QString kTooManyFailures = QStringLiteral("تلاش‌های ناموفق بیش از حد مجاز بود. لطفاً %1 ثانیه دیگر دوباره تلاش کنید.");
const QString kBusy = QStringLiteral("سرور حساب کاربری مشغول است. لطفاً %1 ثانیه دیگر دوباره تلاش کنید.");
// clang-format on
const QString kSessionInvalid = QStringLiteral("نشست حساب کاربری معتبر نیست. لطفاً دوباره وارد حساب شوید.");

// A plain answer carries its text under "message"; the status goes into Answer as given.
Answer message(int status, const QString& text)
{
    return {status, QJsonObject{{QStringLiteral("message"), text}}};
}

// Field refusals: "message" repeats the first one, "errors" lists them by field.
class FieldErrors {
public:
    // The first text ever added becomes the top-level message, and each field keeps its texts in
    // order as a JSON array, so a field refused twice lists both.
    void add(const QString& field, const QString& text)
    {
        if (m_first.isEmpty())
            m_first = text;
        QJsonArray list = m_errors.value(field).toArray();
        list.append(text);
        m_errors.insert(field, list);
    }
    bool isEmpty() const { return m_errors.isEmpty(); }
    // Always 422, the status used for every refused field, including a body that is not an object
    // and a wrong password.
    Answer answer() const
    {
        return {422, QJsonObject{{QStringLiteral("message"), m_first}, {QStringLiteral("errors"), m_errors}}};
    }

private:
    QString m_first;
    QJsonObject m_errors;
};

// The body as a JSON object, or the 422 answer for a body that is not one.
std::optional<QJsonObject> jsonBody(const HttpRequest& request, Answer& refusal)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // Both a parse error and valid JSON that is an array or scalar fall through to the refusal;
    // refusal is written only when nullopt is returned.
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    FieldErrors errors;
    errors.add(QStringLiteral("body"), QStringLiteral("بدنه درخواست باید یک شیء JSON باشد."));
    refusal = errors.answer();
    return std::nullopt;
}

// A missing or non-text value reads as empty text, which every field then refuses in its own words.
QString field(const QJsonObject& body, const QString& key)
{
    return body.value(key).toString();
}

// The store's mobile goes out under "phone"; no hash or token is part of it.
QJsonObject userJson(const AccountUser& user)
{
    return {{QStringLiteral("username"), user.username},
            {QStringLiteral("name"), user.name},
            {QStringLiteral("surname"), user.surname},
            {QStringLiteral("phone"), user.mobile},
            {QStringLiteral("email"), user.email}};
}

// Whole seconds to wait, rounded up, at least one.
int seconds(double ms)
{
    // Example: 1 ms gives ceil(0.001) = 1, 2500 ms gives 3, and 0 ms gives 1 through the max, so a
    // retry wait is never zero.
    return std::max(1, int(std::ceil(ms / 1000.0)));
}

QString persianDigits(int value)
{
    // Each digit is shifted by its offset from '0' onto U+06F0, so 42 becomes U+06F4 U+06F2; both
    // callers pass a result of seconds, at least one, so every character is a digit.
    QString text = QString::number(value);
    for (QChar& c : text)
        c = QChar(u'\u06F0' + (c.unicode() - u'0'));
    return text;
}

Answer tooManyFailures(int retryAfter)
{
    // 429 with the wait both in the text and in retryAfterSeconds, which the connection receives
    // along with the body.
    Answer answer = message(429, kTooManyFailures.arg(persianDigits(retryAfter)));
    answer.retryAfterSeconds = retryAfter;
    return answer;
}

Answer busy(int retryAfter)
{
    // 503 when the hash queue is full, with the same wait in retryAfterSeconds.
    Answer answer = message(503, kBusy.arg(persianDigits(retryAfter)));
    answer.retryAfterSeconds = retryAfter;
    return answer;
}

// The client address whose failures count together: an IPv4 address, or the /64 network of an
// IPv6 one (one machine usually holds a whole /64).
QString addressKey(const HttpConnection* connection)
{
    QHostAddress address = connection ? connection->peerAddress() : QHostAddress();
    bool isV4 = false;
    // An IPv4-mapped IPv6 address also reads as IPv4 here, so a dual-stack socket counts together
    // with plain IPv4 clients.
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Zeroing bytes 8 to 15 keeps the first 64 bits: 2001:db8:1:2:a:b:c:d becomes 2001:db8:1:2::
    // with "/64" appended.
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString userKey(const QString& username)
{
    // Lower-cased so that the same username typed in any case shares one failure count.
    return QStringLiteral("user:") + username.toLower();
}

Answer internalError()
{
    return message(500, QStringLiteral("خطای داخلی سرور. لطفاً دوباره تلاش کنید."));
}

// Runs a step that touches the store; a failure there answers 500.
Answer guardedStep(const std::function<Answer()>& step)
{
    // Only std::exception is caught; without one the step's own answer passes through unchanged.
    try {
        return step();
    } catch (const std::exception& error) {
        // Only the store's own text: values are bound, never part of the statement.
        std::cerr << "kelvara-account-server: " << error.what() << std::endl;
        return internalError();
    }
}

} // namespace

AccountServer::AccountServer(AccountStore& store, QObject* parent)
    : AccountServer(store, Limits(), parent)
{
}

AccountServer::AccountServer(AccountStore& store, Limits limits, QObject* parent)
    : QTcpServer(parent)
    , m_store(store)
    , m_limits(limits)
    , m_userFailures(limits.failuresPerUser, qint64(limits.failureWindowSeconds) * 1000, true)
    , m_addressFailures(limits.failuresPerAddress, qint64(limits.failureWindowSeconds) * 1000, false)
{
    // Zero or a negative hashThreads takes the machine's thread count clamped to
    // 1..kMaxHashThreads; the pool and the running-hash count share this cap.
    m_hashThreads = limits.hashThreads > 0 ? limits.hashThreads
                                           : std::clamp(QThread::idealThreadCount(), 1, kMaxHashThreads);
    m_hashing.setMaxThreadCount(m_hashThreads);
    // m_clock is the time base passed to both limiters by admit and settle.
    m_clock.start();
    // A burst of clients must wait to be accepted rather than have their connections dropped.
    setListenBacklogSize(1024);
    // Only the decoy is built here; every later hash runs on the pool.
    PasswordHasher::initialize();
}

AccountServer::~AccountServer()
{
    // Pool tasks not yet started are removed, then running ones are awaited, so no worker still
    // runs code holding this once the destructor is done.
    m_hashing.clear();
    m_hashing.waitForDone();
}

void AccountServer::incomingConnection(qintptr descriptor)
{
    // Deleted here only when the descriptor cannot be adopted; otherwise it goes to the
    // HttpConnection.
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Each request goes through dispatch; the reply holds the connection by QPointer, so an answer
    // that arrives after the connection is deleted is discarded.
    auto* connection = new HttpConnection(
        socket, m_limits.connection,
        [this](HttpConnection* connection, const HttpRequest& request) {
            dispatch(connection, request,
                     [target = QPointer<HttpConnection>(connection)](const Answer& answer) {
                         if (target)
                             target->answer(answer.status,
                                            QJsonDocument(answer.body).toJson(QJsonDocument::Compact),
                                            answer.retryAfterSeconds);
                     });
        },
        this);
    // m_connections keeps arrival order, so the oldest connections sit at its front.
    m_connections.append(connection);
    // On finishing, the entry leaves the list, queued hashes of departed clients are dropped, and
    // accepting resumes once the count is below the limit.
    connect(connection, &HttpConnection::finished, this, [this, connection] {
        m_connections.removeOne(connection);
        dropAbandonedHashes();
        if (m_connections.size() < m_limits.maxConnections)
            resumeAccepting();
    });
    // Up to maxConnections connections are kept as they are; with a limit of 2, the third arrival
    // leads to the eviction below.
    if (m_connections.size() <= m_limits.maxConnections)
        return;
    // The search skips the newcomer at the back and finds the oldest connection still waiting,
    // which is dropped to make room.
    const auto oldest =
        std::find_if(m_connections.begin(), std::prev(m_connections.end()),
                     [](const QPointer<HttpConnection>& open) { return open && open->isWaiting(); });
    if (oldest != std::prev(m_connections.end())) {
        (*oldest)->drop();
        return;
    }
    // Every connection is being answered: the newcomer goes, and further clients wait in the
    // listen queue until one is done.
    connection->drop();
    // Accepting stays paused until a finished handler sees fewer than maxConnections open.
    pauseAccepting();
}

// Queues work for the pool: it runs on a worker, and its result and duration are packed into a
// closure that the server's thread runs to update m_hashMs and pass the result to then inside
// guardedStep. dropped is called when work threw, and by dropAbandonedHashes when the job is
// discarded before it starts.
template <typename Result>
void AccountServer::offload(HttpConnection* connection, std::function<Result()> work,
                            std::function<Answer(Result)> then, const Reply& reply,
                            std::function<void()> dropped)
{
    HashJob job;
    job.connection = connection;
    job.dropped = dropped;
    job.work = [this, work = std::move(work), then = std::move(then), reply,
                dropped]() -> std::function<void()> {
        QElapsedTimer clock;
        clock.start();
        // An exception in work leaves result empty; it is logged on the worker and becomes a 500
        // on the server's thread.
        std::optional<Result> result;
        try {
            result = work();
        } catch (const std::exception& error) {
            std::cerr << "kelvara-account-server: " << error.what() << std::endl;
        }
        const qint64 tookMs = clock.elapsed();
        return [this, then, reply, dropped, tookMs, result = std::move(result)] {
            // Moving average of hash time, each new sample weighted 0.2: from 100 ms, one 200 ms
            // run gives 120 ms. admit uses it to estimate the busy wait.
            m_hashMs = 0.8 * m_hashMs + 0.2 * double(tookMs);
            if (!result) {
                // dropped settles what admit began, so each begin in admit still gets its end
                // before the 500.
                dropped();
                return reply(internalError());
            }
            reply(guardedStep([&] { return then(*result); }));
        };
    };
    m_waitingHashes.push_back(std::move(job));
    startHashes();
}

void AccountServer::startHashes()
{
    // Jobs of clients already gone are removed before any job starts.
    dropAbandonedHashes();
    // Starts jobs in queue order until all m_hashThreads slots are busy or the queue is empty.
    while (m_runningHashes < m_hashThreads && !m_waitingHashes.empty()) {
        HashJob job = std::move(m_waitingHashes.front());
        m_waitingHashes.pop_front();
        ++m_runningHashes;
        // The work runs on a worker; its done closure is queued to this object's thread, where the
        // slot is released, the answer sent, and the next job started.
        m_hashing.start([this, work = std::move(job.work)] {
            std::function<void()> done = work();
            QMetaObject::invokeMethod(
                this,
                [this, done = std::move(done)] {
                    --m_runningHashes;
                    done();
                    startHashes();
                },
                Qt::QueuedConnection);
        });
    }
}

void AccountServer::dropAbandonedHashes()
{
    // Asking a connection can end it, which comes back here: the outer call does the work.
    if (m_droppingHashes)
        return;
    m_droppingHashes = true;
    // A client that has gone gets no answer, so its hash is not worth a worker's time or memory.
    std::vector<std::function<void()>> dropped;
    for (auto it = m_waitingHashes.begin(); it != m_waitingHashes.end();) {
        // A null QPointer means the connection object is gone; clientHasGone covers a connection
        // that still exists but whose client has left.
        if (!it->connection || it->connection->clientHasGone()) {
            dropped.push_back(std::move(it->dropped));
            it = m_waitingHashes.erase(it);
        } else {
            ++it;
        }
    }
    // The flag is cleared and the callbacks run only after the scan, so a callback that comes back
    // here finds the queue already settled.
    m_droppingHashes = false;
    for (const std::function<void()>& done : dropped) {
        if (done)
            done();
    }
}

std::optional<AccountServer::Answer> AccountServer::admit(const Attempt& attempt)
{
    // Checks of clients that have gone count no more.
    dropAbandonedHashes();
    // The longer wait of the two limiters wins: 5 s for the user and 30 s for the address answer
    // 429 with 30.
    const qint64 now = m_clock.elapsed();
    const qint64 waitMs =
        std::max(m_userFailures.waitMs(attempt.user, now), m_addressFailures.waitMs(attempt.address, now));
    if (waitMs > 0)
        return tooManyFailures(seconds(double(waitMs)));
    // Example: 10 waiting, 2 running, m_hashMs 300 and 4 threads give 12 × 300 / 4 = 900 ms,
    // rounded up to 1 s.
    if (qsizetype(m_waitingHashes.size()) >= m_limits.maxWaitingHashes) {
        // Until the line ahead has gone through the workers.
        const double aheadMs =
            double(m_waitingHashes.size() + size_t(m_runningHashes)) * m_hashMs / m_hashThreads;
        return busy(seconds(aheadMs));
    }
    // Refusals above return before begin, so only admitted attempts must later be closed by
    // settle.
    m_userFailures.begin(attempt.user);
    m_addressFailures.begin(attempt.address);
    return std::nullopt;
}

void AccountServer::settle(const Attempt& attempt, AttemptLimiter::Outcome outcome)
{
    const qint64 now = m_clock.elapsed();
    m_userFailures.end(attempt.user, outcome, now);
    m_addressFailures.end(attempt.address, outcome, now);
}

void AccountServer::dispatch(HttpConnection* connection, const HttpRequest& request, const Reply& reply)
{
    enum class Action { Login, Me, Password, Profile, Logout };
    struct Route {
        const char* path;
        const char* method;
        Action action;
    };
    static const Route routes[] = {
        {"/api/auth/login", "POST", Action::Login},        {"/api/auth/me", "GET", Action::Me},
        {"/api/auth/password", "PATCH", Action::Password}, {"/api/auth/profile", "PATCH", Action::Profile},
        {"/api/auth/logout", "POST", Action::Logout},
    };
    // The route is found by path first, so a known path with another method gets 405 and an
    // unknown path 404.
    const auto route = std::find_if(std::begin(routes), std::end(routes), [&](const Route& candidate) {
        return request.path == QLatin1String(candidate.path);
    });
    if (route == std::end(routes))
        return reply(message(404, kNotFound));
    if (request.method != route->method)
        return reply(message(405, QStringLiteral("این روش درخواست برای این مسیر پذیرفته نیست.")));
    // Login needs no token; every other route needs a valid session first.
    if (route->action == Action::Login)
        return login(connection, request, reply);

    std::optional<Session> current;
    // session runs inside guardedStep: a store failure there leaves current empty and sends 500,
    // and a missing session sends the prepared 401.
    const Answer refused = guardedStep([&] {
        current = session(request);
        return message(401, kSessionInvalid);
    });
    if (!current)
        return reply(refused);
    // Logout is the only action left to reach default.
    switch (route->action) {
    case Action::Me:
        return reply(me(*current));
    case Action::Password:
        return changePassword(connection, request, *current, reply);
    case Action::Profile:
        return reply(guardedStep([&] { return updateProfile(request, *current); }));
    default:
        return reply(guardedStep([&] { return logout(*current); }));
    }
}

std::optional<AccountServer::Session> AccountServer::session(const HttpRequest& request)
{
    const QByteArray authorization = request.header("authorization");
    const QByteArray scheme = "bearer ";
    // The scheme name is case-insensitive (RFC 9110).
    if (authorization.size() <= scheme.size() || authorization.first(scheme.size()).toLower() != scheme)
        return std::nullopt;
    // Example: "Bearer abc " yields token "abc", as the prefix is compared case-insensitively and
    // the rest trimmed.
    const QString token = QString::fromLatin1(authorization.sliced(scheme.size()).trimmed());
    std::optional<AccountUser> user = m_store.userForToken(token);
    if (!user)
        return std::nullopt;
    return Session{token, *user};
}

void AccountServer::login(HttpConnection* connection, const HttpRequest& request, const Reply& reply)
{
    Answer refusal;
    const std::optional<QJsonObject> body = jsonBody(request, refusal);
    if (!body)
        return reply(refusal);
    // login is trimmed but password is not, so spaces around a password count.
    const QString login = field(*body, QStringLiteral("login")).trimmed();
    const QString password = field(*body, QStringLiteral("password"));
    FieldErrors errors;
    if (login.isEmpty())
        errors.add(QStringLiteral("login"),
                   QStringLiteral("نام کاربری، شماره موبایل یا ایمیل را وارد کنید."));
    if (password.isEmpty())
        errors.add(QStringLiteral("password"), QStringLiteral("رمز عبور را وارد کنید."));
    if (!errors.isEmpty())
        return reply(errors.answer());

    std::optional<AccountCredentials> found;
    const Answer failed = guardedStep([&] {
        found = m_store.findLogin(login);
        return Answer();
    });
    // failed differs from 200 only when guardedStep replaced the step's answer with the 500.
    if (failed.status != 200)
        return reply(failed);
    // Failures count per user, whichever of its logins was typed; an unknown login by its text.
    const Attempt attempt{found ? userKey(found->user.username) : QStringLiteral("login:") + login.toLower(),
                          addressKey(connection)};
    if (std::optional<Answer> refused = admit(attempt))
        return reply(*refused);
    // An unknown login costs one hash as well, so the answer time does not tell whether it exists.
    const std::string hash = found ? found->passwordHash : PasswordHasher::decoy();
    // The hash and password are copied into the worker closure; found and attempt go to the
    // follow-up that runs on the server's thread.
    offload<bool>(
        connection, [hash, password] { return PasswordHasher::verify(hash, password); },
        [this, found, attempt](bool matches) -> Answer {
            // Settled before the answer is built, so the limiter has the outcome even if
            // issueToken then throws and the answer becomes 500.
            settle(attempt,
                   found && matches ? AttemptLimiter::Outcome::Succeeded : AttemptLimiter::Outcome::Failed);
            // The password may have changed while it was being checked.
            if (!found || !matches || m_store.passwordHash(found->user.username) != found->passwordHash) {
                // 422 like any other refused field; 401 is kept for missing or dead tokens.
                FieldErrors refused;
                refused.add(QStringLiteral("login"), QStringLiteral("نام کاربری یا رمز عبور درست نیست."));
                return refused.answer();
            }
            // Reached only with a verified hash that is still the stored one; each successful
            // login issues a new token.
            return {200, QJsonObject{{QStringLiteral("token"), m_store.issueToken(found->user.username)},
                                     {QStringLiteral("user"), userJson(found->user)},
                                     {QStringLiteral("server_time"),
                                      QDateTime::currentDateTime().toString(Qt::ISODateWithMs)}}};
        },
        reply, [this, attempt] { settle(attempt, AttemptLimiter::Outcome::NotChecked); });
}

AccountServer::Answer AccountServer::me(const Session& session)
{
    // Answers from the user read during the token check; the store is not read again.
    return {200, QJsonObject{{QStringLiteral("user"), userJson(session.user)}}};
}

void AccountServer::changePassword(HttpConnection* connection, const HttpRequest& request,
                                   const Session& session, const Reply& reply)
{
    Answer refusal;
    const std::optional<QJsonObject> body = jsonBody(request, refusal);
    if (!body)
        return reply(refusal);
    const QString current = field(*body, QStringLiteral("current_password"));
    const QString password = field(*body, QStringLiteral("password"));
    const QString confirmation = field(*body, QStringLiteral("password_confirmation"));

    FieldErrors errors;
    // Only the first password problem is listed: a rule refusal hides a confirmation mismatch.
    if (const QString rule = passwordRuleMessage(password); !rule.isEmpty())
        errors.add(QStringLiteral("password"), rule);
    else if (confirmation != password)
        errors.add(QStringLiteral("password"), QStringLiteral("تکرار رمز عبور با رمز عبور جدید یکسان نیست."));
    // Without a current password the answer leaves before admit, so nothing is counted; any
    // new-password errors go along with it.
    if (current.isEmpty()) {
        errors.add(QStringLiteral("current_password"), QStringLiteral("رمز عبور فعلی را وارد کنید."));
        return reply(errors.answer());
    }

    std::string stored;
    const Answer failed = guardedStep([&] {
        // Read on the server's thread before queuing; the later replacement checks against this
        // same value.
        stored = m_store.passwordHash(session.user.username);
        return Answer();
    });
    if (failed.status != 200)
        return reply(failed);

    struct Checked {
        bool currentMatches = false;
        std::string newHash; // made only when everything else passed
    };
    // A wrong current password is a guess like a wrong sign-in, and counts with them.
    const Attempt attempt{userKey(session.user.username), addressKey(connection)};
    if (std::optional<Answer> refused = admit(attempt))
        return reply(*refused);
    // Field errors still cost a check of the current password, but no new hash is made for a
    // request that will be refused anyway.
    const bool wantsHash = errors.isEmpty();
    offload<Checked>(
        connection,
        [stored, current, password, wantsHash] {
            Checked checked;
            // An empty stored hash never matches, whatever was typed.
            checked.currentMatches = !stored.empty() && PasswordHasher::verify(stored, current);
            if (checked.currentMatches && wantsHash)
                checked.newHash = PasswordHasher::hash(password);
            return checked;
        },
        [this, errors, session, stored, attempt](Checked checked) mutable -> Answer {
            settle(attempt, checked.currentMatches ? AttemptLimiter::Outcome::Succeeded
                                                   : AttemptLimiter::Outcome::Failed);
            const QString wrongCurrent = QStringLiteral("رمز عبور فعلی درست نیست.");
            if (!checked.currentMatches)
                errors.add(QStringLiteral("current_password"), wrongCurrent);
            if (!errors.isEmpty())
                return errors.answer();
            // Refused like a wrong current password when another change came first.
            if (!m_store.replacePasswordHash(session.user.username, stored, checked.newHash, session.token)) {
                // replacePasswordHash gets stored as the expected old hash; false is answered like
                // a wrong current password.
                errors.add(QStringLiteral("current_password"), wrongCurrent);
                return errors.answer();
            }
            return message(200, QStringLiteral("رمز عبور تغییر کرد."));
        },
        reply, [this, attempt] { settle(attempt, AttemptLimiter::Outcome::NotChecked); });
}

AccountServer::Answer AccountServer::updateProfile(const HttpRequest& request, const Session& session)
{
    Answer refusal;
    const std::optional<QJsonObject> body = jsonBody(request, refusal);
    if (!body)
        return refusal;
    const QString name = field(*body, QStringLiteral("name")).trimmed();
    const QString surname = field(*body, QStringLiteral("surname")).trimmed();

    FieldErrors errors;
    if (name.isEmpty())
        errors.add(QStringLiteral("name"), QStringLiteral("نام نمی‌تواند خالی باشد."));
    else if (name.size() > kMaxNameLength)
        errors.add(QStringLiteral("name"), QStringLiteral("نام نباید بیشتر از ۱۰۰ کاراکتر باشد."));
    if (surname.isEmpty())
        errors.add(QStringLiteral("surname"),
                   QStringLiteral("نام خانوادگی نمی‌تواند خالی باشد."));
    else if (surname.size() > kMaxNameLength)
        errors.add(QStringLiteral("surname"),
                   QStringLiteral("نام خانوادگی نباید بیشتر از ۱۰۰ کاراکتر باشد."));
    if (!errors.isEmpty())
        return errors.answer();

    // The user returned by setNames is sent back, not the session's copy, which still has the old
    // names.
    const AccountUser user = m_store.setNames(session.user.username, name, surname);
    return {200, QJsonObject{{QStringLiteral("message"), QStringLiteral("اطلاعات حساب ذخیره شد.")},
                             {QStringLiteral("user"), userJson(user)}}};
}

AccountServer::Answer AccountServer::logout(const Session& session)
{
    // Only the token of this request is revoked.
    m_store.revokeToken(session.token);
    return message(200, QStringLiteral("از حساب خارج شدید."));
}

} // namespace kelvara::accounts
