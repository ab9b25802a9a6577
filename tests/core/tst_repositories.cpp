/*
 * Exercises the project, node and rebar repositories against a real SQLite file in a fresh
 * temporary folder for every test, with a ManualClock installed so that every stored time is
 * predictable. Each test builds data through the repositories, sometimes bends rows directly with
 * SQL to reach orders or broken links the repositories would not produce, and then reads the
 * result back through the repositories or with raw counts. Helpers turn nodes into indented trees
 * or name paths and turn rows into typed column lists, so comparisons show exactly which value
 * differs. Data-driven tests pass callables through QTest columns, which is why those function
 * types are registered as metatypes.
 */
#include "core/db/KelvaraDatabase.h"
#include "core/model/ProjectRules.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"
#include "core/util/IsoTime.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace kelvara;

using Refusal = std::function<void(KelvaraDatabase&)>;
// Registered so QTest data rows can carry a callable that receives the database and is expected to
// be refused.
Q_DECLARE_METATYPE(Refusal)
using Damage = std::function<void(SqlConnection&, qint64 project, qint64 otherProject)>;
// The callable receives the raw connection plus the project to damage and a second project that
// serves as a foreign parent or node.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(kelvara::ProjectRules::ProjectField)

namespace {

// Fixed start time with a millisecond part, so stored texts can be compared against
// IsoTime::format of a known value.
const QDateTime kStart(QDate(2024, 3, 20), QTime(14, 7, 9, 123));

// Builds a project record with no id and non-empty employer and contract date fields, so limit and
// copy tests have more than the name to carry.
KelvaraProject newProject(const QString& name)
{
    KelvaraProject project;
    project.name = name;
    project.employer = QStringLiteral("کارفرما");
    project.contractDate = QStringLiteral("۱۴۰۲/۰۵/۱۰");
    return project;
}

// Only the node, project, diameter and quantity vary; every other column gets a fixed value, so
// two rows made here differ only where a test changes them. totalLength follows the quantity, for
// example 3.25 * 4 = 13.
KelvaraRebarItem newRow(qint64 projectId, qint64 nodeId, double diameter, qint64 quantity)
{
    KelvaraRebarItem item;
    item.projectId = projectId;
    item.nodeId = nodeId;
    item.diameter = diameter;
    item.quantity = quantity;
    item.length = 3.25;
    item.spacing = 20;
    item.usage = QStringLiteral("ستون");
    item.description = QStringLiteral("d%1").arg(diameter);
    item.shapeData = QStringLiteral("{\"type\":\"L\"}");
    item.unitWeight = 0.889;
    item.totalLength = 3.25 * double(quantity);
    item.totalWeight = 2.889;
    return item;
}

// Turns an optional time into its stored text form, or a marker when absent, so a missing time
// fails a comparison visibly rather than comparing equal to an empty string.
QString iso(const std::optional<QDateTime>& time)
{
    return time ? IsoTime::format(*time) : QStringLiteral("<absent>");
}

// The stored form with types, so a diff shows which column differs.
QStringList describe(const KelvaraRebarItem& item)
{
    // One "key=value" line per column from toMap(); the i:, r: and t: prefixes keep an integer 12
    // apart from a real 12, and the 17 significant digits show any difference in a double.
    QStringList lines;
    for (const auto& [key, value] : item.toMap()) {
        QString shown = QStringLiteral("null");
        if (const auto* i = std::get_if<qint64>(&value))
            shown = QStringLiteral("i:%1").arg(*i);
        else if (const auto* d = std::get_if<double>(&value))
            shown = QStringLiteral("r:%1").arg(*d, 0, 'g', 17);
        else if (const auto* t = std::get_if<QString>(&value))
            shown = QStringLiteral("t:") + *t;
        lines << key + QLatin1Char('=') + shown;
    }
    return lines;
}

// The table name is spliced into the SQL text rather than bound, so callers pass fixed table names
// only.
qint64 count(SqlConnection& db, const char* table)
{
    return *sqlInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
}

// Runs a query with one bound id and returns its text, or a marker when the result is null or
// there is no row.
QString text(SqlConnection& db, const QString& sql, qint64 id)
{
    return sqlText(db.scalar(sql, {sqlArg(id)})).value_or(QStringLiteral("<none>"));
}

} // namespace

// Each slot is a separate test; QTest calls init() before and cleanup() after every one, so no
// test sees another's database file or clock.
class TestRepositories : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void nodeSortOrder();
    void nodeNames();
    void refusedBeforeAnyStatement_data();
    void refusedBeforeAnyStatement();
    void idsBelowOneTouchNothing();
    void rebarCreateAppends();
    void rebarCreateManyAppends();
    void rebarCreateManyStoresNoneOnFailure();
    void updatesKeepCreationTime();
    void getAllOrder();
    void deleteCascades();
    void cloneWithoutRows();
    void cloneWithRows();
    void cloneRefusesBrokenStructure_data();
    void cloneRefusesBrokenStructure();
    void cloneOfManyRowsWorksInTheCache();

    void projectTextLimits_data();
    void projectTextLimits();
    void contractDateMustBeAJalaliDay_data();
    void contractDateMustBeAJalaliDay();
    void nodeNameLimit();

    void duplicateBranchCopiesTheWholeBranch();
    void duplicateBranchStandsRightAfterTheOriginal();
    void freeCopyName_data();
    void freeCopyName();
    void duplicateBranchIsAllOrNothing_data();
    void duplicateBranchIsAllOrNothing();

private:
    // The raw connection owned by the database object, for direct SQL the repositories do not
    // offer.
    SqlConnection& db() { return m_database->database(); }

    // Path of names from the top, with each node's sort order: "A#0/A1#1".
    std::map<qint64, QString> nodePaths(qint64 projectId)
    {
        // Nodes are indexed by id first so the parent chain can be followed; nodes.at() throws if
        // a parent is not in the same project, so this only suits intact trees.
        std::map<qint64, KelvaraProjectNode> nodes;
        for (const KelvaraProjectNode& node : m_layers->getAllByProject(projectId))
            nodes.emplace(*node.id, node);
        std::map<qint64, QString> paths;
        for (const auto& [id, node] : nodes) {
            QString path;
            // Walks from the node up to its root, prepending each level, so a path reads top
            // first, for example "/A#0/A1#1".
            for (const KelvaraProjectNode* n = &node; n; n = n->parentId ? &nodes.at(*n->parentId) : nullptr)
                path.prepend(QStringLiteral("/%1#%2").arg(n->name).arg(n->sortOrder));
            paths.emplace(id, path);
        }
        return paths;
    }

    // Every node of the project in display order (siblings by sort order, then id), depth first.
    QStringList tree(qint64 projectId)
    {
        // The walk keeps list order among children with the same parent, so the output is only in
        // display order because getAllByProject already returns siblings sorted.
        const auto nodes = m_layers->getAllByProject(projectId); // already in sibling order
        QStringList lines;
        // Recursive depth-first walk: for each parent it scans the whole list for children, which
        // is quadratic but fine for test-sized trees; std::nullopt selects the top-level nodes.
        const std::function<void(std::optional<qint64>, int)> walk = [&](std::optional<qint64> parent,
                                                                         int depth) {
            for (const KelvaraProjectNode& node : nodes) {
                if (node.parentId == parent) {
                    // Two spaces per depth level plus " #order", for example "  شناژ #0" for a
                    // first-level child with order 0.
                    lines << QString(depth * 2, u' ') + node.name +
                                 QStringLiteral(" #%1").arg(node.sortOrder);
                    walk(node.id, depth + 1);
                }
            }
        };
        walk(std::nullopt, 0);
        return lines;
    }

    // Declared in the order of creation in init(); cleanup() destroys them explicitly in reverse.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KelvaraDatabase> m_database;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<ProjectRepository> m_projects;
    std::unique_ptr<LayerRepository> m_layers;
    std::unique_ptr<RebarRepository> m_rebars;
};

void TestRepositories::init()
{
    // Every test gets its own empty folder, so the database file starts with no tables or rows
    // created by another test.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_database = std::make_unique<KelvaraDatabase>(m_dir->filePath("kelvara.db"));
    m_clock = std::make_unique<ManualClock>(kStart);
    // Installs the manual clock globally so every timestamp the repositories write comes from
    // m_clock until cleanup() clears it.
    Clock::setCurrent(m_clock.get());
    m_projects = std::make_unique<ProjectRepository>(*m_database);
    m_layers = std::make_unique<LayerRepository>(*m_database);
    m_rebars = std::make_unique<RebarRepository>(*m_database);
}

