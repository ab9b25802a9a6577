/*
 * Reads what the dashboard shows about the projects, the continue-work entry and the texts that
 * search looks through, using a number of statements bounded by kSlices rather than by the number
 * of rows. The figures load and the search-text load share one shape. The begin step reads the
 * per-project rows and splits the sorted project ids into at most kSlices inclusive id ranges.
 * Each continue step runs one rebar_items query for one range and keeps its rows in the pending
 * struct. The finish step builds the result. load() and searchTexts() simply run those steps back
 * to back, and the pending structs are the only state carried between steps.
 */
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
    // When sqlText yields no text, or only whitespace, the time is absent and the parser is not
    // called; otherwise whatever IsoTime::parse makes of the trimmed text decides it.
    const std::optional<QString> text = sqlText(value);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return IsoTime::parse(text->trimmed());
}

QString textOrEmpty(const SqlValue& value)
{
    // A value that sqlText cannot read as text becomes an empty string, so names and employers can
    // be concatenated without checks.
    return sqlText(value).value_or(QString());
}

// project id → the aggregated text of a "project_id, texts" result.
std::unordered_map<qint64, QString> textsByProject(const std::vector<SqlRow>& rows)
{
    // A row whose first column does not read as an integer is skipped; a repeated id keeps the
    // text of its last row.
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
    // A project with no entry gives an empty string, which still joins cleanly into the search
    // text.
    const auto found = texts.find(id);
    return found == texts.end() ? QString() : found->second;
}

} // namespace

// What a load taken in steps has read so far.
struct WorkspaceStatsRepository::PendingLoad {
    // projectRows stay in id order as beginLoad read them; rebarByProject grows with each
    // continueLoad, keyed by project id; nextSlice is the index of the next range to query.
    std::vector<SqlRow> projectRows;
    std::unordered_map<qint64, SqlRow> rebarByProject;
    std::vector<std::pair<qint64, qint64>> slices; // project id ranges, inclusive
    size_t nextSlice = 0;
};

// What a reading of the search texts taken in steps has read so far.
struct WorkspaceStatsRepository::PendingTexts {
    QList<WorkspaceProject> projects;
    std::unordered_map<qint64, QString> nodeTexts;
    std::unordered_map<qint64, QString> rebarTexts;
    std::vector<std::pair<qint64, qint64>> slices; // project id ranges, inclusive
    size_t nextSlice = 0;
};

// The ranges are bounded by id values, not positions, so ids missing from the list but lying
// inside a range are covered by its BETWEEN too; sorting first makes each range's ends its
// smallest and largest ids.
std::vector<std::pair<qint64, qint64>> WorkspaceStatsRepository::slicesOf(std::vector<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    std::vector<std::pair<qint64, qint64>> slices;
    // Ceiling division: 20 ids with kSlices 8 give per = (20 + 7) / 8 = 3, so slices start at
    // positions 0, 3, …, 18, giving 7 ranges, the last covering positions 18–19. With no ids per
    // is 0, the loop does not run and no slices are produced.
    const size_t per = (ids.size() + kSlices - 1) / kSlices;
    for (size_t first = 0; first < ids.size(); first += per)
        slices.emplace_back(ids[first], ids[std::min(ids.size(), first + per) - 1]);
    return slices;
}

WorkspaceData WorkspaceStatsRepository::load()
{
    // All steps are run at once, with no chance for the event loop to run in between.
    const std::shared_ptr<PendingLoad> pending = beginLoad();
    while (continueLoad(*pending)) {
    }
    return finishLoad(*pending);
}

std::shared_ptr<WorkspaceStatsRepository::PendingLoad> WorkspaceStatsRepository::beginLoad()
{
    SqlConnection& db = m_database.database();
    auto pending = std::make_shared<PendingLoad>();
    // The newest row of each project is one step in the figures index, not a comparison per row.
    pending->projectRows = db.query(
        QStringLiteral("SELECT id, name, employer, created_at, updated_at, (SELECT MAX(updated_at) FROM"
                       " rebar_items WHERE project_id = projects.id) AS last_rebar_update FROM projects"
                       " ORDER BY id"));
    // The rebar rows are read in at most kSlices ranges of projects, the same number of projects in
    // each.
    std::vector<qint64> ids;
    // Project rows whose id does not read as an integer take part in no range, so they never get
    // rebar figures.
    ids.reserve(pending->projectRows.size());
    for (const SqlRow& row : pending->projectRows) {
        if (const auto id = sqlInt(row.at(0)))
            ids.push_back(*id);
    }
    pending->slices = slicesOf(std::move(ids));
    return pending;
}

