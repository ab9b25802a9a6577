#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace kelvara {
class AuthController;

// Shows exactly one of two views, chosen from the session controller's flags: the signed-in view, or
// the login view. The login view is also there while a stored session is still being looked up, so
// the first thing on screen takes keys at once; a session found later replaces it. A change of view
// cross-fades; the incoming view also slides up a little into place. The first view appears as it
// is, without a transition.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 350;

    // Builds the view for a key, as a child of `parent` (the gate): a view built in place is styled
    // once, while moving a finished view under a styled parent styles all of it again.
    using ViewFactory = std::function<QWidget*(AuthController*, QWidget* parent)>;
    struct Views {
        ViewFactory signedIn;
        ViewFactory login;
    };
    // The program's views.
    static Views defaultViews();

    explicit AuthGate(AuthController* controller, QWidget* parent = nullptr);
    AuthGate(AuthController* controller, Views views, QWidget* parent = nullptr);

    // "signed-in" or "login".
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
