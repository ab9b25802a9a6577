#include "core/util/IsoTime.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

namespace kelvara::IsoTime {

QString format(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QString> format(const std::optional<QDateTime>& time)
{
    if (!time)
        return std::nullopt;
    return format(*time);
}

namespace {

int digit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'0' && u <= u'9' ? int(u - u'0') : -1;
}

// The fixed digits at `at`, or -1 when any of them is not an ASCII digit.
int number(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int d = digit(text[at + i]);
        if (d < 0)
            return -1;
        value = value * 10 + d;
    }
    return value;
}

// A local date-time without asking the system's time-zone rules for every value (a few microseconds
// each): the offset from UTC is looked up once per local hour and kept for a second, so a change of
// the system's zone shows within that. An hour in which the offset changes (a daylight-saving switch)
// is not kept; its values take the slow way.
QDateTime localDateTime(QDate date, QTime time)
{
    constexpr qint64 kKeptMs = 1000;
    thread_local QHash<qint64, std::optional<int>> offsets;
    thread_local QElapsedTimer age;
    if (!age.isValid() || age.elapsed() > kKeptMs || offsets.size() > 4096) {
        offsets.clear();
        age.start();
    }
    const qint64 hourKey = date.toJulianDay() * 24 + time.hour();
    auto found = offsets.constFind(hourKey);
    if (found == offsets.constEnd()) {
        const QDateTime start(date, QTime(time.hour(), 0), Qt::LocalTime);
        const QDateTime end(date, QTime(time.hour(), 59, 59, 999), Qt::LocalTime);
        const int offset = start.offsetFromUtc();
        const bool steady = start.isValid() && end.isValid() && end.offsetFromUtc() == offset &&
                            start.time().hour() == time.hour() && end.time().hour() == time.hour();
        found = offsets.insert(hourKey, steady ? std::optional<int>(offset) : std::nullopt);
    }
    if (!*found)
        return QDateTime(date, time, Qt::LocalTime);
    return QDateTime(date, time, Qt::OffsetFromUTC, **found);
}

// The layout this program writes, "yyyy-MM-ddTHH:mm:ss" with up to six fractional digits and no
// zone, read digit by digit: a tree of thousands of nodes carries two such times a node. Returns
// false when the text has any other layout; `result` then is left alone.
bool parseStored(QStringView text, std::optional<QDateTime>& result)
{
    const qsizetype n = text.size();
    if (n != 19 && (n < 21 || n > 26))
        return false;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return false;
    if (n > 19 && text[19] != u'.')
        return false;
    const int year = number(text, 0, 4);
    const int month = number(text, 5, 2);
    const int day = number(text, 8, 2);
    const int hour = number(text, 11, 2);
    const int minute = number(text, 14, 2);
    const int second = number(text, 17, 2);
    int ms = 0;
    for (qsizetype i = 20; i < n; ++i) {
        const int d = digit(text[i]);
        if (d < 0)
            return false;
        if (i < 23)
            ms = ms * 10 + d;
    }
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    for (qsizetype i = n; i < 23 && n > 19; ++i)
        ms *= 10;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        result = std::nullopt;
    else
        result = localDateTime(date, time);
    return true;
}

} // namespace

std::optional<QDateTime> parse(QStringView text)
{
    if (std::optional<QDateTime> stored; parseStored(text, stored))
        return stored;

    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("([+-]?\\d{4,6})-(\\d{2})-(\\d{2})"
                       "(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,6}))?)?)?"
                       "\\s*(Z|z|[+-]\\d{2}(?::?\\d{2})?)?")));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    const QString fraction = m.captured(7);
    const int ms = fraction.isEmpty() ? 0 : QString(fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toLocalTime();
}

} // namespace kelvara::IsoTime
