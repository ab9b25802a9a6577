#include "core/rebar/RebarShapePainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace kelvara {

RebarShapePaintStyle RebarShapePaintStyle::scaled(double factor) const
{
    RebarShapePaintStyle style = *this;
    const auto scale = [factor](std::optional<double>& value) {
        if (value)
            *value *= factor;
    };
    scale(style.padding.padding);
    scale(style.padding.paddingX);
    scale(style.padding.paddingY);
    style.strokeWidth *= factor;
    style.labelDistance *= factor;
    style.valueOffset *= factor;
    style.letterSize *= factor;
    style.valueSize *= factor;
    return style;
}

namespace RebarShapePainter {

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
// Segments that meet closer than this (unit square) are drawn as one stroke.
constexpr double kJoinTolerance = 0.001;

// Where labels may not go: the strokes, the area the drawing encloses and outside the box. Kept as a
// coarse bitmap with running sums, so any rectangle is tested in constant time.
class Obstacles {
public:
    Obstacles(QSizeF box, const QPainterPath& drawing, double strokeWidth)
        : m_box(box)
    {
        const double longest = std::max(box.width(), box.height());
        m_scale = longest > 0 ? 512 / longest : 1;
        m_width = std::max(1, int(std::ceil(box.width() * m_scale)));
        m_height = std::max(1, int(std::ceil(box.height() * m_scale)));

        QImage mask(m_width, m_height, QImage::Format_Grayscale8);
        mask.fill(0);
        {
            QPainter painter(&mask);
            painter.scale(m_scale, m_scale);
            painter.setPen(QPen(Qt::white, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::white);
            QPainterPath filled = drawing;
            filled.setFillRule(Qt::WindingFill); // open drawings close on themselves: a U's inside counts
            painter.drawPath(filled);
        }
        m_sums.assign(size_t(m_width + 1) * (m_height + 1), 0);
        for (int y = 0; y < m_height; ++y) {
            const uchar* line = mask.constScanLine(y);
            for (int x = 0; x < m_width; ++x)
                m_sums[index(x + 1, y + 1)] = (line[x] ? 1 : 0) + m_sums[index(x, y + 1)] +
                                              m_sums[index(x + 1, y)] - m_sums[index(x, y)];
        }
    }

    bool isFree(const QRectF& rect) const
    {
        if (rect.left() < 0 || rect.top() < 0 || rect.right() > m_box.width() ||
            rect.bottom() > m_box.height())
            return false;
        const int x0 = std::clamp(int(std::floor(rect.left() * m_scale)), 0, m_width);
        const int x1 = std::clamp(int(std::ceil(rect.right() * m_scale)), 0, m_width);
        const int y0 = std::clamp(int(std::floor(rect.top() * m_scale)), 0, m_height);
        const int y1 = std::clamp(int(std::ceil(rect.bottom() * m_scale)), 0, m_height);
        return m_sums[index(x1, y1)] - m_sums[index(x0, y1)] - m_sums[index(x1, y0)] +
                   m_sums[index(x0, y0)] ==
               0;
    }

private:
    size_t index(int x, int y) const { return size_t(y) * (m_width + 1) + x; }

    QSizeF m_box;
    double m_scale = 1;
    int m_width = 1;
    int m_height = 1;
    std::vector<int> m_sums;
};

// Squared, as only comparisons need it: a report places thousands of labels.
double squaredDistanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    const double t =
        lengthSquared > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0) : 0;
    const QPointF d = p - (a + ab * t);
    return d.x() * d.x() + d.y() * d.y();
}

QRectF centredOn(const QRectF& glyphs, QPointF centre)
{
    QRectF rect = glyphs;
    rect.moveCenter(centre);
    return rect;
}

void drawCentred(QPainter& painter, const QString& text, const QRectF& glyphs, QPointF centre)
{
    // The glyphs' own box is centred, not the line box, whose descent is sized for Persian letters.
    painter.drawText(centre - glyphs.center(), text);
}

// A drawing flattened into straight pieces in unit coordinates, each knowing its segment.
struct Piece {
    QPointF a;
    QPointF b;
    int segment;
};

