#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace kelvara {

// A circular progress indicator: a turning arc that grows and shrinks. It only animates while it
// is visible.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr, int diameter = 36);

    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    QColor m_color;
    qreal m_phase = 0; // 0..1 over one cycle
    QVariantAnimation* m_animation;
};

} // namespace kelvara