bool WorkspaceStatsRepository::continueLoad(PendingLoad& pending)
{
    // Calling again after every range is read does nothing and keeps returning false.
    if (pending.nextSlice >= pending.slices.size())
        return false;
    const auto [from, to] = pending.slices[pending.nextSlice++];
    // Every column it needs is in the figures index: the rows themselves are not read.
    for (SqlRow& row : m_database.database().query(
             QStringLiteral("SELECT project_id, COUNT(*) AS row_count, TOTAL(total_weight) AS weight_kg"
                            " FROM rebar_items WHERE project_id BETWEEN ? AND ? GROUP BY project_id"),
             {sqlArg(from), sqlArg(to)})) {
        // GROUP BY yields one row per project, so emplace never meets an id twice within one
        // range, and ranges do not overlap.
        if (const auto id = sqlInt(row.at(0)))
            pending.rebarByProject.emplace(*id, std::move(row));
    }
    // Returns false right after the last range is read, so a loop like the one in load() ends
    // without an extra empty call.
    return pending.nextSlice < pending.slices.size();
}

WorkspaceData WorkspaceStatsRepository::finishLoad(PendingLoad& pending)
{
    SqlConnection& db = m_database.database();
    const std::vector<SqlRow>& projectRows = pending.projectRows;
    const auto& rebarByProject = pending.rebarByProject;

    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0);
    WorkspaceData data;
    data.projects.reserve(qsizetype(projectRows.size()));
    // Projects with no entry in rebarByProject read their figures from this empty row, so their
    // count and weight take the value_or defaults of 0.
    const SqlRow noRows;
    QList<WorkspaceActivity> activities;
    for (const SqlRow& row : projectRows) {
        WorkspaceProject project;
        // An id that does not read as an integer becomes 0.
        project.id = sqlInt(row.at(0)).value_or(0);
        project.name = textOrEmpty(row.at(1));
        project.employer = textOrEmpty(row.at(2));
        const auto found = rebarByProject.find(project.id);
        const SqlRow& rebar = found == rebarByProject.end() ? noRows : found->second;
        const std::optional<QDateTime> createdAt = readTime(row.at(3));
        const std::optional<QDateTime> updatedAt = readTime(row.at(4));
        const std::optional<QDateTime> lastRebarUpdate = readTime(row.at(5));

        std::optional<QDateTime> touched;
        // Keeps the latest of the three times; on a tie the earlier candidate stays because of the
        // strict >. Example: updated 10:00, newest rebar row 11:00, created 9:00 give 11:00.
        for (const auto* candidate : {&updatedAt, &lastRebarUpdate, &createdAt}) {
            if (*candidate && (!touched || **candidate > *touched))
                touched = **candidate;
        }
        // With none of the three times readable, the project counts as touched at the epoch and
        // sorts after every dated project.
        project.lastTouchedAt = touched.value_or(epoch);
        project.rowCount = int(sqlInt(rebar.value(u"row_count")).value_or(0));
        project.weightKg = sqlReal(rebar.value(u"weight_kg")).value_or(0);

        // Each project adds up to three activities: its newest rebar change, its creation, and an
        // edit of its own data.
        if (lastRebarUpdate) {
            activities.append({QStringLiteral("وزن میلگرد پروژه ") + project.name +
                                   QStringLiteral(" به‌روزرسانی شد"),
                               *lastRebarUpdate});
        }
        if (createdAt)
            activities.append(
                {QStringLiteral("پروژه ") + project.name + QStringLiteral(" ایجاد شد"), *createdAt});
        // secsTo counts whole seconds: created 12:00:00 and updated 12:00:05 give 5, which is not
        // above 5, so no edit entry is added; 12:00:06 would add one.
        if (createdAt && updatedAt && createdAt->secsTo(*updatedAt) > kEditAfterCreateSeconds) {
            activities.append(
                {QStringLiteral("اطلاعات پروژه ") + project.name + QStringLiteral(" ویرایش شد"), *updatedAt});
        }
        data.projects.append(std::move(project));
    }

    // Stable sorts keep the id order of projectRows among projects touched at the same time, and
    // the append order among activities at the same time.
    std::stable_sort(data.projects.begin(), data.projects.end(),
                     [](const WorkspaceProject& a, const WorkspaceProject& b) {
                         return a.lastTouchedAt > b.lastTouchedAt;
                     });
    std::stable_sort(activities.begin(), activities.end(),
                     [](const WorkspaceActivity& a, const WorkspaceActivity& b) { return a.time > b.time; });

    // The continue entry belongs to the most recently touched project and costs one query plus one
    // per level of its node path.
    if (!data.projects.isEmpty()) {
        const WorkspaceProject& first = data.projects.front();
        data.continueWork = lastEdited(db, first);
    }
    // mid keeps the newest kMaxActivities and leaves a shorter list as it is.
    data.activities = activities.mid(0, WorkspaceData::kMaxActivities);
    return data;
}

WorkspaceStatsRepository::ChangeStamp WorkspaceStatsRepository::changeStamp()
{
    SqlConnection& db = m_database.database();
    ChangeStamp stamp;
    // In SQLite, total_changes() counts rows changed through this connection, data_version changes
    // when another connection commits, and schema_version changes with the schema. A value that
    // does not read as an integer becomes -1.
    stamp.ownChanges = sqlInt(db.scalar(QStringLiteral("SELECT total_changes()"))).value_or(-1);
    stamp.dataVersion = sqlInt(db.scalar(QStringLiteral("PRAGMA data_version"))).value_or(-1);
    stamp.schemaVersion = sqlInt(db.scalar(QStringLiteral("PRAGMA schema_version"))).value_or(-1);
    return stamp;
}

