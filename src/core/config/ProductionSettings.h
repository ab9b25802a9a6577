#pragma once

#include "core/cutting/CuttingPlan.h"
#include "core/export/BvbsWriter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace kelvara {

class PreferenceStore;

// Which setting a problem is about, so a form can put the cursor there.
enum class ProductionField { steelGrade, mandrel, stockLengths, kerf, offcutThreshold };

struct ProductionProblem {
    ProductionField field = ProductionField::steelGrade;
    int diameter = 0; // the bar diameter of a mandrel problem, mm
    QString message;  // Persian, naming the field

    bool operator==(const ProductionProblem&) const = default;
};

// How the yard works, for the bending machine's file and for cutting stock bars: the steel grade,
// the bending-roll (mandrel) diameter per bar diameter, the stock lengths bought, the saw's kerf and
// the shortest offcut worth keeping. Kept in the user's preferences.
struct ProductionSettings {
    QString steelGrade = QStringLiteral("B500B");
    // Only the diameters the user set differently from the rule (defaultMandrelFor), mm → mm.
    QMap<int, double> mandrelByDiameter;
    QList<double> stockLengthsM = {12}; // ascending, each once
    double kerfMm = 0;
    double offcutThresholdM = 0.5;

    bool operator==(const ProductionSettings&) const = default;

    static inline const QString kSteelGradeKey = QStringLiteral("production.steel_grade");
    static inline const QString kMandrelsKey = QStringLiteral("production.mandrels_mm");
    static inline const QString kStockLengthsKey = QStringLiteral("production.stock_lengths_m");
    static inline const QString kKerfKey = QStringLiteral("production.kerf_mm");
    static inline const QString kOffcutThresholdKey = QStringLiteral("production.offcut_threshold_m");

    static constexpr int kMaxGradeLength = 20;
    static constexpr double kMaxMandrelMm = 1000;
    static constexpr double kMinStockM = 1;
    static constexpr double kMaxStockM = 24;
    static constexpr int kMaxStockLengths = 10;
    static constexpr double kMaxKerfMm = 20;

    // The bar diameters the settings list a mandrel for (those of the entry screen's menu).
    static QList<int> diameters();
    // The rule the bending machine's file follows when the user set nothing: 4d up to 16 mm, 7d above.
    static double defaultMandrelFor(int diameter);
    double mandrelFor(int diameter) const;
    double longestStockM() const;

    // The first rule these settings break, or nothing when they are sound.
    std::optional<ProductionProblem> problem() const;

    // What the BVBS writer is told: the grade and the user's mandrels.
    BvbsOptions bvbsOptions() const;
    // What the cutting plan is told: lengths to the centimetre, the kerf rounded up to a whole
    // millimetre so that no bar is planned to hold more than it does.
    CuttingOptions cuttingOptions() const;

    // The stored settings; each value missing or unsound in the store (a hand-edited file) is
    // replaced by its default.
    static ProductionSettings load(const PreferenceStore& store);
    // Stores sound settings; throws InvalidArgumentError with problem()'s message, storing nothing.
    void save(PreferenceStore& store) const;
};

// The settings as a form holds them, typed text; digits may be Persian or Arabic-Indic.
struct ProductionSettingsText {
    QString steelGrade;
    QMap<int, QString> mandrels; // diameter → typed mm; an empty text follows the rule
    QString stockLengths;        // one or more lengths in m: "12" or "6، 12"
    QString kerf;                // mm
    QString offcutThreshold;     // m

    // The form's text for `settings`: every listed diameter's mandrel, the rule's included.
    static ProductionSettingsText of(const ProductionSettings& settings);
    // The settings typed, or nothing with the first problem in `problem`. A mandrel typed equal to
    // the rule is not kept as the user's own.
    std::optional<ProductionSettings> read(ProductionProblem* problem) const;
};

} // namespace kelvara
