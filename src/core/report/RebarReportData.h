#pragma once

#include "core/model/KelvaraProject.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kelvara {

struct CuttingPlan;

// One entry of the list of report scopes: the whole project, or a node with everything beneath it.
struct RebarReportScopeOption {
    std::optional<qint64> nodeId; // absent for the whole project
    QString label;                // the node's cleaned path, parts joined by " / "
    int depth = 0;                // 0 for the whole project, 1 for a top-level node
    bool isWholeProject = false;

    bool operator==(const RebarReportScopeOption&) const = default;
};

// One printed line of the schedule; the stored values of a rebar row, copied as they are.
struct RebarReportRow {
    qint64 rowNumber = 0; // running over the whole report, from 1
    QString usage;        // the row's description, or its usage when the description is empty
    double diameter = 0;  // mm
    qint64 quantity = 0;
    double length = 0;      // m, one bar
    double unitWeight = 0;  // kg/m
    double totalLength = 0; // m
    double totalWeight = 0; // kg
    QString nodePath;       // path of the node that holds the row
    QString shapeData;      // the stored shape data text, unchanged

    bool operator==(const RebarReportRow&) const = default;
};

// One line of the summary by bar diameter.
struct RebarReportSizeTotal {
    int diameter = 0;       // mm, the rows' diameter rounded to the nearest whole number
    double totalLength = 0; // m
    double totalWeight = 0; // kg

    bool operator==(const RebarReportSizeTotal&) const = default;
};

// The weight by diameter of one top-level branch of the scope (a block or a floor): the children of
// the chosen node, or the top-level nodes for the whole project. Rows held by the chosen node itself
// count as a branch of their own.
struct RebarReportBranchTotal {
    qint64 nodeId = 0;
    QString label;                          // the branch node's cleaned name
    QList<RebarReportSizeTotal> sizeTotals; // ascending by diameter
    double totalLength = 0;                 // m
    double totalWeight = 0;                 // kg

    bool operator==(const RebarReportBranchTotal&) const = default;
};

// The whole report of one scope.
struct RebarReportData {
    KelvaraProject project;
    QString scopeLabel;
    QList<RebarReportRow> rows;                 // in print order
    QList<RebarReportSizeTotal> sizeTotals;     // ascending by diameter
    double totalLength = 0;                     // m
    double totalWeight = 0;                     // kg
    QList<RebarReportBranchTotal> branchTotals; // in tree order, branches with rows only
    // The stock bars to buy and how to cut them, when asked for: printed after the summary and written
    // as a sheet of its own, and the summary's whole bars are then the plan's.
    std::shared_ptr<const CuttingPlan> cuttingPlan;
};

} // namespace kelvara
