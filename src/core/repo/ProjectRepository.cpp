#include "core/repo/ProjectRepository.h"

#include "core/model/KelvaraRebarItem.h"
#include "core/model/ProjectRules.h"
#include "core/repo/NodeIds.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"
#include "core/util/IsoTime.h"

namespace kelvara {

namespace {

// The page cache a deep copy works in, in kibibytes. With SQLite's default (2 MB) a copy of tens of
// thousands of rows spills pages to the file before it commits and writes them again at the commit:
// the copy took longer than the same rows copied by bare statements. Bounded, so the memory a copy
// takes stops growing with the project past this size.
constexpr qint64 kCopyCacheKiB = 16 * 1024;

// The connection's page cache raised for the span of one copy and put back afterwards.
class CopyCache {
public:
    explicit CopyCache(SqlConnection& db)
        : m_db(db)
        , m_old(sqlInt(db.scalar(QStringLiteral("PRAGMA cache_size"))).value_or(-2000))
    {
        // A larger cache than the copy's, set by whoever opened the connection, stays.
        const qint64 oldKiB = m_old < 0 ? -m_old : m_old * 4;
        if (oldKiB < kCopyCacheKiB)
            m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(-kCopyCacheKiB));
    }
    ~CopyCache()
    {
        try {
            m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_old));
        } catch (const std::exception&) {
        }
    }
    CopyCache(const CopyCache&) = delete;
    CopyCache& operator=(const CopyCache&) = delete;

private:
    SqlConnection& m_db;
    qint64 m_old;
};

} // namespace

std::vector<KelvaraProject> ProjectRepository::getAll()
{
    SqlConnection& db = m_database.database();
    const auto rows = db.query(QStringLiteral("SELECT * FROM projects ORDER BY updated_at DESC, id DESC"));
    std::vector<KelvaraProject> projects;
    projects.reserve(rows.size());
    for (const SqlRow& row : rows)
        projects.push_back(KelvaraProject::fromMap(row));
    return projects;
}

std::optional<KelvaraProject> ProjectRepository::getById(qint64 id)
{
    SqlConnection& db = m_database.database();
    const auto row = db.queryOne(QStringLiteral("SELECT * FROM projects WHERE id = ? LIMIT 1"), {sqlArg(id)});
    if (!row)
        return std::nullopt;
    return KelvaraProject::fromMap(*row);
}

qint64 ProjectRepository::create(const KelvaraProject& project)
{
    ProjectRules::requireLengths(project);
    SqlConnection& db = m_database.database();
    KelvaraProject stored = project;
    stored.createdAt = stored.updatedAt = Clock::current().now();
    return db.insert(QStringLiteral("projects"), withoutColumns(stored.toMap(), {u"id"}));
}

int ProjectRepository::update(const KelvaraProject& project)
{
    if (!project.id)
        throw InvalidArgumentError(QStringLiteral("Project id is required for update."));
    ProjectRules::requireLengths(project);
    SqlConnection& db = m_database.database();
    KelvaraProject stored = project;
    stored.updatedAt = Clock::current().now();
    return db.update(QStringLiteral("projects"), withoutColumns(stored.toMap(), {u"id", u"created_at"}),
                     QStringLiteral("id = ?"), {sqlArg(*project.id)});
}

int ProjectRepository::remove(qint64 id)
{
    SqlConnection& db = m_database.database();
    return db.remove(QStringLiteral("projects"), QStringLiteral("id = ?"), {sqlArg(id)});
}

