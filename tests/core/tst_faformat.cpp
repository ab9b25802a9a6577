/*
 * Tests the Persian formatting helpers and the Jalali calendar conversion against fixed inputs and
 * expected strings. Most checks are data-driven: each `_data` function builds rows that its twin
 * function fetches and compares. Time-relative labels read "now" from a `ManualClock` that each
 * test sets and installs through `Clock::setCurrent`, and `cleanup` uninstalls it after every
 * function. The local zone is forced to one with daylight saving so the rows meet days of 23 and
 * 25 hours.
 */
#include "core/format/FaFormat.h"
#include "core/format/JalaliDate.h"
#include "core/util/Clock.h"

#include <QTest>
#include <limits>

using namespace kelvara;

namespace {

// Builds a local-time moment and defaults to noon, so rows that only care about the day stay far
// from midnight and from the early-morning daylight-saving switch.
QDateTime at(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// True when the local zone moves its clocks, so the DST rows test something.
bool localZoneHasDst(int year)
{
    // Compares the UTC offsets of mid-January and mid-July, which differ in any zone that shifts
    // its clocks, whichever hemisphere it is in.
    return at(year, 1, 15).offsetFromUtc() != at(year, 7, 15).offsetFromUtc();
}

} // namespace

// Slot order matters only for `initTestCase`, which QTest runs before any `_data` function, so
// every row built with `at()` sees the forced zone.
class TestFaFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void toFaDigits_data();
    void toFaDigits();
    void toAsciiDigits_data();
    void toAsciiDigits();
    void formatCount_data();
    void formatCount();
    void formatTons_data();
    void formatTons();
    void dayLabel_data();
    void dayLabel();
    void dayLabelDefaultsToClock();
    void relativeAgo_data();
    void relativeAgo();
    void acrossDst_data();
    void acrossDst();
    void activityTimeLabel_data();
    void activityTimeLabel();
    void normalizeForSearch_data();
    void normalizeForSearch();
    void jalali_data();
    void jalali();
    void jalaliInvalid();
    void jalaliConsecutiveDays();
    void jalaliFromWrittenDate_data();
    void jalaliFromWrittenDate();

private:
    // Starts with an invalid time; each test that uses it sets a real "now" before installing it
    // as the current clock.
    ManualClock m_clock{QDateTime()};
};

void TestFaFormat::initTestCase()
{
    // A zone with DST makes the day counting meet 23- and 25-hour days; every other case uses local
    // times away from the switch-over, so they hold in any zone.
    qputenv("TZ", "Europe/Berlin");
}

void TestFaFormat::cleanup()
{
    // Uninstalls this fixture's clock after each test function, so a later function never reads a
    // time left behind by an earlier one.
    Clock::setCurrent(nullptr);
}

void TestFaFormat::toFaDigits_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // The rows hold already-converted strings, and `toFaDigits()` only compares them. Doubles keep
    // the ASCII '.' and always show a fractional digit (3.0 gives ۳.۰). Large values such as
    // 123456789.0 stay in plain notation rather than exponent form. An Arabic-Indic digit such as
    // ٣ is left as it is.
    QTest::newRow("text keeps non-digits")
        << fa::toFaDigits(QStringLiteral("ab 12:05-9")) << u"ab ۱۲:۰۵-۹"_qs;
    QTest::newRow("text already persian") << fa::toFaDigits(u"۱۲ ٣"_qs) << u"۱۲ ٣"_qs;
    QTest::newRow("empty text") << fa::toFaDigits(QString()) << QString();
    QTest::newRow("int") << fa::toFaDigits(2024) << u"۲۰۲۴"_qs;
    QTest::newRow("negative int") << fa::toFaDigits(-3) << u"-۳"_qs;
    QTest::newRow("int zero") << fa::toFaDigits(0) << u"۰"_qs;
    QTest::newRow("int64 max") << fa::toFaDigits(std::numeric_limits<qint64>::max())
                               << u"۹۲۲۳۳۷۲۰۳۶۸۵۴۷۷۵۸۰۷"_qs;
    QTest::newRow("double") << fa::toFaDigits(2.5) << u"۲.۵"_qs;
    QTest::newRow("whole double keeps .0") << fa::toFaDigits(3.0) << u"۳.۰"_qs;
    QTest::newRow("negative double") << fa::toFaDigits(-0.75) << u"-۰.۷۵"_qs;
    QTest::newRow("double shortest") << fa::toFaDigits(0.1) << u"۰.۱"_qs;
    QTest::newRow("double large whole") << fa::toFaDigits(123456789.0) << u"۱۲۳۴۵۶۷۸۹.۰"_qs;
}

