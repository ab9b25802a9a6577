#pragma once

#include "core/report/RebarReportData.h"

#include <QByteArray>
#include <QStringList>

namespace kelvara::ScheduleXlsx {

// The report as a workbook (.xlsx): the sheet «لیستوفر» with one row per report row (the same
// columns as the CSV export), and the sheet «خلاصه» with the totals by diameter and by main branch
// as formulas over the first sheet, their values stored. Throws KelvaraError with a Persian message
// when the workbook cannot be built.
QByteArray write(const RebarReportData& data);

// The sheets' names, in order: the schedule, then the summary.
QStringList sheetNames();

} // namespace kelvara::ScheduleXlsx
