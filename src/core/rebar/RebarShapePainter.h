#pragma once

#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/RebarShapeLayout.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPair>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace kelvara {

// Sizes are in the painter's own units, never in points of a screen, so the same style draws alike
// on a widget, an image and a PDF page. The defaults are the editor's sketch box.
struct RebarShapePaintStyle {
    QString fontFamily; // empty: the painter's current font family
    RebarShapeFitPadding padding{36, {}, {}};
    double strokeWidth = 5.5;
    double labelDistance = 15; // letter centre from its segment
    double valueOffset = 12;   // value centre from the letter centre
    double letterSize = 13;    // pixel sizes
    double valueSize = 9.5;
    QColor strokeColor = QColor::fromRgba(0xDE000000); // black at 87 %
    QColor letterColor = QColor::fromRgba(0xFF0D47A1);
    QColor valueColor = QColor::fromRgba(0xFF757575);

    // Every length of the style times `factor`, for boxes much larger or smaller than the editor's.
    RebarShapePaintStyle scaled(double factor) const;
};

// Where one letter and its value are written, in box coordinates. The boxes are the glyphs' own.
struct RebarShapeLabelPlacement {
    QString letter;
    QPointF letterCenter;
    QRectF letterBox;
    QString valueText; // "12.5 cm"; empty when the letter has no value above 0
    QPointF valueCenter;
    QRectF valueBox;
};

// A drawing with one label per letter written as one text, "A=25" ("A" alone without a value), as
// the printed schedule shows it.
struct RebarShapeLabelStyle {
    double strokeWidth = 1.3;
    double gap = 1.2; // clear space between a label and any stroke, other label or the box's edge
};

struct RebarShapeArrangedLabel {
    QString letter;
    QString text;   // "A=25", "B=12.5" or "A"
    int segment;    // the segment it names: the letter's first
    QRectF box;     // the text's glyphs, box coordinates
    QPointF origin; // where the text's baseline starts
};

struct RebarShapeArrangement {
    RebarShapeLayout layout;
    QList<RebarShapeArrangedLabel> labels; // in the order of the definition's letters
};

namespace RebarShapePainter {

// "A=25", "B=12.5", or the letter alone when its value (centimetres) is missing or not above 0.
QString labelText(const QString& letter, double valueCm);

// Fits the drawing into a box of `boxSize` leaving room for its labels, and puts each label beside
// its own segment: nearer to it than to any other letter's segment, clear of every stroke, of the
// other labels and of the box's edges, and outside a closed tie unless its segment lies inside it.
// Worked out from the geometry alone; the texts are measured in the caller's `font`, whose point size
// is its height in box units (one point to a unit, as on a PDF page laid out in points). When no
// scale lets every label find such a place, the drawing shrinks to a floor and the rest take the
// plain spot beside their segment.
RebarShapeArrangement arrangeLabels(const RebarShapeDefinition& definition, const RebarShapeValues& valuesCm,
                                    QSizeF boxSize, const QFont& font,
                                    const RebarShapeLabelStyle& style = {});

// Draws the definition into `box` with each letter beside its first segment and, where the letter's
// value (centimetres) is above 0, the value in "12.5 cm" form next to it. Leaves the painter's state
// as it found it.
void paint(QPainter& painter, const QRectF& box, const RebarShapeDefinition& definition,
           const RebarShapeValues& valuesCm, const RebarShapePaintStyle& style = {});

// The drawing as one path in box coordinates: segments that meet are joined, so a translucent pen
// does not darken the joints.
QPainterPath outline(const RebarShapeLayout& layout, const RebarShapeDefinition& definition);

// The labels as paint() writes them into a box of `boxSize` on the painter's device. Each starts at
// its anchor (RebarShapeLayout::labelAnchors) and moves outwards only as far as it must to clear the
// strokes, the area they enclose, the labels placed before it and the box's edges.
QList<RebarShapeLabelPlacement> placeLabels(const QPainter& painter, QSizeF boxSize,
                                            const RebarShapeDefinition& definition,
                                            const RebarShapeValues& valuesCm,
                                            const RebarShapePaintStyle& style = {});

// Whether a drawing of (newId, newValues) can differ from the one of (oldId, oldValues).
bool needsRepaint(const QString& oldId, const RebarShapeValues& oldValues, const QString& newId,
                  const RebarShapeValues& newValues);

// The editor's dimensions (key → millimetres, in its order) as letter values in centimetres: "length"
// and "a" give A, "b" to "f" give B to F, "width" W and "height" H; other keys are dropped and a later
// key overwrites an earlier one with the same letter.
RebarShapeValues letterValuesCm(const QList<QPair<QString, double>>& dimensionsMm);

// A font of `family` whose glyphs are `pixelSize` units high on the painter's device, whatever its
// resolution. Fractional sizes are kept.
QFont deviceFont(const QPainter& painter, const QString& family, double pixelSize, QFont::Weight weight);

} // namespace RebarShapePainter
} // namespace kelvara