void TestFaFormat::toFaDigits()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestFaFormat::toAsciiDigits_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("persian") << u"۰۱۲۳۴۵۶۷۸۹"_qs << u"0123456789"_qs;
    QTest::newRow("arabic-indic") << u"٠١٢٣٤٥٦٧٨٩"_qs << u"0123456789"_qs;
    QTest::newRow("mixed with text") << u"ق-۱۲٫٥ x7"_qs << u"ق-12٫5 x7"_qs;
}

void TestFaFormat::toAsciiDigits()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(fa::toAsciiDigits(input), expected);
    // Converting the ASCII result to Persian digits and back must reproduce it, so the two
    // conversions undo each other on plain digits.
    QCOMPARE(fa::toAsciiDigits(fa::toFaDigits(expected)), expected);
}

void TestFaFormat::formatCount_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("expected");

    // Groups digits in threes with the Arabic thousands separator ٬ and puts the sign first. The
    // int64 min row needs a magnitude one larger than int64 max: ۹٬۲۲۳…۸۰۸.
    QTest::newRow("0") << qint64(0) << u"۰"_qs;
    QTest::newRow("7") << qint64(7) << u"۷"_qs;
    QTest::newRow("999") << qint64(999) << u"۹۹۹"_qs;
    QTest::newRow("1000") << qint64(1000) << u"۱٬۰۰۰"_qs;
    QTest::newRow("-999") << qint64(-999) << u"-۹۹۹"_qs;
    QTest::newRow("-1234") << qint64(-1234) << u"-۱٬۲۳۴"_qs;
    QTest::newRow("100000") << qint64(100000) << u"۱۰۰٬۰۰۰"_qs;
    QTest::newRow("1234567") << qint64(1234567) << u"۱٬۲۳۴٬۵۶۷"_qs;
    QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << u"۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۷"_qs;
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << u"-۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۸"_qs;
}

void TestFaFormat::formatCount()
{
    QFETCH(qint64, n);
    QFETCH(QString, expected);
    QCOMPARE(fa::formatCount(n), expected);
}

void TestFaFormat::formatTons_data()
{
    QTest::addColumn<double>("kilograms");
    QTest::addColumn<QString>("expected");

    // Divides kilograms by 1000 and keeps two decimals with the Persian separator ٫. For example,
    // 12345.6 kg is 12.3456 t, which gives ۱۲٫۳۵. 5 kg is 0.005 t, which the row expects to round
    // up to ۰٫۰۱, while 4.9 kg gives ۰٫۰۰. Unlike `formatCount`, large values get no grouping.
    QTest::newRow("0") << 0.0 << u"۰٫۰۰"_qs;
    QTest::newRow("1500") << 1500.0 << u"۱٫۵۰"_qs;
    QTest::newRow("5 rounds up") << 5.0 << u"۰٫۰۱"_qs;
    QTest::newRow("4.9 rounds down") << 4.9 << u"۰٫۰۰"_qs;
    QTest::newRow("1234567 no grouping") << 1234567.0 << u"۱۲۳۴٫۵۷"_qs;
    QTest::newRow("12345.6") << 12345.6 << u"۱۲٫۳۵"_qs;
    QTest::newRow("negative") << -2500.0 << u"-۲٫۵۰"_qs;
}

void TestFaFormat::formatTons()
{
    QFETCH(double, kilograms);
    QFETCH(QString, expected);
    QCOMPARE(fa::formatTons(kilograms), expected);
}

