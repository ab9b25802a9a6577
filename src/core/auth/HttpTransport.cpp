#include "core/auth/HttpTransport.h"

#include <QRegularExpression>

namespace kelvara {

namespace {

// QUrl has already written an address host in its one normal form (127.1, 0x7f.0.0.1 and 2130706433
// all read 127.0.0.1; [0:0::1] reads ::1), so a loopback address is one of a few shapes. Read here
// rather than through Qt Network, which the program loads only with its first request.
bool isLoopbackAddress(QString host)
{
    if (host.startsWith(QLatin1String("::1%")))
        host.truncate(3); // a zone does not change the address
    if (host == QLatin1String("::1"))
        return true;
    if (host.startsWith(QLatin1String("::ffff:")))
        host.remove(0, 7); // an IPv4 address written as IPv6
    static const QRegularExpression ipv4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return ipv4.match(host).hasMatch();
}

} // namespace

bool isAllowedServiceUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    return isLoopbackAddress(host);
}

} // namespace kelvara
