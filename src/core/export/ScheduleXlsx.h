#pragma once

#include "core/report/RebarReportData.h"

#include <QByteArray>
#include <QStringList>

namespace kelvara::ScheduleXlsx {

// The report as a workbook (.xlsx), both sheets right to left and printed on A4 landscape, one page
// wide: «لیستوفر» with one row per report row in the CSV export's columns (figures as numbers shown
// with the PDF's decimals and thousands separators; header frozen, filtered and repeated on every
// printed page), and «خلاصه» with the totals by diameter and the weights by top-level branch and
// diameter as SUMIFS formulas over the first sheet, each with the report's figure stored as its
// result. With the report's cutting plan a third sheet, «برنامه برش», follows: per diameter the stock
// bars to buy by length, the lower bound and the waste, then every cutting pattern with its pieces and
// their row numbers. Throws KelvaraError with a Persian message when the workbook cannot be built.
QByteArray write(const RebarReportData& data);

// The sheets' names, in order: the schedule, the summary, then (with a cutting plan) the plan.
QStringList sheetNames(bool withCuttingPlan = false);

} // namespace kelvara::ScheduleXlsx
