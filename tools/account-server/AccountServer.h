#pragma once

#include "AccountStore.h"
#include "AttemptLimiter.h"
#include "HttpConnection.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <optional>

namespace kelvara::accounts {

// The five account requests of the desktop program as JSON over HTTP:
//   POST  /api/auth/login     {"login", "password"}                  -> 200 token and user, 422
//   GET   /api/auth/me                                                -> 200 user, 401
//   PATCH /api/auth/password  {"current_password", "password", "password_confirmation"} -> 200, 401, 422
//   PATCH /api/auth/profile   {"name", "surname"}                     -> 200 user, 401, 422
//   POST  /api/auth/logout                                           -> 200, 401
// Every answer is a JSON object; refusals carry a Persian "message", and field refusals an "errors"
// object of message lists by field. Nothing about a request is logged.
//
// The sockets and the store are served on the thread that runs the server; password hashes are
// checked and made on a small pool of worker threads, so that a burst of sign-ins neither stalls
// other requests nor waits in one line. Password checks wait in a short line of their own: one
// whose client has gone is dropped unmade, and when the line is full a new one is answered 503
// with Retry-After. Failed password checks (a wrong sign-in, a wrong current password) are counted
// per user and per client address; past the limit further tries are answered 429 with Retry-After
// until the oldest failures leave the window, whatever password they carry.
//
// Open connections are capped: a new one beyond the cap takes the place of the oldest connection
// that is not being answered (an idle one, one that is slow to send its request, or one closing),
// so that clients holding connections open cannot shut out the others; when every connection is
// being answered, the server stops accepting until one closes. Idle connections close after a
// while anyway (HttpConnection::Limits).
class AccountServer : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxHashThreads = 4;

    struct Limits {
        HttpConnection::Limits connection;
        int maxConnections = 512;
        // Worker threads for password hashes, each holding 64 MB while it hashes; 0 means one per
        // processor core, at most kMaxHashThreads.
        int hashThreads = 0;
        // Password checks waiting for a free worker; one more is answered 503. A few hashes' time
        // per worker, so that a waiting sign-in is still answered within a second or two.
        int maxWaitingHashes = 16;
        // Failed password checks within the window before further tries are refused with 429.
        int failuresPerUser = 10;
        int failuresPerAddress = 50;
        int failureWindowSeconds = 600;
    };

    explicit AccountServer(AccountStore& store, QObject* parent = nullptr);
    AccountServer(AccountStore& store, Limits limits, QObject* parent = nullptr);
    ~AccountServer() override;

    struct Answer {
        int status = 200;
        QJsonObject body;
        int retryAfterSeconds = 0; // sent as Retry-After when above 0
    };

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Session {
        QString token;
        AccountUser user;
    };
    using Reply = std::function<void(const Answer&)>;
    // One password check counted against a user's and a client address's failures.
    struct Attempt {
        QString user;
        QString address;
    };
    // A password check waiting for a worker. `work` runs there and hands back what is to run on
    // this thread; `dropped` runs instead when the work never ran or failed.
    struct HashJob {
        QPointer<HttpConnection> connection;
        std::function<std::function<void()>()> work;
        std::function<void()> dropped;
    };

    void dispatch(HttpConnection* connection, const HttpRequest& request, const Reply& reply);
    void login(HttpConnection* connection, const HttpRequest& request, const Reply& reply);
    Answer me(const Session& session);
    void changePassword(HttpConnection* connection, const HttpRequest& request, const Session& session,
                        const Reply& reply);
    Answer updateProfile(const HttpRequest& request, const Session& session);
    Answer logout(const Session& session);

    std::optional<Session> session(const HttpRequest& request);

    // The refusal for a password check that may not start now (429 past the failure limits, 503
    // with a full line), or nullopt after counting it as started.
    std::optional<Answer> admit(const Attempt& attempt);
    void settle(const Attempt& attempt, AttemptLimiter::Outcome outcome);
    // Queues `work` for a worker thread and `then` with its result back on this thread, for the
    // request of `connection`; a failure of either answers 500. `dropped` runs when the work ends
    // without a result: the client left before it started, or it failed.
    template <typename Result>
    void offload(HttpConnection* connection, std::function<Result()> work, std::function<Answer(Result)> then,
                 const Reply& reply, std::function<void()> dropped);
    void startHashes();
    void dropAbandonedHashes();

    AccountStore& m_store;
    Limits m_limits;
    QThreadPool m_hashing;
    int m_hashThreads = 1;
    std::deque<HashJob> m_waitingHashes;
    int m_runningHashes = 0;
    bool m_droppingHashes = false;
    double m_hashMs = 250; // how long one hash takes here, as last seen
    AttemptLimiter m_userFailures;
    AttemptLimiter m_addressFailures;
    QElapsedTimer m_clock;
    QList<QPointer<HttpConnection>> m_connections; // oldest first
};

} // namespace kelvara::accounts