void TestFaFormat::dayLabel_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    // The rows count calendar midnights between the two times, not 24-hour spans. 23:59 to 00:01
    // is already "yesterday", and 26 hours across two midnights is two days. A later date still
    // gets the same-day label. From 30 days the label switches to months of 30 days, truncated (59
    // gives 1, 364 gives 12). From 365 days it switches to years (800 gives 2).
    const QDateTime now = at(2024, 6, 15, 12);
    QTest::newRow("same day") << at(2024, 6, 15, 8) << now << u"امروز"_qs;
    QTest::newRow("later today") << at(2024, 6, 15, 23) << now << u"امروز"_qs;
    QTest::newRow("tomorrow") << at(2024, 6, 16) << now << u"امروز"_qs;
    QTest::newRow("1 day") << at(2024, 6, 14) << now << u"دیروز"_qs;
    QTest::newRow("minutes apart over midnight")
        << at(2024, 6, 14, 23, 59) << at(2024, 6, 15, 0, 1) << u"دیروز"_qs;
    QTest::newRow("26 hours over two midnights")
        << at(2024, 6, 13, 23) << at(2024, 6, 15, 1) << u"۲ روز قبل"_qs;
    QTest::newRow("29 days") << now.addDays(-29) << now << u"۲۹ روز قبل"_qs;
    QTest::newRow("30 days") << now.addDays(-30) << now << u"۱ ماه قبل"_qs;
    QTest::newRow("59 days") << now.addDays(-59) << now << u"۱ ماه قبل"_qs;
    QTest::newRow("60 days") << now.addDays(-60) << now << u"۲ ماه قبل"_qs;
    QTest::newRow("364 days") << now.addDays(-364) << now << u"۱۲ ماه قبل"_qs;
    QTest::newRow("365 days") << now.addDays(-365) << now << u"۱ سال قبل"_qs;
    QTest::newRow("800 days") << now.addDays(-800) << now << u"۲ سال قبل"_qs;
}

void TestFaFormat::dayLabel()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    QCOMPARE(fa::dayLabel(date, now), expected);
}

void TestFaFormat::dayLabelDefaultsToClock()
{
    // Both the one-argument call and an invalid `now` take the time from the installed clock. From
    // 10:00 on the 15th back to the 12th is three midnights.
    m_clock.set(at(2024, 6, 15, 10));
    Clock::setCurrent(&m_clock);
    QCOMPARE(fa::dayLabel(at(2024, 6, 12)), u"۳ روز قبل"_qs);
    QCOMPARE(fa::dayLabel(at(2024, 6, 12), QDateTime()), u"۳ روز قبل"_qs);
}

void TestFaFormat::relativeAgo_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");

    // The rows show three tiers. Under a minute, or any future time, gives the "just now" label.
    // Whole minutes are truncated, so 59 min 59 s still reads 59 minutes. Hours are shown only
    // while still on the same calendar day: 3 h 59 min reads 3 hours. Past midnight, the minute
    // tier still wins under an hour, but two hours falls through to the day label.
    const QDateTime now = at(2024, 6, 15, 15);
    const QDateTime justAfterMidnight = at(2024, 6, 15, 0, 20);
    QTest::newRow("30 s") << now << now.addSecs(-30) << u"همین حالا"_qs;
    QTest::newRow("59.9 s") << now << now.addMSecs(-59900) << u"همین حالا"_qs;
    QTest::newRow("future") << now << now.addSecs(3600) << u"همین حالا"_qs;
    QTest::newRow("1 min") << now << now.addSecs(-60) << u"۱ دقیقه قبل"_qs;
    QTest::newRow("5 min") << now << now.addSecs(-5 * 60) << u"۵ دقیقه قبل"_qs;
    QTest::newRow("59 min 59 s") << now << now.addSecs(-59 * 60 - 59) << u"۵۹ دقیقه قبل"_qs;
    QTest::newRow("60 min") << now << now.addSecs(-60 * 60) << u"۱ ساعت قبل"_qs;
    QTest::newRow("3 h same day") << now << now.addSecs(-3 * 3600 - 59 * 60) << u"۳ ساعت قبل"_qs;
    QTest::newRow("14 h same day") << now << at(2024, 6, 15, 0, 30) << u"۱۴ ساعت قبل"_qs;
    QTest::newRow("40 min over midnight")
        << justAfterMidnight << at(2024, 6, 14, 23, 40) << u"۴۰ دقیقه قبل"_qs;
    QTest::newRow("2 h over midnight") << justAfterMidnight << at(2024, 6, 14, 22, 20) << u"دیروز"_qs;
    QTest::newRow("3 days") << now << now.addDays(-3) << u"۳ روز قبل"_qs;
}

void TestFaFormat::relativeAgo()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    // `relativeAgo()` takes no "now" argument, so the row's time must be installed as the current
    // clock before the call.
    m_clock.set(now);
    Clock::setCurrent(&m_clock);
    QCOMPARE(fa::relativeAgo(time), expected);
}