std::vector<Piece> flatten(const RebarShapeDefinition& definition)
{
    std::vector<Piece> pieces;
    for (int i = 0; i < int(definition.segments.size()); ++i) {
        const RebarShapeSegment& segment = definition.segments[size_t(i)];
        if (segment.isArc && segment.center) {
            // Fifteen degrees a piece keeps a piece within 1 % of its radius off the arc.
            const int steps =
                std::max(2, int(std::ceil(std::abs(segment.sweepAngle) / (std::numbers::pi / 12))));
            QPointF last = segment.arcStartPoint();
            for (int j = 1; j <= steps; ++j) {
                const double angle = segment.startAngle + segment.sweepAngle * j / steps;
                const QPointF next =
                    *segment.center + QPointF(std::cos(angle), std::sin(angle)) * segment.radius;
                pieces.push_back({last, next, i});
                last = next;
            }
        } else {
            pieces.push_back({segment.start, segment.end, i});
        }
    }
    return pieces;
}

double cross(QPointF o, QPointF a, QPointF b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

bool segmentsCross(QPointF p1, QPointF p2, QPointF q1, QPointF q2)
{
    const double d1 = cross(q1, q2, p1), d2 = cross(q1, q2, p2);
    const double d3 = cross(p1, p2, q1), d4 = cross(p1, p2, q2);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// Whether the segment from a to b passes through the rectangle (Liang–Barsky clipping).
bool segmentMeetsRect(QPointF a, QPointF b, const QRectF& r)
{
    double t0 = 0, t1 = 1;
    const auto clip = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    return clip(-dx, a.x() - r.left()) && clip(dx, r.right() - a.x()) && clip(-dy, a.y() - r.top()) &&
           clip(dy, r.bottom() - a.y());
}

// Whether the bar closes round `p`: every ray from it in eight directions meets the drawing.
bool enclosed(QPointF p, const std::vector<Piece>& pieces)
{
    for (int k = 0; k < 8; ++k) {
        const double angle = k * std::numbers::pi / 4 + 0.1; // off the axes, so no ray runs along a leg
        const QPointF far = p + QPointF(std::cos(angle), std::sin(angle)) * 4;
        if (std::none_of(pieces.cbegin(), pieces.cend(),
                         [&](const Piece& piece) { return segmentsCross(p, far, piece.a, piece.b); }))
            return false;
    }
    return true;
}

// How far one can go from `p` along `direction` before meeting the drawing; infinite past it.
double freeRun(QPointF p, QPointF direction, const std::vector<Piece>& pieces)
{
    const QPointF from = p + direction * 0.005;
    const QPointF to = p + direction * 4;
    double nearest = std::numeric_limits<double>::infinity();
    for (const Piece& piece : pieces) {
        const QPointF r = to - from, q = piece.b - piece.a;
        const double denominator = r.x() * q.y() - r.y() * q.x();
        if (denominator == 0)
            continue;
        const QPointF w = piece.a - from;
        const double t = (w.x() * q.y() - w.y() * q.x()) / denominator;
        const double u = (w.x() * r.y() - w.y() * r.x()) / denominator;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
            nearest = std::min(nearest, t * 4);
    }
    return nearest;
}

// The spots tried beside a segment, cheapest first: on the side away from the drawing's middle,
// at the segment's middle and right against its stroke; then slid along it, then further out, then
// on the other side.
struct Spot {
    int side;     // 1: away from the middle, -1: the other side, 0: past an end of the segment
    double along; // 0 to 1 from start to end; with side 0, the end it lies past
    double out;
};

const std::vector<Spot>& spotsByCost()
{
    static const std::vector<Spot> spots = [] {
        std::vector<std::pair<double, Spot>> costed;
        for (int side : {1, -1})
            for (double along : {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8, 0.1, 0.9})
                for (double out : {0.0, 1.5, 3.0, 5.0, 8.0})
                    costed.push_back(
                        {(side < 0 ? 6 : 0) + std::abs(along - 0.5) * 10 + out, {side, along, out}});
        // Past a free end, for a hook's tail whose sides are both crowded.
        for (double along : {1.0, 0.0})
            for (double out : {0.0, 1.5, 3.0, 5.0})
                costed.push_back({9 + out, {0, along, out}});
        std::stable_sort(costed.begin(), costed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<Spot> ordered;
        for (const auto& entry : costed)
            ordered.push_back(entry.second);
        return ordered;
    }();
    return spots;
}

} // namespace

QString labelText(const QString& letter, double valueCm)
{
    if (!std::isfinite(valueCm) || valueCm <= 0)
        return letter;
    return letter + QLatin1Char('=') + formatRebarShapeDimension(valueCm);
}

RebarShapeArrangement arrangeLabels(const RebarShapeDefinition& definition, const RebarShapeValues& valuesCm,
                                    QSizeF boxSize, const QFont& font, const RebarShapeLabelStyle& style)
{
    const std::vector<Piece> pieces = flatten(definition);
    // Glyph boxes measured at sixteen times the size: at a few points they would snap to whole units.
    constexpr double kMeasureFactor = 16;
    static const QImage pointDevice = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835); // 72 dots per inch: one point per unit
        image.setDotsPerMeterY(2835);
        return image;
    }();
    QFont measured(font);
    measured.setPointSizeF(font.pointSizeF() * kMeasureFactor);
    const QFontMetricsF metrics(measured, &pointDevice);
    const double halfStroke = style.strokeWidth / 2;
    const double gap = style.gap;

    // Per letter: its first segment, the normal away from the drawing's middle, which sides may take
    // its label, and its text.
    struct Letter {
        QString letter;
        QString text;
        QRectF glyphs; // relative to the baseline's start
        int segment = 0;
        QPointF normal;
        bool sides[2] = {true, true};    // away from the middle, the other side
        bool freeEnds[2] = {true, true}; // start, end: no other segment meets the bar there
    };
    const QPointF middle = definition.middle();
    std::vector<Letter> letters;
    double tallest = 0;
    for (int i = 0; i < int(definition.segments.size()); ++i) {
        const RebarShapeSegment& segment = definition.segments[size_t(i)];
        if (!segment.hasLabel() || std::any_of(letters.cbegin(), letters.cend(),
                                               [&](const Letter& l) { return l.letter == segment.label; }))
            continue;
        Letter letter;
        letter.letter = segment.label;
        letter.text = labelText(segment.label, valuesCm.value(segment.label, 0));
        const QRectF big = metrics.tightBoundingRect(letter.text);
        letter.glyphs = QRectF(big.topLeft() / kMeasureFactor, big.size() / kMeasureFactor);
        letter.segment = i;
        const QPointF d = segment.end - segment.start;
        const double length = std::hypot(d.x(), d.y());
        letter.normal = length == 0 ? QPointF(0, -1) : QPointF(-d.y() / length, d.x() / length);
        const QPointF mid = (segment.start + segment.end) / 2;
        if (QPointF::dotProduct(mid - middle, letter.normal) < 0)
            letter.normal = -letter.normal;
        // A side the bar closes round is the inside of a tie: no label there, unless both sides are
        // (a hook's tail inside the tie).
        const bool inside[2] = {enclosed(mid + letter.normal * 0.015, pieces),
                                enclosed(mid - letter.normal * 0.015, pieces)};
        if (inside[0] != inside[1]) {
            letter.sides[0] = !inside[0];
            letter.sides[1] = !inside[1];
        }
        // Of two open sides, the roomier is tried first: a hook's tail has its leg close by on the
        // side away from the middle.
        if (letter.sides[0] && letter.sides[1] &&
            freeRun(mid, -letter.normal, pieces) > freeRun(mid, letter.normal, pieces)) {
            letter.normal = -letter.normal;
            std::swap(letter.sides[0], letter.sides[1]);
        }
        for (int k = 0; k < int(definition.segments.size()); ++k) {
            if (k == i)
                continue;
            const RebarShapeSegment& other = definition.segments[size_t(k)];
            for (const QPointF p : {other.start, other.end}) {
                letter.freeEnds[0] =
                    letter.freeEnds[0] && QLineF(p, segment.start).length() > kJoinTolerance * 2;
                letter.freeEnds[1] =
                    letter.freeEnds[1] && QLineF(p, segment.end).length() > kJoinTolerance * 2;
            }
        }
        tallest = std::max(tallest, letter.glyphs.height());
        letters.push_back(letter);
    }

    // The drawing's bounds as fit() takes them, to centre it at any scale.
    const RebarShapeLayout largest = RebarShapeLayout::fit(
        definition, boxSize.width(), boxSize.height(),
        {letters.empty() ? gap : halfStroke + 2 * gap + tallest, std::nullopt, std::nullopt});
    const RebarShapeLayout unit = RebarShapeLayout::fit(definition, 1000, 1000, {});
    const QPointF boundsCentre((500 - unit.offsetX) / unit.scale, (500 - unit.offsetY) / unit.scale);

    RebarShapeArrangement result;
    const std::vector<Spot>& spots = spotsByCost();
    // First each label on its roomier side only, shrinking the drawing a little if that is what it
    // takes; then any side, from the largest scale down again.
    constexpr int kOneSided = 3;
    constexpr int kAttempts = kOneSided + 10;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const bool last = attempt == kAttempts - 1;
        const bool oneSided = attempt < kOneSided;
        RebarShapeLayout layout;
        layout.scale = largest.scale * std::pow(0.88, oneSided ? attempt : attempt - kOneSided);
        layout.offsetX = boxSize.width() / 2 - boundsCentre.x() * layout.scale;
        layout.offsetY = boxSize.height() / 2 - boundsCentre.y() * layout.scale;

        std::vector<Piece> mapped;
        std::vector<QRectF> pieceBounds;
        for (const Piece& piece : pieces) {
            mapped.push_back({layout.point(piece.a), layout.point(piece.b), piece.segment});
            pieceBounds.push_back(QRectF(mapped.back().a, mapped.back().b).normalized());
        }
        const QRectF inside(QPointF(0, 0), boxSize);
        QList<RebarShapeArrangedLabel> placed;
        bool allFound = true;
        for (const Letter& letter : letters) {
            const RebarShapeSegment& own = definition.segments[size_t(letter.segment)];
            const QPointF a = layout.point(own.start);
            const QPointF b = layout.point(own.end);
            const double hw = letter.glyphs.width() / 2, hh = letter.glyphs.height() / 2;
            const auto nearestIsOwn = [&](QPointF p) {
                double mine = std::numeric_limits<double>::infinity(), other = mine;
                for (const RebarShapeSegment& segment : definition.segments) {
                    if (!segment.hasLabel())
                        continue;
                    const double d =
                        squaredDistanceToSegment(p, layout.point(segment.start), layout.point(segment.end));
                    double& nearest = segment.label == letter.letter ? mine : other;
                    nearest = std::min(nearest, d);
                }
                return mine < other;
            };
            const auto clear = [&](const QRectF& rect) {
                if (!inside.contains(rect))
                    return false;
                const double reach = halfStroke + 0.8 * gap;
                const QRectF padded = rect.adjusted(-reach, -reach, reach, reach);
                for (size_t k = 0; k < mapped.size(); ++k) {
                    if (pieceBounds[k].intersects(padded) || pieceBounds[k].width() == 0 ||
                        pieceBounds[k].height() == 0) {
                        if (segmentMeetsRect(mapped[k].a, mapped[k].b, padded))
                            return false;
                    }
                }
                const QRectF spaced = rect.adjusted(-gap, -gap, gap, gap);
                return std::none_of(
                    placed.cbegin(), placed.cend(),
                    [&](const RebarShapeArrangedLabel& other) { return other.box.intersects(spaced); });
            };
            std::optional<QPointF> found;
            for (const Spot& spot : spots) {
                QPointF centre;
                if (spot.side == 0) {
                    if (!letter.freeEnds[spot.along > 0.5 ? 1 : 0])
                        continue;
                    const QPointF end = spot.along > 0.5 ? b : a;
                    const QPointF away = spot.along > 0.5 ? b - a : a - b;
                    const double length = std::hypot(away.x(), away.y());
                    if (length == 0)
                        continue;
                    const QPointF u = away / length;
                    const double support = std::abs(u.x()) * hw + std::abs(u.y()) * hh;
                    centre = end + u * (halfStroke + gap + support + spot.out);
                } else {
                    if (!letter.sides[spot.side > 0 ? 0 : 1] || (oneSided && spot.side < 0))
                        continue;
                    const QPointF n = letter.normal * spot.side;
                    const double support = std::abs(n.x()) * hw + std::abs(n.y()) * hh;
                    centre = a + (b - a) * spot.along + n * (halfStroke + gap + support + spot.out);
                }
                if (clear(centredOn(letter.glyphs, centre)) && nearestIsOwn(centre)) {
                    found = centre;
                    break;
                }
            }
            if (!found) {
                allFound = false;
                if (!last)
                    break;
                // Crowded even at the smallest scale: the plain spot beside the segment.
                const QPointF n = letter.normal * (letter.sides[0] ? 1 : -1);
                found = (a + b) / 2 + n * (halfStroke + gap + std::abs(n.x()) * hw + std::abs(n.y()) * hh);
            }
            const QPointF origin = *found - letter.glyphs.center();
            placed.append(
                {letter.letter, letter.text, letter.segment, letter.glyphs.translated(origin), origin});
        }
        if (allFound || last) {
            result.layout = layout;
            result.labels = placed;
            break;
        }
    }
    return result;
}

