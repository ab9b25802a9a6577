/*
 * Turns numbers, weights and moments into the Persian text the screens show, and brings text to
 * one form for searching. Digits are swapped by their offset from each script's zero, so the
 * number routines build ASCII text first and convert it last. dayLabel counts local calendar days
 * between two moments. relativeAgo handles minutes and same-day hours, and hands anything older to
 * dayLabel. When no current time is given, it comes from Clock::current().
 */
#include "core/format/FaFormat.h"

#include "core/util/Clock.h"

#include <charconv>
#include <cmath>

namespace kelvara::fa {

namespace {

// Each digit set is contiguous from its zero, so a digit maps by offset: '7' becomes kPersianZero
// + 7, and the reverse subtracts the zero.
constexpr char16_t kPersianZero = u'\u06F0';
constexpr char16_t kArabicIndicZero = u'\u0660';
constexpr char16_t kThousandsSeparator = u'\u066C';
constexpr char16_t kDecimalSeparator = u'\u066B';

// Whole days between the local calendar dates, so a 23- or 25-hour DST day still counts as one.
qint64 daysBetween(const QDateTime& from, const QDateTime& to)
{
    return from.toLocalTime().date().daysTo(to.toLocalTime().date());
}

QString two(int n)
{
    // Pads to two places, so 9 becomes "09" and the clock reads "09:05", not "9:5".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString clock(const QDateTime& time)
{
    const QTime local = time.toLocalTime().time();
    return toFaDigits(two(local.hour()) + u':' + two(local.minute()));
}

QDateTime nowOr(const QDateTime& now)
{
    // The default-constructed QDateTime is invalid, so dayLabel without a second argument uses
    // Clock's time.
    return now.isValid() ? now : Clock::current().now();
}

} // namespace

QString toFaDigits(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            c = QChar(char16_t(kPersianZero + (u - u'0')));
    }
    return result;
}

QString toFaDigits(qint64 value)
{
    return toFaDigits(QString::number(value));
}

QString toFaDigits(double value)
{
    // Shortest round-trip digits; very large and very small magnitudes use exponent form rather
    // than hundreds of zeros.
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Fixed notation only for zero and magnitudes in [1e-6, 1e21). Everything else, including NaN
    // and infinities, takes to_chars' shortest general form, so 1e-7 keeps its exponent.
    const bool plain = std::isfinite(value) && (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21));
    const auto [end, ec] =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    // If to_chars fails, the length is 0 and the text is empty, rather than reading an unfilled
    // buffer.
    QString text = QString::fromLatin1(buffer, ec == std::errc() ? end - buffer : 0);
    // Fixed shortest form writes 3.0 as "3", so ".0" is added. Exponent forms such as "1e+21" are
    // not plain and get none.
    if (plain && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return toFaDigits(text);
}

QString toAsciiDigits(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u >= kPersianZero && u <= kPersianZero + 9)
            c = QChar(char16_t(u'0' + (u - kPersianZero)));
        else if (u >= kArabicIndicZero && u <= kArabicIndicZero + 9)
            c = QChar(char16_t(u'0' + (u - kArabicIndicZero)));
    }
    return result;
}

QString formatCount(qint64 n)
{
    // Magnitude in unsigned arithmetic so INT64_MIN does not overflow.
    const quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    const QString digits = QString::number(magnitude);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    if (n < 0)
        grouped += u'-';
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose remaining count, itself included, is a multiple
        // of three. For "1234567" (7 digits) that is before index 1 (6 left) and index 4 (3 left),
        // giving 1٬234٬567. The sign was added before the loop, so it never gets a separator.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QChar(kThousandsSeparator);
        grouped += digits[i];
    }
    return toFaDigits(grouped);
}

QString formatTons(double kilograms)
{
    // 1500 kg gives "1.50", then Persian digits. toFaDigits leaves '.' alone, so the replace that
    // follows can still find it.
    QString text = toFaDigits(QString::asprintf("%.2f", kilograms / 1000.0));
    text.replace(u'.', QChar(kDecimalSeparator));
    return text;
}

QString dayLabel(const QDateTime& date, const QDateTime& now)
{
    const qint64 d = daysBetween(date, nowOr(now));
    // A date later than now gives a negative count and also reads as today.
    if (d < 1)
        return QStringLiteral("امروز");
    if (d == 1)
        return QStringLiteral("دیروز");
    // Branch order matters: under 30 days counts days, over 364 counts whole years (d / 365), and
    // the rest counts 30-day months. So 45 days gives 1 month, 364 gives 12 months and 400 gives 1
    // year.
    if (d < 30)
        return toFaDigits(d) + QStringLiteral(" روز قبل");
    if (d > 364)
        return toFaDigits(d / 365) + QStringLiteral(" سال قبل");
    return toFaDigits(d / 30) + QStringLiteral(" ماه قبل");
}

QString relativeAgo(const QDateTime& time)
{
    const QDateTime now = Clock::current().now();
    // A time in the future gives a negative span, so minutes is below 1 and it reads as just now.
    const qint64 elapsedMs = time.msecsTo(now);
    const qint64 minutes = elapsedMs / 60000;
    if (minutes < 1)
        return QStringLiteral("همین حالا");
    if (minutes < 60)
        return toFaDigits(minutes) + QStringLiteral(" دقیقه قبل");
    const qint64 hours = elapsedMs / 3600000;
    // Once 24 hours have passed, or the local date has changed, days are used instead of hours.
    // Something from 23:00 seen at 02:00 reads as yesterday, not 3 hours ago.
    if (hours > 23 || daysBetween(time, now) != 0)
        return dayLabel(time, now);
    return toFaDigits(hours) + QStringLiteral(" ساعت قبل");
}

QString activityTimeLabel(const QDateTime& time)
{
    return dayLabel(time) + QStringLiteral("، ") + clock(time);
}

QString normalizeForSearch(const QString& text)
{
    const QString lowered = text.trimmed().toLower();
    QString result;
    result.reserve(lowered.size());
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        const QChar c = lowered[i];
        // A surrogate pair is copied whole and i skips its low half. A lone surrogate falls
        // through to the single-unit mapping below, which leaves it unchanged.
        if (c.isHighSurrogate() && i + 1 < lowered.size() && lowered[i + 1].isLowSurrogate()) {
            // No mapping applies outside the BMP; keep the pair whole.
            result += c;
            result += lowered[++i];
            continue;
        }
        const char16_t u = c.unicode();
        // Each unit maps to exactly one unit, so the result has the input's length. Both digit
        // sets become ASCII, so "۱۲" and "12" match each other.
        if (u >= kArabicIndicZero && u <= kArabicIndicZero + 9)
            result += QChar(char16_t(u'0' + (u - kArabicIndicZero)));
        else if (u >= kPersianZero && u <= kPersianZero + 9)
            result += QChar(char16_t(u'0' + (u - kPersianZero)));
        else if (u == u'\u064A') // Arabic yeh
            result += QChar(u'\u06CC');
        else if (u == u'\u0643') // Arabic kaf
            result += QChar(u'\u06A9');
        else if (u == u'\u200C') // ZWNJ: "می‌رود" should match "می رود"
            result += u' ';
        else
            result += c;
    }
    return result;
}

} // namespace kelvara::fa
