#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

namespace kelvara {

class TextBlock;

enum class TreeMessageType { info, warning, error };

// A message of the tree screen as a floating card: the type's icon on a pale tile, the title (the
// type's own unless given) in the type's colour, and the message below it. Clicking it dismisses it.
class TreeMessageCard : public QWidget {
    Q_OBJECT
public:
    TreeMessageCard(const QString& message, TreeMessageType type, const QString& title = QString(),
                    QWidget* parent = nullptr);

    QString message() const { return m_message; }
    QString title() const { return m_title; }
    TreeMessageType type() const { return m_type; }

    static QString defaultTitle(TreeMessageType type);
    static QColor accent(TreeMessageType type);

    // Called when the card is clicked.
    std::function<void()> onDismiss;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_message;
    QString m_title;
    TreeMessageType m_type;
};

// Hides the notice on show and floats the card at the foot of the window of `context` for
// kTreeMessageMs.
void showTreeMessage(QWidget* context, const QString& message, TreeMessageType type,
                     const QString& title = QString());

constexpr int kTreeMessageMs = 4000;

} // namespace kelvara