void TestRepositories::cleanup()
{
    // The global clock pointer is cleared before the clock is destroyed, so it never points at a
    // freed object.
    Clock::setCurrent(nullptr);
    // Repositories go first, then the database they were built from, and the temporary folder
    // last, after nothing uses the file.
    m_rebars.reset();
    m_layers.reset();
    m_projects.reset();
    m_database.reset();
    m_clock.reset();
    m_dir.reset();
}

void TestRepositories::nodeSortOrder()
{
    const qint64 project = m_projects->create(newProject("برج"));
    const qint64 other = m_projects->create(newProject("پل"));

    // Top-level orders run 0, 1, 2 in creation order; the child starts at 0 among its own
    // siblings, and the other project's node starts at 0 as well, so orders count per parent
    // within a project.
    const qint64 first = m_layers->create(project, std::nullopt, "فونداسیون");
    m_layers->create(project, std::nullopt, "طبقه اول");
    m_layers->create(project, first, "شناژ");
    m_layers->create(other, std::nullopt, "عرشه");
    const qint64 third = m_layers->create(project, std::nullopt, "طبقه دوم");
    QCOMPARE(tree(project), QStringList({"فونداسیون #0", "  شناژ #0", "طبقه اول #1", "طبقه دوم #2"}));
    QCOMPARE(tree(other), QStringList({"عرشه #0"}));

    // The largest order is free again once its node is gone; gaps below it are not filled.
    QCOMPARE(m_layers->remove(third), 1);
    // After removing "third" (order 2) the largest top-level order is 1, so the new node takes 2
    // again.
    const qint64 again = m_layers->create(project, std::nullopt, "طبقه سوم");
    QCOMPARE(m_layers->getAllByProject(project).back().id, std::optional<qint64>(again));
    QCOMPARE(m_layers->getAllByProject(project).back().sortOrder, qint64(2));
    // Removing "first" leaves orders 1 and 2; the new node below takes 3, not 0, because only the
    // largest order is used and the gap at 0 stays.
    QCOMPARE(m_layers->remove(first), 1);
    QCOMPARE(m_layers->getAllByProject(project).front().sortOrder, qint64(1));
    QCOMPARE(m_layers->getAllByProject(project).back().sortOrder, qint64(2));
    m_layers->create(project, std::nullopt, "بام");
    QCOMPARE(tree(project), QStringList({"طبقه اول #1", "طبقه سوم #2", "بام #3"}));

    // The flat list: sort order first, then id among equal orders.
    db().execute("UPDATE project_nodes SET sort_order = 0 WHERE name = 'بام'");
    db().execute("UPDATE project_nodes SET sort_order = 1 WHERE id = ?", {sqlArg(again)});
    QStringList flat;
    for (const KelvaraProjectNode& node : m_layers->getAllByProject(project))
        flat << QStringLiteral("%1#%2").arg(node.name).arg(node.sortOrder);
    QCOMPARE(flat, QStringList({"بام#0", "طبقه اول#1", "طبقه سوم#1"}));
}

void TestRepositories::nodeNames()
{
    const qint64 project = m_projects->create(newProject("برج"));
    const qint64 id = m_layers->create(project, std::nullopt, "  ستون C1 \t\n");
    // Leading and trailing white space, including a tab and a newline, is removed before storing.
    QCOMPARE(m_layers->getAllByProject(project).front().name, QStringLiteral("ستون C1"));

    // Values travel bound, so quotes and SQL in a name are just text.
    const QString tricky = QStringLiteral("O'Neil\"; DROP TABLE project_nodes; --");
    QCOMPARE(m_layers->updateName(id, "  " + tricky + " "), 1);
    QCOMPARE(m_layers->getAllByProject(project).front().name, tricky);

    // The three blank forms are refused the same way by create and by updateName; the count
    // afterwards shows nothing was added and the rename kept the earlier name.
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n ")}) {
        try {
            m_layers->create(project, std::nullopt, blank);
            QFAIL("blank name accepted");
        } catch (const InvalidArgumentError& error) {
            QCOMPARE(error.message(), QStringLiteral("Node name is required."));
        }
        try {
            m_layers->updateName(id, blank);
            QFAIL("blank name accepted");
        } catch (const InvalidArgumentError& error) {
            QCOMPARE(error.message(), QStringLiteral("Node name is required."));
        }
    }
    QCOMPARE(count(db(), "project_nodes"), qint64(1));
    QCOMPARE(m_layers->getAllByProject(project).front().name, tricky);
    // Renaming an id that does not exist reports zero changed rows rather than throwing.
    QCOMPARE(m_layers->updateName(9999, "x"), 0);
}

void TestRepositories::refusedBeforeAnyStatement_data()
{
    QTest::addColumn<Refusal>("call");
    QTest::addColumn<QString>("message");
    // Neither value carries an id; the rebar row points at project 1 and node 1, which need not
    // exist, since the call must fail before any lookup.
    KelvaraProject withoutId = newProject("برج");
    KelvaraRebarItem rowWithoutId = newRow(1, 1, 12, 1);

    QTest::newRow("node name blank") << Refusal([](KelvaraDatabase& d) {
        LayerRepository(d).create(1, std::nullopt, "  ");
    }) << "Node name is required.";
    QTest::newRow("node rename blank")
        << Refusal([](KelvaraDatabase& d) { LayerRepository(d).updateName(1, ""); })
        << "Node name is required.";
    QTest::newRow("project update without id")
        << Refusal([=](KelvaraDatabase& d) { ProjectRepository(d).update(withoutId); })
        << "Project id is required for update.";
    QTest::newRow("copy without id") << Refusal([=](KelvaraDatabase& d) {
        ProjectRepository(d).cloneDeep(withoutId, "کپی", true);
    }) << "Project id is required.";
    QTest::newRow("rebar update without id")
        << Refusal([=](KelvaraDatabase& d) { RebarRepository(d).update(rowWithoutId); })
        << "شناسه میلگرد برای ویرایش الزامی است.";

    // Both node name paths share the same limit message; 101 characters is one over the 100
    // allowed.
    const QString nodeTooLong = QStringLiteral("نام بخش نباید بیشتر از ۱۰۰ کاراکتر باشد.");
    QTest::newRow("node name too long")
        << Refusal([](KelvaraDatabase& d) { LayerRepository(d).create(1, std::nullopt, QString(101, u'ط')); })
        << nodeTooLong;
    QTest::newRow("node rename too long")
        << Refusal([](KelvaraDatabase& d) { LayerRepository(d).updateName(1, QString(101, u'ط')); })
        << nodeTooLong;
    // 151 characters, one over the 150-character project name limit.
    KelvaraProject longName = newProject(QString(151, u'ب'));
    const QString nameTooLong = QStringLiteral("نام پروژه نباید بیشتر از ۱۵۰ کاراکتر باشد.");
    QTest::newRow("project name too long")
        << Refusal([=](KelvaraDatabase& d) { ProjectRepository(d).create(longName); }) << nameTooLong;
    KelvaraProject longEmployer = newProject("برج");
    // The id is set so update passes its id check and the employer length is what fails.
    longEmployer.id = 1;
    longEmployer.employer = QString(151, u'ک');
    QTest::newRow("employer too long on update")
        << Refusal([=](KelvaraDatabase& d) { ProjectRepository(d).update(longEmployer); })
        << QStringLiteral("کارفرما نباید بیشتر از ۱۵۰ کاراکتر باشد.");
    KelvaraProject withId = newProject("برج");
    withId.id = 1;
    // The copy name is checked against the same 150-character project name limit, with the same
    // message.
    QTest::newRow("copy name too long") << Refusal([=](KelvaraDatabase& d) {
        ProjectRepository(d).cloneDeep(withId, QString(151, u'ب'), true);
    }) << nameTooLong;
}

void TestRepositories::refusedBeforeAnyStatement()
{
    QFETCH(Refusal, call);
    QFETCH(QString, message);
    // A database that cannot even be opened: reaching it would fail differently.
    KelvaraDatabase unreachable(m_dir->filePath("no/such/folder/kelvara.db"));
    try {
        call(unreachable);
        QFAIL("accepted");
    } catch (const InvalidArgumentError& error) {
        QCOMPARE(error.message(), message);
    } catch (const std::exception& error) {
        QFAIL(qPrintable(QStringLiteral("reached the database: ") + QString::fromUtf8(error.what())));
    }
    // The database was never opened, which confirms the validation happened before any statement.
    QVERIFY(!unreachable.isOpen());
}

