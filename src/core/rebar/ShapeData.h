#pragma once

#include "core/rebar/RebarShapeCatalog.h"

#include <QString>
#include <array>
#include <nlohmann/json_fwd.hpp>

// The text a rebar row keeps in rebar_items.shape_data: its shape, its free name and its
// dimensions in millimetres, as compact JSON.
namespace kelvara::ShapeData {

inline constexpr int kDimensionCount = 15;
// The keys of "dimensions" in the order they are written: the letters A to I, then the named
// dimensions of older data.
inline constexpr std::array<const char*, kDimensionCount> kDimensionKeys = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "width", "height", "hook", "depth", "topWidth", "slope"};

// Positions in kDimensionKeys.
enum Dimension {
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    Width,
    Height,
    Hook,
    Depth,
    TopWidth,
    Slope,
};

// The part of an editor row the shape data covers: dimension inputs as typed, in centimetres.
struct Row {
    RebarShapeType shape = RebarShapeType::straightBar;
    QString otherName;
    std::array<QString, kDimensionCount> dimensions;
};

// A typed number: Persian and Arabic-Indic digits count, "," and "٬" group thousands, "٫" is the
// decimal point. Text that is not a finite decimal number reads as 0.
double readNumber(const QString& text);

// The shape data text of a row: compact JSON with version, shape, other_name and all fifteen
// dimensions in millimetres (typed centimetres × 10), doubles written as "250.0".
QString encode(const Row& row);

// Applies stored shape data to a row already filled from the item's plain columns. Text that is
// empty, not JSON or not a JSON object leaves the row as it is; dimensions of 0 or less leave their
// inputs alone.
void restore(Row& row, const QString& text);

// Fills empty letter inputs A to F from the named dimensions width, height, hook, depth, topWidth and
// slope (millimetres) of older data; `dimensions` is the stored "dimensions" object.
void mapLegacyAliases(Row& row, const nlohmann::json& dimensions);

// What a reader outside the editor needs: the shape and the fifteen dimensions in millimetres (0 where
// missing or unreadable). Empty or broken text is a straight bar without dimensions.
struct Stored {
    RebarShapeType shape = RebarShapeType::straightBar;
    QString otherName;
    std::array<double, kDimensionCount> dimensionsMm{};

    // Letters "A" to "I" with their millimetre values, for RebarShapeDefinition::totalLength and the
    // drawings.
    RebarShapeValues letterValuesMm() const;
};
Stored read(const QString& text);

} // namespace kelvara::ShapeData
