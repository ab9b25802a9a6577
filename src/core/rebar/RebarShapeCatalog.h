#pragma once

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace kelvara {

// The bar shapes of a rebar row, in the order of the editor's shape menu. Every member but
// otherRebar has a drawing in the catalog.
enum class RebarShapeType {
    straightBar,
    lShapeOneEndBend,
    closedStirrup135Hook,
    closedSquareTieOverlap,
    diamondTieOverlap,
    uShapeNoHook,
    offsetCrankBarWithEndHook,
    stirrupRolledHookBothEnds,
    bar90And180HookEnds,
    zCrankStepBar,
    symmetricHipBar,
    steppedTrapezoidRoundedCorners,
    simpleThreeSegmentCrank,
    symmetricTrapezoidDiagLegs,
    ramkaSteppedDiagonalEnds,
    rolledHookBothEndsBar,
    otherRebar,
};

// All members in declaration order.
const std::array<RebarShapeType, 17>& rebarShapeTypes();

// "shape1" to "shape16" by position, "other" for otherRebar.
QString rebarShapeStorageId(RebarShapeType type);

// The shape of a stored identifier, current or older; trimmed and case-insensitive. Unknown
// identifiers, the empty one included, are the straight bar.
RebarShapeType rebarShapeTypeFromStorageId(const QString& text);

// One piece of a drawing in the unit square, x to the right and y downwards. Angles are in radians
// on screen: 0 along +x, positive turning towards +y (clockwise as seen).
struct RebarShapeSegment {
    QPointF start;
    QPointF end;
    QString label; // the dimension letter of a straight segment; empty when it has none
    bool isArc = false;
    std::optional<QPointF> center; // arcs only
    double radius = 0;
    double startAngle = 0;
    double sweepAngle = 0;

    static RebarShapeSegment line(const QString& label, QPointF start, QPointF end);
    static RebarShapeSegment arc(QPointF start, QPointF end, QPointF center, double radius, double startAngle,
                                 double sweepAngle);

    bool hasLabel() const { return !label.isEmpty(); }
    // The arc's ends computed from centre, radius and angles; meaningful for arcs only.
    QPointF arcStartPoint() const;
    QPointF arcEndPoint() const;
};

// Letter → value. Used in millimetres for lengths and in centimetres for labels.
using RebarShapeValues = QMap<QString, double>;

// A bend at a bar's end: the arcs between two straight segments (indexes into `segments`, the tail
// first) turn the bar through `degrees`, as the shape's title names it.
struct RebarShapeHook {
    int tail = 0;
    int leg = 0;
    double degrees = 0;
};

struct RebarShapeDefinition {
    QString id; // storage id
    QString title;
    std::vector<RebarShapeSegment> segments; // in drawing order
    std::vector<RebarShapeHook> hooks;       // the end hooks whose arcs join their tail and leg

    // Distinct labels in the order of first appearance.
    QStringList letters() const;
    // Sum over the labelled segments of their letter's value, where that value is above 0; a letter
    // labelling two segments (the overlap legs of the closed ties) counts twice.
    double totalLength(const RebarShapeValues& values) const;
    // The mean of the segments' end points, in the unit square: labels are pushed away from it.
    QPointF middle() const;
};

namespace RebarShapeCatalog {

// The sixteen definitions in menu order.
const std::vector<RebarShapeDefinition>& shapes();
// The definition with exactly this id; the straight bar when none has it.
const RebarShapeDefinition& byId(const QString& id);
// The definition of a shape; otherRebar, which has no drawing, gets the straight bar's.
const RebarShapeDefinition& forType(RebarShapeType type);

} // namespace RebarShapeCatalog
} // namespace kelvara