void TestRepositories::idsBelowOneTouchNothing()
{
    // Rows that do carry ids 0 and -1, so a query would find them.
    SqlConnection& c = db();
    // Inserted directly so rows with ids 0 and -1 really exist; the placeholder times only need to
    // satisfy the columns.
    c.execute("INSERT INTO projects (id, name, created_at, updated_at) VALUES (-1, 'p', 'x', 'x')");
    c.execute("INSERT INTO project_nodes (id, project_id, name, created_at, updated_at) VALUES (0, -1, 'n', "
              "'x', 'x')");
    c.execute("INSERT INTO rebar_items (id, project_id, node_id, diameter, quantity, length, unit_weight,"
              " total_length, total_weight, created_at, updated_at) VALUES (0, -1, 0, 12, 1, 1, 1, 1, 1, "
              "'x', 'x')");

    // Each lookup or removal with an id below one returns empty or zero even though a matching row
    // is present, so such ids are rejected before any query.
    QVERIFY(m_rebars->getByNode(0).empty());
    QVERIFY(m_rebars->getByNode(-5).empty());
    QVERIFY(m_rebars->getByProject(-1).empty());
    QVERIFY(m_rebars->getByProject(0).empty());
    QCOMPARE(m_rebars->remove(0), 0);
    QCOMPARE(m_rebars->remove(-1), 0);
    // The row with id 0 survived remove(0).
    QCOMPARE(count(c, "rebar_items"), qint64(1));

    // None of them needs the database at all.
    KelvaraDatabase unreachable(m_dir->filePath("no/such/folder/kelvara.db"));
    RebarRepository offline(unreachable);
    QVERIFY(offline.getByNode(0).empty());
    QVERIFY(offline.getByProject(-1).empty());
    QCOMPARE(offline.remove(0), 0);
    QVERIFY(!unreachable.isOpen());
}

void TestRepositories::rebarCreateAppends()
{
    const qint64 project = m_projects->create(newProject("برج"));
    const qint64 node = m_layers->create(project, std::nullopt, "ستون");
    const qint64 other = m_layers->create(project, std::nullopt, "تیر");

    KelvaraRebarItem item = newRow(project, node, 12, 4);
    // The given id and sort order are not stored: the new id comes from the table and the order is
    // computed per node.
    item.id = 777;      // ignored
    item.sortOrder = 7; // ignored
    const qint64 a = m_rebars->create(item);
    const qint64 b = m_rebars->create(item);
    const qint64 c = m_rebars->create(item);
    // Ids grow with each insert and none equals the supplied 777.
    QVERIFY(a != 777 && a < b && b < c);
    item.nodeId = other;
    m_rebars->create(item);

    QList<qint64> orders;
    for (const KelvaraRebarItem& row : m_rebars->getByNode(node))
        orders << row.sortOrder;
    QCOMPARE(orders, QList<qint64>({0, 1, 2}));
    // The row on another node starts again at order 0, since orders count per node.
    QCOMPARE(m_rebars->getByNode(other).front().sortOrder, qint64(0));

    // Every other value is stored as the item holds it.
    KelvaraRebarItem expected = newRow(project, node, 12, 4);
    expected.id = a;
    expected.createdAt = expected.updatedAt = kStart;
    QCOMPARE(describe(m_rebars->getByNode(node).front()), describe(expected));

    // New rows go after the largest order, wherever that row stands by id.
    db().execute("UPDATE rebar_items SET sort_order = 9 WHERE id = ?", {sqlArg(a)});
    const qint64 d = m_rebars->create(newRow(project, node, 16, 1));
    QCOMPARE(m_rebars->getByNode(node).back().id, std::optional<qint64>(d));
    // The new row takes largest order plus one: 9 + 1 = 10, and therefore sorts last.
    QCOMPARE(m_rebars->getByNode(node).back().sortOrder, qint64(10));

    // Equal orders fall back to the id, for one node and for the whole project.
    db().execute("UPDATE rebar_items SET sort_order = 0");
    const auto ids = [](const std::vector<KelvaraRebarItem>& rows) {
        QList<qint64> list;
        for (const KelvaraRebarItem& row : rows)
            list << *row.id;
        return list;
    };
    QCOMPARE(ids(m_rebars->getByNode(node)), QList<qint64>({a, b, c, d}));
    QCOMPARE(ids(m_rebars->getByProject(project)), QList<qint64>({a, b, c, c + 1, d}));
}

void TestRepositories::rebarCreateManyAppends()
{
    const qint64 project = m_projects->create(newProject("برج"));
    const qint64 column = m_layers->create(project, std::nullopt, "ستون");
    const qint64 beam = m_layers->create(project, std::nullopt, "تیر");
    // The column node gets two rows with orders 0 and 1; the first is then raised to 6, so the
    // column's largest order is 6.
    const qint64 first = m_rebars->create(newRow(project, column, 10, 1));
    m_rebars->create(newRow(project, column, 10, 2));
    db().execute("UPDATE rebar_items SET sort_order = 6 WHERE id = ?", {sqlArg(first)});
    // An empty batch returns no ids and changes nothing.
    QVERIFY(m_rebars->createMany({}).empty());

    // Rows of two nodes interleaved: each node continues from its own largest order, in the order given.
    m_clock->advanceMs(2500);
    std::vector<KelvaraRebarItem> items;
    for (int i = 0; i < 5; ++i) {
        // Even indexes go to the column node and odd ones to the beam node; diameter 12 + i and
        // quantity i + 1 make every row different.
        KelvaraRebarItem item = newRow(project, i % 2 ? beam : column, 12 + i, i + 1);
        item.id = 900 + i;   // ignored
        item.sortOrder = 42; // ignored
        // A quote inside the text checks that values are bound, not spliced into SQL.
        item.description = QStringLiteral("ردیف '%1'").arg(i);
        items.push_back(item);
    }
    const std::vector<qint64> ids = m_rebars->createMany(items);
    QCOMPARE(ids.size(), items.size());
    // Ids are returned in the order the items were given and all come after the existing rows.
    QVERIFY(std::is_sorted(ids.begin(), ids.end()) && ids.front() > first);

    // Column rows (i = 0, 2, 4) continue from the column's largest order 6 as 7, 8, 9; beam rows
    // (i = 1, 3) start at 0 and 1, because the beam node had no rows.
    const QList<qint64> expectedOrders = {7, 0, 8, 1, 9};
    for (size_t i = 0; i < items.size(); ++i) {
        const auto stored = m_rebars->getByNode(items[i].nodeId);
        const auto row = std::find_if(stored.begin(), stored.end(),
                                      [&](const KelvaraRebarItem& r) { return r.id == ids[i]; });
        QVERIFY(row != stored.end());
        KelvaraRebarItem expected = items[i];
        expected.id = ids[i];
        expected.sortOrder = expectedOrders[int(i)];
        expected.createdAt = expected.updatedAt = m_clock->now();
        QCOMPARE(describe(*row), describe(expected));
    }
    // A later single row still goes last.
    const qint64 after = m_rebars->create(newRow(project, column, 8, 1));
    QCOMPARE(m_rebars->getByNode(column).back().id, std::optional<qint64>(after));
    QCOMPARE(m_rebars->getByNode(column).back().sortOrder, qint64(10));
}

void TestRepositories::rebarCreateManyStoresNoneOnFailure()
{
    const qint64 project = m_projects->create(newProject("برج"));
    const qint64 node = m_layers->create(project, std::nullopt, "ستون");
    m_rebars->create(newRow(project, node, 10, 1));
    const qint64 before = count(db(), "rebar_items");

    // The last row names a node that does not exist.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             m_rebars->createMany({newRow(project, node, 12, 1), newRow(project, node, 14, 1),
                                                   newRow(project, 999999, 16, 1)}));
    QCOMPARE(count(db(), "rebar_items"), before);
    // No transaction is left open after the failure, so the next statement on the connection
    // starts clean.
    QVERIFY(!db().inTransaction());

    // Inside the caller's transaction: the caller's failure takes the rows back too.
    try {
        // The batch succeeds inside the caller's transaction and then the caller throws; rolling
        // back the outer transaction also discards the batch's row.
        db().transaction([&] {
            QCOMPARE(m_rebars->createMany({newRow(project, node, 12, 1)}).size(), size_t(1));
            throw StateError(QStringLiteral("بعد از ذخیره"));
        });
    } catch (const StateError&) {
    }
    QCOMPARE(count(db(), "rebar_items"), before);
    QCOMPARE(m_rebars->getByNode(node).size(), size_t(1));
}

