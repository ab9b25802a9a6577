/*
 * Checks each request's address first, then hands allowed requests to the network transport, which
 * is made on the first allowed request. A refused address or a transport that cannot be made
 * answers a default, failed response on the next event-loop turn.
 */
#include "core/auth/QtHttpTransport.h"

#include "core/auth/Guarded.h"
#include "core/util/EngineModule.h"
#include "core/util/Errors.h"

#include <QDebug>

namespace kelvara {

QtHttpTransport::QtHttpTransport(QObject* parent)
    : QObject(parent)
{
}

void QtHttpTransport::send(HttpRequest request, QObject* context, Done done)
{
    const bool allowed = isAllowedServiceUrl(request.url);
    if (allowed && !m_network) {
        try {
            // A failure is only logged; m_network stays null, so the next allowed request tries to
            // make it again.
            m_network = EngineModule::shared().table().newHttpTransport(this);
        } catch (const MissingComponentError& error) {
            qWarning().noquote() << error.message();
        }
    }
    if (!allowed || !m_network) {
        auto answer = guarded(context, std::move(done));
        // HttpResponse{} has outcome Failed and status 0.
        QMetaObject::invokeMethod(
            this, [answer] { answer(HttpResponse{}); }, Qt::QueuedConnection);
        return;
    }
    m_network->send(std::move(request), context, std::move(done));
}

} // namespace kelvara
