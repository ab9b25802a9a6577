#include "SmallDisk.h"
#include "core/db/KelvaraDatabase.h"
#include "core/db/SqlConnection.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace kelvara;

namespace {

// Old files are written with plain SQL on a separate connection, as the earlier programs left them,
// so the code under test never helps build its own input.

const char* const kProjectsAndNodes = R"sql(
CREATE TABLE projects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    employer TEXT NOT NULL DEFAULT '',
    consultant TEXT NOT NULL DEFAULT '',
    contractor TEXT NOT NULL DEFAULT '',
    resident_supervisor TEXT NOT NULL DEFAULT '',
    contract_date TEXT NOT NULL DEFAULT '',
    contract_number TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL);
CREATE INDEX idx_projects_updated_at ON projects(updated_at DESC);
CREATE TABLE project_nodes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL,
    parent_id INTEGER,
    name TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE,
    FOREIGN KEY (parent_id) REFERENCES project_nodes(id) ON DELETE CASCADE);
CREATE INDEX idx_project_nodes_project_parent_sort ON project_nodes(project_id, parent_id, sort_order);
INSERT INTO projects (id, name, employer, created_at, updated_at)
    VALUES (3, 'پروژهٔ قدیمی', 'کارفرما', '2023-01-01T10:00:00', '2023-01-02T10:00:00');
INSERT INTO project_nodes (id, project_id, parent_id, name, sort_order, created_at, updated_at)
    VALUES (5, 3, NULL, 'فونداسیون', 0, '2023-01-01T10:00:00', '2023-01-01T10:00:00'),
           (9, 3, 5, 'شناژ', 1, '2023-01-01T10:00:00', '2023-01-01T10:00:00');
)sql";

// The version-2 rebar table has no spacing or description. It holds ids 7, 42 and 1000, so after
// the rebuild a new row's id must land above 1000, not just above the row count.
const char* const kRebarV2 = R"sql(
CREATE TABLE rebar_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL,
    node_id INTEGER NOT NULL,
    diameter REAL NOT NULL,
    quantity INTEGER NOT NULL,
    length REAL NOT NULL,
    unit_weight REAL NOT NULL,
    total_length REAL NOT NULL,
    total_weight REAL NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE,
    FOREIGN KEY (node_id) REFERENCES project_nodes(id) ON DELETE CASCADE);
CREATE INDEX idx_rebar_items_node_sort ON rebar_items(node_id, sort_order DESC, id DESC);
CREATE INDEX idx_rebar_items_project ON rebar_items(project_id);
INSERT INTO rebar_items (id, project_id, node_id, diameter, quantity, length, unit_weight, total_length,
                         total_weight, sort_order, created_at, updated_at)
    VALUES (7, 3, 5, 12.0, 4, 3.25, 0.888, 13.0, 11.544, 2, '2023-01-03T08:00:00', '2023-01-03T08:00:00'),
           (42, 3, 9, 16.0, 10, 6.0, 1.578, 60.0, 94.68, 1, '2023-01-03T09:00:00', '2023-01-04T09:00:00'),
           (1000, 3, 9, 25.0, 1, 11.75, 3.853, 11.75, 45.27, 0, '2023-01-05T09:00:00', '2023-01-05T09:30:00');
)sql";

// The version-3 table adds spacing and description with defaults, plus the node/diameter index.
// The doubled single quotes store literal quote marks in row 7's description. Only rows 7 and 42
// exist here, so the highest old id is 42.
const char* const kRebarV3 = R"sql(
CREATE TABLE rebar_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL,
    node_id INTEGER NOT NULL,
    diameter REAL NOT NULL,
    quantity INTEGER NOT NULL,
    length REAL NOT NULL,
    spacing REAL NOT NULL DEFAULT 0,
    description TEXT NOT NULL DEFAULT '',
    unit_weight REAL NOT NULL,
    total_length REAL NOT NULL,
    total_weight REAL NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE,
    FOREIGN KEY (node_id) REFERENCES project_nodes(id) ON DELETE CASCADE);
CREATE INDEX idx_rebar_items_node_sort ON rebar_items(node_id, sort_order DESC, id DESC);
CREATE INDEX idx_rebar_items_project ON rebar_items(project_id);
CREATE INDEX idx_rebar_items_node_diameter ON rebar_items(node_id, diameter);
INSERT INTO rebar_items (id, project_id, node_id, diameter, quantity, length, spacing, description,
                         unit_weight, total_length, total_weight, sort_order, created_at, updated_at)
    VALUES (7, 3, 5, 12.0, 4, 3.25, 0.2, 'خاموت ''ستون''', 0.888, 13.0, 11.544, 2,
            '2023-01-03T08:00:00', '2023-01-03T08:00:00'),
           (42, 3, 9, 16.0, 10, 6.0, 0.0, '', 1.578, 60.0, 94.68, 1, '2023-01-03T09:00:00',
            '2023-01-04T09:00:00');
)sql";

// The column order a freshly created file has. The new-file test compares it in this order. The
// upgrade tests compare it sorted, because columns added by ALTER TABLE land after updated_at.
const QStringList kCurrentRebarColumns = {"id",           "project_id", "node_id",     "diameter",
                                          "quantity",     "length",     "spacing",     "usage",
                                          "description",  "shape_data", "unit_weight", "total_length",
                                          "total_weight", "sort_order", "created_at",  "updated_at"};

// Every named index a current file must carry, whether it was created new, upgraded or reopened.
// Callers compare it sorted against sqlite_master, so the order here does not matter.
const QStringList kIndexes = {"idx_projects_updated_at",
                              "idx_project_nodes_project_parent_sort",
                              "idx_project_nodes_parent",
                              "idx_rebar_items_node_sort",
                              "idx_rebar_items_project",
                              "idx_rebar_items_node_diameter",
                              "idx_rebar_items_project_updated_weight"};