void TestRepositories::updatesKeepCreationTime()
{
    // t0 is the text of the start time; both project times must equal it right after creation.
    const QString t0 = IsoTime::format(kStart);
    const qint64 projectId = m_projects->create(newProject("برج"));
    KelvaraProject project = *m_projects->getById(projectId);
    QCOMPARE(iso(project.createdAt), t0);
    QCOMPARE(iso(project.updatedAt), t0);
    const qint64 node = m_layers->create(projectId, std::nullopt, "ستون");
    const qint64 rowId = m_rebars->create(newRow(projectId, node, 12, 4));

    m_clock->advanceMs(90'000);
    const QString t1 = IsoTime::format(m_clock->now());
    project.name = "برج B";
    project.consultant = "مشاور";
    // A creation time in the record is ignored by update; the stored one stays t0 while the update
    // time becomes t1, 90 seconds later.
    project.createdAt = kStart.addYears(-3); // not written
    QCOMPARE(m_projects->update(project), 1);
    const KelvaraProject updated = *m_projects->getById(projectId);
    QCOMPARE(updated.name, QStringLiteral("برج B"));
    QCOMPARE(updated.consultant, QStringLiteral("مشاور"));
    QCOMPARE(iso(updated.createdAt), t0);
    QCOMPARE(iso(updated.updatedAt), t1);

    m_clock->advanceMs(1);
    const QString t2 = IsoTime::format(m_clock->now());
    KelvaraRebarItem row = m_rebars->getByNode(node).front();
    const qint64 otherNode = m_layers->create(projectId, std::nullopt, "تیر");
    // Clearing the creation time in the record does not clear the stored one either.
    row.createdAt.reset();
    row.quantity = 9;
    row.nodeId = otherNode;
    // Unlike create, update stores the given sort order and node, so the row moves to the other
    // node with order 5.
    row.sortOrder = 5;
    QCOMPARE(m_rebars->update(row), 1);
    QVERIFY(m_rebars->getByNode(node).empty());
    const KelvaraRebarItem moved = m_rebars->getByNode(otherNode).front();
    QCOMPARE(moved.id, std::optional<qint64>(rowId));
    QCOMPARE(moved.quantity, qint64(9));
    QCOMPARE(moved.sortOrder, qint64(5));
    QCOMPARE(iso(moved.createdAt), t0);
    QCOMPARE(iso(moved.updatedAt), t2);

    // Renaming a node moves the node's time only; the project's stays.
    m_clock->advanceMs(1000);
    QCOMPARE(m_layers->updateName(node, "ستون C1"), 1);
    // Reads both node times as one text to check that the creation time stays t0 while the update
    // time moves to the clock's current value.
    const QString nodeTimes = "SELECT created_at || ' ' || updated_at FROM project_nodes WHERE id = ?";
    QCOMPARE(text(db(), nodeTimes, node), t0 + ' ' + IsoTime::format(m_clock->now()));
    // The project's update time is still t1, so renaming a node does not touch its project.
    QCOMPARE(iso(m_projects->getById(projectId)->updatedAt), t1);

    // Updating a row that is not there changes nothing.
    row.id = 4242;
    QCOMPARE(m_rebars->update(row), 0);
    project.id = 4242;
    QCOMPARE(m_projects->update(project), 0);
}

void TestRepositories::getAllOrder()
{
    const qint64 a = m_projects->create(newProject("الف"));
    // The clock is advanced only before b, so b and c share one update time while a is one
    // millisecond older.
    m_clock->advanceMs(1);
    const qint64 b = m_projects->create(newProject("ب"));
    const qint64 c = m_projects->create(newProject("پ")); // same time as b
    const auto names = [&] {
        QStringList list;
        for (const KelvaraProject& p : m_projects->getAll())
            list << p.name;
        return list;
    };
    // Newest update first; b and c tie on time and c, the larger id, comes first.
    QCOMPARE(names(), QStringList({"پ", "ب", "الف"}));

    m_clock->advanceMs(1);
    // Saving a unchanged still sets its update time to now, which moves it to the front.
    m_projects->update(*m_projects->getById(a));
    QCOMPARE(names(), QStringList({"الف", "پ", "ب"}));
    // Millisecond texts keep time order even across a day and a year.
    m_clock->set(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 5)));
    m_projects->update(*m_projects->getById(b));
    QCOMPARE(names(), QStringList({"ب", "الف", "پ"}));

    QVERIFY(!m_projects->getById(9999));
    QCOMPARE(m_projects->getById(c)->name, QStringLiteral("پ"));
}

void TestRepositories::deleteCascades()
{
    const qint64 project = m_projects->create(newProject("برج"));
    const qint64 other = m_projects->create(newProject("پل"));
    const qint64 top = m_layers->create(project, std::nullopt, "طبقه");
    const qint64 mid = m_layers->create(project, top, "ستون‌ها");
    const qint64 leaf = m_layers->create(project, mid, "C1");
    const qint64 sibling = m_layers->create(project, std::nullopt, "بام");
    const qint64 otherNode = m_layers->create(other, std::nullopt, "عرشه");
    // Five rows in the project: one each on top, mid and sibling and two on leaf, plus one row in
    // the other project below.
    for (qint64 node : {top, mid, leaf, leaf, sibling})
        m_rebars->create(newRow(project, node, 12, 1));
    m_rebars->create(newRow(other, otherNode, 20, 2));

    // A node takes its subtree and their rows; the sibling stays.
    QCOMPARE(m_layers->remove(top), 1);
    // The sibling keeps its order 1; the remaining orders are not renumbered.
    QCOMPARE(tree(project), QStringList({"بام #1"}));
    QCOMPARE(m_rebars->getByProject(project).size(), size_t(1));
    QCOMPARE(m_layers->remove(top), 0);

    // A project takes everything of its own and nothing else.
    QCOMPARE(m_projects->remove(project), 1);
    QVERIFY(!m_projects->getById(project));
    QVERIFY(m_layers->getAllByProject(project).empty());
    QVERIFY(m_rebars->getByProject(project).empty());
    // Only the other project's node and row remain in the whole database.
    QCOMPARE(count(db(), "project_nodes"), qint64(1));
    QCOMPARE(count(db(), "rebar_items"), qint64(1));
    QCOMPARE(m_rebars->getByProject(other).front().nodeId, otherNode);

    const qint64 rowId = *m_rebars->getByProject(other).front().id;
    QCOMPARE(m_rebars->remove(rowId), 1);
    // A second removal of the same row reports zero, as does removing a project that is already
    // gone.
    QCOMPARE(m_rebars->remove(rowId), 0);
    QCOMPARE(m_projects->remove(project), 0);
}

void TestRepositories::cloneWithoutRows()
{
    const qint64 source = m_projects->create(newProject("برج"));
    const qint64 a = m_layers->create(source, std::nullopt, "A");
    const qint64 b = m_layers->create(source, std::nullopt, "B");
    const qint64 a1 = m_layers->create(source, a, "A1");
    m_layers->create(source, a, "A2");
    m_layers->create(source, a1, "A1x");
    m_layers->create(source, b, "B1");
    // A node whose parent has a larger id (moved in the tree), so one pass is not enough.
    const qint64 late = m_layers->create(source, std::nullopt, "late");
    db().execute("UPDATE project_nodes SET parent_id = ? WHERE id = ?", {sqlArg(late), sqlArg(a)});
    m_rebars->create(newRow(source, a1, 12, 3));

    KelvaraProject record = *m_projects->getById(source);
    // The record passed to cloneDeep is used as given, so the copy gets the changed employer while
    // the stored source keeps its own.
    record.employer = "کارفرمای جدید"; // the copy takes the record as given
    m_clock->advanceMs(5000);
    const QString now = IsoTime::format(m_clock->now());
    // includeRebars is false, so the row on A1 is not copied.
    const qint64 copy = m_projects->cloneDeep(record, "برج (کپی)", false);

    QVERIFY(copy != source);
    const KelvaraProject copied = *m_projects->getById(copy);
    QCOMPARE(copied.name, QStringLiteral("برج (کپی)"));
    QCOMPARE(copied.employer, QStringLiteral("کارفرمای جدید"));
    QCOMPARE(copied.contractDate, record.contractDate);
    QCOMPARE(iso(copied.createdAt), now);
    QCOMPARE(iso(copied.updatedAt), now);

    // B keeps order 1 and late order 2 at the top; A keeps order 0 under late; the copy must
    // reproduce the same tree and orders.
    const QStringList expectedTree = {"B #1",      "  B1 #0",      "late #2",  "  A #0",
                                      "    A1 #0", "      A1x #0", "    A2 #1"};
    QCOMPARE(tree(source), expectedTree);
    QCOMPARE(tree(copy), expectedTree);
    QVERIFY(m_rebars->getByProject(copy).empty());
    // Every copied node belongs to the copy and carries the copy time, not the source times.
    for (const KelvaraProjectNode& node : m_layers->getAllByProject(copy)) {
        QCOMPARE(node.projectId, copy);
        QCOMPARE(iso(node.createdAt), now);
        QCOMPARE(iso(node.updatedAt), now);
    }
    // The source is left as it was.
    QCOMPARE(m_projects->getById(source)->employer, QStringLiteral("کارفرما"));
    QCOMPARE(m_rebars->getByProject(source).size(), size_t(1));

    // Siblings of equal order: inserted from the end of the list, so their id order turns round.
    const qint64 plain = m_projects->create(newProject("ساده"));
    m_layers->create(plain, std::nullopt, "X");
    m_layers->create(plain, std::nullopt, "Y");
    // Both top-level nodes get order 0, so only the id decides their display order.
    db().execute("UPDATE project_nodes SET sort_order = 0 WHERE project_id = ?", {sqlArg(plain)});
    const qint64 plainCopy = m_projects->cloneDeep(*m_projects->getById(plain), "ساده ۲", true);
    QCOMPARE(tree(plain), QStringList({"X #0", "Y #0"}));
    // The copy shows Y before X: the copied nodes are inserted from the end of the list, so Y gets
    // the smaller new id and wins the tie.
    QCOMPARE(tree(plainCopy), QStringList({"Y #0", "X #0"}));
}

