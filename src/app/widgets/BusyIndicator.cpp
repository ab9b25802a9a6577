/*
 * Draws a turning arc over a faint full circle. A looping animation maps each cycle to a 0..1
 * phase, stores it in `m_phase` and repaints. `showEvent` starts the animation and `hideEvent`
 * stops it, so a hidden indicator costs no timer work. The colour starts as the palette's
 * highlight, and `setColor` replaces it.
 */
#include "app/widgets/BusyIndicator.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace kelvara {

BusyIndicator::BusyIndicator(QWidget* parent, int diameter)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_color(palette().color(QPalette::Highlight))
    , m_animation(new QVariantAnimation(this))
{
    setAccessibleName(QStringLiteral("در حال بارگذاری"));
    setFixedSize(diameter, diameter);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1400);
    // A loop count of -1 repeats forever; only `hideEvent` stops it.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toReal();
        update();
    });
}

void BusyIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize BusyIndicator::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is a ninth of the diameter, and the circle is inset by one whole stroke so the line
    // stays inside the widget. For the default 36 px, the stroke is 4 and the circle is 28×28 at
    // (4, 4).
    const qreal stroke = m_diameter / 9.0;
    const QRectF circle = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = m_color;
    track.setAlphaF(0.15);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(circle);

    // The arc's length breathes between 30° and 270° while the whole arc turns.
    const qreal breathe = 0.5 - 0.5 * std::cos(m_phase * 2 * M_PI);
    // At phase 0, breathe = 0, so span = 30 and start = 0. At phase 0.25, breathe = 0.5, so span =
    // 150 and start = −180 − 60 = −240. At phase 1 the start is −720, exactly two turns, and
    // breathe is back to 0, so the loop has no jump.
    const qreal span = 30 + 240 * breathe;
    const qreal start = -m_phase * 720 - breathe * 120;
    painter.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree; negative values run clockwise.
    painter.drawArc(circle, int(start * 16), int(-span * 16));
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

} // namespace kelvara
