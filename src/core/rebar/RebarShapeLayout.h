#pragma once

#include "core/rebar/RebarShapeCatalog.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

namespace kelvara {

// Where a letter is written: beside its segment, on the side away from the drawing's middle.
struct RebarShapeLabelAnchor {
    QString letter;
    QPointF position; // box coordinates
    QPointF normal;   // unit vector from the segment outwards; the value goes further along it
};

// Margins for RebarShapeLayout::fit: paddingX / paddingY win over padding; unset means 0.
struct RebarShapeFitPadding {
    std::optional<double> padding;
    std::optional<double> paddingX;
    std::optional<double> paddingY;
};

// Maps the unit-square drawing into a box with one scale for both axes, so arcs stay circular.
struct RebarShapeLayout {
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;

    // The largest uniform scale that fits the drawing's bounds (arcs sampled along their sweep) into
    // the box less its margins, with the bounds centred in the whole box.
    static RebarShapeLayout fit(const RebarShapeDefinition& definition, double width, double height,
                                const RebarShapeFitPadding& padding = {});

    QPointF point(QPointF unitPoint) const;

    // One anchor per distinct letter, in order of first appearance, `distance` off its first segment.
    QList<RebarShapeLabelAnchor> labelAnchors(const RebarShapeDefinition& definition, double distance) const;

    bool operator==(const RebarShapeLayout&) const = default;
};

// A centimetre value for a label: whole numbers without decimals (12), others with up to two (12.5,
// 12.25).
QString formatRebarShapeDimension(double value);

} // namespace kelvara
