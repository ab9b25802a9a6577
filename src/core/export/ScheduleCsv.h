#pragma once

#include "core/report/RebarReportData.h"

#include <QByteArray>
#include <QStringList>

namespace kelvara::ScheduleCsv {

// The column titles, in order: row, usage, shape, the dimensions A to I (cm), diameter, count, one
// bar's length, total length, unit weight, total weight, branch path.
QStringList header();

// The cells of one row: figures with the PDF's decimals in ASCII digits without grouping; the
// dimensions the row's shape has, in centimetres, others empty.
QStringList rowCells(const RebarReportRow& row);

// The report's rows as CSV for a spreadsheet: UTF-8 with a byte-order mark, one header line, comma
// separated, CR LF line ends, fields quoted when they hold a comma, a quote or a line break.
QByteArray write(const RebarReportData& data);

} // namespace kelvara::ScheduleCsv
