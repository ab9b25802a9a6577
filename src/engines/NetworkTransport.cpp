#include "engines/NetworkTransport.h"

#include "core/auth/Guarded.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace kelvara {

namespace {

// Account answers are a few hundred bytes; anything far larger is not one of them.
constexpr qint64 kMaxAnswerBytes = 1 << 20;

// True when the reply carries a complete HTTP answer, whatever its status. Qt reports statuses such
// as 400, 401 or 500 as errors too; those below 100 are connection failures (refused, closed early,
// cancelled, TLS), which leave no usable answer even when a status line had arrived.
bool isCompleteAnswer(QNetworkReply::NetworkError error)
{
    const int code = error;
    if (code > 0 && code < 100)
        return false;
    return error != QNetworkReply::ProtocolFailure && error != QNetworkReply::ProtocolUnknownError;
}

} // namespace

NetworkTransport::NetworkTransport(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void NetworkTransport::send(HttpRequest request, QObject* context, Done done)
{
    auto answer = guarded(context, std::move(done));
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    // Without a body no upload device is made, so no Content-Type or Content-Length is invented.
    QNetworkReply* reply = request.body.isEmpty()
                               ? m_manager->sendCustomRequest(networkRequest, request.method)
                               : m_manager->sendCustomRequest(networkRequest, request.method, request.body);

    auto outcome = std::make_shared<HttpResponse::Outcome>(HttpResponse::Outcome::Answered);
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, [reply, outcome] {
        *outcome = HttpResponse::Outcome::TimedOut;
        reply->abort();
    });
    limit->start(std::max(1, request.timeoutMs));

    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, outcome](qint64 received, qint64) {
        if (received > kMaxAnswerBytes && *outcome == HttpResponse::Outcome::Answered) {
            *outcome = HttpResponse::Outcome::Failed;
            reply->abort();
        }
    });

    connect(reply, &QNetworkReply::finished, this, [reply, limit, outcome, answer] {
        limit->stop();
        reply->deleteLater();
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*outcome != HttpResponse::Outcome::Answered) {
            response.outcome = *outcome;
        } else if (status.isValid() && isCompleteAnswer(reply->error())) {
            response.outcome = HttpResponse::Outcome::Answered;
            response.status = status.toInt();
            response.body = reply->readAll();
            response.retryAfter = reply->rawHeader("Retry-After").trimmed();
        } else {
            response.outcome = HttpResponse::Outcome::Failed;
        }
        answer(std::move(response));
    });
}

} // namespace kelvara
