#pragma once

#include "core/model/KelvaraProject.h"
#include "core/model/KelvaraProjectNode.h"
#include "core/model/KelvaraRebarItem.h"
#include "core/report/RebarReportData.h"

#include <QHash>
#include <QList>
#include <optional>
#include <vector>

namespace kelvara {

class KelvaraDatabase;
class LayerRepository;
class RebarRepository;

// Turns one project's stored tree and rebar rows into the data of a rebar schedule: the scopes a user
// may pick, and for a scope the numbered rows in tree order with totals per diameter. Computes no
// weight of its own; the stored values are printed as they are.
class RebarReportService {
public:
    RebarReportService(LayerRepository& nodes, RebarRepository& rebars);

    // The whole project first, then every node reachable from a top-level node, depth first, siblings
    // by sort order. `nodes` is every node of one project as the node store returns it. A label longer
    // than 240 characters keeps its start and its end around «…».
    static QList<RebarReportScopeOption> buildScopeOptions(const std::vector<KelvaraProjectNode>& nodes);

    // The report of the whole project (no node) or of a node with its subtree: one read of the nodes
    // and one of the rows. A project without id is refused (InvalidArgumentError); store failures
    // pass through.
    RebarReportData buildReport(const KelvaraProject& project, std::optional<qint64> nodeId);
    // The report of a scope from the project's nodes and rows as the stores return them. Each node's
    // name is cleaned once and each path built once per node that holds rows, so a deep tree costs
    // no more than its size.
    static RebarReportData assemble(const KelvaraProject& project, std::optional<qint64> nodeId,
                                    const std::vector<KelvaraProjectNode>& nodes,
                                    const std::vector<KelvaraRebarItem>& items);

    // A node name without its label words: «بخش: فونداسیون ← زیرشاخه - F1» → «فونداسیون / F1».
    static QString cleanNodeName(const QString& name);
    // The ids of the scope in pre-order; `rootId` first when given (even if no node has it).
    static QList<qint64> depthFirstNodeOrder(std::optional<qint64> rootId,
                                             const std::vector<KelvaraProjectNode>& nodes);
    // The cleaned names from the top-level node down to the node, joined by " / "; «نامشخص» when
    // no name is found. Stops at a missing parent and at a cycle.
    static QString nodePath(qint64 nodeId, const QHash<qint64, const KelvaraProjectNode*>& nodesById);

    static QString wholeProjectLabel();

private:
    LayerRepository& m_nodes;
    RebarRepository& m_rebars;
};

} // namespace kelvara
