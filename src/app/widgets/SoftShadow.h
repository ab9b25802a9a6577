#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointF>

class QPainter;

namespace kelvara {

// A soft shadow under a rounded shape: its colour, how far it falls, and its blur radius (the
// blur reads as roughly this many pixels of fade).
struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blur = 0;
};

namespace SoftShadow {

// The Gaussian deviation used for a blur radius.
qreal sigmaFor(qreal blur);
// How far the shadows reach beyond a shape on each side.
QMarginsF extent(const QList<BoxShadow>& shadows);

// Paints `shadow` under a rounded rectangle (the shape itself is not filled).
void paintBoxShadow(QPainter& painter, const QRectF& rect, qreal radius, const BoxShadow& shadow);

// A blurred copy of the alpha of `source`, tinted `color`, grown by `pad` device pixels on every
// side so the fade has room.
QImage blurredTint(const QImage& source, qreal sigma, const QColor& color, int pad);

} // namespace SoftShadow

// Draws rounded-rectangle shadows around a widget, outside its own rectangle, and then the widget
// itself. Cheaper than a drop-shadow effect: the widget is painted directly, not through a pixmap.
class ShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    ShadowEffect(qreal cornerRadius, const QList<BoxShadow>& shadows, QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_radius;
    QList<BoxShadow> m_shadows;
};

} // namespace kelvara
