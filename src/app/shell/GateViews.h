#pragma once

#include <QWidget>

namespace kelvara {
class AuthController;

// The login view for a session controller that cannot sign anyone in (no account service).
class SignedOutPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SignedOutPlaceholder(AuthController* controller, QWidget* parent = nullptr);
};

} // namespace kelvara
