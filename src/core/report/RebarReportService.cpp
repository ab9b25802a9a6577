/*
 * Builds rebar report data from one project's node tree and rebar items. buildScopeOptions and
 * depthFirstNodeOrder both group nodes by parent with childrenByParent. They walk the groups depth
 * first with an explicit stack and skip ids already seen. assemble uses that order to collect each
 * node's items, number the rows, and sum totals for the whole scope, per rounded diameter and per
 * branch of the scope. Paths join cleanNodeName results with " / ", and buildReport only reads
 * both stores and hands the results to assemble.
 */
#include "core/report/RebarReportService.h"

#include "core/repo/LayerRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/util/Errors.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace kelvara {

namespace {

// Joins path pieces and cleaned name pieces, and surrounds the ellipsis in shortLabel.
const QString kSeparator = QStringLiteral(" / ");

// Children by parent (no parent: the top-level nodes), each group in sibling order; equal orders keep
// the order in which the store returned them.
std::map<std::optional<qint64>, QList<const KelvaraProjectNode*>>
childrenByParent(const std::vector<KelvaraProjectNode>& nodes)
{
    // With std::map keyed by optional, nullopt sorts before every id and is found by
    // find(nullopt), which gives the top-level group.
    std::map<std::optional<qint64>, QList<const KelvaraProjectNode*>> groups;
    for (const KelvaraProjectNode& node : nodes)
        groups[node.parentId].append(&node);
    for (auto& [parent, group] : groups)
        std::stable_sort(group.begin(), group.end(),
                         [](const KelvaraProjectNode* a, const KelvaraProjectNode* b) {
                             return a->sortOrder < b->sortOrder;
                         });
    return groups;
}

// A label of a very deep node keeps its top and its end, the rest given as «…»: a list of scopes shows
// no more of a path than this, and a path of a hundred thousand names would cost as much to make for
// every node beneath it.
constexpr qsizetype kLabelLimit = 240;
QString shortLabel(const QString& label)
{
    if (label.size() <= kLabelLimit)
        return label;
    // Example: a 300-character label keeps characters 0–79, then " / … / " (7 characters), then
    // the last 150, which makes 237 characters in all.
    qsizetype head = 80;
    // If character 80 is the low half of a surrogate pair, the head stops at 79 so the pair is not
    // split.
    if (label.at(head).isLowSurrogate())
        --head;
    qsizetype tail = 150;
    // If the tail would start on a low surrogate whose high half lies outside the tail, the tail
    // is shortened by one to drop it.
    if (label.at(label.size() - tail).isLowSurrogate())
        --tail;
    return label.left(head) + kSeparator + QChar(0x2026) + kSeparator + label.right(tail);
}

QString joinNonEmpty(const QStringList& parts)
{
    QStringList kept;
    // Empty parts are skipped so no separator is doubled or left at either end.
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(kSeparator);
}

} // namespace

RebarReportService::RebarReportService(LayerRepository& nodes, RebarRepository& rebars)
    : m_nodes(nodes)
    , m_rebars(rebars)
{
}

QString RebarReportService::wholeProjectLabel()
{
    return QStringLiteral("کل پروژه");
}

QString RebarReportService::cleanNodeName(const QString& name)
{
    // Splits on "/" or "←" together with any spaces around them.
    static const QRegularExpression separators(QStringLiteral("\\s*(?:/|\u2190)\\s*"));
    // Strips a leading label word (any form in the pattern) and any colons, full-width colons,
    // dashes, underscores or slashes after it.
    static const QRegularExpression labelWord(
        QStringLiteral("^(?:زیر\\s*شاخه|زیرشاخه|زیر\\s*بخش|بخش)\\s*[:\uFF1A\\-_/]*"));
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    QStringList pieces;
    for (QString piece : trimmed.split(separators)) {
        piece.remove(labelWord);
        piece = piece.trimmed();
        if (!piece.isEmpty())
            pieces << piece;
    }
    // If every piece cleans to empty, for example a name that is only a label word, the trimmed
    // original is returned instead of nothing.
    return pieces.isEmpty() ? trimmed : pieces.join(kSeparator);
}

