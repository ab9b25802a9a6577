#pragma once

#include "core/rebar/RebarEntryRow.h"

#include <QString>
#include <optional>
#include <vector>

// Rebar rows as tab-separated text, the form spreadsheets copy and paste.
namespace kelvara::RebarEntryClipboard {

// The columns a pasted line is read from, in order; copied text starts with the same five.
inline constexpr int kPasteColumns = 5;

// A header line and one line per row: usage, diameter (mm), count, cut length (cm), spacing (cm),
// then the shape, total length (m) and weight (kg) for reading. Numbers with ASCII digits and no
// grouping, so a spreadsheet reads them as numbers.
QString copyText(const std::vector<RebarEntryRow>& rows);

// New straight-bar rows of `nodeId` from pasted lines of usage, diameter, count, length in cm and
// an optional spacing in cm; columns after the fifth are ignored, as are blank lines and a header
// line (a first line whose diameter and count are not numbers). Every line must pass: otherwise
// InvalidArgumentError names the first bad line, and no row is made.
std::vector<RebarEntryRow> parsePasted(const QString& text, std::optional<qint64> nodeId);

} // namespace kelvara::RebarEntryClipboard
