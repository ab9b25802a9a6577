/*
 * Builds and upgrades the project file's tables. create lays out a new file's three tables and
 * their indexes in one pass. upgrade runs every step above the file's old version in turn, so a
 * version-2 file gets the version-3 rebuild of rebar_items and then the usage and shape_data
 * columns. Steps that may meet objects already present use IF NOT EXISTS or look first, so a step
 * whose result is already in the file changes nothing.
 */
#include "core/db/DatabaseSchema.h"

#include "core/db/SqlConnection.h"

namespace kelvara::schema {

namespace {

// Brings rebar_items to the version-3 shape, which adds spacing and description. A file without
// the table gets the full current table, with the columns of later versions included, so the
// version-4 and version-5 steps then find their columns present and only refresh the indexes.
void migrateToVersion3(SqlConnection& db)
{
    if (!db.tableExists(QStringLiteral("rebar_items"))) {
        createRebarItemsTable(db);
        createRebarIndexes(db);
        return;
    }
    // The table is rebuilt rather than altered: a new table, the rows copied, the old one dropped
    // and the new one renamed. All four steps run in one transaction, so a failure at any of them
    // leaves the old table and its rows in place.
    db.transaction([&] {
        db.execute(QStringLiteral("CREATE TABLE rebar_items_v3 ("
                                  " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                  " project_id INTEGER NOT NULL,"
                                  " node_id INTEGER NOT NULL,"
                                  " diameter REAL NOT NULL,"
                                  " quantity INTEGER NOT NULL,"
                                  " length REAL NOT NULL,"
                                  " spacing REAL NOT NULL DEFAULT 0,"
                                  " description TEXT NOT NULL DEFAULT '',"
                                  " unit_weight REAL NOT NULL,"
                                  " total_length REAL NOT NULL,"
                                  " total_weight REAL NOT NULL,"
                                  " sort_order INTEGER NOT NULL DEFAULT 0,"
                                  " created_at TEXT NOT NULL,"
                                  " updated_at TEXT NOT NULL,"
                                  " FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE,"
                                  " FOREIGN KEY (node_id) REFERENCES project_nodes(id) ON DELETE CASCADE)"));
        // Rows keep their ids. spacing and description get 0 and the empty text, the same values
        // their column defaults give.
        db.execute(QStringLiteral(
            "INSERT INTO rebar_items_v3 ( id, project_id, node_id, diameter, quantity, length, spacing,"
            " description, unit_weight, total_length, total_weight, sort_order, created_at, updated_at )"
            " SELECT id, project_id, node_id, diameter, quantity, length, 0, '', unit_weight, total_length,"
            " total_weight, sort_order, created_at, updated_at FROM rebar_items"));
        db.execute(QStringLiteral("DROP TABLE rebar_items"));
        db.execute(QStringLiteral("ALTER TABLE rebar_items_v3 RENAME TO rebar_items"));
    });
    // Dropping the old table dropped its indexes with it, so they are made again on the renamed
    // table.
    createRebarIndexes(db);
}

// Adds one text column, empty by default, unless the table already has it, as it does when
// migrateToVersion3 created the table fresh. The name passes checkedIdentifier because ALTER TABLE
// cannot bind a column name. Indexes are refreshed either way, and their IF NOT EXISTS makes that
// a no-op when they already stand.
void addRebarColumnIfMissing(SqlConnection& db, const QString& column)
{
    if (!db.columnNames(QStringLiteral("rebar_items")).contains(column)) {
        db.execute(QStringLiteral("ALTER TABLE rebar_items ADD COLUMN %1 TEXT NOT NULL DEFAULT ''")
                       .arg(SqlConnection::checkedIdentifier(column)));
    }
    createRebarIndexes(db);
}

} // namespace

// Only for a new file: without IF NOT EXISTS, a second call throws because the table exists.
void createProjectsTable(SqlConnection& db)
{
    db.execute(QStringLiteral("CREATE TABLE projects ("
                              " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                              " name TEXT NOT NULL,"
                              " employer TEXT NOT NULL DEFAULT '',"
                              " consultant TEXT NOT NULL DEFAULT '',"
                              " contractor TEXT NOT NULL DEFAULT '',"
                              " resident_supervisor TEXT NOT NULL DEFAULT '',"
                              " contract_date TEXT NOT NULL DEFAULT '',"
                              " contract_number TEXT NOT NULL DEFAULT '',"
                              " created_at TEXT NOT NULL,"
                              " updated_at TEXT NOT NULL)"));
    db.execute(QStringLiteral("CREATE INDEX idx_projects_updated_at ON projects(updated_at DESC)"));
}

void createProjectNodesTable(SqlConnection& db)
{
    db.execute(QStringLiteral("CREATE TABLE project_nodes ("
                              " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                              " project_id INTEGER NOT NULL,"
                              " parent_id INTEGER,"
                              " name TEXT NOT NULL,"
                              " sort_order INTEGER NOT NULL DEFAULT 0,"
                              " created_at TEXT NOT NULL,"
                              " updated_at TEXT NOT NULL,"
                              " FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE,"
                              " FOREIGN KEY (parent_id) REFERENCES project_nodes(id) ON DELETE CASCADE)"));
    db.execute(QStringLiteral("CREATE INDEX idx_project_nodes_project_parent_sort"
                              " ON project_nodes(project_id, parent_id, sort_order)"));
}

// Also called for files that already exist, hence IF NOT EXISTS; the index name comes from the
// shared constant so the existence check elsewhere looks for the same name.
void createNodeParentIndex(SqlConnection& db)
{
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON project_nodes(parent_id)")
                   .arg(QLatin1String(kNodeParentIndex)));
}

