/*
 * Converts between text and numbers for the records and JSON files. parseDouble checks the ASCII
 * form with a regular expression before std::from_chars reads it, while parseInteger leaves all
 * checking to std::from_chars. doubleText writes fixed or shortest notation and adds ".0" to whole
 * values. Both parsers trim white space and step over one leading "+", which std::from_chars does
 * not accept.
 */
#include "core/util/NumberText.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace kelvara::NumberText {

std::optional<double> parseDouble(QStringView text)
{
    // The pattern turns away forms that std::from_chars would read, such as "nan" and "inf". Both
    // "5." and ".5" match.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?")));
    const QString trimmed = text.trimmed().toString();
    // Non-ASCII text never matches, so toLatin1 below only sees ASCII.
    if (!form.match(trimmed).hasMatch())
        return std::nullopt;
    const QByteArray latin = trimmed.toLatin1();
    const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, latin.constData() + latin.size(), value);
    // "1e400" fails through the error code (result out of range). The end check refuses anything
    // left unread.
    if (error != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseInteger(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QByteArray latin = trimmed.toLatin1();
    const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    // The sign is stripped once, so without this check "+-5" would read as -5.
    if (begin != latin.constData() && *begin == '-')
        return std::nullopt; // "+-5"
    qint64 value = 0;
    // A value beyond the qint64 range reports out of range. A non-Latin-1 character becomes '?' in
    // toLatin1 and stops the read before the end.
    const auto [end, error] = std::from_chars(begin, latin.constData() + latin.size(), value);
    if (error != std::errc() || end != latin.constData() + latin.size())
        return std::nullopt;
    return value;
}

QString doubleText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    char buffer[64];
    // Plain decimals from 1e-6 up to 1e21; the shortest form alone writes 100000.0 as "1e+05".
    const double magnitude = std::fabs(value);
    // 100000.0 lies in range, so fixed notation gives "100000" and then "100000.0". 1e21 takes the
    // shortest form "1e+21" and gets no ".0". Zero is kept fixed and so reads "0.0".
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto [end, error] =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // Whole values keep one decimal so they stay apart from integers in text and JSON.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

} // namespace kelvara::NumberText
