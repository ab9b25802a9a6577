#include "core/format/JalaliDate.h"

#include "core/format/FaFormat.h"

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
    if (days > 365) {
        jy += (days - 1) / 365;
        days = (days - 1) % 365;
    }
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

QString JalaliDate::toString(bool persianDigits) const
{
    const QString text = QStringLiteral("%1/%2/%3")
                             .arg(m_year)
                             .arg(m_month, 2, 10, QLatin1Char('0'))
                             .arg(m_day, 2, 10, QLatin1Char('0'));
    return persianDigits ? fa::toFaDigits(text) : text;
}

} // namespace kelvara
