#pragma once

#include "core/model/KelvaraRebarItem.h"

#include <QString>

namespace kelvara {

// Weights, totals and rounding of one rebar row. Stateless.
class RebarService {
public:
    // What one line of the printed schedule can hold: the usage column wraps, and a row must fit on
    // one page.
    static constexpr int kMaxUsageLength = 200;
    static constexpr int kMaxDescriptionLength = 1000;

    // A complete item without id, shape data, sort order or timestamps (the repository sets those).
    // Throws InvalidArgumentError with the user's message at the first bad argument.
    static KelvaraRebarItem calculate(qint64 projectId, qint64 nodeId, double diameter, qint64 quantity,
                                      double length, double spacing, const QString& usage,
                                      const QString& description);

    // The rounded figures of a row as calculate() stores them. Every figure shown of a row (the entry
    // screen's live results and totals, the stored row, the report, the CLI) comes from here.
    struct Figures {
        double length = 0;      // m, one bar, 3 decimals
        double totalLength = 0; // m, 3 decimals
        double unitWeight = 0;  // kg/m, 2 decimals above 12 mm, else 3
        double totalWeight = 0; // kg, as the unit weight
    };
    // Throws InvalidArgumentError like calculate() for a diameter, count or length out of range.
    static Figures figures(double diameter, qint64 quantity, double length);
    // The rounded total length alone, for a row without a diameter yet.
    static double roundedTotalLength(qint64 quantity, double length);

    // d² / 162 kg/m for a diameter of d millimetres.
    static double calculateUnitWeight(double diameter);
    static double calculateTotalLength(qint64 quantity, double length);
    static double calculateTotalWeight(double totalLength, double unitWeight);

    // Rounds to `digits` decimals, halves away from zero.
    static double roundTo(double value, int digits);
};

} // namespace kelvara
