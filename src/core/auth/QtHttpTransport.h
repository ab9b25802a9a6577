#pragma once

#include "core/auth/HttpTransport.h"

class QNetworkAccessManager;

namespace kelvara {

// The program's transport over QNetworkAccessManager. Follows no redirects (a redirect could carry
// a password to another host or to plain http), keeps no cookies and no cache, and refuses every
// address that isAllowedServiceUrl() rejects without opening a connection.
class QtHttpTransport final : public QObject, public HttpTransport {
    Q_OBJECT
public:
    explicit QtHttpTransport(QObject* parent = nullptr);

    void send(HttpRequest request, QObject* context, Done done) override;

private:
    QNetworkAccessManager* m_manager;
};

} // namespace kelvara
