/*
 * Declares the LinearProgramme implementation whose every override forwards to its single
 * ClpSimplex member.
 */
#pragma once

#include "core/cutting/LinearProgramme.h"

#include <ClpSimplex.hpp>

namespace kelvara {

// The linear programme over COIN-OR CLP's simplex.
class ClpLinearProgramme final : public LinearProgramme {
public:
    ClpLinearProgramme();

    void setRowCount(int count) override;
    void setRowBounds(int row, double lower, double upper) override;
    void addColumn(int entries, const int* rows, const double* values, double lower, double upper,
                   double cost) override;
    void solveDual() override;
    void solvePrimal() override;
    double objective() const override;
    const double* rowDuals() const override;
    const double* columnValues() const override;

private:
    // The object's only state: rows, columns, bounds and solve results are all kept here.
    ClpSimplex m_model;
};

} // namespace kelvara
