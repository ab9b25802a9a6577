#pragma once

#include "core/model/KelvaraProjectNode.h"

#include <QAbstractListModel>
#include <QHash>
#include <vector>

namespace kelvara {

// A project's nodes as one flat list in tree order: every node is followed by its whole subtree, and
// siblings keep the order the store gave them. The tree is always expanded, so a plain list view
// shows it with one row per node however deep or large it is.
class ProjectTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NodeIdRole = Qt::UserRole + 1, // qint64
        DepthRole,                     // int, 0 for a top-level node
        ChildCountRole,                // int, direct children only
        ParentIdRole,                  // qint64, or an invalid QVariant at the top level
    };

    explicit ProjectTreeModel(QObject* parent = nullptr);

    // Replaces all nodes (in stored order). A node whose parent is not among them is not shown,
    // and neither is its subtree.
    void setNodes(std::vector<KelvaraProjectNode> nodes);
    // Every node as given, shown or not.
    const std::vector<KelvaraProjectNode>& nodes() const { return m_nodes; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // -1 when the node is not shown.
    int rowOf(qint64 nodeId) const;
    const KelvaraProjectNode* nodeAt(int row) const;
    const KelvaraProjectNode* nodeById(qint64 nodeId) const;
    int depthAt(int row) const;
    int childCountAt(int row) const;
    // -1 for a top-level node.
    int parentRowAt(int row) const;
    // -1 for a leaf.
    int firstChildRowAt(int row) const;

private:
    struct Row {
        int node = 0; // index into m_nodes
        int depth = 0;
        int childCount = 0;
        int parentRow = -1;
    };

    std::vector<KelvaraProjectNode> m_nodes;
    std::vector<Row> m_rows;
    QHash<qint64, int> m_rowById;
    QHash<qint64, int> m_nodeById;
};

} // namespace kelvara
