#include "app/shell/AuthGate.h"

#include "app/auth/LoginScreen.h"
#include "app/projects/KelvaraProjectListScreen.h"
#include "app/shell/GateViews.h"
#include "app/theme/KelvaraTheme.h"
#include "app/workspace/WorkspaceScreen.h"
#include "core/auth/AuthController.h"
#include "core/auth/DornikaAuthController.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>

namespace kelvara {

namespace {

// A still picture of the outgoing view that fades out above the incoming one. A picture instead of
// the live view, so the old screen and its state are gone the moment the session changes.
class FadingSnapshot : public QWidget {
public:
    FadingSnapshot(const QPixmap& picture, QWidget* parent)
        : QWidget(parent)
        , m_picture(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1;
};

// What a signed-in user starts from: the workspace. A controller that cannot sign out (no account
// service) gets the project list.
QWidget* signedInHome(AuthController* controller, QWidget* parent)
{
    if (auto* sessions = qobject_cast<DornikaAuthController*>(controller))
        return new WorkspaceScreen(*sessions, parent);
    return new KelvaraProjectListScreen(parent);
}

// The keyboard goes to the new view (its focus proxy: the login field, the project list), also while
// the window is still hidden or inactive: it then lands there when the window is activated.
void takeFocus(QWidget* view)
{
    view->setFocus(Qt::OtherFocusReason);
}

} // namespace

AuthGate::Views AuthGate::defaultViews()
{
    return {
        [](AuthController* c, QWidget* parent) { return signedInHome(c, parent); },
        [](AuthController* c, QWidget* parent) -> QWidget* {
            if (auto* sessions = qobject_cast<DornikaAuthController*>(c))
                return new LoginScreen(sessions, parent);
            return new SignedOutPlaceholder(c, parent);
        },
    };
}

AuthGate::AuthGate(AuthController* controller, QWidget* parent)
    : AuthGate(controller, defaultViews(), parent)
{
}

AuthGate::AuthGate(AuthController* controller, Views views, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_views(std::move(views))
{
    setObjectName(QStringLiteral("authGate"));
    connect(m_controller, &AuthController::changed, this, &AuthGate::refresh);
    refresh();
}

bool AuthGate::isAnimating() const
{
    return m_transition && m_transition->state() == QAbstractAnimation::Running;
}

void AuthGate::refresh()
{
    // While a stored session is looked up, the login view already takes keys; the same view stays
    // when the lookup finds none, so nothing typed into it is lost.
    QString key;
    ViewFactory factory;
    if (m_controller->isSignedIn()) {
        key = QStringLiteral("signed-in");
        factory = m_views.signedIn;
    } else {
        key = QStringLiteral("login");
        factory = m_views.login;
    }
    if (key == m_key)
        return;
    switchTo(key, factory(m_controller, this));

    if (key == QLatin1String("login")) {
        // After this frame, close whatever the ended session left open.
        QTimer::singleShot(0, this, [this] {
            if (m_key == QLatin1String("login"))
                Q_EMIT loginShown();
        });
    }
}

void AuthGate::switchTo(const QString& key, QWidget* view)
{
    QWidget* old = m_view;
    m_key = key;
    m_view = view;
    view->setObjectName(key);
    if (view->parentWidget() != this)
        view->setParent(this);
    view->setGeometry(rect());

    // Finish a transition still running: its snapshot goes, the view it brought in is replaced.
    if (m_transition) {
        m_transition->stop();
        m_transition->deleteLater();
        m_transition = nullptr;
    }
    delete m_outgoing;

    if (!old || !isVisible() || size().isEmpty()) {
        delete old;
        view->show();
        takeFocus(view);
        return;
    }

    auto* snapshot = new FadingSnapshot(old->grab(), this);
    snapshot->setGeometry(rect());
    delete old;
    m_outgoing = snapshot;

    auto* opacity = new QGraphicsOpacityEffect(view);
    opacity->setOpacity(0);
    view->setGraphicsEffect(opacity);
    view->move(0, qRound(height() * 0.02));
    view->show();
    snapshot->raise();
    snapshot->show();
    takeFocus(view);

    m_transition = new QVariantAnimation(this);
    m_transition->setDuration(kTransitionMs);
    m_transition->setEasingCurve(QEasingCurve::OutCubic);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    const QPointer<QWidget> incoming = view;
    connect(m_transition, &QVariantAnimation::valueChanged, this,
            [this, incoming, snapshot](const QVariant& v) {
                const qreal t = v.toReal();
                if (incoming) {
                    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(incoming->graphicsEffect()))
                        effect->setOpacity(t);
                    incoming->move(0, qRound(height() * 0.02 * (1 - t)));
                }
                if (m_outgoing == snapshot)
                    snapshot->setOpacity(1 - t);
            });
    connect(m_transition, &QVariantAnimation::finished, this, [this, incoming] {
        if (incoming) {
            // The effect renders through an offscreen buffer; drop it once the view stands still.
            incoming->setGraphicsEffect(nullptr);
            incoming->move(0, 0);
        }
        delete m_outgoing;
        if (m_transition) {
            m_transition->deleteLater();
            m_transition = nullptr;
        }
    });
    m_transition->start();
}

void AuthGate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->resize(size());
    if (m_outgoing)
        m_outgoing->resize(size());
}

} // namespace kelvara