void TestRepositories::cloneWithRows()
{
    const qint64 source = m_projects->create(newProject("برج"));
    const qint64 other = m_projects->create(newProject("پل"));
    const qint64 top = m_layers->create(source, std::nullopt, "طبقه");
    const qint64 col = m_layers->create(source, top, "ستون");
    const qint64 beam = m_layers->create(source, top, "تیر");
    const qint64 roof = m_layers->create(source, std::nullopt, "بام");
    const qint64 otherNode = m_layers->create(other, std::nullopt, "عرشه");
    // Rows spread over the levels, with varied values and orders.
    struct Planned {
        qint64 node;
        double diameter;
        qint64 quantity;
    };
    // Six rows over three levels of the source, with diameters and quantities that differ, and
    // usage and spacing derived from the diameter so rows stay distinct.
    for (const Planned& s : {Planned{col, 16, 10}, Planned{beam, 12, 7}, Planned{col, 25, 4},
                             Planned{top, 8, 30}, Planned{roof, 10, 2}, Planned{col, 14, 1}}) {
        KelvaraRebarItem item = newRow(source, s.node, s.diameter, s.quantity);
        item.usage = QStringLiteral("u'%1").arg(s.diameter);
        item.spacing = s.diameter / 4;
        m_rebars->create(item);
    }
    // A row in another project, which must neither be copied nor lost.
    m_rebars->create(newRow(other, otherNode, 20, 1));

    m_clock->advanceMs(60'000);
    const QString now = IsoTime::format(m_clock->now());
    const qint64 copy = m_projects->cloneDeep(*m_projects->getById(source), "برج ۲", true);

    const auto sourcePaths = nodePaths(source);
    const auto copyPaths = nodePaths(copy);
    const auto sourceRows = m_rebars->getByProject(source);
    const auto copyRows = m_rebars->getByProject(copy);
    QCOMPARE(copyRows.size(), sourceRows.size());
    QCOMPARE(sourceRows.size(), size_t(6));
    qint64 previousId = 0;
    // getByProject orders by sort order then id, so the i-th copied row is expected to match the
    // i-th source row.
    for (size_t i = 0; i < sourceRows.size(); ++i) {
        const KelvaraRebarItem& from = sourceRows[i];
        const KelvaraRebarItem& to = copyRows[i];
        QCOMPARE(to.projectId, copy);
        QVERIFY(copyPaths.count(to.nodeId));
        // Nodes are matched by their path of names and orders, since the copy has new node ids.
        QCOMPARE(copyPaths.at(to.nodeId), sourcePaths.at(from.nodeId));
        QVERIFY2(*to.id > previousId, "copied rows keep the source order in their ids");
        previousId = *to.id;
        QCOMPARE(iso(to.createdAt), now);
        QCOMPARE(iso(to.updatedAt), now);
        // Copies the ids, node and times from the source row so the typed column lists compare
        // every other field.
        KelvaraRebarItem same = to;
        same.id = from.id;
        same.projectId = from.projectId;
        same.nodeId = from.nodeId;
        same.createdAt = from.createdAt;
        same.updatedAt = from.updatedAt;
        QCOMPARE(describe(same), describe(from));
    }
    // Rows of each copied node, as the editor reads them, match the source node's rows.
    for (const auto& [copyNode, path] : copyPaths) {
        const auto sourceNode = std::find_if(sourcePaths.begin(), sourcePaths.end(),
                                             [&](const auto& entry) { return entry.second == path; });
        QVERIFY(sourceNode != sourcePaths.end());
        QCOMPARE(m_rebars->getByNode(copyNode).size(), m_rebars->getByNode(sourceNode->first).size());
    }
    QCOMPARE(m_rebars->getByProject(other).size(), size_t(1));
    // 6 source rows + 6 copies + 1 row of the other project = 13.
    QCOMPARE(count(db(), "rebar_items"), qint64(13));
}

// A copy of many rows writes its pages once, at the commit: none is spilled to the file before, which
// would write it twice. The connection's own cache size is back afterwards.
void TestRepositories::cloneOfManyRowsWorksInTheCache()
{
    // Only the name is set; the other project fields stay at their defaults.
    KelvaraProject record;
    record.name = QStringLiteral("برج بزرگ");
    const qint64 source = m_projects->create(record);
    std::vector<qint64> nodes;
    for (int n = 0; n < 40; ++n)
        nodes.push_back(m_layers->create(source, std::nullopt, QStringLiteral("طبقه %1").arg(n)));
    std::vector<KelvaraRebarItem> rows;
    // 30000 rows spread round-robin over 40 top-level nodes; diameters run 8 to 30 in steps of 2
    // and quantities 1 to 40.
    for (int i = 0; i < 30000; ++i) {
        KelvaraRebarItem item = newRow(source, nodes[size_t(i) % nodes.size()], 8 + 2 * (i % 12), 1 + i % 40);
        item.usage = QStringLiteral("ستون‌های کناری %1").arg(i);
        rows.push_back(item);
    }
    m_rebars->createMany(rows);
    // The cache size setting before the copy, to be compared afterwards.
    const qint64 cacheBefore = *sqlInt(db().scalar(QStringLiteral("PRAGMA cache_size")));

    int spilled = 0;
    int highest = 0;
    // The last argument 1 resets the spill counter, so the second call reports only spills that
    // happened during cloneDeep.
    QCOMPARE(sqlite3_db_status(db().handle(), SQLITE_DBSTATUS_CACHE_SPILL, &spilled, &highest, 1), SQLITE_OK);
    const qint64 copy = m_projects->cloneDeep(*m_projects->getById(source), QStringLiteral("کپی"), true);
    QCOMPARE(sqlite3_db_status(db().handle(), SQLITE_DBSTATUS_CACHE_SPILL, &spilled, &highest, 1), SQLITE_OK);
    // No page was written out of the cache before commit during the copy.
    QCOMPARE(spilled, 0);
    QCOMPARE(m_rebars->getByProject(copy).size(), rows.size());
    // The cache size is the same afterwards as before.
    QCOMPARE(*sqlInt(db().scalar(QStringLiteral("PRAGMA cache_size"))), cacheBefore);
}

void TestRepositories::cloneRefusesBrokenStructure_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<bool>("includeRebars");
    QTest::addColumn<QString>("message");
    // Two expected messages: one for broken links between nodes and one for a row that is not
    // attached to a valid node of the project.
    const QString structure = QStringLiteral("ساختار پروژه قابل کپی نیست؛ ارتباط بین شاخه‌ها نامعتبر "
                                             "است.");
    const QString rebar = QStringLiteral("یکی از اطلاعات میلگرد به ساختار پروژه معتبر متصل نیست.");
    // Node ids of a project in id order; scalar() on it returns the smallest.
    const QString nodesOf = QStringLiteral("SELECT id FROM project_nodes WHERE project_id = ? ORDER BY id");

    // Every non-top node of the project is pointed at the other project's node.
    QTest::newRow("parent in another project") << Damage([=](SqlConnection& c, qint64 p, qint64 o) {
        const qint64 foreign = *sqlInt(c.scalar(nodesOf, {sqlArg(o)}));
        c.execute("UPDATE project_nodes SET parent_id = ? WHERE project_id = ? AND parent_id IS NOT NULL",
                  {sqlArg(foreign), sqlArg(p)});
    }) << false << structure;
    QTest::newRow("parent missing") << Damage([](SqlConnection& c, qint64 p, qint64) {
        // Foreign keys are switched off only to write a parent id that exists nowhere, then
        // switched back on.
        c.execute("PRAGMA foreign_keys = OFF");
        c.execute(
            "UPDATE project_nodes SET parent_id = 999999 WHERE project_id = ? AND parent_id IS NOT NULL",
            {sqlArg(p)});
        c.execute("PRAGMA foreign_keys = ON");
    }) << true << structure;
    QTest::newRow("two-node cycle") << Damage([=](SqlConnection& c, qint64 p, qint64) {
        const auto ids = c.query(nodesOf, {sqlArg(p)});
        // The first two nodes by id are the top node and its child, so making the top node's
        // parent its own child closes a two-node loop.
        const qint64 first = *sqlInt(ids[0].at(0));
        const qint64 second = *sqlInt(ids[1].at(0)); // child of first
        c.execute("UPDATE project_nodes SET parent_id = ? WHERE id = ?", {sqlArg(second), sqlArg(first)});
    }) << true << structure;
    QTest::newRow("own parent") << Damage([=](SqlConnection& c, qint64 p, qint64) {
        // The node with the largest id is set as its own parent.
        const qint64 last = *sqlInt(c.query(nodesOf, {sqlArg(p)}).back().at(0));
        c.execute("UPDATE project_nodes SET parent_id = id WHERE id = ?", {sqlArg(last)});
    }) << false << structure;
    QTest::newRow("row on a node of another project") << Damage([=](SqlConnection& c, qint64 p, qint64 o) {
        const qint64 foreign = *sqlInt(c.scalar(nodesOf, {sqlArg(o)}));
        // The project's last row by id is moved onto the other project's node; this case copies
        // rows so the row is read.
        c.execute("UPDATE rebar_items SET node_id = ? WHERE id = (SELECT MAX(id) FROM rebar_items"
                  " WHERE project_id = ?)",
                  {sqlArg(foreign), sqlArg(p)});
    }) << true << rebar;
}

