#pragma once

#include "core/model/KelvaraRebarItem.h"
#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/ShapeData.h"

#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace kelvara {

// One editable rebar row of the entry screen, as typed: every number stays text until it is read,
// so what the user typed is never rewritten behind their back. Lengths and spacing in centimetres,
// the diameter in millimetres.
struct RebarEntryRow {
    std::optional<qint64> nodeId;
    std::optional<qint64> itemId; // absent until the row has been stored
    // The stored row's sibling order, written back unchanged so a save never reorders old data.
    qint64 sortOrder = 0;
    std::optional<int> diameter;
    RebarShapeType shape = RebarShapeType::straightBar;
    QString usage;
    QString spacing;
    QString quantity;
    // A to I, then width, height, hook, depth, topWidth and slope (ShapeData::Dimension). A also
    // holds the unit length of an "other" bar; the named ones only come from older stored data.
    std::array<QString, ShapeData::kDimensionCount> dimensions;
    QString otherName;

    // A new row of a node: every field empty, a straight bar.
    static RebarEntryRow blank(std::optional<qint64> nodeId);
    // A stored item: its plain columns first (A = length in cm), then its shape data on top.
    static RebarEntryRow fromItem(const KelvaraRebarItem& item);
    // fromItem of each item, in order; thousands of rows are built on a few threads.
    static std::vector<RebarEntryRow> fromItems(const std::vector<KelvaraRebarItem>& items);

    // No text typed and no diameter chosen; the shape does not count.
    bool isBlank() const;
    // The field of a letter "A" to "I"; nullptr for any other letter.
    QString* letterField(const QString& letter);
    const QString* letterField(const QString& letter) const;

    // The fifteen dimension keys ("a" … "slope") in their order, in millimetres; unreadable gives 0.
    QList<QPair<QString, double>> sketchDimensions() const;
    // The shape data text stored with the row.
    QString shapeDataText() const;

    bool operator==(const RebarEntryRow&) const = default;
};

} // namespace kelvara
