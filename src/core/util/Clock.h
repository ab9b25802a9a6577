#pragma once

#include <QDateTime>

namespace kelvara {

// The one source of "now" in the program, so that idle sign-out, timestamps and day labels can be
// tested at any moment of the calendar.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The clock every part uses unless it was given another. Starts as the system clock.
    static Clock& current();
    // Replaces the shared clock (tests); passing nullptr restores the system clock.
    static void setCurrent(Clock* clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until it is told to move.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start)
        : m_now(std::move(start))
    {
    }
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now) { m_now = now; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

} // namespace kelvara
