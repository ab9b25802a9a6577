/*
 * Builds the fixed catalog of rebar shape drawings and maps shape types to and from the text ids
 * stored with a row. buildShapes lays out sixteen schematic drawings in a unit square. Each
 * drawing is an ordered list of lettered straight segments and unlettered arcs, plus hooks named
 * by segment index. shapes() builds that list once and hands out references to it.
 * rebarShapeStorageId and rebarShapeTypeFromStorageId turn a type into "shapeN" or "other" and
 * back, while byId and forType find a drawing by that id and fall back to the first drawing;
 * letters() and totalLength() turn a drawing's labels into the dimensions a row asks for and the
 * sum of their values.
 */
#include "core/rebar/RebarShapeCatalog.h"

#include <cmath>

namespace kelvara {

namespace {

// Order matters: rebarShapeTypeFromStorageId reads "shapeN" back as kTypes[N-1], while
// rebarShapeStorageId writes a type as its enum value plus one. An id therefore round-trips only
// while each type's enum value equals its index here. otherRebar is last and is written as
// "other", never as "shape17".
constexpr std::array<RebarShapeType, 17> kTypes = {
    RebarShapeType::straightBar,
    RebarShapeType::lShapeOneEndBend,
    RebarShapeType::closedStirrup135Hook,
    RebarShapeType::closedSquareTieOverlap,
    RebarShapeType::diamondTieOverlap,
    RebarShapeType::uShapeNoHook,
    RebarShapeType::offsetCrankBarWithEndHook,
    RebarShapeType::stirrupRolledHookBothEnds,
    RebarShapeType::bar90And180HookEnds,
    RebarShapeType::zCrankStepBar,
    RebarShapeType::symmetricHipBar,
    RebarShapeType::steppedTrapezoidRoundedCorners,
    RebarShapeType::simpleThreeSegmentCrank,
    RebarShapeType::symmetricTrapezoidDiagLegs,
    RebarShapeType::ramkaSteppedDiagonalEnds,
    RebarShapeType::rolledHookBothEndsBar,
    RebarShapeType::otherRebar,
};

// A lettered straight segment: the label is an ASCII letter naming the dimension typed for it, and
// the coordinates are fractions of the drawing's unit square.
RebarShapeSegment L(const char* label, double x1, double y1, double x2, double y2)
{
    return RebarShapeSegment::line(QString::fromLatin1(label), {x1, y1}, {x2, y2});
}

// An arc carries no letter, so it adds nothing to totalLength and never appears in letters().
// Angles are in radians, and the start and end points are passed alongside the centre, radius and
// angles.
RebarShapeSegment A(double x1, double y1, double x2, double y2, double cx, double cy, double radius,
                    double startAngle, double sweepAngle)
{
    return RebarShapeSegment::arc({x1, y1}, {x2, y2}, {cx, cy}, radius, startAngle, sweepAngle);
}

// position counts from 1 and gives the id "shape<position>", the same text rebarShapeStorageId
// makes for the type at kTypes[position-1]. Hooks start empty and are filled in at the end of
// buildShapes.
RebarShapeDefinition def(int position, const char* title, std::vector<RebarShapeSegment> segments)
{
    return {QStringLiteral("shape%1").arg(position), QString::fromUtf8(title), std::move(segments), {}};
}

// The drawings are schematic: they never change with the entered values, which only label them.
std::vector<RebarShapeDefinition> buildShapes()
{
    std::vector<RebarShapeDefinition> shapes;
    // A single segment whose middle() is (0.5, 0.5), from (0.12 + 0.88) / 2 and (0.5 + 0.5) / 2.
    shapes.push_back(def(1, "میلگرد راستا", {L("A", 0.12, 0.5, 0.88, 0.5)}));
    shapes.push_back(def(2, "میلگرد یک سر خم (L شکل)",
                         {L("A", 0.12, 0.4496, 0.12, 0.5504), L("B", 0.12, 0.5504, 0.88, 0.5504)}));
    // Hook indexes below count every entry, arcs included. Here 0 is A, 1 is the arc sweeping
    // -2.356194 rad (135°), and 2 is B, which is what the hook {0, 2, 135} names.
    shapes.push_back(def(3, "خاموت با قلاب ۱۳۵ درجه",
                         {
                             // The hooks bend 135° into the stirrup, tangent to their legs, as the
                             // bar is bent: a hook drawn wider reads as a hairpin.
                             L("A", 0.28935, 0.40563, 0.22571, 0.34199),
                             A(0.22571, 0.34199, 0.1745, 0.3632, 0.2045, 0.3632, 0.03, -0.785398, -2.356194),
                             L("B", 0.1745, 0.3632, 0.1745, 0.6218),
                             A(0.1745, 0.6218, 0.2043, 0.6517, 0.2043, 0.6218, 0.0298, -3.14159, -1.5708),
                             L("C", 0.2043, 0.6517, 0.7957, 0.6517),
                             A(0.7957, 0.6517, 0.8255, 0.6218, 0.7957, 0.6218, 0.0298, -4.71239, -1.5708),
                             L("D", 0.8255, 0.6218, 0.8255, 0.3632),
                             A(0.8255, 0.3632, 0.77429, 0.34199, 0.7955, 0.3632, 0.03, 0.0, -2.356194),
                             L("E", 0.77429, 0.34199, 0.71065, 0.40563),
                         }));
    // Segments 9 and 10 are both labelled E, one per tail. letters() lists E once, but totalLength
    // adds E's value for each, so A to D at 30 and E at 10 sum to 4 × 30 + 2 × 10 = 140.
    shapes.push_back(def(4, "خاموت بسته",
                         {
                             L("A", 0.12, 0.1865, 0.12, 0.8135),
                             A(0.12, 0.8135, 0.1865, 0.88, 0.1865, 0.8135, 0.0665, -3.14159, -1.5708),
                             L("B", 0.1865, 0.88, 0.8135, 0.88),
                             A(0.8135, 0.88, 0.88, 0.8135, 0.8135, 0.8135, 0.0665, 1.5708, -1.5708),
                             L("C", 0.88, 0.8135, 0.88, 0.1865),
                             A(0.88, 0.1865, 0.8135, 0.12, 0.8135, 0.1865, 0.0665, 0.0, -1.5708),
                             L("D", 0.8135, 0.12, 0.1865, 0.12),
                             A(0.1865, 0.12, 0.12, 0.1865, 0.1865, 0.1865, 0.0665, -1.5708, -1.5708),
                             A(0.12, 0.1865, 0.1406, 0.2346, 0.1865, 0.1865, 0.0665, -3.14159, -0.80961),
                             L("E", 0.1406, 0.2346, 0.1958, 0.2925),
                             L("E", 0.2888, 0.2051, 0.2344, 0.1464),
                             A(0.2344, 0.1464, 0.1677, 0.1227, 0.18, 0.1938, 0.0721, -0.7161, -1.02567),
                         }));
    // As in the closed tie, E labels two tail segments and so counts twice in totalLength.
    shapes.push_back(def(5, "خاموت بسته لوزی شکل",
                         {
                             L("A", 0.5464, 0.8644, 0.8666, 0.5237),
                             A(0.8666, 0.5237, 0.8644, 0.4536, 0.8304, 0.4898, 0.0496, 0.75439, -1.5708),
                             L("B", 0.8644, 0.4536, 0.5237, 0.1334),
                             A(0.5237, 0.1334, 0.4536, 0.1356, 0.4898, 0.1696, 0.0496, -0.8164, -1.5708),
                             L("C", 0.4536, 0.1356, 0.1334, 0.4763),
                             A(0.1334, 0.4763, 0.1356, 0.5464, 0.1696, 0.5102, 0.0496, -2.3872, -1.5708),
                             L("D", 0.1356, 0.5464, 0.4763, 0.8666),
                             A(0.4763, 0.8666, 0.5464, 0.8644, 0.5102, 0.8304, 0.0496, 2.32519, -1.5708),
                             L("E", 0.2314, 0.4587, 0.1718, 0.4583),
                             A(0.1727, 0.4583, 0.1366, 0.473, 0.1718, 0.5079, 0.0496, -1.55128, -0.80961),
                             A(0.1461, 0.5563, 0.1833, 0.5684, 0.1788, 0.519, 0.0496, -3.99275, -0.80961),
                             L("E", 0.1833, 0.5684, 0.2429, 0.5679),
                         }));
    shapes.push_back(def(6, "میلگرد U شکل (بدون قلاب)",
                         {L("A", 0.12, 0.4496, 0.12, 0.5504), L("B", 0.12, 0.5504, 0.88, 0.5504),
                          L("C", 0.88, 0.5504, 0.88, 0.4496)}));
    // The last arc sweeps -3.14159 rad, a half turn, matching the 180 given below for the hook
    // from D (index 6) to C (index 4).
    shapes.push_back(def(7, "میلگرد با خم آفست و قلاب رولی انتهایی",
                         {
                             L("A", 0.12, 0.807, 0.12, 0.704),
                             A(0.12, 0.704, 0.1715, 0.6525, 0.1715, 0.704, 0.0515, 3.14159, 1.5708),
                             L("B", 0.1715, 0.6525, 0.8285, 0.6525),
                             A(0.8285, 0.6525, 0.88, 0.601, 0.8285, 0.601, 0.0515, 1.5708, -1.5708),
                             L("C", 0.88, 0.601, 0.88, 0.193),
                             A(0.88, 0.193, 0.8033, 0.193, 0.8416, 0.193, 0.0384, 0.0, -3.14159),
                             L("D", 0.8033, 0.193, 0.8033, 0.3399),
                         }));
    shapes.push_back(def(8, "خاموت U شکل با قلاب رولی در دو سر",
                         {
                             L("A", 0.1719, 0.431, 0.1719, 0.3316),
                             A(0.1719, 0.3316, 0.12, 0.3316, 0.1459, 0.3316, 0.0259, 0.0, -3.14159),
                             L("B", 0.12, 0.3316, 0.12, 0.6336),
                             A(0.12, 0.6336, 0.1548, 0.6684, 0.1548, 0.6336, 0.0348, -3.14159, -1.5708),
                             L("C", 0.1548, 0.6684, 0.8452, 0.6684),
                             A(0.8452, 0.6684, 0.88, 0.6336, 0.8452, 0.6336, 0.0348, 1.5708, -1.5708),
                             L("D", 0.88, 0.6336, 0.88, 0.3316),
                             A(0.88, 0.3316, 0.8281, 0.3316, 0.8541, 0.3316, 0.0259, 0.0, -3.14159),
                             L("E", 0.8281, 0.3316, 0.8281, 0.431),
                         }));
    // The two ends differ: the half-turn arc at index 1 sits between A and B for the 180 hook, and
    // the quarter-turn arc at index 3 sits between B and C (index 4) for the 90 hook.
    shapes.push_back(def(9, "میلگرد با قلاب ۹۰ درجه و قلاب ۱۸۰ درجه (دو سر نامتقارن)",
                         {
                             L("A", 0.2534, 0.4217, 0.146, 0.4217),
                             A(0.146, 0.4217, 0.146, 0.4737, 0.146, 0.4477, 0.026, -1.5708, -3.14159),
                             L("B", 0.146, 0.4737, 0.8451, 0.4737),
                             A(0.8451, 0.4737, 0.88, 0.5086, 0.8451, 0.5086, 0.0349, -1.5708, 1.5708),
                             L("C", 0.88, 0.5086, 0.88, 0.5783),
                         }));
    // No arcs and no hooks: each of the four segments is one lettered dimension.
    shapes.push_back(def(10, "میلگرد کرانک Z شکل",
                         {L("A", 0.3833, 0.1028, 0.12, 0.1028), L("B", 0.12, 0.1028, 0.12, 0.3551),
                          L("C", 0.12, 0.3551, 0.88, 0.7162), L("D", 0.88, 0.7162, 0.88, 0.8972)}));
    shapes.push_back(def(11, "میلگرد ذوزنقه‌ای شکل",
                         {L("A", 0.2205, 0.3276, 0.12, 0.3276), L("B", 0.12, 0.3276, 0.12, 0.4415),
                          L("C", 0.12, 0.4415, 0.5, 0.6724), L("D", 0.5, 0.6724, 0.88, 0.4415),
                          L("E", 0.88, 0.4415, 0.88, 0.3276), L("F", 0.88, 0.3276, 0.7795, 0.3276)}));
    shapes.push_back(def(12, "میلگرد ذوزنقه‌ای پله‌ای با گوشه گرد",
                         {
                             L("A", 0.12, 0.3978, 0.3039, 0.3978),
                             A(0.3039, 0.3978, 0.3161, 0.4101, 0.3039, 0.4101, 0.0123, -1.5708, 1.5708),
                             L("B", 0.3161, 0.4101, 0.3161, 0.5899),
                             A(0.3161, 0.5899, 0.3284, 0.6022, 0.3284, 0.5899, 0.0123, -3.14159, -1.5708),
                             L("C", 0.3284, 0.6022, 0.6716, 0.6022),
                             A(0.6716, 0.6022, 0.6839, 0.5899, 0.6716, 0.5899, 0.0123, -4.71239, -1.5708),
                             L("D", 0.6839, 0.5899, 0.6839, 0.4101),
                             A(0.6839, 0.4101, 0.6961, 0.3978, 0.6961, 0.4101, 0.0123, -3.14159, 1.5708),
                             L("E", 0.6961, 0.3978, 0.88, 0.3978),
                         }));
    shapes.push_back(def(13, "رامکای یک طرفه",
                         {L("A", 0.12, 0.4312, 0.3853, 0.4357), L("B", 0.3853, 0.4357, 0.6147, 0.5688),
                          L("C", 0.6147, 0.5688, 0.88, 0.5688)}));
    shapes.push_back(def(14, "رامکای دو طرفه",
                         {L("A", 0.12, 0.4656, 0.2526, 0.4678), L("B", 0.2526, 0.4678, 0.3674, 0.5344),
                          L("C", 0.3674, 0.5344, 0.5, 0.5344), L("D", 0.5, 0.5344, 0.6326, 0.5344),
                          L("E", 0.6326, 0.5344, 0.7474, 0.4678), L("F", 0.7474, 0.4678, 0.88, 0.4656)}));
    shapes.push_back(def(15, "خرک",
                         {L("A", 0.12, 0.7189, 0.2922, 0.6199), L("B", 0.2922, 0.6199, 0.2922, 0.2811),
                          L("C", 0.2922, 0.2811, 0.7043, 0.2811), L("D", 0.7043, 0.2811, 0.7043, 0.6199),
                          L("E", 0.7043, 0.6199, 0.88, 0.5202)}));
    shapes.push_back(def(16, "میلگرد با قلاب رولی دو سر",
                         {
                             L("A", 0.255, 0.4737, 0.1463, 0.4737),
                             A(0.1463, 0.4737, 0.1463, 0.5263, 0.1463, 0.5, 0.0263, -1.5708, -3.14159),
                             L("B", 0.1463, 0.5263, 0.8537, 0.5263),
                             A(0.8537, 0.5263, 0.8537, 0.4737, 0.8537, 0.5, 0.0263, -4.71239, -3.14159),
                             L("C", 0.8537, 0.4737, 0.745, 0.4737),
                         }));
    // The hooks by their segments, tail first. The closed ties' second hooks and the diamond's hooks
    // join the tie part-way round a corner, so their turn is not one run of the drawing.
    const auto hooks = [&](int position, std::vector<RebarShapeHook> list) {
        // Addresses a shape by its position from 1, so it must run only after all sixteen are
        // pushed. The lambda writes into the local vector by reference before that vector is
        // returned.
        shapes[size_t(position - 1)].hooks = std::move(list);
    };
    // The first index is the tail segment, as the comment above says. The third number matches the
    // sweep of the arc between the two segments in degrees, for example 135 for the -2.356194 rad
    // arc of shape 3.
    hooks(3, {{0, 2, 135}, {8, 6, 135}});
    hooks(4, {{9, 6, 135}});
    hooks(7, {{6, 4, 180}});
    hooks(8, {{0, 2, 180}, {8, 6, 180}});
    hooks(9, {{0, 2, 180}, {4, 2, 90}});
    hooks(16, {{0, 2, 180}, {4, 2, 180}});
    return shapes;
}

} // namespace

// Every type, otherRebar included, in catalog order; the array is a namespace-level constant, so
// the returned reference stays valid.
const std::array<RebarShapeType, 17>& rebarShapeTypes()
{
    return kTypes;
}

// For example, the enum value 3 gives "shape4". otherRebar gets its own word, so no catalog
// drawing ever carries its id.
QString rebarShapeStorageId(RebarShapeType type)
{
    if (type == RebarShapeType::otherRebar)
        return QStringLiteral("other");
    return QStringLiteral("shape%1").arg(static_cast<int>(type) + 1);
}

// Ignores case and surrounding spaces, so " Shape2 " reads as kTypes[1]. Numbered ids are tried
// first, then the older names.
RebarShapeType rebarShapeTypeFromStorageId(const QString& text)
{
    using T = RebarShapeType;
    const QString id = text.trimmed().toLower();
    // Only shape1 to shape16 are matched: "shape17" or "shape0" falls through to the older names,
    // finds none and ends as straightBar.
    for (int i = 0; i < 16; ++i) {
        if (id == QLatin1String("shape") + QString::number(i + 1))
            return kTypes[i];
    }
    // Identifiers written by earlier versions, before shapes were numbered.
    static const std::vector<std::pair<QLatin1String, T>> older = {
        {QLatin1String("other"), T::otherRebar},
        {QLatin1String("otherrebar"), T::otherRebar},
        {QLatin1String("straight"), T::straightBar},
        {QLatin1String("hook_l"), T::lShapeOneEndBend},
        {QLatin1String("lshape"), T::lShapeOneEndBend},
        {QLatin1String("l_shape"), T::lShapeOneEndBend},
        {QLatin1String("u_shape"), T::uShapeNoHook},
        {QLatin1String("ushape"), T::uShapeNoHook},
        {QLatin1String("hairpin"), T::rolledHookBothEndsBar},
        {QLatin1String("open_stirrup_hook"), T::stirrupRolledHookBothEnds},
        {QLatin1String("stirrup"), T::stirrupRolledHookBothEnds},
        {QLatin1String("inward_hook_tie"), T::stirrupRolledHookBothEnds},
        {QLatin1String("ramka"), T::ramkaSteppedDiagonalEnds},
        {QLatin1String("closed_square_tie"), T::closedSquareTieOverlap},
        {QLatin1String("closed_rect_stirrup"), T::closedSquareTieOverlap},
        {QLatin1String("cross_tie"), T::closedSquareTieOverlap},
        {QLatin1String("diamond_tie"), T::diamondTieOverlap},
        {QLatin1String("offset_crank"), T::offsetCrankBarWithEndHook},
        {QLatin1String("kink_offset"), T::offsetCrankBarWithEndHook},
        {QLatin1String("hook_both_ends"), T::bar90And180HookEnds},
        {QLatin1String("v_symmetric"), T::symmetricHipBar},
        {QLatin1String("hip_symmetric"), T::symmetricHipBar},
        {QLatin1String("kharek"), T::symmetricHipBar},
        {QLatin1String("z_shape"), T::zCrankStepBar},
        {QLatin1String("trapezoid"), T::symmetricTrapezoidDiagLegs},
        {QLatin1String("trapezoid_hook"), T::symmetricTrapezoidDiagLegs},
    };
    // Matches exactly after the trimming and lowercasing above. Several older names share one
    // type, so a type read from one of them is written back as its numbered id, not the name it
    // was read from.
    for (const auto& [name, type] : older) {
        if (id == name)
            return type;
    }
    // Empty, unknown or misspelt text becomes a straight bar rather than an error.
    return T::straightBar;
}

// A line keeps isArc false and its centre unset; line() is the only one of the two factories that
// sets a label.
RebarShapeSegment RebarShapeSegment::line(const QString& label, QPointF start, QPointF end)
{
    RebarShapeSegment segment;
    segment.start = start;
    segment.end = end;
    segment.label = label;
    return segment;
}

RebarShapeSegment RebarShapeSegment::arc(QPointF start, QPointF end, QPointF center, double radius,
                                         double startAngle, double sweepAngle)
{
    RebarShapeSegment segment;
    segment.start = start;
    segment.end = end;
    segment.isArc = true;
    segment.center = center;
    segment.radius = radius;
    segment.startAngle = startAngle;
    segment.sweepAngle = sweepAngle;
    return segment;
}

// Worked from the centre and startAngle, not from the stored start. For shape 4's first arc,
// centre (0.1865, 0.8135), radius 0.0665 and angle -3.14159 give (0.12, 0.8135), its stored start.
// A missing centre counts as the origin.
QPointF RebarShapeSegment::arcStartPoint() const
{
    const QPointF c = center.value_or(QPointF());
    return {c.x() + radius * std::cos(startAngle), c.y() + radius * std::sin(startAngle)};
}

// Uses startAngle + sweepAngle the same way. For that arc, -3.14159 - 1.5708 gives a cosine of 0
// and a sine of 1, so (0.1865, 0.88); y grows with the sine in the drawing's own axes.
QPointF RebarShapeSegment::arcEndPoint() const
{
    const QPointF c = center.value_or(QPointF());
    const double angle = startAngle + sweepAngle;
    return {c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle)};
}

