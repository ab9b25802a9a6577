#pragma once

#include "core/auth/HttpTransport.h"

namespace kelvara {

// The program's transport: refuses every address that isAllowedServiceUrl() rejects without opening
// a connection, and sends the rest through the engines module's network transport (Qt Network),
// loaded with the first request rather than at start-up. Follows no redirects, keeps no cookies and
// no cache. A module that does not load fails the request as if no connection could be made.
class QtHttpTransport final : public QObject, public HttpTransport {
    Q_OBJECT
public:
    explicit QtHttpTransport(QObject* parent = nullptr);

    void send(HttpRequest request, QObject* context, Done done) override;

private:
    HttpTransport* m_network = nullptr; // a child QObject once made
};

} // namespace kelvara