void TestFaFormat::acrossDst_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("label");

    // 2024-03-31 had 23 hours and 2024-10-27 had 25 in the test's zone.
    QTest::newRow("23 hours is yesterday") << at(2024, 3, 31, 12) << at(2024, 3, 30, 12) << u"دیروز"_qs;
    // March 30 noon to April 1 noon spans only 47 hours because of the 23-hour day, yet it crosses
    // two midnights and so counts as two days.
    QTest::newRow("47 hours is 2 days") << at(2024, 4, 1, 12) << at(2024, 3, 30, 12) << u"۲ روز قبل"_qs;
    // 23:50 on the 26th to 00:10 on the 28th is 25 h 20 min of real time across the 25-hour day,
    // and it crosses two midnights.
    QTest::newRow("25 hours over two midnights")
        << at(2024, 10, 28, 0, 10) << at(2024, 10, 26, 23, 50) << u"۲ روز قبل"_qs;
    // 00:10 to 23:50 on the 25-hour day is 24 h 40 min elapsed. It is still the same day, and at
    // over 24 hours it gets the day label rather than an hour count.
    QTest::newRow("24 h on the long day is today")
        << at(2024, 10, 27, 23, 50) << at(2024, 10, 27, 0, 10) << u"امروز"_qs;
}

void TestFaFormat::acrossDst()
{
    // These rows depend on days of 23 and 25 hours. Without daylight saving, their expected labels
    // would not hold.
    if (!localZoneHasDst(2024))
        QSKIP("the local time zone has no daylight saving time");
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, time);
    QFETCH(QString, label);
    m_clock.set(now);
    Clock::setCurrent(&m_clock);
    QCOMPARE(fa::relativeAgo(time), label);
}

void TestFaFormat::activityTimeLabel_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");

    // The label is the day label, a Persian comma, then the local HH:mm with zero padding. Seconds
    // are dropped, so 23:59:59 shows as ۲۳:۵۹. A UTC input is shown in local time.
    QTest::newRow("yesterday 9:05") << at(2024, 6, 14, 9, 5) << u"دیروز، ۰۹:۰۵"_qs;
    QTest::newRow("today 14:07") << at(2024, 6, 15, 14, 7) << u"امروز، ۱۴:۰۷"_qs;
    QTest::newRow("today midnight") << at(2024, 6, 15, 0, 0) << u"امروز، ۰۰:۰۰"_qs;
    QTest::newRow("days back 23:59") << at(2024, 6, 10, 23, 59, 59) << u"۵ روز قبل، ۲۳:۵۹"_qs;
    QTest::newRow("utc shown in local time") << at(2024, 6, 15, 14, 7).toUTC() << u"امروز، ۱۴:۰۷"_qs;
}

void TestFaFormat::activityTimeLabel()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    // Puts "now" at 18:00 on the 15th, after every same-day row, so none of them is in the future.
    m_clock.set(at(2024, 6, 15, 18));
    Clock::setCurrent(&m_clock);
    QCOMPARE(fa::activityTimeLabel(time), expected);
}

void TestFaFormat::normalizeForSearch_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // The rows show the normalisation steps. Ends are trimmed and text is lowercased, but inner
    // whitespace is kept. Arabic yeh and kaf become their Persian forms, and all digits become
    // ASCII. A zero-width non-joiner becomes a space. A surrogate pair passes through whole, and
    // input made only of spaces ends up empty.
    QTest::newRow("trim and lower") << u"  ABC  "_qs << u"abc"_qs;
    QTest::newRow("inner spaces kept") << u"\tRebar  Ø12\n"_qs << u"rebar  ø12"_qs;
    QTest::newRow("arabic yeh and kaf") << u"كيك"_qs << u"کیک"_qs;
    QTest::newRow("persian letters unchanged") << u"کیک"_qs << u"کیک"_qs;
    QTest::newRow("persian digits") << u"ستون ۱۲"_qs << u"ستون 12"_qs;
    QTest::newRow("arabic-indic digits") << u"٤٥٦"_qs << u"456"_qs;
    QTest::newRow("zwnj") << u"می\u200Cرود"_qs << u"می رود"_qs;
    QTest::newRow("surrogate pair") << u"a\U0001F600b"_qs << u"a\U0001F600b"_qs;
    QTest::newRow("only spaces") << u"   "_qs << QString();
}

void TestFaFormat::normalizeForSearch()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString normalized = fa::normalizeForSearch(input);
    QCOMPARE(normalized, expected);
    // Normalising an already normalised string must change nothing, so search keys can be
    // normalised again safely.
    QCOMPARE(fa::normalizeForSearch(normalized), normalized);
}

