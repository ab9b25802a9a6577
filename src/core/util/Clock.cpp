/*
 * Holds the process-wide clock pointer. It starts at a static SystemClock, which
 * setCurrent(nullptr) restores.
 */
#include "core/util/Clock.h"

namespace kelvara {

namespace {
SystemClock g_systemClock;
Clock* g_current = &g_systemClock;
} // namespace

Clock& Clock::current()
{
    return *g_current;
}

void Clock::setCurrent(Clock* clock)
{
    g_current = clock ? clock : &g_systemClock;
}

} // namespace kelvara
