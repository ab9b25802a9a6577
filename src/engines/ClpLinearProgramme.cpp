/*
 * Forwards every LinearProgramme call directly to one ClpSimplex model that the object owns. The
 * problem's rows, columns and bounds, and the results of the last solve, all live in that model.
 */
#include "engines/ClpLinearProgramme.h"

namespace kelvara {

ClpLinearProgramme::ClpLinearProgramme()
{
    // Log level 0 turns off CLP's printed progress output.
    m_model.setLogLevel(0);
}

void ClpLinearProgramme::setRowCount(int count)
{
    // Resizes only the rows and keeps the current number of columns.
    m_model.resize(count, m_model.numberColumns());
}

void ClpLinearProgramme::setRowBounds(int row, double lower, double upper)
{
    m_model.setRowLower(row, lower);
    m_model.setRowUpper(row, upper);
}

void ClpLinearProgramme::addColumn(int entries, const int* rows, const double* values, double lower,
                                   double upper, double cost)
{
    m_model.addColumn(entries, rows, values, lower, upper, cost);
}

void ClpLinearProgramme::solveDual()
{
    m_model.dual();
}

void ClpLinearProgramme::solvePrimal()
{
    m_model.primal();
}

double ClpLinearProgramme::objective() const
{
    return m_model.objectiveValue();
}

const double* ClpLinearProgramme::rowDuals() const
{
    return m_model.getRowPrice();
}

const double* ClpLinearProgramme::columnValues() const
{
    return m_model.getColSolution();
}

} // namespace kelvara
