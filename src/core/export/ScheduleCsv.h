#pragma once

#include "core/report/RebarReportData.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace kelvara::ScheduleCsv {

// The column titles, in order: row, usage, shape, the dimensions A to I (cm), diameter, count, one
// bar's length, total length, unit weight, total weight, branch path.
QStringList header();

// One cell of a row: its text as the CSV writes it and, for a figure, its exact value, which a
// workbook stores as a number and shows with the text's decimals.
struct Cell {
    QString text;
    std::optional<double> value;
};

// The cells of one row, typed: the row number, the dimensions and every figure after them carry their
// value; usage, shape and path are text.
QList<Cell> rowValues(const RebarReportRow& row);

// The cells of one row: figures with the PDF's decimals in ASCII digits without grouping; the
// dimensions the row's shape has, in centimetres, others empty.
QStringList rowCells(const RebarReportRow& row);

// The report's rows as CSV for a spreadsheet: UTF-8 with a byte-order mark, one header line, comma
// separated, CR LF line ends, fields quoted when they hold a comma, a quote or a line break.
QByteArray write(const RebarReportData& data);

} // namespace kelvara::ScheduleCsv
