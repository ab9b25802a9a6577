#include "HttpConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <algorithm>
#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#endif

namespace kelvara::accounts {

namespace {

// What the socket may hold unread; while a request is answered the kernel holds the rest.
constexpr qsizetype kReadBufferBytes = 64 * 1024;
constexpr int kMaxHeaderLines = 100;
// More digits than this is beyond any limit, and beyond what fits a number safely.
constexpr qsizetype kMaxLengthDigits = 15;

QByteArray messageJson(const QString& text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("message"), text}}).toJson(QJsonDocument::Compact);
}

const QByteArray& badRequest()
{
    static const QByteArray json = messageJson(QStringLiteral("درخواست نامعتبر است."));
    return json;
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// RFC 9110 token characters: method and header names.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// Visible characters, spaces and tabs; no control character may hide in a header value.
bool isFieldValue(QByteArrayView text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

bool isTarget(QByteArrayView text)
{
    if (!text.startsWith('/'))
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f)
            return false;
    }
    return true;
}

bool hasConnectionOption(const QByteArray& value, QByteArrayView option)
{
    for (const QByteArray& part : value.split(',')) {
        if (part.trimmed().compare(option, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, Limits limits, Handler handler, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_peer(socket->peerAddress())
    , m_limits(limits)
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kReadBufferBytes);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == State::Closing)
            finish();
        else if (m_state == State::Head && m_buffer.isEmpty())
            startClosing(); // idle between requests: nothing to answer
        else
            refuse(408, messageJson(QStringLiteral("زمان ارسال درخواست به پایان رسید.")));
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readInput);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_state == State::Closing && m_socket->bytesToWrite() == 0)
            lingerAfterWrite();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    waitForNextRequest();
    readInput();
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    m_state = State::Closing;
    m_socket->abort();
    Q_EMIT finished();
    deleteLater();
}

bool HttpConnection::clientHasGone()
{
    if (m_finished)
        return true;
    bool gone = m_socket->state() != QAbstractSocket::ConnectedState;
#ifdef Q_OS_UNIX
    // End of stream with nothing left to read: the client closed its side (a client that sends a
    // request and then only half-closes is not one the desktop program is). A reset reads as an error.
    if (!gone) {
        char next = 0;
        const ssize_t peeked = ::recv(int(m_socket->socketDescriptor()), &next, 1, MSG_PEEK | MSG_DONTWAIT);
        gone = peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
#endif
    if (gone)
        finish();
    return gone;
}

void HttpConnection::waitForNextRequest()
{
    m_state = State::Head;
    m_request = HttpRequest();
    m_bodyLength = 0;
    m_deadline.start(m_limits.idleTimeoutMs);
}

void HttpConnection::readInput()
{
    if (m_state == State::Handling)
        return; // read on once the answer is out
    if (m_state == State::Closing) {
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    m_buffer += m_socket->readAll();

    if (m_state == State::Head) {
        // An empty line before a request is tolerated (RFC 9112, 2.2).
        while (m_buffer.startsWith("\r\n"))
            m_buffer.remove(0, 2);
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0 ? m_buffer.size() > m_limits.maxHeadBytes : end + 4 > m_limits.maxHeadBytes) {
            refuse(431, messageJson(QStringLiteral("سرآیندهای درخواست بیش از حد مجاز است.")));
            return;
        }
        if (end < 0)
            return;
        const QByteArray head = m_buffer.left(end);
        m_buffer.remove(0, end + 4);
        if (!parseHead(head))
            return;
        if (m_bodyLength > m_limits.maxBodyBytes) {
            // Refused on the declared length: the body itself is never read.
            refuse(413, messageJson(QStringLiteral("حجم درخواست بیش از حد مجاز است.")));
            return;
        }
        if (m_bodyLength > 0 &&
            m_request.header("expect").compare(QByteArrayView("100-continue"), Qt::CaseInsensitive) == 0)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        m_state = State::Body;
    }

    if (m_buffer.size() < m_bodyLength)
        return;
    m_request.body = m_buffer.left(m_bodyLength);
    m_buffer.remove(0, m_bodyLength);
    m_state = State::Handling;
    m_deadline.stop();
    m_handler(this, m_request);
}

bool HttpConnection::parseHead(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    // Every line but the last still ends with its CR; a CR or LF anywhere else breaks the framing.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray& line = lines[i];
        if (i < lines.size() - 1) {
            if (!line.endsWith('\r')) {
                refuse(400, badRequest());
                return false;
            }
            line.chop(1);
        }
        if (line.contains('\r')) {
            refuse(400, badRequest());
            return false;
        }
    }
    if (lines.size() - 1 > kMaxHeaderLines) {
        refuse(431, messageJson(QStringLiteral("سرآیندهای درخواست بیش از حد مجاز است.")));
        return false;
    }

    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine.at(0)) || !isTarget(requestLine.at(1)) ||
        (requestLine.at(2) != "HTTP/1.1" && requestLine.at(2) != "HTTP/1.0")) {
        refuse(400, badRequest());
        return false;
    }
    m_request.method = requestLine.at(0);
    const QByteArray& target = requestLine.at(1);
    const qsizetype query = target.indexOf('?');
    m_request.path = QString::fromLatin1(query < 0 ? target : target.left(query));
    const bool http10 = requestLine.at(2) == "HTTP/1.0";

    int lengthHeaders = 0;
    QByteArray length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // A proper name right before the colon: no folded lines, no space before the colon.
        if (colon <= 0 || !isToken(line.left(colon))) {
            refuse(400, badRequest());
            return false;
        }
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isFieldValue(value)) {
            refuse(400, badRequest());
            return false;
        }
        if (name == "content-length") {
            ++lengthHeaders;
            length = value;
        } else if (name == "transfer-encoding") {
            // Chunked bodies are not taken; together with a length they are the classic way to
            // make two parties read one stream differently.
            refuse(400, badRequest());
            return false;
        }
        m_request.headers.append({name, value});
    }

    m_bodyLength = 0;
    if (lengthHeaders > 1) {
        refuse(400, badRequest());
        return false;
    }
    if (lengthHeaders == 1) {
        const bool digits = !length.isEmpty() && std::all_of(length.begin(), length.end(),
                                                             [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) {
            refuse(400, badRequest());
            return false;
        }
        m_bodyLength = length.size() > kMaxLengthDigits ? std::numeric_limits<qsizetype>::max()
                                                        : qsizetype(length.toLongLong());
    }

    const QByteArray connection = m_request.header("connection");
    m_keepAlive =
        http10 ? hasConnectionOption(connection, "keep-alive") : !hasConnectionOption(connection, "close");
    return true;
}