void TestFaFormat::jalali_data()
{
    QTest::addColumn<QDate>("gregorian");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");

    // 1403 is a leap year, so its Esfand has a 30th (2025-03-20) and Nowruz 1404 falls a day
    // later, on March 21. Nowruz 1403 was March 20.
    QTest::newRow("nowruz 1403") << QDate(2024, 3, 20) << 1403 << 1 << 1 << u"1403/01/01"_qs;
    QTest::newRow("last of 1402") << QDate(2024, 3, 19) << 1402 << 12 << 29 << u"1402/12/29"_qs;
    QTest::newRow("leap day 1403") << QDate(2025, 3, 20) << 1403 << 12 << 30 << u"1403/12/30"_qs;
    QTest::newRow("nowruz 1404") << QDate(2025, 3, 21) << 1404 << 1 << 1 << u"1404/01/01"_qs;
    QTest::newRow("end of month 6") << QDate(2023, 9, 22) << 1402 << 6 << 31 << u"1402/06/31"_qs;
    QTest::newRow("start of month 7") << QDate(2023, 9, 23) << 1402 << 7 << 1 << u"1402/07/01"_qs;
    QTest::newRow("2000-01-01") << QDate(2000, 1, 1) << 1378 << 10 << 11 << u"1378/10/11"_qs;
    QTest::newRow("gregorian leap day") << QDate(2024, 2, 29) << 1402 << 12 << 10 << u"1402/12/10"_qs;
}

void TestFaFormat::jalali()
{
    QFETCH(QDate, gregorian);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, text);

    const JalaliDate j = JalaliDate::fromGregorian(gregorian.year(), gregorian.month(), gregorian.day());
    QVERIFY(j.isValid());
    QCOMPARE(j.year(), year);
    QCOMPARE(j.month(), month);
    QCOMPARE(j.day(), day);
    QVERIFY(JalaliDate::fromDate(gregorian) == j);
    // `toString(false)` gives ASCII year/month/day with two-digit month and day; the default form
    // is the same text in Persian digits.
    QCOMPARE(j.toString(false), text);
    QCOMPARE(j.toString(), fa::toFaDigits(text));
}

void TestFaFormat::jalaliInvalid()
{
    // An invalid `QDate` and a Gregorian month outside 1–12 both yield an invalid Jalali date
    // rather than a wrapped one.
    QVERIFY(!JalaliDate::fromDate(QDate()).isValid());
    QVERIFY(!JalaliDate::fromGregorian(2024, 0, 1).isValid());
    QVERIFY(!JalaliDate::fromGregorian(2024, 13, 1).isValid());
}

void TestFaFormat::jalaliConsecutiveDays()
{
    // Each Gregorian day must move the Jalali date by exactly one day: months 1-6 end on 31, 7-11 on 30,
    // and 12 on 29 or 30 before the year turns.
    const QDate last(2040, 12, 31);
    JalaliDate prev = JalaliDate::fromDate(QDate(1990, 1, 1));
    QCOMPARE(prev.toString(false), u"1368/10/11"_qs);
    int leapYears = 0;
    int years = 0;
    // Walks every day from 1990-01-02 through 2040-12-31, checking each result against the day
    // before.
    for (QDate g = QDate(1990, 1, 2); g <= last; g = g.addDays(1)) {
        const JalaliDate next = JalaliDate::fromDate(g);
        const bool sameMonth =
            next.year() == prev.year() && next.month() == prev.month() && next.day() == prev.day() + 1;
        // Used only for months 1–11; month 12 is handled by the year-turn case below.
        const int monthLength = prev.month() <= 6 ? 31 : 30;
        const bool newMonth = prev.month() < 12 && prev.day() == monthLength && next.year() == prev.year() &&
                              next.month() == prev.month() + 1 && next.day() == 1;
        // Esfand may end on the 29th or the 30th; which one is then checked against `isLeapYear`
        // and `daysInMonth`.
        const bool newYear = prev.month() == 12 && (prev.day() == 29 || prev.day() == 30) &&
                             next.year() == prev.year() + 1 && next.month() == 1 && next.day() == 1;
        if (!(sameMonth || newMonth || newYear))
            QFAIL(qPrintable(QStringLiteral("%1 -> %2 after %3")
                                 .arg(g.toString(Qt::ISODate), next.toString(false), prev.toString(false))));
        if (newYear) {
            ++years;
            leapYears += prev.day() == 30;
            // The calendar's own rule says the same of every year the conversion walks through.
            if (JalaliDate::isLeapYear(prev.year()) != (prev.day() == 30))
                QFAIL(qPrintable(QStringLiteral("leap year %1").arg(prev.year())));
            if (JalaliDate::daysInMonth(prev.year(), 12) != prev.day())
                QFAIL(qPrintable(QStringLiteral("Esfand %1").arg(prev.year())));
        }
        // Every day the conversion gives is a day the calendar has.
        if (!(JalaliDate::fromParts(next.year(), next.month(), next.day()) == next))
            QFAIL(qPrintable(QStringLiteral("refused %1").arg(next.toString(false))));
        prev = next;
    }
    // Eight leap years in every 33-year cycle, roughly.
    QVERIFY2(leapYears >= 11 && leapYears <= 13, qPrintable(QString::number(leapYears)));
    // Nowruz falls 51 times in the walk, from 1369 in March 1990 to 1419 in March 2040.
    QCOMPARE(years, 51);
}

