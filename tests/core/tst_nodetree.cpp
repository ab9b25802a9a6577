// The nodes of a project in tree order with their paths, as the lists that offer them show them.

#include "core/model/NodeTree.h"

#include <QTest>

using namespace kelvara;

namespace {

KelvaraProjectNode node(qint64 id, std::optional<qint64> parent, const QString& name, qint64 sortOrder)
{
    KelvaraProjectNode n;
    n.id = id;
    n.projectId = 1;
    n.parentId = parent;
    n.name = name;
    n.sortOrder = sortOrder;
    return n;
}

QStringList paths(const std::vector<KelvaraProjectNode>& nodes)
{
    QStringList all;
    for (const KelvaraProjectNode& n : NodeTree::inTreeOrder(nodes))
        all << NodeTree::path(n, nodes);
    return all;
}

} // namespace

class TestNodeTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsEachNodeUnderItsParent();
    void keepsNodesOutsideTheTree();
};

void TestNodeTree::listsEachNodeUnderItsParent()
{
    // In store order (sort order, then id) the two «تیرها» sit side by side, each away from its
    // parent; a later child moved first by its sort order comes first under its parent.
    const std::vector<KelvaraProjectNode> nodes{
        node(1, std::nullopt, QStringLiteral("بلوک A"), 0),
        node(2, std::nullopt, QStringLiteral("بلوک B"), 1),
        node(3, 1, QStringLiteral("تیرها"), 0),
        node(4, 2, QStringLiteral("تیرها"), 0),
        node(5, 1, QStringLiteral("ستون‌ها"), 1),
        node(6, 5, QStringLiteral("C1"), 0),
        node(7, 2, QStringLiteral("دال"), 0),
    };
    QCOMPARE(paths(nodes),
             (QStringList{QStringLiteral("بلوک A"), QStringLiteral("بلوک A ← تیرها"),
                          QStringLiteral("بلوک A ← ستون‌ها"),
                          QStringLiteral("بلوک A ← ستون‌ها ← C1"), QStringLiteral("بلوک B"),
                          QStringLiteral("بلوک B ← تیرها"), QStringLiteral("بلوک B ← دال")}));
}

void TestNodeTree::keepsNodesOutsideTheTree()
{
    // A node whose parent is gone stands at the top level; two nodes that are each other's parent
    // follow at the end. Every node is listed once.
    const std::vector<KelvaraProjectNode> nodes{
        node(8, 9, QStringLiteral("حلقه ۱"), 0), node(9, 8, QStringLiteral("حلقه ۲"), 0),
        node(10, 99, QStringLiteral("یتیم"), 0), node(11, std::nullopt, QStringLiteral("پی"), 1),
        node(12, 12, QStringLiteral("خودش"), 2),
    };
    QCOMPARE(paths(nodes),
             (QStringList{QStringLiteral("یتیم"), QStringLiteral("پی"), QStringLiteral("خودش"),
                          QStringLiteral("حلقه ۲ ← حلقه ۱"), QStringLiteral("حلقه ۱ ← حلقه ۲")}));
}

QTEST_GUILESS_MAIN(TestNodeTree)
#include "tst_nodetree.moc"
