/*
 * Fits a shape drawing from the unit square into a box, maps its points there and places its
 * letter labels, and writes centimetre values as label text. fit measures the drawing's bounds,
 * sampling arcs along their sweep, and picks one scale and two offsets. point and labelAnchors
 * read those three fields, so a layout comes from fit before the other two are used.
 * formatRebarShapeDimension depends on none of this.
 */
#include "core/rebar/RebarShapeLayout.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvara {

RebarShapeLayout RebarShapeLayout::fit(const RebarShapeDefinition& definition, double width, double height,
                                       const RebarShapeFitPadding& padding)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    const auto extend = [&](QPointF p) {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    };
    for (const RebarShapeSegment& segment : definition.segments) {
        if (segment.isArc && segment.center) {
            // An arc can bulge past its ends, so its bounds come from points along it.
            for (int j = 0; j <= 24; ++j) {
                const double angle = segment.startAngle + segment.sweepAngle * j / 24;
                extend({segment.center->x() + segment.radius * std::cos(angle),
                        segment.center->y() + segment.radius * std::sin(angle)});
            }
        } else {
            extend(segment.start);
            extend(segment.end);
        }
    }
    // With no segments the bounds stay infinite; the unit square stands in so the scale and
    // offsets stay finite.
    if (minX == inf) {
        minX = minY = 0;
        maxX = maxY = 1;
    }
    const double spanX = maxX - minX;
    const double spanY = maxY - minY;
    // A straight bar has no height; the floor keeps the scale finite.
    const double fitX = std::max(spanX, 0.02);
    const double fitY = std::max(spanY, 0.02);
    const double marginX = padding.paddingX.value_or(padding.padding.value_or(0));
    const double marginY = padding.paddingY.value_or(padding.padding.value_or(0));
    // A margin wider than half the box would leave no room; the floor of 1 keeps the scale
    // positive.
    const double roomX = std::max(width - 2 * marginX, 1.0);
    const double roomY = std::max(height - 2 * marginY, 1.0);

    RebarShapeLayout layout;
    // For a horizontal straight bar of span 1 in a 100×50 box without padding: fitX = 1, fitY =
    // 0.02, so the scale is min(100/1, 50/0.02) = 100.
    layout.scale = std::min(roomX / fitX, roomY / fitY);
    // Centres the bounds in the whole box. The left bound minX maps to (width − spanX·scale)/2.
    layout.offsetX = (width - spanX * layout.scale) / 2 - minX * layout.scale;
    layout.offsetY = (height - spanY * layout.scale) / 2 - minY * layout.scale;
    return layout;
}

QPointF RebarShapeLayout::point(QPointF p) const
{
    return {p.x() * scale + offsetX, p.y() * scale + offsetY};
}

QList<RebarShapeLabelAnchor> RebarShapeLayout::labelAnchors(const RebarShapeDefinition& definition,
                                                            double distance) const
{
    const QPointF middle = point(definition.middle());

    QList<RebarShapeLabelAnchor> anchors;
    QSet<QString> seen;
    for (const RebarShapeSegment& segment : definition.segments) {
        // Only a letter's first segment gets an anchor, so a letter on two overlap legs is written
        // once.
        if (!segment.hasLabel() || seen.contains(segment.label))
            continue;
        seen.insert(segment.label);
        const QPointF a = point(segment.start);
        const QPointF b = point(segment.end);
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        // The direction turned a quarter towards +y gives the normal. A zero-length segment gets
        // an upward normal.
        QPointF normal =
            length == 0 ? QPointF(0, -1) : QPointF(-(b.y() - a.y()) / length, (b.x() - a.x()) / length);
        const QPointF mid = (a + b) / 2;
        if (QPointF::dotProduct(mid - middle, normal) < 0)
            normal = -normal;
        anchors.append({segment.label, mid + normal * distance, normal});
    }
    return anchors;
}

QString formatRebarShapeDimension(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == std::round(value)) {
        // Through an integer where one fits, so -0.0 reads "0".
        if (std::abs(value) < 9.0e18)
            return QString::number(static_cast<qint64>(value));
        return QString::number(value, 'f', 0);
    }
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    // 12.001 gives "12.00", which is trimmed to "12"; 12.10 gives "12.1".
    QString text = QString::number(value, 'f', 2);
    const QRegularExpressionMatch match = trailingZeros.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    return text;
}

} // namespace kelvara