void TestRepositories::cloneRefusesBrokenStructure()
{
    QFETCH(Damage, damage);
    QFETCH(bool, includeRebars);
    QFETCH(QString, message);

    const qint64 source = m_projects->create(newProject("برج"));
    const qint64 other = m_projects->create(newProject("پل"));
    m_layers->create(other, std::nullopt, "عرشه");
    const qint64 top = m_layers->create(source, std::nullopt, "طبقه");
    const qint64 col = m_layers->create(source, top, "ستون");
    const qint64 c1 = m_layers->create(source, col, "C1");
    // This top-level node is valid and its copy would be written before the broken part is
    // reached, so a leftover node would show the copy was not undone.
    m_layers->create(source, std::nullopt, "بام"); // copied before the failure shows
    for (qint64 node : {top, col, c1})
        m_rebars->create(newRow(source, node, 12, 2));
    damage(db(), source, other);

    // Counts of all three tables plus the autoincrement counters; comparing the counters shows a
    // failed copy did not consume ids either.
    const auto snapshot = [&] {
        return QStringList{
            QString::number(count(db(), "projects")), QString::number(count(db(), "project_nodes")),
            QString::number(count(db(), "rebar_items")),
            sqlText(db().scalar("SELECT group_concat(name || '=' || seq) FROM sqlite_sequence"))
                .value_or(QString())};
    };
    const QStringList before = snapshot();
    try {
        m_projects->cloneDeep(*m_projects->getById(source), "کپی", includeRebars);
        QFAIL("broken structure copied");
    } catch (const StateError& error) {
        QCOMPARE(error.message(), message);
    }
    // Nothing changed, and no transaction was left open.
    QCOMPARE(snapshot(), before);
    QVERIFY(!db().inTransaction());

    // The connection is usable afterwards, and the next project takes the next id.
    const qint64 next = m_projects->create(newProject("بعدی"));
    // The next project id follows directly on the existing ones, so the failed copy did not use up
    // an id.
    QCOMPARE(next, other + 1);
    // Only the rebar damage leaves the node tree intact, so only there a copy without rows must
    // succeed and match the source tree.
    if (message == QStringLiteral("یکی از اطلاعات میلگرد به ساختار پروژه معتبر متصل نیست.")) {
        // Without rows the broken row is never read.
        const qint64 copy = m_projects->cloneDeep(*m_projects->getById(source), "کپی", false);
        QCOMPARE(tree(copy), tree(source));
    }
}

void TestRepositories::projectTextLimits_data()
{
    using F = ProjectRules::ProjectField;
    QTest::addColumn<F>("field");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("message");
    QTest::newRow("name") << F::name << 150 << QStringLiteral("نام پروژه نباید بیشتر از ۱۵۰ کاراکتر باشد.");
    QTest::newRow("employer") << F::employer << 150
                              << QStringLiteral("کارفرما نباید بیشتر از ۱۵۰ کاراکتر باشد.");
    QTest::newRow("consultant") << F::consultant << 150
                                << QStringLiteral("مشاور نباید بیشتر از ۱۵۰ کاراکتر باشد.");
    QTest::newRow("contractor") << F::contractor << 150
                                << QStringLiteral("پیمانکار نباید بیشتر از ۱۵۰ کاراکتر باشد.");
    QTest::newRow("resident supervisor")
        << F::residentSupervisor << 150 << QStringLiteral("ناظر مقیم نباید بیشتر از ۱۵۰ کاراکتر باشد.");
    QTest::newRow("contract number") << F::contractNumber << 50
                                     << QStringLiteral("شماره قرارداد نباید بیشتر از ۵۰ کاراکتر باشد.");
}

// A text of exactly the limit is stored, also with white space around it; one character more is
// refused with the field's name, by the rules the form shows and by the store, and nothing is written.
void TestRepositories::projectTextLimits()
{
    QFETCH(ProjectRules::ProjectField, field);
    QFETCH(int, limit);
    QFETCH(QString, message);
    // The limit the form rules report must equal the limit in the data row.
    QCOMPARE(ProjectRules::maxLength(field), limit);
    const auto with = [&](const QString& value) {
        KelvaraProject project = newProject("برج");
        // fieldValue gives the field selected by the data row, so one test body covers every text
        // field.
        const_cast<QString&>(ProjectRules::fieldValue(project, field)) = value;
        return project;
    };
    // Persian letters with a non-joiner, as names are written: every UTF-16 unit counts.
    const QString atLimit = QString(QStringLiteral("می‌") + QString(limit, u'ن')).left(limit);

    // Spaces and a tab around a text of exactly the limit are accepted by the rules and by create.
    const KelvaraProject fits = with(QStringLiteral("  ") + atLimit + QStringLiteral(" \t"));
    QVERIFY(ProjectRules::check(fits).empty());
    const qint64 id = m_projects->create(fits);
    // Compared after trimming, so the stored text must hold the same characters at the limit.
    QCOMPARE(ProjectRules::fieldValue(*m_projects->getById(id), field).trimmed(), atLimit);

    // One unit over the limit must produce exactly one error, naming this field with its message.
    KelvaraProject over = with(atLimit + u'ن');
    const std::vector<ProjectRules::FieldError> errors = ProjectRules::check(over);
    QCOMPARE(errors.size(), size_t(1));
    QCOMPARE(errors.front().field, field);
    QCOMPARE(errors.front().message, message);
    // Both create and update must refuse the same text with the same message.
    for (const auto& write : std::initializer_list<std::function<void()>>{[&] { m_projects->create(over); },
                                                                          [&] {
                                                                              over.id = id;
                                                                              m_projects->update(over);
                                                                          }}) {
        try {
            write();
            QFAIL("a text over the limit was stored");
        } catch (const InvalidArgumentError& error) {
            QCOMPARE(error.message(), message);
        }
    }
    // Only the first project exists and its field still holds the text at the limit, so neither
    // refused write was stored.
    QCOMPARE(count(db(), "projects"), qint64(1));
    QCOMPARE(ProjectRules::fieldValue(*m_projects->getById(id), field).trimmed(), atLimit);
}

void TestRepositories::contractDateMustBeAJalaliDay_data()
{
    QTest::addColumn<QString>("date");
    // An empty expected message means the date is accepted; an empty or blank date is allowed.
    QTest::addColumn<QString>("message"); // empty: accepted
    const QString shape =
        QStringLiteral("تاریخ قرارداد باید به شکل سال/ماه/روز و به تقویم شمسی باشد، مثلاً ۱۴۰۳/۰۵/۲۵.");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blank") << QStringLiteral("   ") << QString();
    // Persian and Latin digits are both accepted in year/month/day form.
    QTest::newRow("Persian digits") << QStringLiteral("۱۴۰۵/۰۵/۲۵") << QString();
    QTest::newRow("Latin digits") << QStringLiteral("1403/05/12") << QString();
    // Day 30 of the twelfth month is valid only in a leap year; the next row and the common-year
    // row below check both sides.
    QTest::newRow("Esfand 30 of leap 1403") << QStringLiteral("۱۴۰۳/۱۲/۳۰") << QString();
    QTest::newRow("Esfand 29 of 1404") << QStringLiteral("1404/12/29") << QString();
    QTest::newRow("month 13, day 40")
        << QStringLiteral("۱۴۰۳/۱۳/۴۰")
        << QStringLiteral("تاریخ قرارداد معتبر نیست: ماه باید از ۱ تا ۱۲ باشد.");
    QTest::newRow("month 0") << QStringLiteral("1403/0/12")
                             << QStringLiteral("تاریخ قرارداد معتبر نیست: ماه باید از ۱ تا ۱۲ باشد.");
    QTest::newRow("Esfand 30 of common 1404")
        << QStringLiteral("۱۴۰۴/۱۲/۳۰")
        << QStringLiteral("تاریخ قرارداد معتبر نیست: اسفند سال ۱۴۰۴ فقط ۲۹ روز دارد.");
    QTest::newRow("Mehr 31") << QStringLiteral("1403/07/31")
                             << QStringLiteral("تاریخ قرارداد معتبر نیست: مهر فقط ۳۰ روز دارد.");
    QTest::newRow("Tir 32") << QStringLiteral("1403/04/32")
                            << QStringLiteral("تاریخ قرارداد معتبر نیست: تیر فقط ۳۱ روز دارد.");
    // A zero day, words and a day-first order all fail the shape check rather than a range check.
    QTest::newRow("day 0") << QStringLiteral("1403/04/00") << shape;
    QTest::newRow("words") << QStringLiteral("اردیبهشت ۱۴۰۴") << shape;
    QTest::newRow("day first") << QStringLiteral("25/05/1403") << shape;
}

