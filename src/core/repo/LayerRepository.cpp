/*
 * Keeps the project's tree of nodes in project_nodes, each ordered among its siblings by
 * sort_order with id breaking ties. create and updateName pass the name through
 * ProjectRules::requireNodeName before any SQL runs and stamp times from Clock; create appends a
 * node after the largest order among its siblings. duplicateBranch copies a node with all its
 * descendants and their rebar_items inside one db.transaction call. It renumbers the siblings to
 * open a slot, maps old to new ids in a temporary table, inserts the copied nodes through that map
 * and then their items.
 */
#include "core/repo/LayerRepository.h"

#include "core/model/KelvaraRebarItem.h"
#include "core/model/ProjectRules.h"
#include "core/repo/NodeIds.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"
#include "core/util/IsoTime.h"

namespace kelvara {

namespace {

QString requiredName(const QString& name)
{
    return ProjectRules::requireNodeName(name);
}

} // namespace

// Ordered the way siblings are shown: sort_order first, id for equal orders.
std::vector<KelvaraProjectNode> LayerRepository::getAllByProject(qint64 projectId)
{
    SqlConnection& db = m_database.database();
    const auto rows = db.query(
        QStringLiteral("SELECT * FROM project_nodes WHERE project_id = ? ORDER BY sort_order ASC, id ASC"),
        {sqlArg(projectId)});
    std::vector<KelvaraProjectNode> nodes;
    nodes.reserve(rows.size());
    for (const SqlRow& row : rows)
        nodes.push_back(KelvaraProjectNode::fromMap(row));
    return nodes;
}

qint64 LayerRepository::create(qint64 projectId, std::optional<qint64> parentId, const QString& name)
{
    const QString trimmed = requiredName(name);
    SqlConnection& db = m_database.database();

    // Two statements are needed because "parent_id = ?" never matches NULL, so root nodes need IS
    // NULL; COALESCE gives -1 when there are no siblings, so the first child gets order 0.
    const SqlValue maxOrder =
        parentId
            ? db.scalar(QStringLiteral("SELECT COALESCE(MAX(sort_order), -1) AS max_order FROM project_nodes"
                                       " WHERE project_id = ? AND parent_id = ?"),
                        {sqlArg(projectId), sqlArg(*parentId)})
            : db.scalar(QStringLiteral("SELECT COALESCE(MAX(sort_order), -1) AS max_order FROM project_nodes"
                                       " WHERE project_id = ? AND parent_id IS NULL"),
                        {sqlArg(projectId)});
    // A null or unreadable result counts as "no siblings yet".
    const qint64 largest = LenientRead::toIntNullable(maxOrder).value_or(-1);

    // created_at and updated_at share one timestamp.
    const QString now = IsoTime::format(Clock::current().now());
    return db.insert(QStringLiteral("project_nodes"),
                     {
                         {QStringLiteral("project_id"), projectId},
                         {QStringLiteral("parent_id"), parentId ? SqlValue(*parentId) : sqlNull()},
                         {QStringLiteral("name"), trimmed},
                         {QStringLiteral("sort_order"), largest + 1},
                         {QStringLiteral("created_at"), now},
                         {QStringLiteral("updated_at"), now},
                     });
}

int LayerRepository::updateName(qint64 id, const QString& name)
{
    const QString trimmed = requiredName(name);
    SqlConnection& db = m_database.database();
    return db.update(QStringLiteral("project_nodes"),
                     {
                         {QStringLiteral("name"), trimmed},
                         {QStringLiteral("updated_at"), IsoTime::format(Clock::current().now())},
                     },
                     QStringLiteral("id = ?"), {sqlArg(id)});
}

int LayerRepository::remove(qint64 id)
{
    SqlConnection& db = m_database.database();
    return db.remove(QStringLiteral("project_nodes"), QStringLiteral("id = ?"), {sqlArg(id)});
}

qint64 LayerRepository::duplicateBranch(qint64 id)
{
    SqlConnection& db = m_database.database();
    return db.transaction([&] {
        const std::optional<SqlRow> row =
            db.queryOne(QStringLiteral("SELECT * FROM project_nodes WHERE id = ? LIMIT 1"), {sqlArg(id)});
        if (!row)
            throw InvalidArgumentError(QStringLiteral("بخشی که باید تکثیر شود پیدا نشد."));
        const KelvaraProjectNode original = KelvaraProjectNode::fromMap(*row);
        const SqlValue parent = original.parentId ? SqlValue(*original.parentId) : sqlNull();

        // The siblings in their order, the original among them.
        const std::vector<SqlRow> siblings = db.query(
            QStringLiteral("SELECT id, name FROM project_nodes WHERE project_id = ? AND parent_id IS ?"
                           " ORDER BY sort_order ASC, id ASC"),
            {sqlArg(original.projectId), parent});
        QStringList names;
        for (const SqlRow& sibling : siblings)
            names.append(sqlText(sibling.at(1)).value_or(QString()));
        // A copy name not already used among these siblings and within the node name length limit.
        const QString name =
            ProjectRules::freeCopyName(original.name, names, ProjectRules::kNodeNameMaxLength);

        // Siblings are numbered afresh in their order with a gap after the original for the copy,
        // so it stands right after it whatever orders they had (equal ones included). Only their
        // place changes, not what they hold: their updated_at stays.
        qint64 position = 0;
        qint64 copyOrder = 0;
        // Orders 0, 0, 5 with the original second: the first sibling gets 0, the original 1,
        // copyOrder becomes 2, and the third gets 3; "IS NOT ?" skips rows already holding their
        // new order.
        for (const SqlRow& sibling : siblings) {
            const qint64 siblingId = sqlInt(sibling.at(0)).value_or(0);
            db.execute(QStringLiteral(
                           "UPDATE project_nodes SET sort_order = ? WHERE id = ? AND sort_order IS NOT ?"),
                       {sqlArg(position), sqlArg(siblingId), sqlArg(position)});
            ++position;
            if (siblingId == id)
                copyOrder = position++;
        }

        // Every node of the branch gets its new id first, parents before children and each level
        // in sibling order, so the copy's ids keep the original's order. A chain of parents that
        // leads back to the original itself is not followed.
        db.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS branch_node_map ("
                                  " old_id INTEGER PRIMARY KEY, new_id INTEGER NOT NULL)"));
        // The temporary table can outlive a call on the same connection, so old mappings are
        // cleared before use.
        db.execute(QStringLiteral("DELETE FROM temp.branch_node_map"));
        // New ids are numbered from this value upwards by ROW_NUMBER, so the copy of the original,
        // alone at depth 0, gets lastNodeId + 1.
        const qint64 lastNodeId = lastNodeIdEverUsed(db);
        // The walk starts at the original at depth 0 and follows children within the same project;
        // "n.id <> ?1" stops a cycle leading back to the original from adding it again.
        db.execute(
            QStringLiteral("WITH RECURSIVE branch(id, depth, sort_order) AS ("
                           " SELECT id, 0, sort_order FROM project_nodes WHERE id = ?1"
                           " UNION ALL"
                           " SELECT n.id, branch.depth + 1, n.sort_order FROM project_nodes n"
                           " JOIN branch ON n.parent_id = branch.id"
                           " WHERE n.project_id = ?2 AND n.id <> ?1)"
                           " INSERT INTO temp.branch_node_map (old_id, new_id)"
                           " SELECT id, ?3 + ROW_NUMBER() OVER (ORDER BY depth, sort_order, id) FROM branch"),
            {sqlArg(id), sqlArg(original.projectId), sqlArg(lastNodeId)});

        const SqlValue now = IsoTime::format(Clock::current().now());
        // The copied root keeps the original's parent and takes the new name and copyOrder; each
        // descendant gets its parent's new id through the LEFT JOIN and keeps its name and order.
        db.execute(QStringLiteral("INSERT INTO project_nodes (id, project_id, parent_id, name, sort_order,"
                                  " created_at, updated_at)"
                                  " SELECT m.new_id, n.project_id,"
                                  " CASE WHEN n.id = ?1 THEN n.parent_id ELSE p.new_id END,"
                                  " CASE WHEN n.id = ?1 THEN ?2 ELSE n.name END,"
                                  " CASE WHEN n.id = ?1 THEN ?3 ELSE n.sort_order END, ?4, ?4"
                                  " FROM temp.branch_node_map m JOIN project_nodes n ON n.id = m.old_id"
                                  " LEFT JOIN temp.branch_node_map p ON p.old_id = n.parent_id"
                                  " ORDER BY m.new_id"),
                   {sqlArg(id), sqlArg(name), sqlArg(copyOrder), now});

        // Every column of the rows is copied, those a newer table may have added included, except
        // the id and the three the copy sets itself. Rows go node by node in their order, so their
        // ids keep it.
        static const QStringList replaced = {"id", "node_id", "created_at", "updated_at"};
        // Column names are passed through checkedIdentifier before they are put into the SQL text.
        QStringList copied;
        for (const QString& column : db.columnNames(QStringLiteral("rebar_items"))) {
            if (!replaced.contains(column))
                copied << SqlConnection::checkedIdentifier(column);
        }
        // %2 follows "r.", so columns a and b give "a, b" for the insert list and "r.a, r.b" for
        // the select.
        db.execute(QStringLiteral("INSERT INTO rebar_items (%1, node_id, created_at, updated_at)"
                                  " SELECT r.%2, m.new_id, ?, ?"
                                  " FROM rebar_items r JOIN temp.branch_node_map m ON m.old_id = r.node_id"
                                  " ORDER BY m.new_id, r.sort_order, r.id")
                       .arg(copied.join(QLatin1String(", ")), copied.join(QLatin1String(", r."))),
                   {now, now});

        const qint64 copyId = lastNodeId + 1;
        // Emptied again after use, so no mapping carries over to another copy on this connection.
        db.execute(QStringLiteral("DELETE FROM temp.branch_node_map"));
        return copyId;
    });
}

} // namespace kelvara
