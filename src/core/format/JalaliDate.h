#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace kelvara {

// A day of the Solar Hijri calendar used on Persian documents, built from a Gregorian day or from
// a year, month and day the calendar really has.
class JalaliDate {
public:
    // Year, month and day as written, before any check against the calendar.
    struct Parts {
        int year = 0;
        int month = 0;
        int day = 0;
    };

    // Months outside 1..12 give an invalid date.
    static JalaliDate fromGregorian(int gy, int gm, int gd);
    // An invalid QDate gives an invalid date.
    static JalaliDate fromDate(const QDate& date);
    // The day itself, or an invalid date when the calendar has no such day (month 13, Mehr 31,
    // Esfand 30 of a common year).
    static JalaliDate fromParts(int year, int month, int day);
    // "1403/5/12", "۱۴۰۳/۰۵/۱۲" or "1403-05-12": a four-digit year, then month and day of one or two
    // digits, in Latin, Persian or Arabic-Indic digits; white space around it is ignored. Nothing
    // else reads, and nothing here checks the calendar.
    static std::optional<Parts> readParts(const QString& text);

    // A year of 366 days, by the same reckoning as fromGregorian (its Esfand has a 30th day).
    static bool isLeapYear(int year);
    // 31 for the first six months, 30 for the next five, 29 or 30 for Esfand; 0 outside 1..12.
    static int daysInMonth(int year, int month);
    // "فروردین" … "اسفند"; empty outside 1..12.
    static QString monthName(int month);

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
