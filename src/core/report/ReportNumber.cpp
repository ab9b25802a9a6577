/*
 * Formats a double for the report with fixed decimals, optional trailing-zero trimming, no
 * negative zero and a comma-grouped integer part.
 */
#include "core/report/ReportNumber.h"

#include <algorithm>
#include <cmath>

namespace kelvara {

QString formatReportNumber(double value, int fractionDigits, bool trimZeros)
{
    // NaN and infinities print as "0".
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // A negative digit count is treated as zero.
    QString text = QString::number(value, 'f', std::max(0, fractionDigits));
    if (trimZeros && text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A value that rounds to zero prints as 0, not as -0.
    if (text.startsWith(QLatin1Char('-')) &&
        std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; }))
        text.remove(0, 1);

    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString fraction = point < 0 ? QString() : text.mid(point);
    QString whole = point < 0 ? text : text.left(point);
    const bool negative = whole.startsWith(QLatin1Char('-'));
    if (negative)
        whole.remove(0, 1);
    // Example: "1234567" gets a comma at index 4, then at index 1, giving "1,234,567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + fraction;
}

} // namespace kelvara