// Opens its own raw connection and creates the file if needed. The connection closes at the end of
// the function, so the file is released before the code under test opens it. exec runs every
// statement of a multi-statement script.
void runSql(const QString& path, const QString& sql)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql.toStdString());
}

// A file as the program of `version` left it; version 4 optionally already has shape_data.
void writeOldFile(const QString& path, int version, bool withShapeData = false)
{
    // The projects and project_nodes schema is the same for every version. Version 1 gets only
    // this, with no rebar table at all.
    QString sql = QString::fromUtf8(kProjectsAndNodes);
    // The test is == 2 rather than >= 2, so a version-3 or later file gets only the version-3
    // table and never both CREATE TABLE scripts.
    if (version == 2)
        sql += QString::fromUtf8(kRebarV2);
    if (version >= 3)
        sql += QString::fromUtf8(kRebarV3);
    // The usage column is added by ALTER TABLE, so it sits after updated_at, as the earlier
    // program left it. Only row 7 gets a non-empty usage.
    if (version >= 4)
        sql += "ALTER TABLE rebar_items ADD COLUMN usage TEXT NOT NULL DEFAULT '';"
               "UPDATE rebar_items SET usage = 'ستون' WHERE id = 7;";
    // Independent of version, though the data rows set it only with version 4. Row 42 gets JSON
    // text, which the upgrade must keep as it is.
    if (withShapeData)
        sql += "ALTER TABLE rebar_items ADD COLUMN shape_data TEXT NOT NULL DEFAULT '';"
               "UPDATE rebar_items SET shape_data = '{\"kind\":\"L\"}' WHERE id = 42;";
    // user_version is what the code under test reads to choose its upgrade path. Writing it in the
    // same script makes the file claim exactly the schema built above.
    sql += QStringLiteral("PRAGMA user_version = %1;").arg(version);
    runSql(path, sql);
}

// Returns an empty array when the file cannot be opened. Callers that compare before and after
// check for a non-empty read first, so two failed reads cannot pass as equal.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Reads the version through a separate read-only connection. The check therefore sees what is on
// disk, not what the connection under test reports.
int plainUserVersion(const QString& path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA user_version").getInt();
}

// Values with their SQLite type, so a 12 that came back as 12.0 (or as text) shows in the diff.
QString describe(const SqlValue& value)
{
    // Null is tested first. Every other value gets a type prefix: 12 bound as an integer prints
    // "i:12", 12.0 prints "r:12", and text prints "t:" followed by the text.
    if (isNull(value))
        return QStringLiteral("null");
    if (const auto* i = std::get_if<qint64>(&value))
        return QStringLiteral("i:%1").arg(*i);
    // 17 significant digits show the exact stored double. 0.2 therefore prints as
    // r:0.20000000000000001, which is the form the upgrade expectations spell out.
    if (const auto* d = std::get_if<double>(&value))
        return QStringLiteral("r:%1").arg(*d, 0, 'g', 17);
    // std::get<QString> throws std::bad_variant_access if the value holds any other alternative,
    // so an unexpected type fails the test loudly.
    return QStringLiteral("t:") + std::get<QString>(value);
}

// Each result row becomes one line of cells joined by " | ", for example "i:7 | r:0 | t:". Row
// order comes only from the query's ORDER BY.
QStringList describeRows(SqlConnection& db, const QString& sql)
{
    QStringList lines;
    for (const SqlRow& row : db.query(sql)) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells << describe(row.at(i));
        lines << cells.join(u" | ");
    }
    return lines;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Indexes SQLite creates on its own for constraints have NULL sql, so only explicitly created
// indexes are listed. Sorting makes the comparison ignore creation order.
QStringList indexNames(SqlConnection& db)
{
    QStringList names;
    for (const SqlRow& row :
         db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        names << *sqlText(row.at(0));
    return sorted(names);
}

// A table name cannot be a bound parameter. It is therefore passed through checkedIdentifier,
// which throws on a bad name, before being pasted into the SQL.
qint64 count(SqlConnection& db, const QString& table)
{
    return *sqlInt(
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(SqlConnection::checkedIdentifier(table))));
}

// A fixed timestamp for rows the tests create, so row text compares the same on every run.
const QString kNow = QStringLiteral("2024-03-01T12:00:00");

// Returns the new row's id. The other project columns are left to their column defaults.
qint64 addProject(SqlConnection& db, const QString& name)
{
    return db.insert(QStringLiteral("projects"),
                     {{"name", sqlArg(name)}, {"created_at", sqlArg(kNow)}, {"updated_at", sqlArg(kNow)}});
}

// std::nullopt becomes SQL NULL in parent_id, which makes the node a root.
qint64 addNode(SqlConnection& db, qint64 projectId, std::optional<qint64> parentId, const QString& name)
{
    return db.insert(QStringLiteral("project_nodes"),
                     {{"project_id", sqlArg(projectId)},
                      {"parent_id", parentId ? sqlArg(*parentId) : sqlNull()},
                      {"name", sqlArg(name)},
                      {"created_at", sqlArg(kNow)},
                      {"updated_at", sqlArg(kNow)}});
}

