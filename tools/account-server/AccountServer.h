#pragma once

#include "AccountStore.h"

#include <QAbstractHttpServer>
#include <QJsonObject>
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
class AccountServer : public QAbstractHttpServer {
public:
    explicit AccountServer(AccountStore& store, QObject* parent = nullptr);

    struct Answer {
        int status = 200;
        QJsonObject body;
    };

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Session {
        QString token;
        AccountUser user;
    };

    Answer dispatch(const QHttpServerRequest& request);
    Answer login(const QHttpServerRequest& request);
    Answer me(const Session& session);
    Answer changePassword(const QHttpServerRequest& request, const Session& session);
    Answer updateProfile(const QHttpServerRequest& request, const Session& session);
    Answer logout(const Session& session);

    std::optional<Session> session(const QHttpServerRequest& request);
    static void send(const QHttpServerRequest& request, QTcpSocket* socket, const Answer& answer);

    AccountStore& m_store;
};

} // namespace kelvara::accounts
