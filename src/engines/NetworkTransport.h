#pragma once

#include "core/auth/HttpTransport.h"

class QNetworkAccessManager;

namespace kelvara {

// Requests over QNetworkAccessManager, for QtHttpTransport, which checks every address first. Follows
// no redirects (a redirect could carry a password to another host or to plain http), keeps no cookies
// and no cache.
class NetworkTransport final : public QObject, public HttpTransport {
    Q_OBJECT
public:
    explicit NetworkTransport(QObject* parent = nullptr);

    void send(HttpRequest request, QObject* context, Done done) override;

private:
    QNetworkAccessManager* m_manager;
};

} // namespace kelvara
