#pragma once

#include <QDate>
#include <QString>

namespace kelvara {

// A day of the Solar Hijri calendar used on Persian documents. Built only from a Gregorian day.
class JalaliDate {
public:
    // Months outside 1..12 give an invalid date.
    static JalaliDate fromGregorian(int gy, int gm, int gd);
    // An invalid QDate gives an invalid date.
    static JalaliDate fromDate(const QDate& date);

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    bool isValid() const { return m_month != 0; }

    // "1403/01/01", with Persian digits unless asked otherwise.
    QString toString(bool persianDigits = true) const;

    friend bool operator==(const JalaliDate&, const JalaliDate&) = default;

private:
    JalaliDate() = default;
    JalaliDate(int year, int month, int day)
        : m_year(year)
        , m_month(month)
        , m_day(day)
    {
    }

    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
};

} // namespace kelvara
