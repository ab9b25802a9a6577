#pragma once

#include <QEvent>
#include <QObject>

namespace kelvara {
class AuthController;

// Reports every pointer and key event of the application to the session controller. Installed on
// the application object, so it also sees events inside dialogs. It never consumes an event and
// never takes focus: each event goes on to its control unchanged.
class ActivityEventFilter : public QObject {
    Q_OBJECT
public:
    explicit ActivityEventFilter(AuthController* controller, QObject* parent = nullptr);

    static bool isUserInput(QEvent::Type type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AuthController* m_controller;
};

} // namespace kelvara
