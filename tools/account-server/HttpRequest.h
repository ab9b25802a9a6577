#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace kelvara::accounts {

// One request as it came off the wire, framing already checked.
struct HttpRequest {
    QByteArray method;
    QString path;                                     // the target without its query, as sent
    QList<std::pair<QByteArray, QByteArray>> headers; // names lower-cased, values trimmed
    QByteArray body;

    // The first value of the header `name` (lower case), or empty.
    QByteArray header(QByteArrayView name) const
    {
        for (const auto& [key, value] : headers) {
            if (key == name)
                return value;
        }
        return {};
    }
};

} // namespace kelvara::accounts
