#pragma once

#include "HttpRequest.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>

class QTcpSocket;

namespace kelvara::accounts {

// One client connection speaking HTTP/1.1, one request at a time. It reads a request only as far
// as the limits allow: a head larger than the limit is refused with 431, a declared body larger than
// the limit with 413 before any of it is read, broken framing (a Content-Length that is not a plain
// number or that appears twice, any Transfer-Encoding, a malformed line) with 400; each of these
// closes the connection. A request must arrive whole within the idle time after the connection
// opens or after the previous answer, otherwise the connection is closed. While a request is being
// answered nothing more is read, so a client cannot queue work or memory behind it. Deletes itself
// once the socket is gone.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qsizetype maxHeadBytes = 16 * 1024;
        // An account request is a few hundred bytes; room for long passwords, not for megabytes
        // held per connection.
        qsizetype maxBodyBytes = 16 * 1024;
        int idleTimeoutMs = 15000;
        // After the last answer on a connection being closed: how long the rest of what the client
        // sends is read and dropped, so that it gets the answer rather than a reset.
        int lingerMs = 2000;
    };

    // Answers the request with a status and a JSON body; must be called exactly once per request,
    // possibly later (the connection may be gone by then, which is harmless through a QPointer).
    using Handler = std::function<void(HttpConnection* connection, const HttpRequest& request)>;

    HttpConnection(QTcpSocket* socket, Limits limits, Handler handler, QObject* parent = nullptr);
    ~HttpConnection() override;

    // `retryAfterSeconds` above 0 adds a Retry-After header.
    void answer(int status, const QByteArray& json, int retryAfterSeconds = 0);
    // True while no request is being answered: the connection waits for one, or is closing.
    bool isWaiting() const { return m_state != State::Handling; }
    // True once the connection has ended (it was dropped or closed, or the client was seen to go).
    bool isFinished() const { return m_finished; }
    // True when the client has gone, asking the socket now rather than waiting for the event that
    // will say so; ends the connection then.
    bool clientHasGone();
    QHostAddress peerAddress() const { return m_peer; }
    // Ends the connection at once.
    void drop() { finish(); }

Q_SIGNALS:
    void finished();

private:
    enum class State { Head, Body, Handling, Closing };

    void readInput();
    bool parseHead(const QByteArray& head);
    void refuse(int status, const QByteArray& json);
    void write(int status, const QByteArray& json, bool close, int retryAfterSeconds = 0);
    void startClosing();
    void lingerAfterWrite();
    void waitForNextRequest();
    void finish();

    QTcpSocket* m_socket;
    QHostAddress m_peer;
    Limits m_limits;
    Handler m_handler;
    State m_state = State::Head;
    QByteArray m_buffer;
    HttpRequest m_request;
    qsizetype m_bodyLength = 0;
    bool m_keepAlive = true;
    QTimer m_deadline;
    bool m_finished = false;
};

} // namespace kelvara::accounts