// Only the NOT NULL columns without defaults are given, so spacing, usage, description and
// shape_data take their defaults. The figures agree with each other: 2 × 3.0 = 6.0 total length
// and 6.0 × 0.888 = 5.328 total weight.
qint64 addRebar(SqlConnection& db, qint64 projectId, qint64 nodeId)
{
    return db.insert(QStringLiteral("rebar_items"), {{"project_id", sqlArg(projectId)},
                                                     {"node_id", sqlArg(nodeId)},
                                                     {"diameter", sqlArg(12.0)},
                                                     {"quantity", sqlArg(2)},
                                                     {"length", sqlArg(3.0)},
                                                     {"unit_weight", sqlArg(0.888)},
                                                     {"total_length", sqlArg(6.0)},
                                                     {"total_weight", sqlArg(5.328)},
                                                     {"created_at", sqlArg(kNow)},
                                                     {"updated_at", sqlArg(kNow)}});
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows that QTest runs the
// same-named slot once for, each row under its own tag.
class DatabaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newFileHasCurrentSchema();
    void reopeningCurrentFileKeepsData();
    void upgradesOldFile_data();
    void upgradesOldFile();
    void deletingProjectRemovesNodesAndRebars();
    void deletingNodeRemovesSubtreeAndItsRebars();
    void foreignKeysAreEnforced_data();
    void foreignKeysAreEnforced();
    void unknownFileIsRefusedAndUntouched_data();
    void unknownFileIsRefusedAndUntouched();
    void openingAddsMissingIndexes_data();
    void openingAddsMissingIndexes();
    void failedUpgradeRollsBackAndRetries_data();
    void failedUpgradeRollsBackAndRetries();

    void boundValuesKeepTypeAndText();
    void identifierCheck_data();
    void identifierCheck();
    void nestedTransactionJoinsOuter();
    void fileFailuresInPersian_data();
    void fileFailuresInPersian();

private:
    // One temporary directory serves every test for the object's lifetime. File names are
    // therefore made unique per test and per data row so that runs do not see each other's files.
    QTemporaryDir m_dir;
    QString filePath(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
};

void DatabaseTest::newFileHasCurrentSchema()
{
    QVERIFY(m_dir.isValid());
    const QString path = filePath("new.db");
    // Constructing the object alone must not open or create the file. The next two checks show
    // that the first database() call does both.
    KelvaraDatabase database(path);
    QVERIFY(!database.isOpen());
    SqlConnection& db = database.database();
    QVERIFY(database.isOpen());
    QVERIFY(QFile::exists(path));

    // 5 is the version a current file carries. A new file must start there rather than climb
    // through the upgrade steps.
    QCOMPARE(db.userVersion(), 5);
    // foreign_keys is a per-connection setting that SQLite leaves off by default. The opener must
    // switch it on, and the cascade and constraint tests depend on it.
    QCOMPARE(*sqlInt(db.scalar(QStringLiteral("PRAGMA foreign_keys"))), 1);
    QStringList tables;
    // NOT LIKE 'sqlite_%' leaves out SQLite's internal tables, such as sqlite_sequence, which
    // AUTOINCREMENT creates.
    for (const SqlRow& row : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                     "AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        tables << *sqlText(row.at(0));
    QCOMPARE(tables, QStringList({"project_nodes", "projects", "rebar_items"}));
    QCOMPARE(indexNames(db), sorted(kIndexes));
    // Compared in exact order, because a new file should create the columns in their final order.
    QCOMPARE(db.columnNames(QStringLiteral("rebar_items")), kCurrentRebarColumns);
    QCOMPARE(db.columnNames(QStringLiteral("projects")),
             QStringList({"id", "name", "employer", "consultant", "contractor", "resident_supervisor",
                          "contract_date", "contract_number", "created_at", "updated_at"}));
    QCOMPARE(
        db.columnNames(QStringLiteral("project_nodes")),
        QStringList({"id", "project_id", "parent_id", "name", "sort_order", "created_at", "updated_at"}));
    // database() hands back the same connection every time.
    QCOMPARE(&database.database(), &db);
}

void DatabaseTest::reopeningCurrentFileKeepsData()
{
    const QString path = filePath("reopen.db");
    {
        // This object is destroyed at the closing brace, so its connection is closed before the
        // file bytes are captured.
        KelvaraDatabase database(path);
        SqlConnection& db = database.database();
        const qint64 project = addProject(db, QStringLiteral("برج"));
        addRebar(db, project, addNode(db, project, std::nullopt, QStringLiteral("طبقه ۱")));
    }
    const QByteArray before = fileBytes(path);
    KelvaraDatabase database(path);
    SqlConnection& db = database.database();
    QCOMPARE(db.userVersion(), 5);
    QCOMPARE(count(db, "rebar_items"), 1);
    // Reopening a current file must write nothing. A byte-for-byte match rules out a migration, an
    // index rebuild or a version write on a file that needs none.
    QCOMPARE(fileBytes(path), before);
}

void DatabaseTest::upgradesOldFile_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("withShapeData");
    // Version 1 has no rebar table, so the upgrade must create one. Version 4 appears both with
    // and without shape_data, so the upgrade must cope with a column that is already there.
    QTest::newRow("v1, no rebar table") << 1 << false;
    QTest::newRow("v2, rebuilt rebar table") << 2 << false;
    QTest::newRow("v3, no usage") << 3 << false;
    QTest::newRow("v4, no shape_data") << 4 << false;
    QTest::newRow("v4, shape_data already there") << 4 << true;
}

void DatabaseTest::upgradesOldFile()
{
    QFETCH(int, version);
    QFETCH(bool, withShapeData);
    // The file is named from the version and the flag, so each data row writes its own file.
    const QString path = m_dir.filePath(QStringLiteral("v%1-%2.db").arg(version).arg(withShapeData));
    writeOldFile(path, version, withShapeData);

    // Only the columns every rebar version has. This lets the same before-and-after comparison
    // serve each starting version.
    const QString oldColumns =
        QStringLiteral("id, project_id, node_id, diameter, quantity, length, unit_weight,"
                       " total_length, total_weight, sort_order, created_at, updated_at");
    QStringList projectsBefore, nodesBefore, rebarsBefore;
    {
        // A bare SqlConnection reads the old rows before KelvaraDatabase has touched the file.
        SqlConnection plain(path);
        projectsBefore = describeRows(plain, QStringLiteral("SELECT * FROM projects ORDER BY id"));
        nodesBefore = describeRows(plain, QStringLiteral("SELECT * FROM project_nodes ORDER BY id"));
        // A version-1 file has no rebar table, so rebarsBefore stays empty. That matches the empty
        // table the upgrade creates.
        if (version >= 2)
            rebarsBefore = describeRows(plain, "SELECT " + oldColumns + " FROM rebar_items ORDER BY id");
    }

    KelvaraDatabase database(path);
    SqlConnection& db = database.database();

    QCOMPARE(db.userVersion(), 5);
    QCOMPARE(sorted(db.columnNames(QStringLiteral("rebar_items"))), sorted(kCurrentRebarColumns));
    QCOMPARE(indexNames(db), sorted(kIndexes));
    QCOMPARE(describeRows(db, QStringLiteral("SELECT * FROM projects ORDER BY id")), projectsBefore);
    QCOMPARE(describeRows(db, QStringLiteral("SELECT * FROM project_nodes ORDER BY id")), nodesBefore);
    QCOMPARE(describeRows(db, "SELECT " + oldColumns + " FROM rebar_items ORDER BY id"), rebarsBefore);
    // foreign_key_check returns one row per violating row, so an empty list means none.
    // integrity_check returns the single text "ok" for a sound file.
    QCOMPARE(describeRows(db, QStringLiteral("PRAGMA foreign_key_check")), QStringList());
    QCOMPARE(*sqlText(db.scalar(QStringLiteral("PRAGMA integrity_check"))), QStringLiteral("ok"));

    // Columns the old file lacked arrive as 0 and empty text; values it had are kept.
    QStringList expectedNew;
    // The version-2 rows lacked every added column, so all three rows must show spacing 0 as a
    // real number and empty description, usage and shape_data.
    if (version == 2) {
        expectedNew = QStringList{
            "i:7 | r:0 | t: | t: | t:", "i:42 | r:0 | t: | t: | t:", "i:1000 | r:0 | t: | t: | t:"};
    } else if (version >= 3) {
        // From version 3 on, row 7 keeps its spacing of 0.2 and its quoted description. Usage is
        // present only from version 4, and row 42's shape_data only when the file already had it.
        expectedNew = QStringList{QStringLiteral("i:7 | r:0.20000000000000001 | t:خاموت 'ستون' | t:%1 | t:")
                                      .arg(version >= 4 ? QStringLiteral("ستون") : QString()),
                                  QStringLiteral("i:42 | r:0 | t: | t: | t:%1")
                                      .arg(withShapeData ? QStringLiteral("{\"kind\":\"L\"}") : QString())};
    }
    QCOMPARE(describeRows(
                 db, QStringLiteral(
                         "SELECT id, spacing, description, usage, shape_data FROM rebar_items ORDER BY id")),
             expectedNew);

    // The table keeps its constraints and its id sequence.
    const qint64 newId = addRebar(db, 3, 9);
    // The highest id the old file held: none for version 1, 1000 for version 2, 42 for versions 3
    // and 4. For example, on a version-2 file the new id must exceed 1000, which shows the
    // AUTOINCREMENT sequence survived the rebuild.
    const qint64 highestOldId = version == 1 ? 0 : version == 2 ? 1000 : 42;
    QVERIFY2(newId > highestOldId, qPrintable(QString::number(newId)));
    // Node 777 does not exist, so the rebuilt table must still enforce its node foreign key.
    QVERIFY_THROWS_EXCEPTION(SQLite::Exception, addRebar(db, 3, 777));
    // Deleting project 3 must cascade to nodes 5 and 9 and, through them and project_id, to every
    // rebar. This proves the ON DELETE CASCADE clauses survived the upgrade.
    db.remove(QStringLiteral("projects"), QStringLiteral("id = ?"), {sqlArg(3)});
    QCOMPARE(count(db, "project_nodes"), 0);
    QCOMPARE(count(db, "rebar_items"), 0);
}

void DatabaseTest::deletingProjectRemovesNodesAndRebars()
{
    KelvaraDatabase database(filePath("cascade-project.db"));
    SqlConnection& db = database.database();
    const qint64 doomed = addProject(db, QStringLiteral("حذف‌شونده"));
    const qint64 kept = addProject(db, QStringLiteral("ماندگار"));
    // Both projects get a root and a child node, each with one rebar. Deleting one project should
    // therefore leave exactly 2 nodes and 2 rebars.
    for (const qint64 project : {doomed, kept}) {
        const qint64 root = addNode(db, project, std::nullopt, QStringLiteral("ریشه"));
        const qint64 child = addNode(db, project, root, QStringLiteral("فرزند"));
        addRebar(db, project, root);
        addRebar(db, project, child);
    }

    // remove returns the number of rows deleted: only the project row itself, since cascaded rows
    // are not counted.
    QCOMPARE(db.remove(QStringLiteral("projects"), QStringLiteral("id = ?"), {sqlArg(doomed)}), 1);
    QCOMPARE(*sqlInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM project_nodes WHERE project_id = ?"),
                               {sqlArg(doomed)})),
             0);
    QCOMPARE(*sqlInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM rebar_items WHERE project_id = ?"),
                               {sqlArg(doomed)})),
             0);
    QCOMPARE(count(db, "project_nodes"), 2);
    QCOMPARE(count(db, "rebar_items"), 2);
}

