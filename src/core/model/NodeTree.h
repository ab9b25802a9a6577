#pragma once

#include "core/model/KelvaraProjectNode.h"

#include <QString>
#include <vector>

// The nodes of one project as a tree, for lists that show them.
namespace kelvara::NodeTree {

// Every node in tree order: each top-level node followed by its subtree, depth first, siblings by
// sort order, then id. A node whose parent is not among `nodes` counts as top-level; nodes caught
// in a cycle of parents follow at the end, in the order given.
std::vector<KelvaraProjectNode> inTreeOrder(const std::vector<KelvaraProjectNode>& nodes);

// The names from the top-level ancestor down to the node, joined with " ← ". The walk up stops at a
// parent that is not among `nodes` or was already passed.
QString path(const KelvaraProjectNode& node, const std::vector<KelvaraProjectNode>& nodes);

} // namespace kelvara::NodeTree
