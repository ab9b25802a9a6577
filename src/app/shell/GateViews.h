#pragma once

#include <QWidget>

namespace kelvara {
class AuthController;

// The gate's waiting view: a plain light background with a centred progress indicator.
class RestoringView : public QWidget {
    Q_OBJECT
public:
    explicit RestoringView(QWidget* parent = nullptr);
};

// Stand-ins for the login screen and the workspace while those screens are not part of the program.
class SignedOutPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SignedOutPlaceholder(AuthController* controller, QWidget* parent = nullptr);
};

class SignedInPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SignedInPlaceholder(AuthController* controller, QWidget* parent = nullptr);
};

} // namespace kelvara