void DatabaseTest::deletingNodeRemovesSubtreeAndItsRebars()
{
    KelvaraDatabase database(filePath("cascade-node.db"));
    SqlConnection& db = database.database();
    const qint64 project = addProject(db, QStringLiteral("ساختمان"));
    // root ─┬─ branch ── leaf ── deepLeaf
    //       └─ sibling
    const qint64 root = addNode(db, project, std::nullopt, QStringLiteral("root"));
    const qint64 branch = addNode(db, project, root, QStringLiteral("branch"));
    const qint64 leaf = addNode(db, project, branch, QStringLiteral("leaf"));
    const qint64 deepLeaf = addNode(db, project, leaf, QStringLiteral("deepLeaf"));
    const qint64 sibling = addNode(db, project, root, QStringLiteral("sibling"));
    for (const qint64 node : {root, branch, leaf, deepLeaf, sibling})
        addRebar(db, project, node);

    // Deleting branch cascades down the parent_id chain to leaf and deepLeaf. The node_id cascade
    // then removes the rebars of all three, while root, sibling and their rebars stay.
    db.remove(QStringLiteral("project_nodes"), QStringLiteral("id = ?"), {sqlArg(branch)});

    // describe() turns each id into "i:N", the same form describeRows produces.
    QCOMPARE(describeRows(db, QStringLiteral("SELECT id FROM project_nodes ORDER BY id")),
             QStringList({describe(root), describe(sibling)}));
    QCOMPARE(describeRows(db, QStringLiteral("SELECT DISTINCT node_id FROM rebar_items ORDER BY node_id")),
             QStringList({describe(root), describe(sibling)}));
    QCOMPARE(count(db, "projects"), 1);
}

