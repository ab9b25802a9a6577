#pragma once

#include "core/model/KelvaraRebarItem.h"

#include <QString>

namespace kelvara {

// Weights, totals and rounding of one rebar row. Stateless.
class RebarService {
public:
    // A complete item without id, shape data, sort order or timestamps (the repository sets those).
    // Throws InvalidArgumentError with the user's message at the first bad argument.
    static KelvaraRebarItem calculate(qint64 projectId, qint64 nodeId, double diameter, qint64 quantity,
                                      double length, double spacing, const QString& usage,
                                      const QString& description);

    // d² / 162 kg/m for a diameter of d millimetres.
    static double calculateUnitWeight(double diameter);
    static double calculateTotalLength(qint64 quantity, double length);
    static double calculateTotalWeight(double totalLength, double unitWeight);

    // Rounds to `digits` decimals, halves away from zero.
    static double roundTo(double value, int digits);
};

} // namespace kelvara
