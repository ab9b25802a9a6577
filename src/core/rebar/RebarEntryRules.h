#pragma once

#include "core/model/KelvaraRebarItem.h"
#include "core/rebar/RebarEntryRow.h"
#include "core/rebar/RebarService.h"
#include "core/util/Errors.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <vector>

// How the entry screen reads its rows: numbers from typed text, the cut length of a shape from its
// lettered dimensions, the live results and their printed form, and the checks a row must pass
// before it is stored.
namespace kelvara::RebarEntryRules {

// The diameters of the editor's menu, in millimetres.
inline constexpr std::array<int, 13> kDiameters = {8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 32, 36, 40};

// The most a row may hold: no schedule has a row of more bars, or a bar, a dimension or a spacing
// longer than 100 m; larger figures are typing slips.
inline constexpr qint64 kMaxQuantity = 100000;
inline constexpr double kMaxLengthCm = 10000;
// Longer fields than the printed schedule can lay out. The usage is also the row's description, and
// an "other" bar's name takes its place there and in the table's shape column.
inline constexpr int kMaxUsageLength = RebarService::kMaxUsageLength;
inline constexpr int kMaxOtherNameLength = 100;
// Bars come from the mill 12 m long; a longer cut length needs a lap splice.
inline constexpr double kStockBarMm = 12000;

// Persian and Arabic-Indic digits, "," and "٬" between thousands, "٫" as the decimal point.
// Anything that is not a finite decimal number reads as 0.
double parseNumber(const QString& text);
// parseNumber rounded to the nearest whole number, halves away from zero.
qint64 parseInteger(const QString& text);
// A centimetre field in millimetres.
double cmValue(const QString& text);
// The typed number, or nothing when the text is empty or not a finite number.
std::optional<double> tryParseNumber(const QString& text);
// Text typed in a number field that is not a number ("abc", "۱۲x۳"); empty text is not.
bool isUnreadable(const QString& text);

// Cut length of one bar in millimetres: the typed unit length of an "other" bar; for a catalog
// shape the sum of its lettered segments, else the sum of every positive letter A to I, else 0.
double geometryLengthMm(const RebarEntryRow& row);
// Names of the dimensions the row still needs, in the shape's order ("طول واحد" for "other").
// A dimension whose text cannot be read is not missing but invalid.
QStringList missingShapeDimensions(const RebarEntryRow& row);
// Names of the row's dimensions whose text cannot be read as a number, in the same order.
QStringList invalidShapeDimensions(const RebarEntryRow& row);
// The notice beside a cut length longer than the stock bar; empty up to 12 m.
QString spliceWarning(double cutLengthMm);

// A unit weight rounded as stored: 2 decimals above 12 mm, 3 up to 12 mm.
double roundByDiameter(int diameter, double value);

// What a row works out to, from its text as it stands: the figures RebarService stores for it, so
// the screen shows to the last digit what the database, the report and the CLI will.
struct RowResults {
    double cutLengthMm = 0; // unrounded, for the checks
    qint64 quantity = 0;
    double lengthM = 0;       // one bar as stored (3 decimals); 0 when the cut length is not positive
    double totalLengthM = 0;  // 0 unless both the quantity and the cut length are positive
    double totalWeightKg = 0; // 0 until a diameter is chosen too

    bool operator==(const RowResults&) const = default;
};
RowResults results(const RebarEntryRow& row);
// results of each row, in order; thousands of rows are worked out on a few threads.
std::vector<RowResults> resultsOf(const std::vector<RebarEntryRow>& rows);

// Fixed-point with `decimals` digits, "," between thousands, ASCII digits; trimZeros drops
// trailing zeros and a bare point.
QString formatNumber(double value, int decimals, bool trimZeros = true);
// The cut length in metres as stored, "12.000 m", or "—" when it is not positive.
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

// A row that failed the checks before a save, with its place in the list (from 0).
class RowRefusal : public InvalidArgumentError {
public:
    RowRefusal(const QString& message, int index)
        : InvalidArgumentError(message)
        , m_index(index)
    {
    }
    int index() const { return m_index; }

private:
    int m_index;
};

// Checks every row that is not blank, in order, numbering rows from 1 by their place in the list.
// Throws RowRefusal with the first failing row's message, or InvalidArgumentError "حداقل یک ردیف
// میلگرد وارد کنید." when no row is left to store.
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
