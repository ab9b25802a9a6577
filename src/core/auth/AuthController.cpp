/*
 * Updates the restoring and signed-in flags, emitting changed() only when at least one of them
 * differs.
 */
#include "core/auth/AuthController.h"

namespace kelvara {

void AuthController::setState(bool restoring, bool signedIn)
{
    if (restoring == m_restoring && signedIn == m_signedIn)
        return;
    m_restoring = restoring;
    m_signedIn = signedIn;
    Q_EMIT changed();
}

} // namespace kelvara
