/*
 * Keeps a sliding window of failure times for each key, along with a count of checks still
 * running. begin() and end() bracket every check, and waitMs() reads the window, running checks
 * included, to decide how long a key must wait. Keys with nothing left to remember are erased as
 * their checks end, and trim() sweeps the whole table once it grows beyond kMaxTrackedKeys.
 */
#include "AttemptLimiter.h"

#include <algorithm>

namespace kelvara::accounts {

namespace {
// Beyond this many keys, those with nothing left to remember are dropped.
constexpr qsizetype kMaxTrackedKeys = 20000;
} // namespace

// Both limits are raised to at least 1, so a zero or negative setting still allows one try over a
// 1 ms window.
AttemptLimiter::AttemptLimiter(int maxFailures, qint64 windowMs, bool forgetOnSuccess)
    : m_maxFailures(std::max(1, maxFailures))
    , m_windowMs(std::max<qint64>(1, windowMs))
    , m_forgetOnSuccess(forgetOnSuccess)
{
}

void AttemptLimiter::expire(Entry& entry, qint64 nowMs) const
{
    // A failure at time t counts while now < t + window.
    while (!entry.failures.empty() && entry.failures.front() + m_windowMs <= nowMs)
        entry.failures.pop_front();
}

qint64 AttemptLimiter::waitMs(const QString& key, qint64 nowMs)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return 0;
    expire(*it, nowMs);
    const qsizetype failures = qsizetype(it->failures.size());
    // Running checks count toward the limit, so with a limit of 10, nine failures plus one running
    // check already give a wait.
    if (failures + it->running < m_maxFailures)
        return 0;
    // Checks still running may end well: come back once they are done.
    if (failures < m_maxFailures)
        return 1000;
    // Until enough of the oldest failures have left the window.
    return std::max<qint64>(1, it->failures[size_t(failures - m_maxFailures)] + m_windowMs - nowMs);
}

void AttemptLimiter::begin(const QString& key)
{
    ++m_entries[key].running;
}

void AttemptLimiter::end(const QString& key, Outcome outcome, qint64 nowMs)
{
    const auto it = m_entries.find(key);
    // A key with no begin() has no entry, and its end() is ignored.
    if (it == m_entries.end())
        return;
    it->running = std::max(0, it->running - 1);
    if (outcome == Outcome::Failed)
        it->failures.push_back(nowMs);
    else if (outcome == Outcome::Succeeded && m_forgetOnSuccess)
        it->failures.clear();
    expire(*it, nowMs);
    if (it->failures.empty() && it->running == 0)
        m_entries.erase(it);
    if (m_entries.size() > kMaxTrackedKeys)
        trim(nowMs);
}

void AttemptLimiter::trim(qint64 nowMs)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        expire(*it, nowMs);
        if (it->running == 0 && it->failures.empty())
            it = m_entries.erase(it);
        else
            ++it;
    }
}

} // namespace kelvara::accounts
