/*
 * Each accepted socket gets a buffer of its own; every readyRead adds to it and tries parse again
 * until the whole head and a body of Content-Length bytes are in. The request is then recorded,
 * later reads on that socket are dropped, and the scripted Reply, or a 404, is written after its
 * delay before the socket disconnects. Routes and recorded requests live in the object, so script
 * routes before the client sends and read requests() after the event loop has run. Sockets are
 * kept as QPointer so that close() skips those already deleted on disconnect.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <optional>

// A small HTTP/1.1 server on 127.0.0.1 with a free port, run by the test's own event loop. Each
// route ("METHOD /path") answers as scripted: a status and body, after a delay, or never. Every
// request that arrives is recorded with its method, path, headers and body. Unscripted routes
// answer 404 with an empty body. One request per connection; answers close the connection.
class ScriptedHttpServer {
public:
    // delayMs is the timer interval before the answer is written; with neverAnswer the connection
    // stays open until close() or the client gives up.
    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
        bool neverAnswer = false;
        QByteArray extraHeaders; // whole header lines, each ending in CRLF
    };

    // Filled in by parse; when a header name comes twice, the later value replaces the earlier.
    // json() gives an empty object for a body that is not a JSON object.
    struct Request {
        QByteArray method;
        QString path;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;

        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };

    // Port 0 lets the system choose a free port; isListening() tells the test when listening
    // failed.
    ScriptedHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { acceptAll(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    ~ScriptedHttpServer() { close(); }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Scripting the same route again replaces the earlier reply. The method is upper-cased, so
    // "get" matches GET, while the path must match exactly, query string included.
    void script(const QByteArray& method, const QString& path, Reply reply)
    {
        m_routes.insert(routeKey(method, path), std::move(reply));
    }
    void reply(const QByteArray& method, const QString& path, int status, const QByteArray& body)
    {
        script(method, path, Reply{status, body, 0, false});
    }

    const QList<Request>& requests() const { return m_requests; }
    // An exact comparison, so a request sent with a query string is only found under the path with
    // that query string.
    QList<Request> requestsTo(const QString& path) const
    {
        QList<Request> found;
        for (const Request& request : m_requests) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }
    void clearRequests() { m_requests.clear(); }

    // Stops listening and drops every open connection, answered or not.
    void close()
    {
        m_server.close();
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
        m_sockets.clear();
    }

private:
    static QByteArray routeKey(const QByteArray& method, const QString& path)
    {
        return method.toUpper() + ' ' + path.toUtf8();
    }

    void acceptAll()
    {
        // Takes every pending connection, since one signal can stand for several.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_sockets.append(socket);
            // Shared with the lambda so each connection keeps its partial bytes between readyRead
            // calls.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                std::optional<Request> request = parse(*buffer);
                if (!request)
                    return;
                buffer->clear();
                // Any later bytes on this connection, such as a second request, are neither
                // recorded nor answered.
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                m_requests.append(*request);
                answer(socket,
                       m_routes.value(routeKey(request->method, request->path), Reply{404, {}, 0, false}));
            });
            // Once deleted, the socket's QPointer in m_sockets turns null.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // A complete request in `data`, or nullopt while more bytes are due.
    static std::optional<Request> parse(const QByteArray& data)
    {
        // The head ends at the first blank line. Lines are split on LF and trimmed, which strips
        // the CR; "GET /a HTTP/1.1" gives method GET and path /a.
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return std::nullopt;
        const QList<QByteArray> lines = data.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        request.path = QString::fromUtf8(requestLine.value(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // No Content-Length means an empty body. With headEnd at 40 and a length of 5, the body
        // starts at 44 and the request is complete once 49 bytes are in.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        const qsizetype bodyStart = headEnd + 4;
        if (data.size() - bodyStart < length)
            return std::nullopt;
        request.body = data.mid(bodyStart, length);
        return request;
    }

    static void answer(QTcpSocket* socket, const Reply& reply)
    {
        if (reply.neverAnswer)
            return;
        // Content-Length is counted from the body; extraHeaders go in before the blank line, which
        // is why each of them must end in CRLF.
        const QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) +
                                 " Scripted\r\nContent-Type: application/json\r\nContent-Length: " +
                                 QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n" +
                                 reply.extraHeaders + "\r\n" + reply.body;
        // The timer belongs to the socket, so an answer whose socket is deleted before the delay
        // ends is never written.
        QTimer::singleShot(reply.delayMs, socket, [socket, bytes] {
            socket->write(bytes);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    // Keyed by routeKey, "METHOD path".
    QMap<QByteArray, Reply> m_routes;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
};
