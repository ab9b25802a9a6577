#include "app/shell/KelvaraDesktopApp.h"

#include "app/shell/ActivityEventFilter.h"
#include "app/shell/AuthGate.h"
#include "app/shell/Navigator.h"

#include <QApplication>
#include <QVBoxLayout>

namespace kelvara {

KelvaraDesktopApp::KelvaraDesktopApp(AuthController* controller, QWidget* parent)
    : KelvaraDesktopApp(controller, nullptr, parent)
{
}

KelvaraDesktopApp::KelvaraDesktopApp(AuthController* controller, AuthGate* gate, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_gate(gate)
    , m_activity(new ActivityEventFilter(controller, this))
{
    setObjectName(QStringLiteral("kelvaraRoot"));
    setLayoutDirection(Qt::RightToLeft);
    m_navigator = new Navigator(m_gate, this);
    if (!m_gate) {
        // The program's gate and its first view are built where they stay, inside the navigator:
        // styling a finished screen again for each new parent was most of the start-up's work.
        m_gate = new AuthGate(controller, m_navigator);
        m_navigator->setFirstRoute(m_gate);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);

    // Application-wide, so pointer and key events inside dialogs count as activity too.
    qApp->installEventFilter(m_activity);
    connect(m_gate, &AuthGate::loginShown, m_navigator, &Navigator::popToFirst);
}

KelvaraDesktopApp::~KelvaraDesktopApp()
{
    qApp->removeEventFilter(m_activity);
}

QString KelvaraDesktopApp::applicationTitle()
{
    return QStringLiteral("کلوارا");
}

} // namespace kelvara