QPainterPath outline(const RebarShapeLayout& layout, const RebarShapeDefinition& definition)
{
    QPainterPath path;
    std::optional<QPointF> last;
    const auto continues = [&](QPointF start) {
        return last && std::hypot(start.x() - last->x(), start.y() - last->y()) <= kJoinTolerance;
    };
    for (const RebarShapeSegment& segment : definition.segments) {
        if (segment.isArc && segment.center) {
            const QPointF center = layout.point(*segment.center);
            const double r = segment.radius * layout.scale;
            const QRectF square(center.x() - r, center.y() - r, 2 * r, 2 * r);
            // Qt measures angles counter-clockwise on screen; the catalog measures them towards +y.
            const double startDegrees = -segment.startAngle * kDegreesPerRadian;
            const double sweepDegrees = -segment.sweepAngle * kDegreesPerRadian;
            if (!continues(segment.start))
                path.arcMoveTo(square, startDegrees);
            path.arcTo(square, startDegrees, sweepDegrees);
        } else {
            if (!continues(segment.start))
                path.moveTo(layout.point(segment.start));
            path.lineTo(layout.point(segment.end));
        }
        last = segment.end;
    }
    return path;
}

QFont deviceFont(const QPainter& painter, const QString& family, double pixelSize, QFont::Weight weight)
{
    QFont font(family.isEmpty() ? painter.font().family() : family);
    // Point sizes are turned into pixels with the device's resolution; undo that, so the size is in
    // the painter's units on a screen, an image or a PDF page alike.
    const QPaintDevice* device = painter.device();
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    font.setPointSizeF(pixelSize * 72.0 / dpi);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QList<RebarShapeLabelPlacement> placeLabels(const QPainter& painter, QSizeF boxSize,
                                            const RebarShapeDefinition& definition,
                                            const RebarShapeValues& valuesCm,
                                            const RebarShapePaintStyle& style)
{
    const RebarShapeLayout layout =
        RebarShapeLayout::fit(definition, boxSize.width(), boxSize.height(), style.padding);
    const Obstacles obstacles(boxSize, outline(layout, definition), style.strokeWidth);
    const QFontMetricsF letterMetrics(
        deviceFont(painter, style.fontFamily, style.letterSize, QFont::ExtraBold), painter.device());
    const QFontMetricsF valueMetrics(deviceFont(painter, style.fontFamily, style.valueSize, QFont::DemiBold),
                                     painter.device());

    // Lengths of the search relative to the editor's letter size.
    const double unit = style.letterSize > 0 ? style.letterSize / 13 : 1;
    const double margin = std::max(1.5 * unit, 0.35 * style.strokeWidth);
    const double reach = std::max(style.labelDistance, 15 * unit);
    const double farthest = style.labelDistance + 90 * unit;

    // Labelled segments in box coordinates, to tell which segment a spot would seem to belong to.
    struct Labelled {
        QString letter;
        QPointF a;
        QPointF b;
    };
    std::vector<Labelled> labelled;
    for (const RebarShapeSegment& segment : definition.segments) {
        if (segment.hasLabel())
            labelled.push_back({segment.label, layout.point(segment.start), layout.point(segment.end)});
    }
    // Whether each labelled segment carries the letter being placed, set once per letter.
    std::vector<char> isOwn(labelled.size());
    const auto nearestIsOwn = [&](QPointF p) {
        double own = std::numeric_limits<double>::infinity();
        double other = own;
        for (size_t i = 0; i < labelled.size(); ++i) {
            const double d = squaredDistanceToSegment(p, labelled[i].a, labelled[i].b);
            if (isOwn[i])
                own = std::min(own, d);
            else
                other = std::min(other, d);
        }
        return own <= other;
    };
    // Candidate spots around an anchor: at each distance, every turn off the segment's normal. Leaning off
    // the normal costs more than a few units of distance; the opposite side of the segment is a fair
    // second choice, a spot nearer another letter's segment a poor one. All but the last part of a
    // spot's cost are the same around every anchor, so the spots are ordered by them once; cheapest
    // first, equal costs in the order the spots are listed.
    struct Turn {
        int degrees;
        double cos;
        double sin;
    };
    std::vector<Turn> turns;
    for (int turn = -180; turn < 180; turn += 15) {
        const double a = turn / kDegreesPerRadian;
        turns.push_back({turn, std::cos(a), std::sin(a)});
    }
    struct Spot {
        double cost; // without the penalty for another letter's segment
        int order;
        double t;
        int turn;
    };
    std::vector<Spot> spots;
    for (double t = style.labelDistance; t <= farthest; t += unit) {
        for (int k = 0; k < int(turns.size()); ++k) {
            const int degrees = std::abs(turns[size_t(k)].degrees);
            const int lean = std::min(degrees, 180 - degrees);
            const double cost = t + std::sqrt(lean / 90.0) * reach + (degrees > 90 ? reach : 0);
            spots.push_back({cost, int(spots.size()), t, k});
        }
    }
    std::stable_sort(spots.begin(), spots.end(),
                     [](const Spot& x, const Spot& y) { return x.cost < y.cost; });
    const double penalty = 3 * reach;

    QList<RebarShapeLabelPlacement> placed;
    QList<QRectF> taken;
    const auto clear = [&](const QRectF& rect) {
        const QRectF padded = rect.adjusted(-margin, -margin, margin, margin);
        if (!obstacles.isFree(padded))
            return false;
        return std::none_of(taken.cbegin(), taken.cend(),
                            [&](const QRectF& other) { return other.intersects(padded); });
    };

    for (const RebarShapeLabelAnchor& anchor : layout.labelAnchors(definition, 0)) {
        RebarShapeLabelPlacement label;
        label.letter = anchor.letter;
        const QRectF letterGlyphs = letterMetrics.tightBoundingRect(label.letter);
        const double value = valuesCm.value(anchor.letter, 0);
        QRectF valueGlyphs;
        if (std::isfinite(value) && value > 0) {
            label.valueText = formatRebarShapeDimension(value) + QStringLiteral(" cm");
            valueGlyphs = valueMetrics.tightBoundingRect(label.valueText);
        }
        // The value sits beyond the letter when the label is above or below its segment, and under
        // it beside an upright one, where a value written sideways would push far out of the box.
        const QPointF n = anchor.normal;
        const double side = std::abs(n.y()) >= std::abs(n.x()) && n.y() < 0 ? -1 : 1;
        const double apart =
            std::max(style.valueOffset, (letterGlyphs.height() + valueGlyphs.height()) / 2 + margin);
        const auto setAt = [&](QPointF centre) {
            label.letterCenter = centre;
            label.letterBox = centredOn(letterGlyphs, centre);
            if (!label.valueText.isEmpty()) {
                label.valueCenter = centre + QPointF(0, side * apart);
                label.valueBox = centredOn(valueGlyphs, label.valueCenter);
            }
        };
        const auto fits = [&] {
            return clear(label.letterBox) && (label.valueText.isEmpty() || clear(label.valueBox));
        };

        // The spots in order of their whole cost. Those nearer another letter's segment wait in a
        // heap until nothing cheaper is left, so the nearest segment is only worked out for the spots
        // looked at, and the search usually ends within the first few.
        for (size_t i = 0; i < labelled.size(); ++i)
            isOwn[i] = labelled[i].letter == anchor.letter;
        struct Deferred {
            double cost;
            int order;
            QPointF centre;
        };
        const auto later = [](const Deferred& x, const Deferred& y) {
            return x.cost > y.cost || (x.cost == y.cost && x.order > y.order);
        };
        std::vector<Deferred> deferred;
        const auto tryDeferredBefore = [&](double cost, int order) {
            while (!deferred.empty() && (deferred.front().cost < cost ||
                                         (deferred.front().cost == cost && deferred.front().order < order))) {
                setAt(deferred.front().centre);
                if (fits())
                    return true;
                std::pop_heap(deferred.begin(), deferred.end(), later);
                deferred.pop_back();
            }
            return false;
        };
        bool found = false;
        for (const Spot& spot : spots) {
            if (tryDeferredBefore(spot.cost, spot.order)) {
                found = true;
                break;
            }
            const Turn& turn = turns[size_t(spot.turn)];
            const QPointF direction(n.x() * turn.cos - n.y() * turn.sin, n.x() * turn.sin + n.y() * turn.cos);
            const QPointF centre = anchor.position + direction * spot.t;
            if (!nearestIsOwn(centre)) {
                deferred.push_back({spot.cost + penalty, spot.order, centre});
                std::push_heap(deferred.begin(), deferred.end(), later);
                continue;
            }
            setAt(centre);
            if (fits()) {
                found = true;
                break;
            }
        }
        if (!found)
            found = tryDeferredBefore(std::numeric_limits<double>::infinity(), 0);
        if (!found) // crowded: the plain anchor, as the drawing gives it
            setAt(anchor.position + n * style.labelDistance);
        taken << label.letterBox;
        if (!label.valueText.isEmpty())
            taken << label.valueBox;
        placed << label;
    }
    return placed;
}

void paint(QPainter& painter, const QRectF& box, const RebarShapeDefinition& definition,
           const RebarShapeValues& valuesCm, const RebarShapePaintStyle& style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(box.topLeft());

    const RebarShapeLayout layout =
        RebarShapeLayout::fit(definition, box.width(), box.height(), style.padding);
    painter.setPen(QPen(style.strokeColor, style.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline(layout, definition));

    // Letters and figures read left to right even inside the right-to-left screens.
    painter.setLayoutDirection(Qt::LeftToRight);
    const QFont letterFont = deviceFont(painter, style.fontFamily, style.letterSize, QFont::ExtraBold);
    const QFont valueFont = deviceFont(painter, style.fontFamily, style.valueSize, QFont::DemiBold);
    const QFontMetricsF letterMetrics(letterFont, painter.device());
    const QFontMetricsF valueMetrics(valueFont, painter.device());
    for (const RebarShapeLabelPlacement& label :
         placeLabels(painter, box.size(), definition, valuesCm, style)) {
        painter.setFont(letterFont);
        painter.setPen(style.letterColor);
        drawCentred(painter, label.letter, letterMetrics.tightBoundingRect(label.letter), label.letterCenter);
        if (!label.valueText.isEmpty()) {
            painter.setFont(valueFont);
            painter.setPen(style.valueColor);
            drawCentred(painter, label.valueText, valueMetrics.tightBoundingRect(label.valueText),
                        label.valueCenter);
        }
    }
    painter.restore();
}

bool needsRepaint(const QString& oldId, const RebarShapeValues& oldValues, const QString& newId,
                  const RebarShapeValues& newValues)
{
    if (oldId != newId || oldValues.size() != newValues.size())
        return true;
    for (auto it = newValues.cbegin(); it != newValues.cend(); ++it) {
        const auto old = oldValues.constFind(it.key());
        if (old == oldValues.cend() || *old != it.value())
            return true;
    }
    return false;
}

RebarShapeValues letterValuesCm(const QList<QPair<QString, double>>& dimensionsMm)
{
    RebarShapeValues letters;
    for (const auto& [key, millimetres] : dimensionsMm) {
        const QString name = key.trimmed().toLower();
        QString letter;
        if (name == QLatin1String("length") || name == QLatin1String("a"))
            letter = QStringLiteral("A");
        else if (name.size() == 1 && name[0] >= QLatin1Char('b') && name[0] <= QLatin1Char('f'))
            letter = name.toUpper();
        else if (name == QLatin1String("width"))
            letter = QStringLiteral("W");
        else if (name == QLatin1String("height"))
            letter = QStringLiteral("H");
        else
            continue;
        letters.insert(letter, millimetres / 10);
    }
    return letters;
}

} // namespace RebarShapePainter
} // namespace kelvara
