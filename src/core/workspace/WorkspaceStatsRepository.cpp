#include "core/workspace/WorkspaceStatsRepository.h"

#include "core/format/FaFormat.h"
#include "core/util/IsoTime.h"

#include <algorithm>
#include <unordered_map>

namespace kelvara {

namespace {

// A stored time counts only when it is non-blank text that reads as a date-time.
std::optional<QDateTime> readTime(const SqlValue& value)
{
    const std::optional<QString> text = sqlText(value);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return IsoTime::parse(text->trimmed());
}

QString textOrEmpty(const SqlValue& value)
{
    return sqlText(value).value_or(QString());
}

// project id → the aggregated text of a "project_id, texts" result.
std::unordered_map<qint64, QString> textsByProject(const std::vector<SqlRow>& rows)
{
    std::unordered_map<qint64, QString> texts;
    texts.reserve(rows.size());
    for (const SqlRow& row : rows) {
        if (const auto id = sqlInt(row.at(0)))
            texts[*id] = textOrEmpty(row.at(1));
    }
    return texts;
}

QString textFor(const std::unordered_map<qint64, QString>& texts, qint64 id)
{
    const auto found = texts.find(id);
    return found == texts.end() ? QString() : found->second;
}

} // namespace

// What a load taken in steps has read so far.
struct WorkspaceStatsRepository::PendingLoad {
    std::vector<SqlRow> projectRows;
    std::unordered_map<qint64, QString> nodeTexts;
    std::unordered_map<qint64, SqlRow> rebarByProject;
    std::vector<std::pair<qint64, qint64>> slices; // project id ranges, inclusive
    size_t nextSlice = 0;
};

WorkspaceData WorkspaceStatsRepository::load()
{
    const std::shared_ptr<PendingLoad> pending = beginLoad();
    while (continueLoad(*pending)) {
    }
    return finishLoad(*pending);
}

std::shared_ptr<WorkspaceStatsRepository::PendingLoad> WorkspaceStatsRepository::beginLoad()
{
    SqlConnection& db = m_database.database();
    auto pending = std::make_shared<PendingLoad>();
    pending->projectRows = db.query(
        QStringLiteral("SELECT id, name, employer, created_at, updated_at FROM projects ORDER BY id"));
    pending->nodeTexts = textsByProject(db.query(QStringLiteral(
        "SELECT project_id, group_concat(name, ' ') AS texts FROM project_nodes GROUP BY project_id")));
    // The rebar rows are read in at most kSlices ranges of projects, the same number of projects in
    // each.
    std::vector<qint64> ids;
    ids.reserve(pending->projectRows.size());
    for (const SqlRow& row : pending->projectRows) {
        if (const auto id = sqlInt(row.at(0)))
            ids.push_back(*id);
    }
    const size_t per = (ids.size() + kSlices - 1) / kSlices;
    for (size_t first = 0; first < ids.size(); first += per)
        pending->slices.emplace_back(ids[first], ids[std::min(ids.size(), first + per) - 1]);
    return pending;
}

bool WorkspaceStatsRepository::continueLoad(PendingLoad& pending)
{
    if (pending.nextSlice >= pending.slices.size())
        return false;
    const auto [from, to] = pending.slices[pending.nextSlice++];
    // One pass over the slice's rows gives every per-project figure and the texts to search. Usages
    // and descriptions repeat across a project's rows: each distinct one is enough to find it, and
    // keeps the text to normalise small on large projects.
    for (SqlRow& row : m_database.database().query(
             QStringLiteral("SELECT project_id, COUNT(*) AS row_count, TOTAL(total_weight) AS weight_kg,"
                            " MAX(updated_at) AS last_rebar_update, group_concat(DISTINCT usage) AS usages,"
                            " group_concat(DISTINCT description) AS descriptions FROM rebar_items"
                            " WHERE project_id BETWEEN ? AND ? GROUP BY project_id"),
             {sqlArg(from), sqlArg(to)})) {
        if (const auto id = sqlInt(row.at(0)))
            pending.rebarByProject.emplace(*id, std::move(row));
    }
    return pending.nextSlice < pending.slices.size();
}

WorkspaceData WorkspaceStatsRepository::finishLoad(PendingLoad& pending)
{
    SqlConnection& db = m_database.database();
    const std::vector<SqlRow>& projectRows = pending.projectRows;
    const auto& nodeTexts = pending.nodeTexts;
    const auto& rebarByProject = pending.rebarByProject;

    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0);
    WorkspaceData data;
    data.projects.reserve(qsizetype(projectRows.size()));
    const SqlRow noRows;
    QList<WorkspaceActivity> activities;
    const QString space = QStringLiteral(" ");
    for (const SqlRow& row : projectRows) {
        WorkspaceProject project;
        project.id = sqlInt(row.at(0)).value_or(0);
        project.name = textOrEmpty(row.at(1));
        project.employer = textOrEmpty(row.at(2));
        const auto found = rebarByProject.find(project.id);
        const SqlRow& rebar = found == rebarByProject.end() ? noRows : found->second;
        const std::optional<QDateTime> createdAt = readTime(row.at(3));
        const std::optional<QDateTime> updatedAt = readTime(row.at(4));
        const std::optional<QDateTime> lastRebarUpdate = readTime(rebar.value(u"last_rebar_update"));

        std::optional<QDateTime> touched;
        for (const auto* candidate : {&updatedAt, &lastRebarUpdate, &createdAt}) {
            if (*candidate && (!touched || **candidate > *touched))
                touched = **candidate;
        }
        project.lastTouchedAt = touched.value_or(epoch);
        project.rowCount = int(sqlInt(rebar.value(u"row_count")).value_or(0));
        project.weightKg = sqlReal(rebar.value(u"weight_kg")).value_or(0);
        project.searchText = fa::normalizeForSearch(
            project.name + space + project.employer + space + textFor(nodeTexts, project.id) + space +
            textOrEmpty(rebar.value(u"usages")) + space + textOrEmpty(rebar.value(u"descriptions")));

        if (lastRebarUpdate) {
            activities.append({QStringLiteral("وزن میلگرد پروژه ") + project.name +
                                   QStringLiteral(" به‌روزرسانی شد"),
                               *lastRebarUpdate});
        }
        if (createdAt)
            activities.append(
                {QStringLiteral("پروژه ") + project.name + QStringLiteral(" ایجاد شد"), *createdAt});
        if (createdAt && updatedAt && createdAt->secsTo(*updatedAt) > kEditAfterCreateSeconds) {
            activities.append(
                {QStringLiteral("اطلاعات پروژه ") + project.name + QStringLiteral(" ویرایش شد"), *updatedAt});
        }
        data.projects.append(std::move(project));
    }

