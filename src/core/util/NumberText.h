#pragma once

#include <QString>
#include <optional>

namespace kelvara {

// Reading numbers from text. Only finite results count: "1e400" overflows to infinity, which would
// pass every "above zero" check and end up in REAL columns and in JSON no reader can parse, so it
// reads as unreadable, like "NaN" and "Infinity".
namespace NumberText {

// A decimal number in ASCII form: optional sign, digits with an optional point, an optional
// exponent; white space around it is ignored.
std::optional<double> parseDouble(QStringView text);
// A whole number: optional sign and ASCII digits; white space around it is ignored; values outside
// the 64-bit range are unreadable.
std::optional<qint64> parseInteger(QStringView text);

// The text form of a double as the records and the JSON files write it: the shortest text that
// reads back as the same value, with ".0" kept on whole numbers ("12.0", "2.5", "0.395").
QString doubleText(double value);

} // namespace NumberText
} // namespace kelvara