void createRebarFiguresIndex(SqlConnection& db)
{
    db.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON rebar_items(project_id, updated_at, total_weight)")
            .arg(QLatin1String(kRebarFiguresIndex)));
}

// IF NOT EXISTS lets upgrade call this on a file that already has the table. The shape here is the
// current one, with usage and shape_data.
void createRebarItemsTable(SqlConnection& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rebar_items ("
                              " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                              " project_id INTEGER NOT NULL,"
                              " node_id INTEGER NOT NULL,"
                              " diameter REAL NOT NULL,"
                              " quantity INTEGER NOT NULL,"
                              " length REAL NOT NULL,"
                              " spacing REAL NOT NULL DEFAULT 0,"
                              " usage TEXT NOT NULL DEFAULT '',"
                              " description TEXT NOT NULL DEFAULT '',"
                              " shape_data TEXT NOT NULL DEFAULT '',"
                              " unit_weight REAL NOT NULL,"
                              " total_length REAL NOT NULL,"
                              " total_weight REAL NOT NULL,"
                              " sort_order INTEGER NOT NULL DEFAULT 0,"
                              " created_at TEXT NOT NULL,"
                              " updated_at TEXT NOT NULL,"
                              " FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE,"
                              " FOREIGN KEY (node_id) REFERENCES project_nodes(id) ON DELETE CASCADE)"));
}

void createRebarIndexes(SqlConnection& db)
{
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rebar_items_node_sort"
                              " ON rebar_items(node_id, sort_order DESC, id DESC)"));
    db.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rebar_items_project ON rebar_items(project_id)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rebar_items_node_diameter"
                              " ON rebar_items(node_id, diameter)"));
}

// The order follows the references: nodes point at projects, rebar rows at both, and each index
// comes after its table.
void create(SqlConnection& db)
{
    createProjectsTable(db);
    createProjectNodesTable(db);
    createNodeParentIndex(db);
    createRebarItemsTable(db);
    createRebarIndexes(db);
    createRebarFiguresIndex(db);
}

// Each step whose version is above oldVersion runs, in order, so an old file passes through every
// later step. For example, with oldVersion 1 and no rebar_items, the first step creates the full
// table. The version-3 step then finds it and rebuilds it without usage and shape_data, and the
// last two steps add those columns back. The table was just made and is empty, so no rows are
// lost.
void upgrade(SqlConnection& db, int oldVersion)
{
    if (oldVersion < 2) {
        createRebarItemsTable(db);
        createRebarIndexes(db);
    }
    if (oldVersion < 3)
        migrateToVersion3(db);
    if (oldVersion < 4)
        addRebarColumnIfMissing(db, QStringLiteral("usage"));
    if (oldVersion < 5)
        addRebarColumnIfMissing(db, QStringLiteral("shape_data"));
}

} // namespace kelvara::schema
