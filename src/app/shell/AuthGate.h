#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace kelvara {
class AuthController;

// Shows exactly one of three views, chosen from the session controller's flags: the waiting view
// while a stored session is being restored, the signed-in view, or the login view. A change of view
// cross-fades; the incoming view also slides up a little into place.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 350;

    // Builds the view for a key; the gate owns what it returns.
    using ViewFactory = std::function<QWidget*(AuthController*)>;
    struct Views {
        ViewFactory restoring;
        ViewFactory signedIn;
        ViewFactory login;
    };
    // The program's views.
    static Views defaultViews();

    explicit AuthGate(AuthController* controller, QWidget* parent = nullptr);
    AuthGate(AuthController* controller, Views views, QWidget* parent = nullptr);

    // "restoring", "signed-in" or "login".
    QString currentKey() const { return m_key; }
    QWidget* currentView() const { return m_view; }
    bool isAnimating() const;

Q_SIGNALS:
    // The login view was shown: every screen and dialog of the ended session must close.
    void loginShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void switchTo(const QString& key, QWidget* view);

    AuthController* m_controller;
    Views m_views;
    QString m_key;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_outgoing;
    QVariantAnimation* m_transition = nullptr;
};

} // namespace kelvara
