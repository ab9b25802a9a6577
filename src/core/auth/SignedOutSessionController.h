#pragma once

#include "core/auth/AuthController.h"

#include <QDateTime>

namespace kelvara {

// The session controller of a program without an account service: the restore always ends signed
// out. It keeps the time of the last user input like the full controller does.
class SignedOutSessionController : public AuthController {
    Q_OBJECT
public:
    using AuthController::AuthController;

    void restoreSession() override;
    void registerActivity() noexcept override;

    qint64 activityCount() const { return m_activityCount; }
    const QDateTime& lastActivity() const { return m_lastActivity; }

private:
    qint64 m_activityCount = 0;
    QDateTime m_lastActivity;
};

} // namespace kelvara