void DatabaseTest::foreignKeysAreEnforced_data()
{
    QTest::addColumn<QString>("sql");
    // Each row breaks one foreign key, on insert or on update. The ids 1 and 999 assume a fresh
    // file whose first project and node get id 1.
    QTest::newRow("rebar for a missing node")
        << "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length, unit_weight, "
           "total_length,"
           " total_weight, created_at, updated_at) VALUES (1, 999, 12, 1, 1, 1, 1, 1, 'x', 'x')";
    QTest::newRow("rebar for a missing project")
        << "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length, unit_weight, "
           "total_length,"
           " total_weight, created_at, updated_at) VALUES (999, 1, 12, 1, 1, 1, 1, 1, 'x', 'x')";
    QTest::newRow("node for a missing project")
        << "INSERT INTO project_nodes (project_id, name, created_at, updated_at) VALUES (999, 'n', 'x', 'x')";
    QTest::newRow("node under a missing parent") << "INSERT INTO project_nodes (project_id, parent_id, name,"
                                                    " created_at, updated_at) VALUES (1, 999, 'n', 'x', 'x')";
    QTest::newRow("moving a rebar to a missing node") << "UPDATE rebar_items SET node_id = 999";
}

void DatabaseTest::foreignKeysAreEnforced()
{
    QFETCH(QString, sql);
    // The file is named after the data tag, so every row starts from a fresh file and the ids
    // below start at 1.
    KelvaraDatabase database(m_dir.filePath(QStringLiteral("fk-%1.db").arg(QTest::currentDataTag())));
    SqlConnection& db = database.database();
    const qint64 project = addProject(db, QStringLiteral("p"));
    // These checks confirm the ids that the data rows' SQL refers to as existing.
    QCOMPARE(project, 1);
    QCOMPARE(addNode(db, project, std::nullopt, QStringLiteral("n")), 1);
    addRebar(db, 1, 1);
    const QStringList before = describeRows(db, QStringLiteral("SELECT * FROM rebar_items"));

    // The failing statement must throw, and the node and rebar rows must be exactly as before. A
    // rejected statement must leave earlier data as it was.
    QVERIFY_THROWS_EXCEPTION(SQLite::Exception, db.execute(sql));
    QCOMPARE(count(db, "project_nodes"), 1);
    QCOMPARE(describeRows(db, QStringLiteral("SELECT * FROM rebar_items")), before);
}

void DatabaseTest::unknownFileIsRefusedAndUntouched_data()
{
    // programFile true first makes a real current file with data and then changes its version.
    // False writes unrelated content to a file that still reads as version 0.
    QTest::addColumn<bool>("programFile");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("version");
    // Version 6 is newer than the current 5, which this program cannot read.
    QTest::newRow("newer program") << true << "CREATE TABLE future_things (x); PRAGMA user_version = 6;" << 6;
    // Upgrading from "-1" would rebuild the rebar table and blank its newer columns.
    QTest::newRow("negative version") << true << "PRAGMA user_version = -1;" << -1;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int, so
    // negating it would not give an int.
    QTest::newRow("large negative version")
        << true << "PRAGMA user_version = -2147483648;" << -2147483647 - 1;
    // Version 0 normally means an empty file. These rows show that a file with any table or view
    // is still refused at version 0.
    QTest::newRow("another program's tables at version 0")
        << false
        << "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'x');" << 0;
    QTest::newRow("only a view at version 0") << false << "CREATE VIEW answer AS SELECT 42;" << 0;
}

void DatabaseTest::unknownFileIsRefusedAndUntouched()
{
    QFETCH(bool, programFile);
    QFETCH(QString, sql);
    QFETCH(int, version);
    const QString path = m_dir.filePath(QStringLiteral("refused-%1.db").arg(QTest::currentDataTag()));
    // The columns set here exist only in the current schema. A downgrade or rebuild would lose
    // them, and the byte comparison below would show it.
    if (programFile) {
        KelvaraDatabase database(path);
        SqlConnection& db = database.database();
        const qint64 project = addProject(db, QStringLiteral("از نسخهٔ بعد"));
        const qint64 rebar =
            addRebar(db, project, addNode(db, project, std::nullopt, QStringLiteral("طبقه")));
        db.update(QStringLiteral("rebar_items"),
                  {{"spacing", sqlArg(15.0)}, {"usage", sqlArg("ستون")}, {"shape_data", sqlArg("{}")}},
                  QStringLiteral("id = ?"), {sqlArg(rebar)});
    }
    // The version is altered through a raw connection after the program's own object has closed
    // the file.
    runSql(path, sql);
    const QByteArray before = fileBytes(path);
    QVERIFY(!before.isEmpty());

    KelvaraDatabase database(path);
    // Two attempts show that a refusal repeats and that no half-open state is kept between calls.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            database.database();
            QFAIL("a file this program does not own was opened");
        } catch (const RefusedFileError& error) {
            QVERIFY(!error.message().isEmpty());
            // The message must contain at least one character from the Unicode Arabic block
            // U+0600–U+06FF. Only a message written in Persian passes.
            QVERIFY2(std::any_of(error.message().begin(), error.message().end(),
                                 [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; }),
                     qPrintable(error.message()));
            // errorMessage must yield the same text as the exception's own message().
            QCOMPARE(errorMessage(error), error.message());
        }
        QVERIFY(!database.isOpen());
    }
    // Refusal leaves the bytes and the stored version exactly as they were, with no rollback
    // journal beside the file.
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(plainUserVersion(path), version);
    QVERIFY(!QFile::exists(path + "-journal"));
}