    std::stable_sort(data.projects.begin(), data.projects.end(),
                     [](const WorkspaceProject& a, const WorkspaceProject& b) {
                         return a.lastTouchedAt > b.lastTouchedAt;
                     });
    std::stable_sort(activities.begin(), activities.end(),
                     [](const WorkspaceActivity& a, const WorkspaceActivity& b) { return a.time > b.time; });

    if (!data.projects.isEmpty()) {
        const WorkspaceProject& first = data.projects.front();
        data.continueWork = WorkspaceContinue{first, lastEditedNodePath(db, first.id)};
    }
    data.activities = activities.mid(0, WorkspaceData::kMaxActivities);
    return data;
}

WorkspaceStatsRepository::ChangeStamp WorkspaceStatsRepository::changeStamp()
{
    SqlConnection& db = m_database.database();
    ChangeStamp stamp;
    stamp.ownChanges = sqlInt(db.scalar(QStringLiteral("SELECT total_changes()"))).value_or(-1);
    stamp.dataVersion = sqlInt(db.scalar(QStringLiteral("PRAGMA data_version"))).value_or(-1);
    stamp.schemaVersion = sqlInt(db.scalar(QStringLiteral("PRAGMA schema_version"))).value_or(-1);
    return stamp;
}

QStringList WorkspaceStatsRepository::nodePathFor(qint64 projectId)
{
    return lastEditedNodePath(m_database.database(), projectId);
}

QStringList WorkspaceStatsRepository::lastEditedNodePath(SqlConnection& db, qint64 projectId)
{
    QStringList path;
    const std::optional<SqlRow> last =
        db.queryOne(QStringLiteral("SELECT node_id FROM rebar_items WHERE project_id = ?"
                                   " ORDER BY updated_at DESC, id DESC LIMIT 1"),
                    {sqlArg(projectId)});
    if (!last)
        return path;
    std::optional<qint64> current = sqlInt(last->at(0));
    for (int level = 0; current && level < kMaxPathDepth; ++level) {
        const std::optional<SqlRow> node =
            db.queryOne(QStringLiteral("SELECT name, parent_id FROM project_nodes WHERE id = ? LIMIT 1"),
                        {sqlArg(*current)});
        if (!node)
            break;
        const std::optional<qint64> parent = sqlInt(node->at(1));
        // The top-level node of the chain is never part of the path.
        if (!parent)
            break;
        path.prepend(textOrEmpty(node->at(0)));
        current = parent;
    }
    return path;
}

} // namespace kelvara
