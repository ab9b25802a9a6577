#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>
#include <utility>

namespace kelvara {

struct HttpRequest {
    QByteArray method; // "GET", "POST", "PATCH"
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = 15000; // the whole exchange, from sending to the last byte of the answer
};

struct HttpResponse {
    enum class Outcome {
        Answered, // the server answered with a status (any status)
        Failed,   // not sent, no connection, broken answer, or refused by the address rule
        TimedOut, // no complete answer within the request's time limit
    };
    Outcome outcome = Outcome::Failed;
    int status = 0;
    QByteArray body;
    // The answer's Retry-After header as sent, or empty.
    QByteArray retryAfter;

    bool answered() const { return outcome == Outcome::Answered; }
};

// Sends one request and answers exactly once through `done`, on the caller's thread and only while
// `context` exists.
class HttpTransport {
public:
    using Done = std::function<void(HttpResponse)>;

    virtual ~HttpTransport() = default;
    virtual void send(HttpRequest request, QObject* context, Done done) = 0;
};

// Passwords and tokens travel only over HTTPS. Plain http is allowed for a loopback host
// (127.0.0.0/8, ::1, "localhost"), where nothing crosses a network: a local service for tests.
bool isAllowedServiceUrl(const QUrl& url);

} // namespace kelvara
