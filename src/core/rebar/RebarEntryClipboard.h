#pragma once

#include "core/rebar/RebarEntryRow.h"

#include <QString>
#include <optional>
#include <vector>

// Rebar rows as tab-separated text: the five columns spreadsheets exchange first, then what keeps a
// row whole when it is pasted back into the program.
namespace kelvara::RebarEntryClipboard {

// Columns of a line, in order. A spreadsheet line needs the first four and may have the spacing;
// shape, total length and weight are for reading; the shape id onwards carries the row itself.
enum Column {
    usageColumn,
    diameterColumn,
    countColumn,
    lengthColumn, // cut length of one bar, cm
    spacingColumn,
    shapeTitleColumn,
    totalLengthColumn, // m
    weightColumn,      // kg
    shapeIdColumn,     // storage id: "shape1" … "shape16", "other"
    otherNameColumn,
    firstDimensionColumn, // A … I, width … slope in cm, as ShapeData::Dimension
    columnCount = firstDimensionColumn + ShapeData::kDimensionCount,
};
// The columns a spreadsheet line is read from.
inline constexpr int kPasteColumns = 5;

// The header line's names, one per column.
QStringList headings();

// A header line and one line per row. Numbers with ASCII digits and no grouping, so a spreadsheet
// reads them as numbers; fields typed empty stay empty.
QString copyText(const std::vector<RebarEntryRow>& rows);

// New rows of `nodeId` from pasted lines; blank lines and a header line (a first line whose diameter
// and count are words) are skipped. A line under the program's header, or with a shape id in its
// column, is one of the program's own rows and comes back field for field; any other line is a
// straight bar of usage, diameter, count, length in cm and an optional spacing in cm, whatever
// follows. Every line must pass: otherwise
// InvalidArgumentError names the first bad line, and no row is made.
std::vector<RebarEntryRow> parsePasted(const QString& text, std::optional<qint64> nodeId);

} // namespace kelvara::RebarEntryClipboard
