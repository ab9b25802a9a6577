#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace kelvara {

// One quick action: its icon in a small teal square, title and subtitle. Rises a little with a
// shadow while hovered.
class QuickTile : public QAbstractButton {
    Q_OBJECT
public:
    QuickTile(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override { return QSize(150, 112); }
    QSize minimumSizeHint() const override { return QSize(90, 112); }

    static constexpr int kHoverMs = 200;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void hoverTo(qreal lift);

    QString m_icon;
    QString m_subtitle;
    qreal m_lift = 0; // 0 at rest, 1 raised
    QVariantAnimation* m_animation;
};

} // namespace kelvara