QList<RebarReportScopeOption>
RebarReportService::buildScopeOptions(const std::vector<KelvaraProjectNode>& nodes)
{
    QList<RebarReportScopeOption> options;
    // The whole-project entry always comes first, with no node id.
    options.append({std::nullopt, wholeProjectLabel(), 0, true});
    const auto groups = childrenByParent(nodes);

    // Depth first without recursion, so a deep tree cannot exhaust the stack; a cycle below the top
    // level is never reached from it, and `seen` stops any other repeat. Each label grows from its
    // parent's, so a deep tree costs no more than its size.
    struct Visit {
        const KelvaraProjectNode* node;
        int depth;
        QString parentLabel;
    };
    QList<Visit> stack;
    const auto pushChildren = [&](std::optional<qint64> parent, int depth, const QString& label) {
        const auto found = groups.find(parent);
        if (found == groups.end())
            return;
        const auto& group = found->second;
        // Pushed in reverse, so takeLast pops the first sibling first and the output keeps sibling
        // order.
        for (auto it = group.crbegin(); it != group.crend(); ++it) {
            // A node without an id is skipped: it can be neither marked seen nor a parent.
            if ((*it)->id)
                stack.append({*it, depth, label});
        }
    };
    QSet<qint64> seen;
    // Only nodes reachable from the top level are listed. A node whose parent id names no stored
    // node never appears.
    pushChildren(std::nullopt, 1, QString());
    while (!stack.isEmpty()) {
        const Visit visit = stack.takeLast();
        const qint64 id = *visit.node->id;
        // A node met again, through a duplicate id or a cycle, is listed only once.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const QString name = cleanNodeName(visit.node->name);
        QString label = visit.parentLabel;
        // A node whose name cleans to empty adds nothing to the label, so its children show their
        // grandparent's label.
        if (!name.isEmpty())
            label = label.isEmpty() ? name : label + kSeparator + name;
        options.append({id, shortLabel(label), visit.depth, false});
        // Children extend the shortened label, so labels passed down stay near the limit instead
        // of growing with depth.
        pushChildren(id, visit.depth + 1, options.last().label);
    }
    return options;
}

QList<qint64> RebarReportService::depthFirstNodeOrder(std::optional<qint64> rootId,
                                                      const std::vector<KelvaraProjectNode>& nodes)
{
    QList<qint64> order;
    // The root is listed even when no node has that id, and it is marked seen so a cycle cannot
    // list it again.
    if (rootId)
        order << *rootId;
    const auto groups = childrenByParent(nodes);
    QList<const KelvaraProjectNode*> stack;
    const auto pushChildren = [&](std::optional<qint64> parent) {
        const auto found = groups.find(parent);
        if (found == groups.end())
            return;
        const auto& group = found->second;
        for (auto it = group.crbegin(); it != group.crend(); ++it) {
            if ((*it)->id)
                stack.append(*it);
        }
    };
    QSet<qint64> seen;
    if (rootId)
        seen.insert(*rootId);
    // With no root, the walk starts from the top-level group.
    pushChildren(rootId);
    while (!stack.isEmpty()) {
        const KelvaraProjectNode* node = stack.takeLast();
        if (seen.contains(*node->id))
            continue;
        seen.insert(*node->id);
        order << *node->id;
        pushChildren(node->id);
    }
    return order;
}

QString RebarReportService::nodePath(qint64 nodeId, const QHash<qint64, const KelvaraProjectNode*>& nodesById)
{
    QStringList names;
    QSet<qint64> seen;
    std::optional<qint64> current = nodeId;
    bool found = false;
    while (current) {
        // A repeated id means a cycle, and the walk ends there.
        if (seen.contains(*current))
            break;
        seen.insert(*current);
        const KelvaraProjectNode* node = nodesById.value(*current);
        // A missing parent ends the walk. The names gathered so far form the path.
        if (!node)
            break;
        found = true;
        names.prepend(cleanNodeName(node->name));
        current = node->parentId;
    }
    // Happens only when `nodeId` itself is not in the map.
    if (!found)
        return QStringLiteral("نامشخص");
    return joinNonEmpty(names);
}

