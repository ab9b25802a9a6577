/*
 * Orders a project's flat node list by parent links, and builds the ancestry text of one node.
 * inTreeOrder groups nodes under their parent's id, sorts each sibling group, then walks depth
 * first with an explicit stack. path climbs parent links through an id index. Both keep a set of
 * what they have seen, so a cycle of parents cannot loop forever. Both hold pointers into the
 * given vector only for the length of the call.
 */
#include "core/model/NodeTree.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace kelvara::NodeTree {

std::vector<KelvaraProjectNode> inTreeOrder(const std::vector<KelvaraProjectNode>& nodes)
{
    QSet<qint64> ids;
    for (const KelvaraProjectNode& node : nodes) {
        if (node.id)
            ids.insert(*node.id);
    }
    // Children of each parent (0 for the top level), siblings in order.
    QHash<qint64, std::vector<const KelvaraProjectNode*>> children;
    for (const KelvaraProjectNode& node : nodes) {
        // A node whose parent is absent from the list, or which names itself as parent, is filed
        // under key 0 with the top-level nodes.
        const bool topLevel = !node.parentId || !ids.contains(*node.parentId) || node.parentId == node.id;
        children[topLevel ? 0 : *node.parentId].push_back(&node);
    }
    for (auto& siblings : children) {
        std::stable_sort(siblings.begin(), siblings.end(), [](const auto* a, const auto* b) {
            if (a->sortOrder != b->sortOrder)
                return a->sortOrder < b->sortOrder;
            // Ties in sort order fall back to id, and a node without an id sorts as id 0.
            return a->id.value_or(0) < b->id.value_or(0);
        });
    }

    std::vector<KelvaraProjectNode> ordered;
    ordered.reserve(nodes.size());
    QSet<const KelvaraProjectNode*> placed;
    // Depth first without recursion: a deep tree cannot exhaust the stack.
    std::vector<const KelvaraProjectNode*> stack;
    const auto pushChildren = [&](qint64 parent) {
        const auto found = children.constFind(parent);
        if (found == children.constEnd())
            return;
        // Siblings are pushed last-first, so the first sibling is popped and placed first.
        for (auto it = found->rbegin(); it != found->rend(); ++it)
            stack.push_back(*it);
    };
    pushChildren(0);
    while (!stack.empty()) {
        const KelvaraProjectNode* node = stack.back();
        stack.pop_back();
        // Two nodes sharing an id both push the same children. This check keeps each node in the
        // result once.
        if (placed.contains(node))
            continue;
        placed.insert(node);
        ordered.push_back(*node);
        if (node->id)
            pushChildren(*node->id);
    }
    // Nodes never reached from the top level, such as A and B naming each other as parent, are
    // appended in input order.
    for (const KelvaraProjectNode& node : nodes) {
        if (!placed.contains(&node))
            ordered.push_back(node);
    }
    return ordered;
}

QString path(const KelvaraProjectNode& node, const std::vector<KelvaraProjectNode>& nodes)
{
    QHash<qint64, const KelvaraProjectNode*> byId;
    for (const KelvaraProjectNode& n : nodes) {
        if (n.id)
            byId.insert(*n.id, &n);
    }
    QStringList names{node.name};
    QSet<qint64> visited;
    // The node's own id starts the visited set, so a chain of parents that leads back to it stops
    // there.
    if (node.id)
        visited.insert(*node.id);
    std::optional<qint64> parent = node.parentId;
    while (parent && !visited.contains(*parent)) {
        visited.insert(*parent);
        const KelvaraProjectNode* found = byId.value(*parent);
        // An unknown parent ends the walk, and the names gathered so far stand.
        if (!found)
            break;
        names.prepend(found->name);
        parent = found->parentId;
    }
    return names.join(QStringLiteral(" ← "));
}

} // namespace kelvara::NodeTree