qint64 ProjectRepository::cloneDeep(const KelvaraProject& project, const QString& newName, bool includeRebars)
{
    if (!project.id)
        throw InvalidArgumentError(QStringLiteral("Project id is required."));
    if (const std::optional<QString> tooLong = ProjectRules::projectNameLengthError(newName))
        throw InvalidArgumentError(*tooLong);
    const qint64 sourceId = *project.id;
    SqlConnection& db = m_database.database();
    const CopyCache cache(db);

    return db.transaction([&] {
        // One timestamp for every row of the copy.
        const QDateTime nowTime = Clock::current().now();
        const SqlValue now = IsoTime::format(nowTime);

        KelvaraProject copy = project;
        copy.name = newName;
        copy.createdAt = copy.updatedAt = nowTime;
        const qint64 newProjectId =
            db.insert(QStringLiteral("projects"), withoutColumns(copy.toMap(), {u"id"}));

        // Every node's new id is decided first, in a temporary map, so that the whole tree and all
        // the rows are copied by statements inside SQLite and nothing of the size of the project is
        // held here. The nodes go in level by level, each level from the end of the sibling order
        // towards its start: parents before children, and siblings of equal order keep the id order
        // the copy has always given them. Nodes that no chain of parents joins to a top-level node
        // of this project are never reached.
        db.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS clone_node_map ("
                                  " old_id INTEGER PRIMARY KEY, new_id INTEGER NOT NULL)"));
        db.execute(QStringLiteral("DELETE FROM temp.clone_node_map"));
        const qint64 lastNodeId = lastNodeIdEverUsed(db);
        db.execute(
            QStringLiteral("WITH RECURSIVE tree(id, depth, sort_order) AS ("
                           " SELECT id, 0, sort_order FROM project_nodes"
                           " WHERE project_id = ?1 AND parent_id IS NULL"
                           " UNION ALL"
                           " SELECT n.id, tree.depth + 1, n.sort_order FROM project_nodes n"
                           " JOIN tree ON n.parent_id = tree.id WHERE n.project_id = ?1)"
                           " INSERT INTO temp.clone_node_map (old_id, new_id)"
                           " SELECT id, ?2 + ROW_NUMBER() OVER (ORDER BY depth, sort_order DESC, id DESC)"
                           " FROM tree"),
            {sqlArg(sourceId), sqlArg(lastNodeId)});
        const qint64 mapped =
            sqlInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM temp.clone_node_map"))).value_or(0);
        const qint64 nodes =
            sqlInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM project_nodes WHERE project_id = ?"),
                             {sqlArg(sourceId)}))
                .value_or(0);
        if (mapped != nodes)
            throw StateError(QStringLiteral("ساختار پروژه قابل کپی نیست؛ ارتباط بین شاخه‌ها نامعتبر "
                                            "است."));

        db.execute(QStringLiteral("INSERT INTO project_nodes (id, project_id, parent_id, name, sort_order,"
                                  " created_at, updated_at)"
                                  " SELECT m.new_id, ?, p.new_id, n.name, n.sort_order, ?, ?"
                                  " FROM temp.clone_node_map m JOIN project_nodes n ON n.id = m.old_id"
                                  " LEFT JOIN temp.clone_node_map p ON p.old_id = n.parent_id"
                                  " ORDER BY m.new_id"),
                   {SqlValue(newProjectId), now, now});

        if (includeRebars) {
            // Every column is copied, those a newer table may have added included, except the id and
            // the four the copy sets itself. Rows go in source order, so their ids keep it.
            static const QStringList replaced = {"id", "project_id", "node_id", "created_at", "updated_at"};
            QStringList copied;
            for (const QString& column : db.columnNames(QStringLiteral("rebar_items"))) {
                if (!replaced.contains(column))
                    copied << SqlConnection::checkedIdentifier(column);
            }
            const QString columns = copied.join(QLatin1String(", "));
            const QString sourceColumns = QStringLiteral("r.") + copied.join(QLatin1String(", r."));
            const int copiedRows = db.execute(
                QStringLiteral("INSERT INTO rebar_items (%1, project_id, node_id, created_at, updated_at)"
                               " SELECT %2, ?, m.new_id, ?, ?"
                               " FROM rebar_items r JOIN temp.clone_node_map m ON m.old_id = r.node_id"
                               " WHERE r.project_id = ? ORDER BY r.sort_order, r.id")
                    .arg(columns, sourceColumns),
                {SqlValue(newProjectId), now, now, sqlArg(sourceId)});
            // A row whose node is not in the copied tree found no partner in the map.
            const qint64 sourceRows =
                sqlInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM rebar_items WHERE project_id = ?"),
                                 {sqlArg(sourceId)}))
                    .value_or(0);
            if (copiedRows != sourceRows)
                throw StateError(QStringLiteral("یکی از اطلاعات میلگرد به ساختار پروژه معتبر متصل نیست."));
        }
        db.execute(QStringLiteral("DELETE FROM temp.clone_node_map"));
        return newProjectId;
    });
}

} // namespace kelvara
