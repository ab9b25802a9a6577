#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace kelvara {

enum class KelvaraFeedbackType { success, info, warning, error };

// The floating notices of one window: at most one shows at a time, at the bottom centre of the
// window, above everything else in it. A new notice replaces the current one at once. Clicking a
// notice dismisses it.
class NoticeHost : public QObject {
    Q_OBJECT
public:
    // The host of the window that holds `context`, created on first use; nullptr without a context.
    static NoticeHost* of(QWidget* context);
    // The same without creating one.
    static NoticeHost* find(const QWidget* context);

    QWidget* window() const { return m_window; }
    // The notice on screen, or nullptr.
    QWidget* current() const { return m_current; }
    QString currentMessage() const;
    bool isPersistent() const { return m_current && m_persistent; }
    int currentDurationMs() const { return m_current ? m_duration : 0; }

    // Shows `notice` (the host takes it) for `durationMs`; a persistent one stays until it is used,
    // dismissed or replaced. `sideMargin` and `bottomMargin` keep it off the window's edges.
    void show(QWidget* notice, int durationMs, bool persistent, int sideMargin, int bottomMargin);
    void dismiss();

Q_SIGNALS:
    void currentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit NoticeHost(QWidget* window);
    void place();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_current;
    QTimer m_timer;
    bool m_persistent = false;
    int m_duration = 0;
    int m_side = 0;
    int m_bottom = 0;
};

// A short dark notice: 2.8 seconds; with an action button, persistent until used, dismissed or
// replaced (nominally 9 seconds). The action runs after the notice has closed.
void showWorkspaceToast(QWidget* context, const QString& message, const QString& actionLabel = QString(),
                        std::function<void()> onAction = {});
// The same dark notice without an action, for `durationMs`; a long message is cut after four lines.
void showTimedNotice(QWidget* context, const QString& message, int durationMs);

namespace KelvaraFeedback {

// A coloured notice with the type's icon for 3 seconds.
void show(QWidget* context, const QString& message, KelvaraFeedbackType type);

QColor color(KelvaraFeedbackType type);

constexpr int kDurationMs = 3000;

} // namespace KelvaraFeedback

constexpr int kToastMs = 2800;
constexpr int kToastWithActionMs = 9000;

} // namespace kelvara