void DatabaseTest::openingAddsMissingIndexes_data()
{
    // Each row drops indexes from a current file and names a query whose plan must use the
    // restored index once the file is reopened.
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("planUses");
    // These are the children of node 1, which is what the cascade has to find when node 1 is
    // deleted.
    const QString children = QStringLiteral("SELECT id FROM project_nodes WHERE parent_id = 1");
    const QString figures =
        QStringLiteral("SELECT project_id, COUNT(*), TOTAL(total_weight), MAX(updated_at) FROM rebar_items"
                       " WHERE project_id BETWEEN 1 AND 9 GROUP BY project_id");
    // The cascade from a deleted node finds the children through it.
    QTest::newRow("node parents") << QStringList{"idx_project_nodes_parent"} << children
                                  << "idx_project_nodes_parent";
    // The dashboard's figures come from the index alone.
    QTest::newRow("rebar figures") << QStringList{"idx_rebar_items_project_updated_weight"} << figures
                                   << "COVERING INDEX idx_rebar_items_project_updated_weight";
    // Both indexes are dropped, but only the figures query's plan is checked. indexNames below
    // confirms that both came back.
    QTest::newRow("both") << QStringList{"idx_project_nodes_parent", "idx_rebar_items_project_updated_weight"}
                          << figures << "COVERING INDEX idx_rebar_items_project_updated_weight";
}

void DatabaseTest::openingAddsMissingIndexes()
{
    // A current file from before the indexes: it gets them and keeps its version and data.
    QFETCH(QStringList, dropped);
    QFETCH(QString, query);
    QFETCH(QString, planUses);
    const QString path = m_dir.filePath(QStringLiteral("no-index-%1.db").arg(QTest::currentDataTag()));
    {
        // A current file with two nodes and one rebar. The row counts at the end confirm that
        // restoring indexes kept them.
        KelvaraDatabase database(path);
        SqlConnection& db = database.database();
        const qint64 project = addProject(db, QStringLiteral("برج"));
        const qint64 floor = addNode(db, project, addNode(db, project, std::nullopt, QStringLiteral("بلوک")),
                                     QStringLiteral("طبقه"));
        addRebar(db, project, floor);
    }
    // Dropped through a raw connection, so the version stays 5 and only the index check, not an
    // upgrade, can restore them.
    for (const QString& index : dropped)
        runSql(path, QStringLiteral("DROP INDEX %1;").arg(index));
    {
        SqlConnection plain(path);
        for (const QString& index : dropped)
            QVERIFY(!indexNames(plain).contains(index));
    }
    QCOMPARE(plainUserVersion(path), 5);

    KelvaraDatabase database(path);
    SqlConnection& db = database.database();
    QCOMPARE(db.userVersion(), 5);
    // Adding the indexes must not change the stored version.
    QCOMPARE(plainUserVersion(path), 5);
    QCOMPARE(indexNames(db), sorted(kIndexes));
    // EXPLAIN QUERY PLAN returns rows whose detail text names the index used. The rows are joined
    // so the expected phrase can be found anywhere in the plan.
    const QStringList plan = describeRows(db, QStringLiteral("EXPLAIN QUERY PLAN ") + query);
    QVERIFY2(plan.join(u' ').contains(planUses), qPrintable(plan.join(u'\n')));
    QCOMPARE(count(db, "project_nodes"), 2);
    QCOMPARE(count(db, "rebar_items"), 1);
}

void DatabaseTest::failedUpgradeRollsBackAndRetries_data()
{
    QTest::addColumn<QString>("breakSql");
    QTest::addColumn<QString>("repairSql");
    // Fails while copying the rows: the foreign-key check rejects the orphan.
    QTest::newRow("orphan row fails the copy")
        << "INSERT INTO rebar_items (id, project_id, node_id, diameter, quantity, length, unit_weight,"
           " total_length, total_weight, created_at, updated_at)"
           " VALUES (50, 999, 5, 10, 1, 1, 1, 1, 1, 'x', 'x')"
        << "DELETE FROM rebar_items WHERE id = 50";
    // Fails only after the table was rebuilt, when its indexes are created.
    QTest::newRow("name clash fails after the rebuild") << "CREATE TABLE idx_rebar_items_node_diameter (x)"
                                                        << "DROP TABLE idx_rebar_items_node_diameter";
}

void DatabaseTest::failedUpgradeRollsBackAndRetries()
{
    QFETCH(QString, breakSql);
    QFETCH(QString, repairSql);
    const QString path = m_dir.filePath(QStringLiteral("broken-%1.db").arg(QTest::currentDataTag()));
    // Starting from a version-2 file forces the upgrade to rebuild the rebar table.
    writeOldFile(path, 2);
    // The raw connection has SQLite's default of foreign keys off, so the orphan row with project
    // 999 gets in. The upgrade then finds it.
    runSql(path, breakSql);
    const QByteArray before = fileBytes(path);
    QStringList rowsBefore;
    {
        SqlConnection plain(path);
        rowsBefore = describeRows(plain, QStringLiteral("SELECT * FROM rebar_items ORDER BY id"));
    }

    KelvaraDatabase database(path);
    // Each failed attempt must throw, leave the object closed, and leave the file byte-identical
    // at version 2 with no journal. Two tries show the failure does not change the next attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, database.database());
        QVERIFY(!database.isOpen());
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(plainUserVersion(path), 2);
        QVERIFY(!QFile::exists(path + "-journal"));
    }
    {
        SqlConnection plain(path);
        QCOMPARE(describeRows(plain, QStringLiteral("SELECT * FROM rebar_items ORDER BY id")), rowsBefore);
        // No table by that name may be left behind after the failed upgrade.
        QVERIFY(!plain.tableExists(QStringLiteral("rebar_items_v3")));
    }

    // Once the file is fixed, the same object opens it.
    runSql(path, repairSql);
    // The same object opens the file on a later call once the cause is gone, with no new object
    // needed.
    SqlConnection& db = database.database();
    QCOMPARE(db.userVersion(), 5);
    QCOMPARE(sorted(db.columnNames(QStringLiteral("rebar_items"))), sorted(kCurrentRebarColumns));
    // All three old ids survive, including 1000.
    QCOMPARE(describeRows(db, QStringLiteral("SELECT id FROM rebar_items ORDER BY id")),
             QStringList({"i:7", "i:42", "i:1000"}));
}

