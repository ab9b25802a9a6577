#pragma once

#include <QElapsedTimer>
#include <QWidget>

// The program's top-level window. It stays invisible until its content has been laid out and its
// first frame painted, then appears; it follows the system's light or dark title bar on Windows.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow();

    // Lays out the content and shows the window; it becomes visible with its first painted frame.
    void showWhenPainted();

Q_SIGNALS:
    void firstFramePainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool m_waitingForFirstFrame = false;
};