std::shared_ptr<WorkspaceStatsRepository::PendingTexts>
WorkspaceStatsRepository::beginSearchTexts(const QList<WorkspaceProject>& projects)
{
    auto pending = std::make_shared<PendingTexts>();
    pending->projects = projects;
    // Node names for every project in the database come from a single statement; only the rebar
    // texts are read in ranges.
    pending->nodeTexts = textsByProject(m_database.database().query(QStringLiteral(
        "SELECT project_id, group_concat(name, ' ') AS texts FROM project_nodes GROUP BY project_id")));
    std::vector<qint64> ids;
    ids.reserve(size_t(projects.size()));
    for (const WorkspaceProject& project : projects)
        ids.push_back(project.id);
    // The ranges cover only the given projects' ids, not every project in the database.
    pending->slices = slicesOf(std::move(ids));
    return pending;
}

bool WorkspaceStatsRepository::continueSearchTexts(PendingTexts& pending)
{
    if (pending.nextSlice >= pending.slices.size())
        return false;
    const auto [from, to] = pending.slices[pending.nextSlice++];
    // Each row's usage and description side by side, so a search for both ("ستون C1") finds the
    // row. Rows repeat across a large project: each distinct pair is enough to find it and keeps
    // the text to fold small.
    for (const SqlRow& row : m_database.database().query(
             QStringLiteral("SELECT project_id, group_concat(text, ' ') AS texts FROM"
                            " (SELECT DISTINCT project_id, coalesce(usage, '') || ' ' ||"
                            " coalesce(description, '') AS text FROM rebar_items"
                            " WHERE project_id BETWEEN ? AND ?) GROUP BY project_id"),
             {sqlArg(from), sqlArg(to)})) {
        // Because ranges are bounded by id values, texts of projects lying between the given ids
        // are read as well; finishSearchTexts looks up only the given ids.
        if (const auto id = sqlInt(row.at(0)))
            pending.rebarTexts[*id] = textOrEmpty(row.at(1));
    }
    return pending.nextSlice < pending.slices.size();
}

WorkspaceStatsRepository::SearchTexts WorkspaceStatsRepository::finishSearchTexts(PendingTexts& pending)
{
    const QString space = QStringLiteral(" ");
    SearchTexts texts;
    texts.reserve(size_t(pending.projects.size()));
    for (const WorkspaceProject& project : pending.projects) {
        QString rebarTexts = textFor(pending.rebarTexts, project.id);
        if (rebarTexts.isEmpty())
            rebarTexts = space; // a project without rows folds to the same text as before
        // A project listed twice simply writes the same text again under its id.
        texts[project.id] =
            fa::normalizeForSearch(project.name + space + project.employer + space +
                                   textFor(pending.nodeTexts, project.id) + space + rebarTexts);
    }
    return texts;
}

WorkspaceStatsRepository::SearchTexts
WorkspaceStatsRepository::searchTexts(const QList<WorkspaceProject>& projects)
{
    const std::shared_ptr<PendingTexts> pending = beginSearchTexts(projects);
    while (continueSearchTexts(*pending)) {
    }
    return finishSearchTexts(*pending);
}

WorkspaceContinue WorkspaceStatsRepository::continueFor(const WorkspaceProject& project)
{
    return lastEdited(m_database.database(), project);
}

WorkspaceContinue WorkspaceStatsRepository::lastEdited(SqlConnection& db, const WorkspaceProject& project)
{
    // Starts with no node and an empty path, which is what a project without rebar rows gets back.
    WorkspaceContinue entry{project, {}, std::nullopt};
    // Rows changed at the same time are ordered by the highest id, so the same row is picked on
    // every call.
    const std::optional<SqlRow> last =
        db.queryOne(QStringLiteral("SELECT node_id FROM rebar_items WHERE project_id = ?"
                                   " ORDER BY updated_at DESC, id DESC LIMIT 1"),
                    {sqlArg(project.id)});
    if (!last)
        return entry;
    // A NULL node_id leaves nodeId empty, and the walk below does not run.
    entry.nodeId = sqlInt(last->at(0));
    std::optional<qint64> current = entry.nodeId;
    // Example: the row's node C has parent B, whose parent A has none. Level 0 prepends C and
    // moves to B; level 1 prepends B and moves to A; level 2 finds no parent and stops. The path
    // is [B, C].
    for (int level = 0; current && level < kMaxPathDepth; ++level) {
        const std::optional<SqlRow> node =
            db.queryOne(QStringLiteral("SELECT name, parent_id FROM project_nodes WHERE id = ? LIMIT 1"),
                        {sqlArg(*current)});
        // A parent id with no node row ends the walk, keeping the names gathered so far.
        if (!node)
            break;
        const std::optional<qint64> parent = sqlInt(node->at(1));
        // The top-level node of the chain is never part of the path.
        if (!parent)
            break;
        entry.path.prepend(textOrEmpty(node->at(0)));
        current = parent;
    }
    return entry;
}

} // namespace kelvara
