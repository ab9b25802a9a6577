#pragma once

#include "core/report/RebarReportData.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kelvara {

// How the site cuts: the stock lengths it can buy, the saw's kerf and the shortest offcut worth keeping.
struct CuttingOptions {
    std::vector<int> stockLengthsCm{1200}; // ascending, distinct, each > 0
    int kerfMm = 0;                        // lost at every cut
    int reusableOffcutCm = 50;             // offcuts at least this long go back to the store

    bool operator==(const CuttingOptions&) const = default;
};

// One row of the schedule as pieces to cut.
struct CuttingPiece {
    qint64 rowNumber = 0; // the report's row number
    int lengthCm = 0;     // one bar of the row
    qint64 count = 0;

    bool operator==(const CuttingPiece&) const = default;
};

struct CuttingDiameter {
    int diameter = 0;                 // mm
    double unitWeight = 0;            // kg/m, as the rows store it
    std::vector<CuttingPiece> pieces; // in report order

    bool operator==(const CuttingDiameter&) const = default;
};

// What the solver works on: the pieces of a scope grouped by diameter, ascending.
struct CuttingInput {
    CuttingOptions options;
    std::vector<CuttingDiameter> diameters;

    // The rows of a report, lengths taken to the nearest centimetre; rows without length or count are
    // left out. Options are checked (see validOptions) and throw InvalidArgumentError when wrong.
    static CuttingInput fromReport(const RebarReportData& report, const CuttingOptions& options = {});
};

// The Persian reason the options cannot be used, or an empty text.
QString cuttingOptionsProblem(const CuttingOptions& options);

struct CutPieceRef {
    qint64 rowNumber = 0;
    int lengthCm = 0;

    auto operator<=>(const CutPieceRef&) const = default;
};

// Bars cut the same way: the same stock, the same pieces of the same rows.
struct CutPattern {
    int stockCm = 0;
    qint64 count = 0;
    std::vector<CutPieceRef> pieces; // longest first
    int offcutMm = 0;                // what is left after the last cut (kerf taken)

    bool operator==(const CutPattern&) const = default;
};

struct CutOffcut {
    int lengthMm = 0;
    qint64 count = 0;
    bool reusable = false;

    bool operator==(const CutOffcut&) const = default;
};

struct CutStockCount {
    int stockCm = 0;
    qint64 count = 0;

    bool operator==(const CutStockCount&) const = default;
};

struct CutDiameterPlan {
    int diameter = 0;
    double unitWeight = 0;
    std::vector<CutStockCount> stockBars; // ascending by stock length, bought ones only
    qint64 bars = 0;                      // sum of the patterns' counts
    qint64 boughtMm = 0;                  // total length of the stock bought
    std::vector<CutPattern> patterns;
    std::vector<CuttingPiece> tooLong; // longer than the longest stock: needs a lap splice, not packed
    std::vector<CutOffcut> offcuts;    // longest first
    qint64 piecesMm = 0;               // length of the packed pieces
    qint64 reusableMm = 0;             // offcuts worth keeping
    qint64 wasteMm = 0;                // bought − pieces: offcuts (reusable ones too) and kerf
    double wasteKg = 0;
    double wastePercent = 0; // of the length bought
    // Lower bounds. With one stock length: lowerBound = ⌈LP⌉ bars, lengthBound = ⌈Σ(piece + kerf) ÷
    // (stock + kerf)⌉. With several: the LP bounds the length bought (lowerBoundMm); lowerBound and
    // lengthBound are then the bars of the longest stock that length needs.
    qint64 lowerBound = 0;
    qint64 lengthBound = 0;
    qint64 lowerBoundMm = 0;
    qint64 ffdBars = 0; // first-fit decreasing alone, for comparison
    qint64 ffdBoughtMm = 0;

    bool operator==(const CutDiameterPlan&) const = default;
};

struct CuttingPlan {
    CuttingOptions options;
    std::vector<CutDiameterPlan> diameters;

    bool operator==(const CuttingPlan&) const = default;
};

// Called with (0, total) before the work and (done, total) as each diameter is finished, one call at a
// time but possibly from a worker thread; returning false stops the work.
using CuttingProgress = std::function<bool(int done, int total)>;

class CuttingSolver {
public:
    // The plan, or a plan without diameters and `cancelled` set when progress said stop. Diameters are
    // solved on several threads.
    static CuttingPlan solve(const CuttingInput& input, const CuttingProgress& progress = {},
                             bool* cancelled = nullptr);

    // First-fit decreasing alone on one diameter (bars of the longest stock, each then moved to the
    // shortest stock that holds it): the reference the plan is measured against.
    static CutDiameterPlan firstFitDecreasing(const CuttingDiameter& diameter, const CuttingOptions& options);
};

// A pattern's pieces as one text ("1.2 + 1.2 + 0.6") and the rows they are cut for as another
// ("3، 3، 7"), each length and row number written by the caller's own number format.
struct CutPatternTexts {
    QString pieces;
    QString rows;
};
CutPatternTexts patternTexts(const CutPattern& pattern,
                             const std::function<QString(qint64 millimetres)>& metres,
                             const std::function<QString(qint64 row)>& rowNumber);

// The plan of a report's rows, to hang on the report (RebarReportData::cuttingPlan).
std::shared_ptr<const CuttingPlan> planOfReport(const RebarReportData& report, const CuttingOptions& options);

} // namespace kelvara
