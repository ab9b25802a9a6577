/*
 * Builds entry rows from stored rebar items, and reads a row's dimensions back out for sketches
 * and for storage. fromItem fills in the item's plain columns first and then lets
 * ShapeData::restore set the shape, name and dimensions from the stored shape data, so the plain
 * columns remain wherever restore sets nothing. fromItems does the same for many items in
 * parallel.
 */
#include "core/rebar/RebarEntryRow.h"

#include "core/util/NumberText.h"
#include "core/util/ParallelFor.h"

#include <cmath>

namespace kelvara {

namespace {

// The shortest text that reads back as the value, "20.0" for whole numbers.
QString decimalText(double value)
{
    return NumberText::doubleText(value);
}

ShapeData::Row shapeRow(const RebarEntryRow& row)
{
    ShapeData::Row data;
    data.shape = row.shape;
    data.otherName = row.otherName;
    data.dimensions = row.dimensions;
    return data;
}

} // namespace

RebarEntryRow RebarEntryRow::blank(std::optional<qint64> nodeId)
{
    RebarEntryRow row;
    row.nodeId = nodeId;
    return row;
}

RebarEntryRow RebarEntryRow::fromItem(const KelvaraRebarItem& item)
{
    RebarEntryRow row;
    row.nodeId = item.nodeId;
    row.itemId = item.id;
    row.sortOrder = item.sortOrder;
    // Non-finite or huge diameters are left unset rather than converted, which keeps the int
    // conversion defined; 11.6 becomes 12.
    if (std::isfinite(item.diameter) && std::fabs(item.diameter) < 1e6)
        row.diameter = int(std::round(item.diameter));
    // An empty usage falls back to the item's description.
    row.usage = item.usage.isEmpty() ? item.description : item.usage;
    // Zero spacing leaves the field empty.
    if (item.spacing != 0)
        row.spacing = decimalText(item.spacing);
    // The quantity is always written, so a stored 0 shows as "0".
    row.quantity = QString::number(item.quantity);
    // Metres to centimetres without the binary noise of the product (3.456 m is 345.6 cm, not
    // 345.59999999999997).
    row.dimensions[ShapeData::A] = decimalText(std::round(item.length * 100 * 1e4) / 1e4);

    // ShapeData works on its own Row type, so the fields are copied out, restored and copied back.
    ShapeData::Row data = shapeRow(row);
    ShapeData::restore(data, item.shapeData);
    row.shape = data.shape;
    row.otherName = data.otherName;
    row.dimensions = data.dimensions;
    return row;
}

std::vector<RebarEntryRow> RebarEntryRow::fromItems(const std::vector<KelvaraRebarItem>& items)
{
    std::vector<RebarEntryRow> rows(items.size());
    // Each index writes only its own preallocated slot, so the result keeps the items' order
    // whichever thread builds it.
    parallelFor(items.size(), [&](std::size_t i) { rows[i] = fromItem(items[i]); });
    return rows;
}

bool RebarEntryRow::isBlank() const
{
    // A chosen diameter alone makes the row non-blank; whitespace-only text counts as empty.
    if (diameter)
        return false;
    if (!usage.trimmed().isEmpty() || !spacing.trimmed().isEmpty() || !quantity.trimmed().isEmpty() ||
        !otherName.trimmed().isEmpty())
        return false;
    for (const QString& field : dimensions) {
        if (!field.trimmed().isEmpty())
            return false;
    }
    return true;
}

QString* RebarEntryRow::letterField(const QString& letter)
{
    if (letter.size() != 1 || letter[0] < QLatin1Char('A') || letter[0] > QLatin1Char('I'))
        return nullptr;
    return &dimensions[letter[0].unicode() - 'A'];
}

const QString* RebarEntryRow::letterField(const QString& letter) const
{
    // The non-const overload only computes an address and changes nothing.
    return const_cast<RebarEntryRow*>(this)->letterField(letter);
}

QList<QPair<QString, double>> RebarEntryRow::sketchDimensions() const
{
    QList<QPair<QString, double>> values;
    values.reserve(ShapeData::kDimensionCount);
    for (int i = 0; i < ShapeData::kDimensionCount; ++i) {
        // Centimetres to millimetres, so "12.5" gives 125; a non-finite product is reported as 0.
        const double millimetres = ShapeData::readNumber(dimensions[i]) * 10;
        values.append({QString::fromLatin1(ShapeData::kDimensionKeys[i]),
                       std::isfinite(millimetres) ? millimetres : 0.0});
    }
    return values;
}

QString RebarEntryRow::shapeDataText() const
{
    // Encodes the current shape, name and dimensions; fromItem passes this stored text to
    // ShapeData::restore.
    return ShapeData::encode(shapeRow(*this));
}

} // namespace kelvara