void DatabaseTest::boundValuesKeepTypeAndText()
{
    // An in-memory database, so nothing touches the disk.
    SqlConnection db(QStringLiteral(":memory:"));
    // Untyped columns: whatever comes back is what was bound.
    db.execute(QStringLiteral("CREATE TABLE t (a, b, c, d)"));
    // Quotes, a semicolon, a comment marker and Persian text. Bound as a parameter, it must be
    // stored and matched exactly as written.
    const QString tricky = QStringLiteral("O'Brien \"quoted\"; DROP TABLE t; -- میلگرد ۱۲");
    const qint64 id =
        db.insert(QStringLiteral("t"),
                  {{"a", sqlArg(qint64(12))}, {"b", sqlArg(12.0)}, {"c", sqlArg(tricky)}, {"d", sqlNull()}});
    // The first row in a new table gets id 1, which insert returns.
    QCOMPARE(id, 1);
    QVERIFY(db.tableExists(QStringLiteral("t")));

    const auto row = db.queryOne(QStringLiteral("SELECT a, b, c, d, typeof(a), typeof(b) FROM t WHERE c = ?"),
                                 {sqlArg(tricky)});
    QVERIFY(row.has_value());
    // Columns declared without a type apply no conversion. An integer 12 therefore stays integer
    // and 12.0 stays real, as typeof confirms below.
    QVERIFY(std::holds_alternative<qint64>(row->value(u"a")));
    QCOMPARE(std::get<qint64>(row->value(u"a")), 12);
    QVERIFY(std::holds_alternative<double>(row->value(u"b")));
    QCOMPARE(std::get<double>(row->value(u"b")), 12.0);
    QCOMPARE(*sqlText(row->value(u"c")), tricky);
    QVERIFY(isNull(row->value(u"d")));
    // A result column is looked up by its expression text, here "typeof(a)".
    QCOMPARE(*sqlText(row->value(u"typeof(a)")), QStringLiteral("integer"));
    QCOMPARE(*sqlText(row->value(u"typeof(b)")), QStringLiteral("real"));

    // The same text as a where argument in update and remove matches the row, nothing more.
    QCOMPARE(db.update(QStringLiteral("t"), {{"a", sqlArg(13)}}, QStringLiteral("c = ?"), {sqlArg(tricky)}),
             1);
    // "O'Brien" alone matches no row, so nothing is removed and the count is 0.
    QCOMPARE(db.remove(QStringLiteral("t"), QStringLiteral("c = ?"), {sqlArg(QStringLiteral("O'Brien"))}), 0);
    QCOMPARE(db.remove(QStringLiteral("t"), QStringLiteral("c = ?"), {sqlArg(tricky)}), 1);

    // A count of values that does not match the statement is refused, not silently padded.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, db.execute(QStringLiteral("SELECT ?, ?"), {sqlArg(1)}));
}

void DatabaseTest::identifierCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // These rows check the accepted form: a letter or underscore first, then letters, digits and
    // underscores. A space, quote, dot, dash, semicolon or newline is refused, and so is an empty
    // name.
    QTest::newRow("plain") << "rebar_items" << true;
    QTest::newRow("leading underscore, digits") << "_x1" << true;
    QTest::newRow("statement injection") << "projects; DROP TABLE x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading digit") << "1abc" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("quote") << "name\"" << false;
    QTest::newRow("comment") << "projects--" << false;
    QTest::newRow("qualified") << "main.projects" << false;
    QTest::newRow("trailing newline") << "projects\n" << false;
}

