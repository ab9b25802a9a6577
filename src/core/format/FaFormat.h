#pragma once

#include <QDateTime>
#include <QString>

// Numbers, amounts and times as the Persian screens and reports show them.
namespace kelvara::fa {

// Replaces ASCII digits with Persian ones; every other character stays.
QString toFaDigits(const QString& text);
// The value's plain decimal text with Persian digits (-3 → "-۳").
QString toFaDigits(qint64 value);
inline QString toFaDigits(int value)
{
    return toFaDigits(static_cast<qint64>(value));
}
// Shortest text that reads back as the same double, with Persian digits; whole values keep ".0"
// (2.5 → "۲.۵", 3.0 → "۳.۰").
QString toFaDigits(double value);

// Persian and Arabic-Indic digits back to ASCII, so typed numbers can be parsed.
QString toAsciiDigits(const QString& text);

// A count grouped in threes with the Arabic thousands separator (1234567 → "۱٬۲۳۴٬۵۶۷").
QString formatCount(qint64 n);
// Kilograms shown as tons with two decimals and the Arabic decimal separator (1500 → "۱٫۵۰").
QString formatTons(double kilograms);

// How long ago a day was, by local calendar days: "امروز", "دیروز", "۳ روز قبل", "۲ ماه قبل", "۱ سال قبل".
// An invalid now means the current clock.
QString dayLabel(const QDateTime& date, const QDateTime& now = QDateTime());
// Finer than dayLabel for recent moments: minutes, then hours within the same day.
QString relativeAgo(const QDateTime& time);
// The day label and the local 24-hour time, e.g. "دیروز، ۰۹:۰۵".
QString activityTimeLabel(const QDateTime& time);

// The form both a search text and the searched text are brought to before a containment test:
// trimmed, lower case, ASCII digits, Persian yeh and kaf, and ZWNJ as a space.
QString normalizeForSearch(const QString& text);

} // namespace kelvara::fa
