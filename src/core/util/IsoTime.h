#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace kelvara::IsoTime {

// Local date-time as stored: "2024-03-20T14:07:09.123", microseconds only when not zero (this
// program's times carry milliseconds, so it writes three digits), no zone. Texts of this form sort
// in time order.
QString format(const QDateTime& time);
std::optional<QString> format(const std::optional<QDateTime>& time);

// Reads an ISO-8601 date or date-time: "T" or a space between date and time, seconds and up to six
// fractional digits optional, and an optional "Z" or ±hh:mm zone, which is converted to local time.
// Anything else gives nullopt.
std::optional<QDateTime> parse(QStringView text);

} // namespace kelvara::IsoTime