void TestFaFormat::jalaliFromWrittenDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable"); // the shape year/month/day
    QTest::addColumn<bool>("real");     // a day the calendar has
    QTest::newRow("Latin digits") << u"1403/05/25"_qs << true << true;
    QTest::newRow("Persian digits") << u"۱۴۰۳/۰۵/۲۵"_qs << true << true;
    QTest::newRow("Arabic-Indic digits") << u"١٤٠٣/٠٥/٢٥"_qs << true << true;
    QTest::newRow("one-digit month and day") << u" 1403/5/7 "_qs << true << true;
    QTest::newRow("dashes") << u"1403-05-25"_qs << true << true;
    QTest::newRow("Farvardin 31") << u"1404/01/31"_qs << true << true;
    QTest::newRow("Shahrivar 31") << u"1404/06/31"_qs << true << true;
    QTest::newRow("Mehr 31") << u"1404/07/31"_qs << true << false;
    QTest::newRow("Bahman 30") << u"1404/11/30"_qs << true << true;
    QTest::newRow("Esfand 29 of a common year") << u"1404/12/29"_qs << true << true;
    QTest::newRow("Esfand 30 of leap 1403") << u"۱۴۰۳/۱۲/۳۰"_qs << true << true;
    QTest::newRow("Esfand 30 of common 1404") << u"۱۴۰۴/۱۲/۳۰"_qs << true << false;
    QTest::newRow("Esfand 30 of leap 1399") << u"1399/12/30"_qs << true << true;
    QTest::newRow("Esfand 30 of common 1400") << u"1400/12/30"_qs << true << false;
    QTest::newRow("Esfand 30 of leap 1408") << u"1408/12/30"_qs << true << true;
    QTest::newRow("month 13, day 40") << u"۱۴۰۳/۱۳/۴۰"_qs << true << false;
    QTest::newRow("month 0") << u"1403/00/10"_qs << true << false;
    QTest::newRow("day 0") << u"1403/05/00"_qs << true << false;
    QTest::newRow("Farvardin 32") << u"1403/01/32"_qs << true << false;
    QTest::newRow("mixed separators") << u"1403/05-25"_qs << false << false;
    QTest::newRow("two-digit year") << u"03/05/25"_qs << false << false;
    QTest::newRow("day first") << u"25/05/1403"_qs << false << false;
    QTest::newRow("three-digit month") << u"1403/005/25"_qs << false << false;
    QTest::newRow("words") << u"اردیبهشت ۱۴۰۴"_qs << false << false;
    QTest::newRow("trailing text") << u"1403/05/25 ق"_qs << false << false;
}

void TestFaFormat::jalaliFromWrittenDate()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(bool, real);
    // `readParts` checks only the shape: a four-digit year first, one or two digits for month and
    // day, and slashes or dashes but not both. Surrounding spaces are allowed, and any digit
    // script is accepted. Whether the day exists is left to `fromParts`. That is why "month 13,
    // day 40" is readable but not real.
    const std::optional<JalaliDate::Parts> parts = JalaliDate::readParts(text);
    QCOMPARE(parts.has_value(), readable);
    if (!parts)
        return;
    // Month 7 and later have 30 days, and Esfand has 30 only in leap years (1399, 1403 and 1408,
    // but not 1400 or 1404). These limits decide the `real` column.
    const JalaliDate date = JalaliDate::fromParts(parts->year, parts->month, parts->day);
    QCOMPARE(date.isValid(), real);
    // A valid date must keep exactly the parts it was given, with no carrying into the next month.
    if (real) {
        QCOMPARE(date.year(), parts->year);
        QCOMPARE(date.month(), parts->month);
        QCOMPARE(date.day(), parts->day);
    }
}

QTEST_GUILESS_MAIN(TestFaFormat)
#include "tst_faformat.moc"