void HttpConnection::answer(int status, const QByteArray& json, int retryAfterSeconds)
{
    if (m_state != State::Handling)
        return;
    write(status, json, !m_keepAlive, retryAfterSeconds);
    if (m_state == State::Closing)
        return;
    waitForNextRequest();
    // Whatever the client sent meanwhile is waiting in the socket.
    QMetaObject::invokeMethod(this, &HttpConnection::readInput, Qt::QueuedConnection);
}

void HttpConnection::refuse(int status, const QByteArray& json)
{
    m_state = State::Handling;
    m_deadline.stop();
    write(status, json, true);
}

void HttpConnection::write(int status, const QByteArray& json, bool close, int retryAfterSeconds)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
                     "\r\n"
                     "Content-Type: application/json; charset=utf-8\r\n"
                     // Tokens travel in these answers: no cache may keep them.
                     "Cache-Control: no-store\r\n"
                     "Content-Length: " +
                     QByteArray::number(json.size()) + "\r\n";
    if (retryAfterSeconds > 0)
        out += "Retry-After: " + QByteArray::number(retryAfterSeconds) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n" + json;
    m_socket->write(out);
    if (close)
        startClosing();
}

void HttpConnection::startClosing()
{
    m_state = State::Closing;
    m_buffer.clear();
    m_request = HttpRequest();
    // Bounds the whole goodbye, also for a client that never reads its answer.
    m_deadline.start(m_limits.lingerMs);
    if (m_socket->bytesToWrite() == 0)
        lingerAfterWrite();
}

void HttpConnection::lingerAfterWrite()
{
#ifdef Q_OS_UNIX
    // Half-close: the client sees the end of the answer, while what it still sends is read and
    // dropped until it closes too (a full close with unread data would reset the connection and
    // could destroy the answer on its way).
    if (::shutdown(int(m_socket->socketDescriptor()), SHUT_WR) == 0) {
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
#endif
    m_socket->disconnectFromHost();
}

} // namespace kelvara::accounts