void DatabaseTest::identifierCheck()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    if (accepted) {
        // An accepted name comes back unchanged.
        QCOMPARE(SqlConnection::checkedIdentifier(name), name);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SqlConnection::checkedIdentifier(name));

    // Every helper that takes a name refuses it before any SQL runs.
    SqlConnection db(QStringLiteral(":memory:"));
    // One table with one row, so any statement a bad name let through would show in the checks
    // after the refusals.
    db.execute(QStringLiteral("CREATE TABLE x (a)"));
    db.execute(QStringLiteral("INSERT INTO x (a) VALUES (1)"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, db.insert(name, {{"a", sqlArg(1)}}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, db.insert(QStringLiteral("x"), {{name, sqlArg(1)}}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             db.update(name, {{"a", sqlArg(2)}}, QStringLiteral("1 = 1")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             db.update(QStringLiteral("x"), {{name, sqlArg(2)}}, QStringLiteral("1 = 1")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, db.remove(name, QStringLiteral("1 = 1")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, db.columnNames(name));
    // The table and its single row are unchanged after every refused call.
    QVERIFY(db.tableExists(QStringLiteral("x")));
    QCOMPARE(describeRows(db, QStringLiteral("SELECT a FROM x")), QStringList({"i:1"}));
}

void DatabaseTest::nestedTransactionJoinsOuter()
{
    SqlConnection db(QStringLiteral(":memory:"));
    db.execute(QStringLiteral("CREATE TABLE t (a)"));

    // The second and third inner transactions join the outer one. The third throws, the exception
    // leaves all three levels, and everything is rolled back, including the rows inserted by the
    // inner transaction that finished, so the count below is 0.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([&] {
        db.insert(QStringLiteral("t"), {{"a", sqlArg(1)}});
        db.transaction([&] {
            db.insert(QStringLiteral("t"), {{"a", sqlArg(2)}});
            // The inner call runs inside the outer transaction rather than committing on its own.
            QVERIFY(db.inTransaction());
        });
        // The inner one finished but committed nothing on its own.
        QVERIFY(db.inTransaction());
        db.transaction([&] {
            db.insert(QStringLiteral("t"), {{"a", sqlArg(3)}});
            throw std::runtime_error("inner failure");
        });
    }));
    // After the failure no transaction is left open.
    QVERIFY(!db.inTransaction());
    QCOMPARE(count(db, "t"), 0);

    // The connection is usable again, and a clean run commits every level.
    const int result = db.transaction([&] {
        // transaction returns what its function returns, here 7.
        db.insert(QStringLiteral("t"), {{"a", sqlArg(1)}});
        db.transaction([&] { db.insert(QStringLiteral("t"), {{"a", sqlArg(2)}}); });
        return 7;
    });
    QCOMPARE(result, 7);
    QVERIFY(!db.inTransaction());
    // A clean nested run commits both rows at once when the outer level ends.
    QCOMPARE(count(db, "t"), 2);
}

void DatabaseTest::fileFailuresInPersian_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Each message holds %1 where the file path goes. The full-disk row's tag is "full disk" but
    // its kind is "full".
    QTest::newRow("locked") << "locked"
                            << QStringLiteral("پایگاه داده %1 در دست برنامهٔ دیگری است و فعلاً خوانده "
                                              "نمی‌شود. آن "
                                              "برنامه را ببندید و دوباره تلاش کنید.");
    QTest::newRow("damaged") << "damaged"
                             << QStringLiteral("فایل پایگاه داده %1 آسیب‌دیده است یا پایگاه دادهٔ کلوارا "
                                               "نیست و "
                                               "خوانده نمی‌شود.");
    QTest::newRow("unopenable") << "unopenable"
                                << QStringLiteral("فایل پایگاه داده %1 باز نمی‌شود: پوشهٔ آن وجود ندارد یا "
                                                  "اجازهٔ "
                                                  "دسترسی به آن نیست.");
    QTest::newRow("read-only") << "read-only"
                               << QStringLiteral("پایگاه داده %1 فقط خواندنی است و تغییری در آن نوشته "
                                                 "نمی‌شود.");
    QTest::newRow("full disk") << "full"
                               << QStringLiteral(
                                      "دیسک پر است و پایگاه داده %1 نوشته نشد؛ هیچ تغییری در آن ذخیره "
                                      "نشد. کمی جا باز کنید و دوباره تلاش کنید.");
}

// Each way the file itself can fail has its Persian sentence, naming the file.
void DatabaseTest::fileFailuresInPersian()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Each row gets its own directory, so a locked or damaged file cannot affect the others.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("kelvara.db"));
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<SQLite::Database> other;
    if (kind == QLatin1String("full")) {
        // A 512 KiB file system to fill. The row is skipped where mounting is not allowed.
        disk = std::make_unique<SmallDisk>(512 * 1024);
        if (!disk->isMounted())
            QSKIP("no right to mount a small file system here");
        path = disk->filePath(QStringLiteral("kelvara.db"));
    }
    // A path inside folders that do not exist, so the file cannot be created.
    if (kind == QLatin1String("unopenable"))
        path = dir.filePath(QStringLiteral("no/such/folder/kelvara.db"));
    // A lock is waited for a moment only.
    KelvaraDatabase database(path, 50);
    // The database has not been opened yet, so this creates the file with 8192 copies of one byte
    // value and no valid SQLite header.
    if (kind == QLatin1String("damaged")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x7f'));
    } else if (kind != QLatin1String("unopenable")) {
        database.database();
    }
    // A second connection holds an exclusive lock. With a short lock wait, the insert fails
    // instead of blocking.
    if (kind == QLatin1String("locked")) {
        other = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        other->exec("BEGIN EXCLUSIVE");
    } else if (kind == QLatin1String("read-only")) {
        // query_only on the same connection makes every later write fail.
        database.database().execute(QStringLiteral("PRAGMA query_only = 1"));
    } else if (kind == QLatin1String("full")) {
        // Filling the small disk leaves no room for the inserts to grow the file.
        QVERIFY(disk->fill());
    }
    // Left as this text when nothing throws, so the final comparison fails with a readable value.
    QString described = QStringLiteral("<no failure>");
    try {
        SqlConnection& db = database.database();
        // 200 names of 2000 characters each, about 400,000 characters, are written in one
        // transaction: enough to need new pages once the disk is full. For "damaged" and
        // "unopenable", the database() call above already throws.
        db.transaction([&] {
            for (int i = 0; i < 200; ++i)
                db.insert(QStringLiteral("projects"),
                          {{QStringLiteral("name"), QString(2000, QLatin1Char('x'))},
                           {QStringLiteral("created_at"), kNow},
                           {QStringLiteral("updated_at"), kNow}});
        });
    } catch (const std::exception& error) {
        // describeError maps the caught exception to its Persian sentence for the given path.
        described = KelvaraDatabase::describeError(error, path);
    }
    // Releases the exclusive lock so the second connection can close and the directory can be
    // removed.
    if (other)
        other->exec("ROLLBACK");
    // The expected sentence takes the path in the form isolatedPath gives it.
    QCOMPARE(described, message.arg(isolatedPath(path)));
}

// Runs the test object with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(DatabaseTest)
#include "tst_database.moc"
