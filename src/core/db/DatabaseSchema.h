#pragma once

namespace kelvara {
class SqlConnection;

// The schema's create and upgrade routines. They run inside the version change's transaction.
namespace schema {

void createProjectsTable(SqlConnection& db);
void createProjectNodesTable(SqlConnection& db);
void createRebarItemsTable(SqlConnection& db);
void createRebarIndexes(SqlConnection& db);

// Deleting a node cascades to its children through parent_id; without an index that starts with it,
// every deleted node scans the whole node table. Added to files of every version when opened.
inline constexpr const char* kNodeParentIndex = "idx_project_nodes_parent";
void createNodeParentIndex(SqlConnection& db);
// The dashboard's per-project row count, weight and latest change read from this index alone,
// without visiting the rows. Added to files of every version when opened.
inline constexpr const char* kRebarFiguresIndex = "idx_rebar_items_project_updated_weight";
void createRebarFiguresIndex(SqlConnection& db);

// A new, empty file.
void create(SqlConnection& db);
// A file of version 1 to 4.
void upgrade(SqlConnection& db, int oldVersion);

} // namespace schema
} // namespace kelvara
