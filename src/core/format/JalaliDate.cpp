/*
 * Converts Gregorian days to Solar Hijri dates by counting days, and checks written dates against
 * that calendar. fromParts relies on daysInMonth, which relies on isLeapYear. isLeapYear in turn
 * calls fromGregorian, so validity and conversion follow one reckoning. readParts only parses
 * digits and separators and leaves the calendar check to fromParts or its callers.
 */
#include "core/format/JalaliDate.h"

#include "core/format/FaFormat.h"

#include <QRegularExpression>

namespace kelvara {

JalaliDate JalaliDate::fromGregorian(int gy, int gm, int gd)
{
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (gm < 1 || gm > 12)
        return JalaliDate();

    // Days counted from a fixed epoch, then split into 33-year cycles (12053 days), 4-year runs
    // (1461 days) and years; the first six Jalali months have 31 days, the next five 30.
    const int gy2 = gm > 2 ? gy + 1 : gy;
    qint64 days = 355666 + qint64(365) * gy + (gy2 + 3) / 4 - (gy2 + 99) / 100 + (gy2 + 399) / 400 + gd +
                  kDaysBeforeMonth[gm - 1];
    qint64 jy = -1595 + 33 * (days / 12053);
    days %= 12053;
    jy += 4 * (days / 1461);
    days %= 1461;
    // In each 4-year run the first year spans offsets 0..365. Later years are counted after
    // dropping that extra day: offset 366 becomes the next year's offset 0, and 1460 becomes year
    // 3's offset 364.
    if (days > 365) {
        jy += (days - 1) / 365;
        days = (days - 1) % 365;
    }
    // Offsets 0..185 fill six 31-day months: 185 gives month 6, day 31. 186 gives month 7, day 1,
    // and 30-day months follow from there.
    if (days < 186)
        return JalaliDate(int(jy), int(1 + days / 31), int(1 + days % 31));
    return JalaliDate(int(jy), int(7 + (days - 186) / 30), int(1 + (days - 186) % 30));
}

JalaliDate JalaliDate::fromDate(const QDate& date)
{
    if (!date.isValid())
        return JalaliDate();
    return fromGregorian(date.year(), date.month(), date.day());
}

JalaliDate JalaliDate::fromParts(int year, int month, int day)
{
    // daysInMonth returns 0 for a month outside 1..12, so every day fails this test. Month 13
    // needs no separate check.
    if (year < 1 || day < 1 || day > daysInMonth(year, month))
        return JalaliDate();
    return JalaliDate(year, month, day);
}

std::optional<JalaliDate::Parts> JalaliDate::readParts(const QString& text)
{
    // The back-reference \2 makes the second separator repeat the first, so "1403/05-12" does not
    // read. Digits are turned to ASCII first, so the [0-9] classes also take Persian and
    // Arabic-Indic digits.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})([/-])([0-9]{1,2})\\2([0-9]{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(fa::toAsciiDigits(text.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    return Parts{match.captured(1).toInt(), match.captured(3).toInt(), match.captured(4).toInt()};
}

bool JalaliDate::isLeapYear(int year)
{
    if (year < 1)
        return false;
    // The year is leap when the day before the next Nowruz is Esfand 30. Nowruz falls on March 19,
    // 20, 21 or 22 of the Gregorian year 622 years later; the conversion itself says which.
    const int gregorianYear = year + 622;
    // Days 18..23 bracket every possible Nowruz with a margin. The first day that converts to
    // Farvardin 1 of the next year is Nowruz, and the day before it is the last of Esfand. If no
    // day matches, the year is treated as common.
    for (int day = 18; day <= 23; ++day) {
        const JalaliDate nowruz = fromGregorian(gregorianYear, 3, day);
        if (nowruz.year() == year + 1 && nowruz.month() == 1 && nowruz.day() == 1)
            return fromDate(QDate(gregorianYear, 3, day).addDays(-1)).day() == 30;
    }
    return false;
}

int JalaliDate::daysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    if (month <= 6)
        return 31;
    if (month <= 11)
        return 30;
    return isLeapYear(year) ? 30 : 29;
}

QString JalaliDate::monthName(int month)
{
    static const char16_t* const names[12] = {u"فروردین", u"اردیبهشت", u"خرداد", u"تیر", u"مرداد", u"شهریور",
                                              u"مهر",     u"آبان",     u"آذر",   u"دی",  u"بهمن",  u"اسفند"};
    return month >= 1 && month <= 12 ? QString::fromUtf16(names[month - 1]) : QString();
}

QString JalaliDate::toString(bool persianDigits) const
{
    // Month and day are zero-padded but the year is not: year 1403, month 1, day 1 gives
    // "1403/01/01".
    const QString text = QStringLiteral("%1/%2/%3")
                             .arg(m_year)
                             .arg(m_month, 2, 10, QLatin1Char('0'))
                             .arg(m_day, 2, 10, QLatin1Char('0'));
    return persianDigits ? fa::toFaDigits(text) : text;
}

} // namespace kelvara