RebarReportData RebarReportService::buildReport(const KelvaraProject& project, std::optional<qint64> nodeId)
{
    // Checked before either store is read.
    if (!project.id)
        throw InvalidArgumentError(QStringLiteral("شناسه پروژه نامعتبر است."));
    const std::vector<KelvaraProjectNode> nodes = m_nodes.getAllByProject(*project.id);
    const std::vector<KelvaraRebarItem> items = m_rebars.getByProject(*project.id);
    return assemble(project, nodeId, nodes, items);
}

RebarReportData RebarReportService::assemble(const KelvaraProject& project, std::optional<qint64> nodeId,
                                             const std::vector<KelvaraProjectNode>& nodes,
                                             const std::vector<KelvaraRebarItem>& items)
{
    QHash<qint64, const KelvaraProjectNode*> nodesById;
    nodesById.reserve(qsizetype(nodes.size()));
    for (const KelvaraProjectNode& node : nodes) {
        if (node.id)
            nodesById.insert(*node.id, &node);
    }

    // Each node's parent as an index and its cleaned name made at most once, so that a path walks an
    // array however deep the tree: a chain of a hundred thousand nodes costs no more than its size.
    const qsizetype count = qsizetype(nodes.size());
    QHash<qint64, qsizetype> indexOf;
    indexOf.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (nodes[size_t(i)].id)
            indexOf.insert(*nodes[size_t(i)].id, i);
    }
    std::vector<qsizetype> parentOf(size_t(count), -1);
    for (qsizetype i = 0; i < count; ++i) {
        const auto& parent = nodes[size_t(i)].parentId;
        if (parent)
            parentOf[size_t(i)] = indexOf.value(*parent, -1);
    }
    std::vector<QString> cleaned(static_cast<size_t>(count));
    std::vector<bool> isCleaned(size_t(count), false);
    // Each name is cleaned lazily and cached. The returned reference stays valid because `cleaned`
    // is never resized.
    const auto cleanedName = [&](qsizetype i) -> const QString& {
        if (!isCleaned[size_t(i)]) {
            cleaned[size_t(i)] = cleanNodeName(nodes[size_t(i)].name);
            isCleaned[size_t(i)] = true;
        }
        return cleaned[size_t(i)];
    };
    // As nodePath(): up to a missing parent or to a node met before (a cycle).
    std::vector<qint64> walkOf(size_t(count), 0);
    // Each walk marks the nodes it visits with its own number, so it detects a cycle by meeting
    // that number again, and the array never needs clearing. Zero is never a walk number, so a
    // fresh array matches nothing.
    qint64 walks = 0;
    const auto pathOf = [&](qint64 id) {
        ++walks;
        QList<qsizetype> chain;
        // Example: for the chain A (top) → B → C, pathOf(C) collects C, B, A and reads them
        // backwards, giving "A / B / C".
        for (qsizetype i = indexOf.value(id, -1); i >= 0 && walkOf[size_t(i)] != walks;
             i = parentOf[size_t(i)]) {
            walkOf[size_t(i)] = walks;
            chain.append(i);
        }
        // The id is not among the nodes.
        if (chain.isEmpty())
            return QStringLiteral("نامشخص");
        QString path;
        for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            const QString& name = cleanedName(*it);
            // Empty cleaned names are skipped. If all names are empty the path is an empty string,
            // as in nodePath.
            if (name.isEmpty())
                continue;
            if (!path.isEmpty())
                path += kSeparator;
            path += name;
        }
        return path;
    };

    const QList<qint64> order = depthFirstNodeOrder(nodeId, nodes);
    QHash<qint64, QList<const KelvaraRebarItem*>> groups;
    groups.reserve(order.size());
    // The top-level branch of each node of the scope: pre-order meets a parent before its children.
    QHash<qint64, qint64> branchOf;
    branchOf.reserve(order.size());
    for (qint64 id : order) {
        // Every node of the scope gets an empty group, so items of nodes outside the scope are
        // dropped below.
        groups.insert(id, {});
        const KelvaraProjectNode* node = nodesById.value(id);
        // A node starts its own branch if it is the scope root, unknown, top-level, a direct child
        // of the root, or its parent is not in the scope. Otherwise it takes its parent's branch.
        // Example: root R, child S, grandchild T gives R→R, S→S, T→S. With the whole project, each
        // top-level node heads a branch.
        const bool top = id == nodeId || !node || !node->parentId || *node->parentId == nodeId ||
                         !branchOf.contains(*node->parentId);
        branchOf.insert(id, top ? id : branchOf.value(*node->parentId));
    }
    for (const KelvaraRebarItem& item : items) {
        // An item whose node is outside the scope is left out.
        const auto group = groups.find(item.nodeId);
        if (group != groups.end())
            group->append(&item);
    }

    RebarReportData data;
    data.project = project;
    // The scope label is the full path and is not shortened as it is in the scope options.
    data.scopeLabel = nodeId ? pathOf(*nodeId) : wholeProjectLabel();
    data.rows.reserve(qsizetype(items.size()));
    QMap<qint64, RebarReportSizeTotal> sizes;
    QHash<qint64, qsizetype> branchIndex;
    QList<QMap<qint64, RebarReportSizeTotal>> branchSizes;
    for (qint64 id : order) {
        // Row order is node pre-order, then item sortOrder within a node, with store order kept
        // among equal sortOrders.
        auto& group = groups[id];
        if (group.isEmpty())
            continue;
        std::stable_sort(
            group.begin(), group.end(),
            [](const KelvaraRebarItem* a, const KelvaraRebarItem* b) { return a->sortOrder < b->sortOrder; });
        // Built once per node that holds rows.
        const QString path = pathOf(id);
        const qint64 branchId = branchOf.value(id);
        // Branches are appended in the order they are first met with rows. `branchIndex` maps a
        // branch id to its position in `branchTotals` and `branchSizes`, which always grow
        // together.
        auto branch = branchIndex.constFind(branchId);
        if (branch == branchIndex.cend()) {
            branch = branchIndex.insert(branchId, data.branchTotals.size());
            const qsizetype branchNode = indexOf.value(branchId, -1);
            RebarReportBranchTotal added;
            added.nodeId = branchId;
            // The branch label is that node's own cleaned name, not its path. An unknown branch
            // id, such as a root no node has, gets «نامشخص».
            added.label = branchNode >= 0 ? cleanedName(branchNode) : QStringLiteral("نامشخص");
            data.branchTotals.append(added);
            branchSizes.append(QMap<qint64, RebarReportSizeTotal>());
        }
        // This reference stays valid because nothing is appended to `branchTotals` during the
        // inner loop.
        RebarReportBranchTotal& branchTotal = data.branchTotals[*branch];
        QMap<qint64, RebarReportSizeTotal>& branchSize = branchSizes[*branch];
        for (const KelvaraRebarItem* item : group) {
            RebarReportRow row;
            // Numbering starts at 1 and continues across nodes.
            row.rowNumber = data.rows.size() + 1;
            // The description wins over the usage when both are set.
            row.usage = item->description.isEmpty() ? item->usage : item->description;
            row.diameter = item->diameter;
            row.quantity = item->quantity;
            row.length = item->length;
            row.unitWeight = item->unitWeight;
            row.totalLength = item->totalLength;
            row.totalWeight = item->totalWeight;
            row.nodePath = path;
            row.shapeData = item->shapeData;

            // std::round rounds halves away from zero: 12.5 → 13, 11.6 and 12.4 → 12.
            const qint64 size = qint64(std::round(row.diameter));
            // Diameters that round to the same integer share one entry, both for the whole scope
            // and for the branch. operator[] adds an entry the first time a size is seen.
            for (RebarReportSizeTotal* total : {&sizes[size], &branchSize[size]}) {
                total->diameter = int(size);
                total->totalLength += row.totalLength;
                total->totalWeight += row.totalWeight;
            }
            data.totalLength += row.totalLength;
            data.totalWeight += row.totalWeight;
            branchTotal.totalLength += row.totalLength;
            branchTotal.totalWeight += row.totalWeight;
            data.rows.append(std::move(row));
        }
    }
    // QMap yields values in ascending key order, so size totals run from the smallest rounded
    // diameter up. The same holds for each branch below.
    data.sizeTotals = sizes.values();
    for (qsizetype i = 0; i < data.branchTotals.size(); ++i)
        data.branchTotals[i].sizeTotals = branchSizes[i].values();
    return data;
}

} // namespace kelvara
