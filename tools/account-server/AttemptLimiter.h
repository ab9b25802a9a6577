#pragma once

#include <QHash>
#include <QString>
#include <deque>

namespace kelvara::accounts {

// Counts failed password checks per key (a user, a client address) over a sliding window. Checks
// still running count as failures until they end, so a burst sent at once gets no more tries than
// a patient client. Times are milliseconds of one monotonic clock, given by the caller.
class AttemptLimiter {
public:
    // `forgetOnSuccess`: a right password wipes the key's failures (for a user, not for an address
    // that could mix its own account's sign-ins into a guessing run).
    AttemptLimiter(int maxFailures, qint64 windowMs, bool forgetOnSuccess);

    // Milliseconds until `key` may try again; 0 when it may now.
    qint64 waitMs(const QString& key, qint64 nowMs);
    // A check for `key` starts; every begin() is followed by exactly one end().
    void begin(const QString& key);
    // How a check ended; NotChecked when it was dropped before the hash was made.
    enum class Outcome { NotChecked, Failed, Succeeded };
    void end(const QString& key, Outcome outcome, qint64 nowMs);

    int maxFailures() const { return m_maxFailures; }

private:
    struct Entry {
        std::deque<qint64> failures; // oldest first
        int running = 0;
    };
    void expire(Entry& entry, qint64 nowMs) const;
    void trim(qint64 nowMs);

    int m_maxFailures;
    qint64 m_windowMs;
    bool m_forgetOnSuccess;
    QHash<QString, Entry> m_entries;
};

} // namespace kelvara::accounts
