#pragma once

#include <QString>

namespace kelvara {

// Every figure the report prints: fixed notation with `fractionDigits` decimals, trailing zeros (and a
// bare point) dropped when `trimZeros`, thousands grouped with ",", Latin digits. 1234.5 with 2 digits
// gives "1,234.5", or "1,234.50" without trimming.
QString formatReportNumber(double value, int fractionDigits, bool trimZeros = true);

} // namespace kelvara