void TestRepositories::contractDateMustBeAJalaliDay()
{
    QFETCH(QString, date);
    QFETCH(QString, message);
    KelvaraProject project = newProject("برج");
    project.contractDate = date;
    const std::vector<ProjectRules::FieldError> errors = ProjectRules::check(project);
    // contractDateError and ProjectRules::check must agree: the same message, and one error on the
    // contract date field when the message is non-empty.
    QCOMPARE(ProjectRules::contractDateError(date).value_or(QString()), message);
    if (message.isEmpty()) {
        QVERIFY(errors.empty());
    } else {
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors.front().field, ProjectRules::ProjectField::contractDate);
        QCOMPARE(errors.front().message, message);
    }
}

void TestRepositories::nodeNameLimit()
{
    const qint64 project = m_projects->create(newProject("برج"));
    // Four letters and a non-joiner make five UTF-16 units, plus 95 gives exactly 100, which the
    // next line asserts.
    const QString atLimit = QStringLiteral("طبقه‌") + QString(95, u'ی');
    QCOMPARE(atLimit.size(), 100);
    // Spaces around a name at the limit are trimmed away and the name is accepted by create and by
    // rename.
    const qint64 id =
        m_layers->create(project, std::nullopt, QStringLiteral(" ") + atLimit + QStringLiteral(" "));
    QCOMPARE(m_layers->getAllByProject(project).front().name, atLimit);
    QCOMPARE(m_layers->updateName(id, QStringLiteral("\t") + atLimit), 1);
    // 101 units are refused by create and by rename, with the same message.
    for (const auto& write : std::initializer_list<std::function<void()>>{
             [&] { m_layers->create(project, std::nullopt, atLimit + u'ی'); },
             [&] { m_layers->updateName(id, atLimit + u'ی'); }}) {
        try {
            write();
            QFAIL("a node name over the limit was stored");
        } catch (const InvalidArgumentError& error) {
            QCOMPARE(error.message(), QStringLiteral("نام بخش نباید بیشتر از ۱۰۰ کاراکتر باشد."));
        }
    }
    QCOMPARE(count(db(), "project_nodes"), qint64(1));
    QCOMPARE(m_layers->getAllByProject(project).front().name, atLimit);
}

