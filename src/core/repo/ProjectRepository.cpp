#include "core/repo/ProjectRepository.h"

#include "core/model/KelvaraRebarItem.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"
#include "core/util/IsoTime.h"

#include <algorithm>
#include <unordered_map>

namespace kelvara {

namespace {

// INSERT text for copying rows shaped like `sample`: every column of the source row is copied, except
// the id and the four the copy sets itself, which come last. Built once, so one prepared statement
// serves every row.
struct RowCopy {
    QString sql;
    std::vector<int> copiedColumns; // indexes in the source row, in the order of the statement
};

RowCopy rowCopy(const SqlRow& sample)
{
    static const QStringList replaced = {"id", "project_id", "node_id", "created_at", "updated_at"};
    RowCopy copy;
    QStringList columns;
    for (int i = 0; i < sample.size(); ++i) {
        if (replaced.contains(sample.name(i)))
            continue;
        columns << SqlConnection::checkedIdentifier(sample.name(i));
        copy.copiedColumns.push_back(i);
    }
    columns << replaced.mid(1);
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size());
    copy.sql = QStringLiteral("INSERT INTO rebar_items (%1) VALUES (%2)")
                   .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    return copy;
}

// Raises the connection's page cache while it lives. Copying rows inserts into every index of
// rebar_items in the order of the source rows, which jumps between nodes; with SQLite's default cache
// of about 2 MB the same index pages are written out and read back many times over.
class LargerPageCache {
public:
    LargerPageCache(SqlConnection& db, bool wanted)
        : m_db(db)
    {
        if (!wanted)
            return;
        m_previous = sqlInt(db.scalar(QStringLiteral("PRAGMA cache_size")));
        if (m_previous)
            db.execute(QStringLiteral("PRAGMA cache_size = -65536")); // KiB
    }
    ~LargerPageCache()
    {
        if (!m_previous)
            return;
        try {
            m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(*m_previous));
        } catch (...) {
            // Only a memory setting; the copy itself is already decided.
        }
    }
    LargerPageCache(const LargerPageCache&) = delete;
    LargerPageCache& operator=(const LargerPageCache&) = delete;

private:
    SqlConnection& m_db;
    std::optional<qint64> m_previous;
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
    SqlConnection& db = m_database.database();
    KelvaraProject stored = project;
    stored.createdAt = stored.updatedAt = Clock::current().now();
    return db.insert(QStringLiteral("projects"), withoutColumns(stored.toMap(), {u"id"}));
}

int ProjectRepository::update(const KelvaraProject& project)
{
    if (!project.id)
        throw InvalidArgumentError(QStringLiteral("Project id is required for update."));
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
    const qint64 sourceId = *project.id;
    SqlConnection& db = m_database.database();
    const LargerPageCache cache(db, includeRebars);

    return db.transaction([&] {
        // One timestamp for every row of the copy.
        const QDateTime nowTime = Clock::current().now();
        const SqlValue now = IsoTime::format(nowTime);

        KelvaraProject copy = project;
        copy.name = newName;
        copy.createdAt = copy.updatedAt = nowTime;
        const qint64 newProjectId =
            db.insert(QStringLiteral("projects"), withoutColumns(copy.toMap(), {u"id"}));

        std::vector<SqlRow> pending =
            db.query(QStringLiteral(
                         "SELECT * FROM project_nodes WHERE project_id = ? ORDER BY sort_order ASC, id ASC"),
                     {sqlArg(sourceId)});
        std::unordered_map<qint64, qint64> newNodeIds;
        newNodeIds.reserve(pending.size());

        const QString insertNode =
            QStringLiteral("INSERT INTO project_nodes (project_id, parent_id, name, sort_order, created_at,"
                           " updated_at) VALUES (?, ?, ?, ?, ?, ?)");
        const QString lastId = QStringLiteral("SELECT last_insert_rowid()");
        std::vector<char> inserted;
        while (!pending.empty()) {
            // Each pass inserts, from the end of the list towards its start, every node whose parent
            // is already copied; a pass without progress means the parents never resolve.
            bool progressed = false;
            inserted.assign(pending.size(), 0);
            for (size_t i = pending.size(); i-- > 0;) {
                const SqlRow& row = pending[i];
                const SqlValue& parent = row.value(u"parent_id");
                SqlValue newParent;
                if (!isNull(parent)) {
                    const auto parentId = LenientRead::toIntNullable(parent);
                    const auto found = parentId ? newNodeIds.find(*parentId) : newNodeIds.end();
                    if (found == newNodeIds.end())
                        continue;
                    newParent = found->second;
                }
                db.execute(insertNode, {SqlValue(newProjectId), newParent, row.value(u"name"),
                                        row.value(u"sort_order"), now, now});
                const qint64 newId = sqlInt(db.scalar(lastId)).value_or(0);
                if (const auto oldId = LenientRead::toIntNullable(row.value(u"id")))
                    newNodeIds[*oldId] = newId;
                inserted[i] = 1;
                progressed = true;
            }
            if (!progressed)
                throw StateError(
                    QStringLiteral("ساختار پروژه قابل کپی نیست؛ ارتباط بین شاخهها نامعتبر است."));
            size_t kept = 0;
            for (size_t i = 0; i < pending.size(); ++i) {
                if (inserted[i])
                    continue;
                if (kept != i)
                    pending[kept] = std::move(pending[i]);
                ++kept;
            }
            pending.resize(kept);
        }

        if (includeRebars) {
            const auto rows = db.query(
                QStringLiteral(
                    "SELECT * FROM rebar_items WHERE project_id = ? ORDER BY sort_order ASC, id ASC"),
                {sqlArg(sourceId)});
            if (!rows.empty()) {
                const RowCopy plan = rowCopy(rows.front());
                const int nodeColumn = rows.front().indexOf(u"node_id");
                const size_t copied = plan.copiedColumns.size();
                std::vector<SqlValue> args(copied + 4);
                args[copied] = newProjectId;
                args[copied + 2] = now;
                args[copied + 3] = now;
                for (const SqlRow& row : rows) {
                    const auto oldNode =
                        nodeColumn < 0 ? std::nullopt : LenientRead::toIntNullable(row.at(nodeColumn));
                    const auto found = oldNode ? newNodeIds.find(*oldNode) : newNodeIds.end();
                    if (found == newNodeIds.end())
                        throw StateError(
                            QStringLiteral("یکی از اطلاعات میلگرد به ساختار پروژه معتبر متصل نیست."));
                    for (size_t k = 0; k < copied; ++k)
                        args[k] = row.at(plan.copiedColumns[k]);
                    args[copied + 1] = found->second;
                    db.execute(plan.sql, args);
                }
            }
        }
        return newProjectId;
    });
}

} // namespace kelvara
