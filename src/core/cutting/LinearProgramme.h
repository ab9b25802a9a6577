#pragma once

#include <limits>

namespace kelvara {

// A linear programme: minimise c·x over columns x ≥ 0 with bounds on every row. The simplex engine
// behind it lives in the engines module (EngineModule), loaded the first time a plan is worked out.
class LinearProgramme {
public:
    static constexpr double kInfinity = std::numeric_limits<double>::max();

    virtual ~LinearProgramme() = default;

    // Rows 0..count−1, each unbounded until setRowBounds.
    virtual void setRowCount(int count) = 0;
    virtual void setRowBounds(int row, double lower, double upper) = 0;
    virtual void addColumn(int entries, const int* rows, const double* values, double lower, double upper,
                           double cost) = 0;
    // The dual simplex from scratch, then the primal simplex after columns were added.
    virtual void solveDual() = 0;
    virtual void solvePrimal() = 0;
    virtual double objective() const = 0;
    virtual const double* rowDuals() const = 0;     // one per row
    virtual const double* columnValues() const = 0; // one per column
};

} // namespace kelvara
