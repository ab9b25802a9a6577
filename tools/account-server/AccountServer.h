#pragma once

#include "AccountStore.h"
#include "HttpConnection.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QThreadPool>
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
// other requests nor waits in one line. Open connections are capped: a new one beyond the cap
// takes the place of the oldest connection that is not being answered (an idle one, one that is
// slow to send its request, or one closing), so that clients holding connections open cannot
// shut out the others; when every connection is being answered, the server stops accepting until
// one closes. Idle connections close after a while anyway (HttpConnection::Limits).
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
    };

    explicit AccountServer(AccountStore& store, QObject* parent = nullptr);
    AccountServer(AccountStore& store, Limits limits, QObject* parent = nullptr);
    ~AccountServer() override;

    struct Answer {
        int status = 200;
        QJsonObject body;
    };

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Session {
        QString token;
        AccountUser user;
    };
    using Reply = std::function<void(const Answer&)>;

    void dispatch(const HttpRequest& request, const Reply& reply);
    void login(const HttpRequest& request, const Reply& reply);
    Answer me(const Session& session);
    void changePassword(const HttpRequest& request, const Session& session, const Reply& reply);
    Answer updateProfile(const HttpRequest& request, const Session& session);
    Answer logout(const Session& session);

    std::optional<Session> session(const HttpRequest& request);
    // Runs `work` on a worker thread and `then` with its result back on this thread; a failure
    // of either answers 500.
    template <typename Result>
    void offload(std::function<Result()> work, std::function<Answer(Result)> then, const Reply& reply);

    AccountStore& m_store;
    Limits m_limits;
    QThreadPool m_hashing;
    QList<QPointer<HttpConnection>> m_connections; // oldest first
};

} // namespace kelvara::accounts
