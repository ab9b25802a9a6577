#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Watches a window until a person could type into it: the window's focus widget is an enabled,
// editable line edit that has just been painted, shown at full opacity with nothing stacked over
// it. Start-up measurements and smoke tests use it; it emits usable() once.
class UsableProbe : public QObject {
    Q_OBJECT
public:
    explicit UsableProbe(QWidget* window);

    // Whether the focused field of `window` takes keys and is fully legible right now.
    static bool isFieldUsable(QWidget* window);

Q_SIGNALS:
    void usable();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    QPointer<QWidget> m_window;
    bool m_checkQueued = false;
    bool m_done = false;
};