// The mean of every segment's two endpoints, arcs included, so a point shared by two segments
// weighs twice. An empty drawing sits at the square's centre.
QPointF RebarShapeDefinition::middle() const
{
    if (segments.empty())
        return {0.5, 0.5};
    QPointF sum;
    for (const RebarShapeSegment& segment : segments)
        sum += segment.start + segment.end;
    return sum / (2.0 * segments.size());
}

// Letters in order of first appearance, each listed once, taken only from segments whose
// hasLabel() is true.
QStringList RebarShapeDefinition::letters() const
{
    QStringList result;
    for (const RebarShapeSegment& segment : segments) {
        if (segment.hasLabel() && !result.contains(segment.label))
            result.append(segment.label);
    }
    return result;
}

// A letter missing from values, or one whose value is zero, negative or NaN (NaN > 0 is false),
// adds nothing. A letter used on two segments adds its value twice.
double RebarShapeDefinition::totalLength(const RebarShapeValues& values) const
{
    double total = 0;
    for (const RebarShapeSegment& segment : segments) {
        if (!segment.hasLabel())
            continue;
        const auto value = values.constFind(segment.label);
        if (value != values.cend() && *value > 0)
            total += *value;
    }
    return total;
}

namespace RebarShapeCatalog {

// Built on the first call and kept for the life of the program. A function-local static is
// initialised once even when first calls run concurrently, so callers may keep the returned
// references.
const std::vector<RebarShapeDefinition>& shapes()
{
    static const std::vector<RebarShapeDefinition> list = buildShapes();
    return list;
}

// Compares exactly and case-sensitively, unlike rebarShapeTypeFromStorageId. An unknown id,
// "other" included, returns the first drawing, the straight bar.
const RebarShapeDefinition& byId(const QString& id)
{
    for (const RebarShapeDefinition& definition : shapes()) {
        if (definition.id == id)
            return definition;
    }
    return shapes().front();
}

// otherRebar has no drawing of its own and gets the straight bar's. Any other type goes through
// its storage id, so it depends on the same enum-to-index agreement as kTypes.
const RebarShapeDefinition& forType(RebarShapeType type)
{
    if (type == RebarShapeType::otherRebar)
        return shapes().front();
    return byId(rebarShapeStorageId(type));
}

} // namespace RebarShapeCatalog
} // namespace kelvara
