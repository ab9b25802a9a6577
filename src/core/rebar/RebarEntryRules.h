#pragma once

#include "core/model/KelvaraRebarItem.h"
#include "core/rebar/RebarEntryRow.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <vector>

// How the entry screen reads its rows: numbers from typed text, the cut length of a shape from its
// lettered dimensions, the live results and their printed form, and the checks a row must pass
// before it is stored.
namespace kelvara::RebarEntryRules {

// The diameters of the editor's menu, in millimetres.
inline constexpr std::array<int, 13> kDiameters = {8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 32, 36, 40};

// Persian and Arabic-Indic digits, "," and "٬" between thousands, "٫" as the decimal point.
// Anything that is not a finite decimal number reads as 0.
double parseNumber(const QString& text);
// parseNumber rounded to the nearest whole number, halves away from zero.
qint64 parseInteger(const QString& text);
// A centimetre field in millimetres.
double cmValue(const QString& text);

// Cut length of one bar in millimetres: the typed unit length of an "other" bar; for a catalog
// shape the sum of its lettered segments, else the sum of every positive letter A to I, else 0.
double geometryLengthMm(const RebarEntryRow& row);
// Names of the dimensions the row still needs, in the shape's order ("طول واحد" for "other").
QStringList missingShapeDimensions(const RebarEntryRow& row);

// A unit weight rounded as stored: 2 decimals above 12 mm, 3 up to 12 mm.
double roundByDiameter(int diameter, double value);

// What a row works out to, from its text as it stands.
struct RowResults {
    double cutLengthMm = 0;
    qint64 quantity = 0;
    double totalLengthM = 0; // 0 unless both the quantity and the cut length are positive
    double totalWeightKg = 0;

    bool operator==(const RowResults&) const = default;
};
RowResults results(const RebarEntryRow& row);
// results of each row, in order; thousands of rows are worked out on a few threads.
std::vector<RowResults> resultsOf(const std::vector<RebarEntryRow>& rows);

// Fixed-point with `decimals` digits, "," between thousands, ASCII digits; trimZeros drops
// trailing zeros and a bare point.
QString formatNumber(double value, int decimals, bool trimZeros = true);
// The cut length in metres, "12.000 m", or "—" when it is not positive.
QString cutLengthText(double cutLengthMm);

// The title of a shape in the shape menu ("سایر میلگردها" for other bars).
QString shapeMenuTitle(RebarShapeType type);
// The title in the table: the other bar's own name, or "سایر".
QString shapeShortLabel(const RebarEntryRow& row);
// "ردیف 3 • خاموت بسته • Ø 12 • 4 × 1.400 m"; `index` counts from 0.
QString rowSubtitle(const RebarEntryRow& row, int index);

// A row that passed the checks, with what will be stored.
struct PreparedRebarRow {
    int index = 0; // position in the list, from 0
    qint64 nodeId = 0;
    int diameter = 0;
    qint64 quantity = 0;
    double lengthMeters = 0;
    double spacing = 0;
    QString usage;
};

// Checks every row that is not blank, in order, numbering rows from 1 by their place in the list.
// Throws InvalidArgumentError with the first failing row's message, or "حداقل یک ردیف میلگرد وارد
// کنید." when no row is left to store.
std::vector<PreparedRebarRow> prepareRows(const std::vector<RebarEntryRow>& rows);

// The item to store for a prepared row: weights from RebarService, the row's shape data, its id and
// its stored sort order. Throws InvalidArgumentError when the calculation refuses a value.
KelvaraRebarItem itemFor(qint64 projectId, const RebarEntryRow& row, const PreparedRebarRow& prepared);

// Totals of a node's rows (blank rows included in the count) and the sums per diameter of the rows
// whose results are positive.
struct DiameterTotals {
    double lengthM = 0;
    double weightKg = 0;
};
struct NodeTotals {
    double lengthM = 0;
    double weightKg = 0;
    int rowCount = 0;
    // Diameters with a positive weight, ascending.
    std::map<int, DiameterTotals> byDiameter;
};
NodeTotals totals(const std::vector<RebarEntryRow>& rows, const std::vector<RowResults>& results);

} // namespace kelvara::RebarEntryRules
