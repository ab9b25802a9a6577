#include "core/auth/SignedOutSessionController.h"

#include "core/util/Clock.h"

#include <QTimer>

namespace kelvara {

void SignedOutSessionController::restoreSession()
{
    // Finish on the next turn of the event loop, as a real restore would, so the first frame shows
    // the waiting view.
    QTimer::singleShot(0, this, [this] { setState(false, false); });
}

void SignedOutSessionController::registerActivity() noexcept
{
    ++m_activityCount;
    m_lastActivity = Clock::current().now();
}

} // namespace kelvara
