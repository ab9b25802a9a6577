#pragma once

#include <QTimer>
#include <QWidget>

namespace kelvara {

// The maker's name and tagline in a white pill between two fading lines, typed out one character
// at a time when shown and again every 40 seconds.
class TypewriterTagline : public QWidget {
    Q_OBJECT
public:
    explicit TypewriterTagline(const QString& tagline, QWidget* parent = nullptr);

    QString fullText() const { return m_text; }
    int visibleCount() const { return m_visible; }
    bool isTyping() const { return m_typing.isActive(); }
    // Starts typing from the first character (cancels typing under way).
    void restart();

    QSize sizeHint() const override;

    static constexpr int kTypeEveryMs = 75;
    static constexpr int kRestartEveryMs = 40 * 1000;
    // "دورنیکا", drawn in the first style.
    static constexpr int kNameLength = 7;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tick();
    QSize pillSize() const;

    QString m_text;
    int m_visible = 0;
    bool m_started = false;
    QTimer m_typing;
    QTimer m_restart;
};

} // namespace kelvara