// A typical floor repeated: the branch with its levels, orders and every row, field for field.
void TestRepositories::duplicateBranchCopiesTheWholeBranch()
{
    const qint64 project = m_projects->create(newProject("برج"));
    const qint64 other = m_projects->create(newProject("پل"));
    const qint64 first = m_layers->create(project, std::nullopt, "طبقه ۱");
    const qint64 second = m_layers->create(project, std::nullopt, "طبقه ۲");
    const qint64 columns = m_layers->create(project, second, "ستون‌ها");
    const qint64 c1 = m_layers->create(project, columns, "C1");
    const qint64 beams = m_layers->create(project, second, "تیرها");
    const qint64 roof = m_layers->create(project, std::nullopt, "بام");
    const qint64 deck = m_layers->create(other, std::nullopt, "عرشه");
    // A child with a lower order than its older sibling: the copy keeps the order, not the ids.
    db().execute("UPDATE project_nodes SET sort_order = 5 WHERE id = ?", {sqlArg(columns)});

    struct Planned {
        qint64 node;
        double diameter;
        qint64 quantity;
        const char* shape;
    };
    // Eight rows: five on the branch "second" (one on second, one on columns, two on C1, one on
    // beams), two elsewhere in the project and one in the other project.
    for (const Planned& p :
         {Planned{second, 10, 4, R"({"type":"straight","a":3000})"},
          Planned{columns, 16, 10, R"({"type":"L","a":2800,"b":300})"},
          Planned{c1, 25, 4, R"({"type":"stirrup","a":400,"b":300,"hook":100})"},
          Planned{c1, 8, 30, R"({"type":"U","a":300,"b":1200,"c":300})"}, Planned{beams, 14, 7, ""},
          Planned{first, 12, 2, ""}, Planned{roof, 12, 3, ""}, Planned{deck, 20, 1, ""}}) {
        // The deck row belongs to the other project; all others belong to this project.
        KelvaraRebarItem item = newRow(p.node == deck ? other : project, p.node, p.diameter, p.quantity);
        item.shapeData = QString::fromUtf8(p.shape);
        // Spacing is 0 for diameter 8 and diameter / 4 otherwise, so copied rows also carry a real
        // zero.
        item.spacing = p.diameter == 8 ? 0 : p.diameter / 4;
        item.usage = QStringLiteral("u'%1").arg(p.diameter);
        item.description = QStringLiteral("طبقه‌ای %1").arg(p.quantity);
        m_rebars->create(item);
    }
    // The rows of C1 in an order their ids do not have.
    db().execute("UPDATE rebar_items SET sort_order = 9 WHERE node_id = ? AND diameter = 25", {sqlArg(c1)});
    const std::vector<KelvaraRebarItem> allBefore = m_rebars->getByProject(project);

    m_clock->advanceMs(60'000);
    const QString now = IsoTime::format(m_clock->now());
    const qint64 copy = m_layers->duplicateBranch(second);

    // The copy is placed right after the original with order 2 and the roof moves from 2 to 3;
    // inside the copy the orders 1 and 5 are kept.
    QCOMPARE(tree(project),
             QStringList({"طبقه ۱ #0", "طبقه ۲ #1", "  تیرها #1", "  ستون‌ها #5", "    C1 #0",
                          "طبقه ۲ - کپی #2", "  تیرها #1", "  ستون‌ها #5", "    C1 #0", "بام #3"}));
    QCOMPARE(tree(other), QStringList({"عرشه #0"}));
    const auto nodes = m_layers->getAllByProject(project);
    const KelvaraProjectNode copied =
        *std::find_if(nodes.begin(), nodes.end(),
                      [](const KelvaraProjectNode& n) { return n.name == QStringLiteral("طبقه ۲ - کپی"); });
    QCOMPARE(copied.id, std::optional<qint64>(copy));
    // The copy of a top-level node is itself top-level.
    QCOMPARE(copied.parentId, std::nullopt);
    QCOMPARE(iso(copied.createdAt), now);

    // Each copied node holds the rows of its original, in the same order, with every field but
    // the id, the node and the times the same; the copies' ids follow that order.
    const auto paths = nodePaths(project);
    // Path to id for every node outside the copy, so a copied node can find its original by path.
    std::map<QString, qint64> originalAt;
    for (const auto& [id, path] : paths) {
        if (!path.contains(QStringLiteral("کپی")))
            originalAt.emplace(path, id);
    }
    int copiedRows = 0;
    for (const KelvaraProjectNode& node : m_layers->getAllByProject(project)) {
        QString path = paths.at(*node.id);
        if (!path.contains(QStringLiteral("کپی")))
            continue;
        // Turns the copied top level in a path, name and order, into the original's, so the rest
        // of the path finds the matching original node.
        path.replace(QStringLiteral("طبقه ۲ - کپی#2"), QStringLiteral("طبقه ۲#1"));
        const auto from = m_rebars->getByNode(originalAt.at(path));
        const auto to = m_rebars->getByNode(*node.id);
        QCOMPARE(to.size(), from.size());
        for (size_t i = 0; i < from.size(); ++i) {
            QCOMPARE(to[i].nodeId, *node.id);
            QCOMPARE(iso(to[i].createdAt), now);
            QCOMPARE(iso(to[i].updatedAt), now);
            // Copies id, node and times from the original so the typed lists compare every other
            // field, including shape data and usage.
            KelvaraRebarItem same = to[i];
            same.id = from[i].id;
            same.nodeId = from[i].nodeId;
            same.createdAt = from[i].createdAt;
            same.updatedAt = from[i].updatedAt;
            QCOMPARE(describe(same), describe(from[i]));
            // Every copied row gets an id above all rows that existed before the copy.
            QVERIFY(*to[i].id > *allBefore.back().id);
            // The copies' ids follow the rows' order, not the originals' ids.
            QVERIFY(i == 0 || *to[i].id > *to[i - 1].id);
            ++copiedRows;
        }
    }
    // Five rows in the branch: 1 on second, 1 on columns, 2 on C1, 1 on beams.
    QCOMPARE(copiedRows, 5);
    // The originals are as they were.
    const auto allAfter = m_rebars->getByProject(project);
    for (const KelvaraRebarItem& before : allBefore) {
        const auto found = std::find_if(allAfter.begin(), allAfter.end(),
                                        [&](const KelvaraRebarItem& r) { return r.id == before.id; });
        QVERIFY(found != allAfter.end());
        QCOMPARE(describe(*found), describe(before));
    }
    QCOMPARE(count(db(), "rebar_items"), qint64(8 + 5));
    QCOMPARE(m_rebars->getByProject(other).size(), size_t(1));

    // A child branch is copied among its own siblings.
    const qint64 columnsCopy = m_layers->duplicateBranch(columns);
    QCOMPARE(tree(project).mid(0, 8),
             QStringList({"طبقه ۱ #0", "طبقه ۲ #1", "  تیرها #0", "  ستون‌ها #1", "    C1 #0",
                          "  ستون‌ها - کپی #2", "    C1 #0", "طبقه ۲ - کپی #2"}));
    // The copy of columns holds columns' one row, and its C1 copy holds two more, so 3 rows are
    // added.
    QCOMPARE(m_rebars->getByNode(columnsCopy).size(), size_t(1));
    QCOMPARE(count(db(), "rebar_items"), qint64(8 + 5 + 3));

    try {
        // An id with no node is refused with an InvalidArgumentError.
        m_layers->duplicateBranch(999999);
        QFAIL("a missing node was copied");
    } catch (const InvalidArgumentError& error) {
        QCOMPARE(error.message(), QStringLiteral("بخشی که باید تکثیر شود پیدا نشد."));
    }
}

void TestRepositories::duplicateBranchStandsRightAfterTheOriginal()
{
    const qint64 project = m_projects->create(newProject("برج"));
    const qint64 a = m_layers->create(project, std::nullopt, "الف");
    m_layers->create(project, std::nullopt, "ب");
    m_layers->create(project, std::nullopt, "ج");
    const qint64 child = m_layers->create(project, a, "ستون");
    // This sibling already has the first copy name, so a copy of "child" must take the next free
    // name.
    m_layers->create(project, a, "ستون - کپی");            // the first free name is taken among its siblings
    // The same name at the top level is not a sibling of child, so it does not count.
    m_layers->create(project, std::nullopt, "ستون - کپی"); // but a name elsewhere in the tree is not

    // Equal orders, as older data may hold: the copy still stands right after its original.
    db().execute("UPDATE project_nodes SET sort_order = 0 WHERE parent_id IS NULL");
    // The first copy of a lands right after it; the second copy lands right after a again, before
    // the first copy, and takes the numbered name because the plain one is taken.
    m_layers->duplicateBranch(a);
    m_layers->duplicateBranch(a);
    // Runs after both copies of a, so only the original a gets the numbered child copy; its old
    // sibling moves from order 1 to 2, and the top level ends renumbered 0 to 5.
    m_layers->duplicateBranch(child);
    QCOMPARE(tree(project), QStringList({"الف #0", "  ستون #0", "  ستون - کپی 2 #1", "  ستون - کپی #2",
                                         "الف - کپی 2 #1", "  ستون #0", "  ستون - کپی #1", "الف - کپی #2",
                                         "  ستون #0", "  ستون - کپی #1", "ب #3", "ج #4", "ستون - کپی #5"}));
}

void TestRepositories::freeCopyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("siblings");
    QTest::addColumn<QString>("copy");
    QTest::newRow("first copy") << QStringLiteral("طبقه ۲") << QStringList{QStringLiteral("طبقه ۲")}
                                << QStringLiteral("طبقه ۲ - کپی");
    QTest::newRow("second copy") << QStringLiteral("طبقه ۲")
                                 << QStringList{QStringLiteral("طبقه ۲"), QStringLiteral("طبقه ۲ - کپی")}
                                 << QStringLiteral("طبقه ۲ - کپی 2");
    // Sibling names are trimmed before comparing, and the first unused number is taken: 2 is
    // taken, so 3 fills the gap before 4.
    QTest::newRow("first free number, siblings compared trimmed")
        << QStringLiteral("طبقه ۲")
        << QStringList{QStringLiteral("طبقه ۲ - کپی"), QStringLiteral(" طبقه ۲ - کپی 2 "),
                       QStringLiteral("طبقه ۲ - کپی 4")}
        << QStringLiteral("طبقه ۲ - کپی 3");
    QTest::newRow("name trimmed") << QStringLiteral("  بام ") << QStringList{QStringLiteral("بام")}
                                  << QStringLiteral("بام - کپی");
    // The suffix takes six units, so a 100-unit name is cut to 94; with the numbered suffix taking
    // eight, it is cut to 92 so the result stays at 100.
    QTest::newRow("a long name gives way") << QString(100, u'ط') << QStringList{QString(100, u'ط')}
                                           << QString(94, u'ط') + QStringLiteral(" - کپی");
    QTest::newRow("and again") << QString(100, u'ط')
                               << QStringList{QString(94, u'ط') + QStringLiteral(" - کپی")}
                               << QString(92, u'ط') + QStringLiteral(" - کپی 2");
}

void TestRepositories::freeCopyName()
{
    QFETCH(QString, name);
    QFETCH(QStringList, siblings);
    QFETCH(QString, copy);
    // The node limit is passed in, and the made name must never exceed it.
    const QString made = ProjectRules::freeCopyName(name, siblings, ProjectRules::kNodeNameMaxLength);
    QCOMPARE(made, copy);
    QVERIFY(made.size() <= ProjectRules::kNodeNameMaxLength);
}

void TestRepositories::duplicateBranchIsAllOrNothing_data()
{
    QTest::addColumn<QString>("sabotage");
    // Each trigger aborts one insert late in the copy: the deepest node in the first case, or the
    // row on C1, which is copied last, in the second.
    QTest::newRow("a deep node refused")
        << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON project_nodes WHEN NEW.name = 'C1'"
                          " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    QTest::newRow("the last row refused")
        << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON rebar_items WHEN NEW.diameter = 25"
                          " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
}

void TestRepositories::duplicateBranchIsAllOrNothing()
{
    QFETCH(QString, sabotage);
    const qint64 project = m_projects->create(newProject("برج"));
    const qint64 floor = m_layers->create(project, std::nullopt, "طبقه ۲");
    // The roof sits right after the floor, so a copy shifts it down one order; the snapshot shows
    // that shift is undone on failure.
    m_layers->create(project, std::nullopt, "بام"); // moves down one place while the copy is made
    const qint64 columns = m_layers->create(project, floor, "ستون‌ها");
    const qint64 c1 = m_layers->create(project, columns, "C1");
    m_rebars->create(newRow(project, floor, 12, 2));
    m_rebars->create(newRow(project, columns, 16, 4));
    m_rebars->create(newRow(project, c1, 25, 8));
    db().execute(sabotage);

    // The tree text captures names and orders, including the roof's order, alongside the row count
    // and the autoincrement counters.
    const auto snapshot = [&] {
        return QStringList{
            tree(project).join(u'|'), QString::number(count(db(), "rebar_items")),
            sqlText(db().scalar("SELECT group_concat(name || '=' || seq) FROM sqlite_sequence"))
                .value_or(QString())};
    };
    const QStringList before = snapshot();
    QVERIFY_THROWS_EXCEPTION(std::exception, m_layers->duplicateBranch(floor));
    QCOMPARE(snapshot(), before);
    // The failed copy left no transaction open and no change behind.
    QVERIFY(!db().inTransaction());

    // Once the store takes it, the same copy goes through.
    db().execute("DROP TRIGGER refuse");
    m_layers->duplicateBranch(floor);
    QCOMPARE(tree(project), QStringList({"طبقه ۲ #0", "  ستون‌ها #0", "    C1 #0", "طبقه ۲ - کپی #1",
                                         "  ستون‌ها #0", "    C1 #0", "بام #2"}));
    // 3 original rows + 3 copies = 6.
    QCOMPARE(count(db(), "rebar_items"), qint64(6));
}

// Runs the tests without a GUI application object; the moc output is included because the test
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestRepositories)
#include "tst_repositories.moc"
