#include "core/repo/LayerRepository.h"

#include "core/model/KelvaraRebarItem.h"
#include "core/model/ProjectRules.h"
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

} // namespace kelvara
