/*
 * Turns a project's node list into a flat, always-expanded list for a list view. setNodes groups
 * nodes under their parent ids, then walks depth first from the top-level nodes with an explicit
 * stack. Each node it reaches gets one Row with its depth, direct child count and parent row, and
 * id lookups are recorded both for rows and for stored nodes. The other methods only read these
 * tables; out-of-range rows give 0, -1 or null instead of failing.
 */
#include "app/projects/ProjectTreeModel.h"

#include <utility>

namespace kelvara {

ProjectTreeModel::ProjectTreeModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ProjectTreeModel::setNodes(std::vector<KelvaraProjectNode> nodes)
{
    // All tables are rebuilt inside the reset bracket, so attached views see the old rows or the
    // new ones, never a mix.
    beginResetModel();
    m_nodes = std::move(nodes);
    m_rows.clear();
    m_rowById.clear();
    m_nodeById.clear();

    // Children per parent in stored order; nodes without an id cannot have children.
    std::vector<int> roots;
    // Keyed by parent id; an entry whose parent id matches no shown node is never read.
    QHash<qint64, std::vector<int>> children;
    m_nodeById.reserve(qsizetype(m_nodes.size()));
    for (int i = 0; i < int(m_nodes.size()); ++i) {
        const KelvaraProjectNode& node = m_nodes[size_t(i)];
        // If two nodes share an id, the later one wins this lookup, because insert replaces the
        // value.
        if (node.id)
            m_nodeById.insert(*node.id, i);
        if (node.parentId)
            children[*node.parentId].push_back(i);
        else
            roots.push_back(i);
    }

    // Depth first from the top-level nodes only: a node with a missing parent is never reached, and
    // since every node has one parent no cycle can be reached from a top-level node either.
    struct Pending {
        int node;
        int depth;
        int parentRow;
    };
    std::vector<Pending> stack;
    stack.reserve(m_nodes.size());
    // Pushed in reverse so the first stored root is popped first. For example, roots A, B and C
    // leave A on top of the stack.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({*it, 0, -1});
    m_rows.reserve(m_nodes.size());
    m_rowById.reserve(qsizetype(m_nodes.size()));
    // Returned for nodes that have no children or no id, so own always has a list to refer to.
    static const std::vector<int> none;
    while (!stack.empty()) {
        const Pending next = stack.back();
        stack.pop_back();
        const KelvaraProjectNode& node = m_nodes[size_t(next.node)];
        const std::vector<int>& own = node.id ? children.value(*node.id, none) : none;
        const int row = int(m_rows.size());
        // childCount is the number of stored children, and every one of them is pushed right
        // below, so it equals the rows one level down in this subtree.
        m_rows.push_back({next.node, next.depth, int(own.size()), next.parentRow});
        if (node.id)
            m_rowById.insert(*node.id, row);
        // Again reversed, so children come out in stored order. For example, A with children A1
        // and A2 gives rows A, then A1 and all of its subtree, then A2.
        for (auto it = own.rbegin(); it != own.rend(); ++it)
            stack.push_back({*it, next.depth + 1, row});
    }
    endResetModel();
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    const KelvaraProjectNode& node = m_nodes[size_t(row.node)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return node.name;
    case NodeIdRole:
        // A node without an id yields an invalid QVariant, which views can tell from a real id.
        return node.id ? QVariant(*node.id) : QVariant();
    case DepthRole:
        return row.depth;
    case ChildCountRole:
        return row.childCount;
    case ParentIdRole:
        return node.parentId ? QVariant(*node.parentId) : QVariant();
    default:
        return {};
    }
}

int ProjectTreeModel::rowOf(qint64 nodeId) const
{
    return m_rowById.value(nodeId, -1);
}

const KelvaraProjectNode* ProjectTreeModel::nodeAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return &m_nodes[size_t(m_rows[size_t(row)].node)];
}

const KelvaraProjectNode* ProjectTreeModel::nodeById(qint64 nodeId) const
{
    const int index = m_nodeById.value(nodeId, -1);
    return index < 0 ? nullptr : &m_nodes[size_t(index)];
}

int ProjectTreeModel::depthAt(int row) const
{
    return row < 0 || row >= int(m_rows.size()) ? 0 : m_rows[size_t(row)].depth;
}

int ProjectTreeModel::childCountAt(int row) const
{
    return row < 0 || row >= int(m_rows.size()) ? 0 : m_rows[size_t(row)].childCount;
}

int ProjectTreeModel::parentRowAt(int row) const
{
    return row < 0 || row >= int(m_rows.size()) ? -1 : m_rows[size_t(row)].parentRow;
}

int ProjectTreeModel::firstChildRowAt(int row) const
{
    // Rows are in tree order, so a node's first child comes right after it.
    return childCountAt(row) > 0 ? row + 1 : -1;
}

} // namespace kelvara
