/*
 * Tests the workspace dashboard that WorkspaceController builds from the database: counts, project
 * order, activity lines, the continue-work entry, selection, search, backup lines, reloads and
 * stepped loading. Each test function gets a fresh database in a temporary folder and a manual
 * clock set to kNow. The helpers create projects, nodes and rebar rows through the repositories.
 * While each one is created, the helpers move the clock to a chosen time and then back to kNow, so
 * the stored timestamps are known. Each test then loads a WorkspaceController over that database
 * and checks what it exposes.
 */
#include "core/backup/KelvaraBackupService.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/util/Clock.h"
#include "core/util/IsoTime.h"
#include "core/workspace/BackupLibraryActivities.h"
#include "core/workspace/WorkspaceController.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace kelvara;

namespace {

// Fixed clock time; every helper puts the clock back here after stamping a record.
const QDateTime kNow(QDate(2024, 3, 20), QTime(14, 0, 0));

// Builds a rebar row with fixed bar data; only the weight, usage and description vary. The
// dashboard adds up totalWeight, so rows of 1000.5 and 499.5 give 1500.
KelvaraRebarItem row(qint64 projectId, qint64 nodeId, double weight, const QString& usage = QString(),
                     const QString& description = QString())
{
    KelvaraRebarItem item;
    item.projectId = projectId;
    item.nodeId = nodeId;
    item.diameter = 12;
    item.quantity = 4;
    item.length = 3;
    item.usage = usage;
    item.description = description;
    item.unitWeight = 0.889;
    item.totalLength = 12;
    item.totalWeight = weight;
    return item;
}

// Project names in the order the controller lists them.
QStringList names(const QList<WorkspaceProject>& projects)
{
    QStringList list;
    for (const WorkspaceProject& p : projects)
        list << p.name;
    return list;
}

// Activity texts in the order the controller lists them.
QStringList texts(const QList<WorkspaceActivity>& activities)
{
    QStringList list;
    for (const WorkspaceActivity& a : activities)
        list << a.text;
    return list;
}

} // namespace

class TestWorkspace : public QObject {
    Q_OBJECT

private:
    // Holds the database file; cleanup closes m_db before this folder goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KelvaraDatabase> m_db;
    std::unique_ptr<ManualClock> m_clock;

    KelvaraDatabase& db() { return *m_db; }
    // A project created at `created` (clock time) and last edited at `updated`.
    qint64 project(const QString& name, const QDateTime& created = kNow, const QString& employer = QString())
    {
        // The repository stamps the project with the current clock time, so the clock sits at
        // `created` only while the project is created.
        m_clock->set(created);
        KelvaraProject p;
        p.name = name;
        p.employer = employer;
        const qint64 id = ProjectRepository(db()).create(p);
        m_clock->set(kNow);
        return id;
    }
    // Writes the raw strings straight to the table, so a test can store exact, fractional, blank
    // or unreadable times that the repository would not produce.
    void setTimes(qint64 id, const QString& created, const QString& updated)
    {
        db().database().execute(
            QStringLiteral("UPDATE projects SET created_at = ?, updated_at = ? WHERE id = ?"),
            {sqlArg(created), sqlArg(updated), sqlArg(id)});
    }
    // A parent of nullopt makes a top-level node.
    qint64 node(qint64 projectId, std::optional<qint64> parent, const QString& name)
    {
        return LayerRepository(db()).create(projectId, parent, name);
    }
    qint64 addRow(const KelvaraRebarItem& item, const QDateTime& at)
    {
        // The row's timestamp comes from the clock, and that time is what makes a project "last
        // touched".
        m_clock->set(at);
        const qint64 id = RebarRepository(db()).create(item);
        m_clock->set(kNow);
        return id;
    }

private Q_SLOTS:
    void init()
    {
        // A new folder and database for every test function and data row, so no test sees
        // another's rows.
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<KelvaraDatabase>(m_dir->filePath(QStringLiteral("kelvara.db")));
        m_clock = std::make_unique<ManualClock>(kNow);
        Clock::setCurrent(m_clock.get());
    }
    void cleanup()
    {
        // Detach the clock, then close the database, then remove its folder.
        Clock::setCurrent(nullptr);
        m_db.reset();
        m_dir.reset();
    }

    void noProjects()
    {
        WorkspaceController controller(db());
        QCOMPARE(controller.lastEditAt(), std::nullopt);
        QVERIFY(!controller.isLoaded());
        QSignalSpy spy(&controller, &WorkspaceController::changed);
        controller.load();
        // One load on an empty database emits changed twice: once for the cleared error, once for
        // the new data.
        QCOMPARE(spy.count(), 2);
        QVERIFY(controller.isLoaded());
        QCOMPARE(controller.errorText(), std::nullopt);
        QCOMPARE(controller.activeProjects(), 0);
        QCOMPARE(controller.incompleteProjects(), 0);
        QCOMPARE(controller.reportReady(), 0);
        QCOMPARE(controller.editedToday(), 0);
        QCOMPARE(controller.lastEditAt(), std::nullopt);
        QVERIFY(!controller.data()->continueWork);
        QVERIFY(controller.visibleProjects().isEmpty());
        QCOMPARE(controller.currentProjectId(), std::nullopt);
        QVERIFY(controller.recentActivities().isEmpty());
    }

    void figuresAndCounts()
    {
        // Created three days ago, with no rows.
        const qint64 empty = project(QStringLiteral("بدون ردیف"), kNow.addDays(-3));
        const qint64 full = project(QStringLiteral("با ردیف"), kNow.addDays(-2));
        const qint64 top = node(full, std::nullopt, QStringLiteral("بلوک"));
        addRow(row(full, top, 1000.5), kNow.addDays(-1));
        addRow(row(full, top, 499.5), kNow.addSecs(-60));
        // Created 23 hours before kNow, which falls on the previous calendar day.
        project(QStringLiteral("دیروز"), kNow.addDays(-1).addSecs(3600));

        WorkspaceController controller(db());
        controller.load();
        const QList<WorkspaceProject> projects = controller.data()->projects;
        // Projects sort by their last-touched time, newest first: a row from a minute ago, then a
        // creation 23 hours ago, then one three days ago.
        QCOMPARE(names(projects), (QStringList{QStringLiteral("با ردیف"), QStringLiteral("دیروز"),
                                               QStringLiteral("بدون ردیف")}));
        QCOMPARE(projects[0].id, full);
        QCOMPARE(projects[0].rowCount, 2);
        QCOMPARE(projects[0].weightKg, 1500.0);
        QCOMPARE(projects[0].lastTouchedAt, kNow.addSecs(-60)); // the newest row beats the project's dates
        QCOMPARE(projects[2].id, empty);
        QCOMPARE(projects[2].rowCount, 0);
        QCOMPARE(projects[2].weightKg, 0.0);
        QCOMPARE(controller.activeProjects(), 3);
        // The two projects without rows count as incomplete; the one with rows counts as ready for
        // a report.
        QCOMPARE(controller.incompleteProjects(), 2);
        QCOMPARE(controller.reportReady(), 1);
        // Only the project touched a minute ago falls on kNow's day; the one from 23 hours ago is
        // on the day before.
        QCOMPARE(controller.editedToday(), 1);
        QCOMPARE(controller.lastEditAt(), kNow.addSecs(-60));
        // With no selection, the current project is the first in the list.
        QCOMPARE(controller.currentProjectId(), full);

        // Only the project with rows has a rebar line.
        const QStringList all = texts(controller.data()->activities);
        QCOMPARE(all.filter(QStringLiteral("وزن میلگرد")),
                 QStringList{QStringLiteral(
                     "وزن میلگرد پروژه با ردیف به‌روزرسانی شد")});
        // The full list has more lines; only the newest three are recent, and the rebar update
        // from a minute ago comes first.
        QCOMPARE(controller.recentActivities().size(), 3);
        QCOMPARE(controller.recentActivities().front().text,
                 QStringLiteral("وزن میلگرد پروژه با ردیف به‌روزرسانی شد"));
    }

    void editActivityAfterFiveSeconds_data()
    {
        QTest::addColumn<QString>("updated");
        QTest::addColumn<bool>("edited");
        // Times count in whole seconds, so 5.9 s counts as 5; an edit line needs more than 5 whole
        // seconds between creation and update. A time without milliseconds still reads.
        QTest::newRow("same moment") << "2024-03-10T10:00:00.000" << false;
        QTest::newRow("5 s") << "2024-03-10T10:00:05.000" << false;
        QTest::newRow("5.9 s, fraction dropped") << "2024-03-10T10:00:05.900" << false;
        QTest::newRow("6 s") << "2024-03-10T10:00:06.000" << true;
        QTest::newRow("a day") << "2024-03-11T09:00:00" << true;
    }
    void editActivityAfterFiveSeconds()
    {
        QFETCH(QString, updated);
        QFETCH(bool, edited);
        const qint64 id = project(QStringLiteral("برج"));
        setTimes(id, QStringLiteral("2024-03-10T10:00:00.000"), updated);
        WorkspaceController controller(db());
        controller.load();
        QStringList expected{QStringLiteral("پروژه برج ایجاد شد")};
        if (edited)
            expected.prepend(QStringLiteral("اطلاعات پروژه برج ویرایش شد"));
        QCOMPARE(texts(controller.data()->activities), expected);
    }

    void unreadableDatesSortLast_data()
    {
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("updated");
        QTest::newRow("blank") << "  "
                               << "";
        QTest::newRow("garbage") << "دیروز"
                                 << "2024-13-45T99:00:00";
    }
    void unreadableDatesSortLast()
    {
        QFETCH(QString, created);
        QFETCH(QString, updated);
        // Created at kNow, but setTimes then overwrites both of its dates with unreadable text.
        const qint64 broken = project(QStringLiteral("خراب"), kNow);
        project(QStringLiteral("قدیمی"), kNow.addYears(-3));
        setTimes(broken, created, updated);
        WorkspaceController controller(db());
        controller.load();
        QCOMPARE(controller.errorText(), std::nullopt);
        const QList<WorkspaceProject> projects = controller.data()->projects;
        // The project with unreadable dates sorts after one created three years ago. It is placed
        // at time zero, gets no activity line and sets no error.
        QCOMPARE(names(projects), (QStringList{QStringLiteral("قدیمی"), QStringLiteral("خراب")}));
        QCOMPARE(projects[1].lastTouchedAt, QDateTime::fromSecsSinceEpoch(0));
        QCOMPARE(controller.editedToday(), 0);
        QCOMPARE(texts(controller.data()->activities), QStringList{QStringLiteral("پروژه قدیمی ایجاد شد")});
    }

    void continuePath_data()
    {
        // The column's own count leaves out the top-level node "A"; the path lists only nodes
        // below it.
        QTest::addColumn<int>("depth"); // levels below the top-level node that hold the newest row
        QTest::addColumn<QStringList>("path");
        QTest::newRow("in the top-level node") << 0 << QStringList();
        QTest::newRow("two levels down") << 2 << QStringList{QStringLiteral("B"), QStringLiteral("C")};
        QTest::newRow("capped at 32") << 40 << QStringList();
    }
    void continuePath()
    {
        QFETCH(int, depth);
        QFETCH(QStringList, path);
        const qint64 id = project(QStringLiteral("پروژه"), kNow.addDays(-1));
        qint64 current = node(id, std::nullopt, QStringLiteral("A"));
        const qint64 top = current;
        QStringList deep;
        for (int level = 0; level < depth; ++level) {
            // Letters B and C for the short chains; level numbers for the long one, so each name
            // stays unique.
            const QString name = depth <= 2 ? QString(QChar(u'B' + level)) : QString::number(level);
            current = node(id, current, name);
            deep << name;
        }
        if (depth > 2)
            path = deep.mid(deep.size() - WorkspaceStatsRepository::kMaxPathDepth);
        addRow(row(id, current, 10), kNow.addSecs(-10));
        // The row two levels down is ten seconds newer, so it decides where work continues,
        // including the node id.
        addRow(row(id, top, 10), kNow.addSecs(-20)); // older: not the last edited one
        WorkspaceController controller(db());
        controller.load();
        QCOMPARE(controller.data()->continueWork->project.id, id);
        QCOMPARE(controller.data()->continueWork->path, path);
        QCOMPARE(controller.data()->continueWork->nodeId, std::optional<qint64>(current));
    }

    void selectionSurvivesReloadsUntilDeleted()
    {
        const qint64 older = project(QStringLiteral("قدیمی"), kNow.addDays(-5));
        const qint64 newer = project(QStringLiteral("جدید"), kNow.addDays(-1));
        const qint64 top = node(older, std::nullopt, QStringLiteral("بلوک"));
        const qint64 floor = node(older, top, QStringLiteral("طبقه ۱"));
        addRow(row(older, floor, 5), kNow.addDays(-4));
        WorkspaceController controller(db());
        controller.load();
        // The newer project wins by default: it was created a day ago, while the older one's last
        // row is four days old.
        QCOMPARE(controller.currentProjectId(), newer);

        controller.selectProject(older);
        QCOMPARE(controller.currentProjectId(), older);
        // The continue entry follows the selection and gives the path below the top-level node.
        QCOMPARE(controller.continueEntry()->path, QStringList{QStringLiteral("طبقه ۱")});
        controller.load();
        QCOMPARE(controller.selectedProjectId(), older);

        ProjectRepository(db()).remove(older);
        controller.load();
        // Once the selected project is gone, a reload drops the selection and falls back to the
        // newest project.
        QCOMPARE(controller.selectedProjectId(), std::nullopt);
        QCOMPARE(controller.selected(), std::nullopt);
        QCOMPARE(controller.currentProjectId(), newer);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // Queries are matched after normalising letter forms and digits, so the Arabic letter
        // forms and Persian digits in these queries still find the name.
        QTest::newRow("Arabic yeh and kaf") << QStringLiteral("\u0628\u0631\u062C \u064A\u0643") // برج يك
                                            << QStringList{QStringLiteral("برج یک 12")};
        QTest::newRow("Persian digits") << QStringLiteral("۱۲") << QStringList{QStringLiteral("برج یک 12")};
        QTest::newRow("employer") << QStringLiteral("شهرداری") << QStringList{QStringLiteral("مدرسه")};
        QTest::newRow("node name") << QStringLiteral("پارکینگ") << QStringList{QStringLiteral("مدرسه")};
        QTest::newRow("rebar usage") << QStringLiteral("فونداسیون")
                                     << QStringList{QStringLiteral("برج یک 12")};
        // A row's usage and its description, as an engineer names a member.
        QTest::newRow("usage and description of one row")
            << QStringLiteral("ستون C1") << QStringList{QStringLiteral("برج یک 12")};
        // Lower-case c2 finds the row described C2, so matching ignores case.
        QTest::newRow("usage and description of another row")
            << QStringLiteral("ستون c2") << QStringList{QStringLiteral("برج یک 12")};
        QTest::newRow("rebar description")
            << QStringLiteral("C2") << QStringList{QStringLiteral("برج یک 12")};
        QTest::newRow("nothing") << QStringLiteral("بیمارستان") << QStringList();
        // A query of spaces finds nothing, and the controller does not count it as searching.
        QTest::newRow("blank") << QStringLiteral("   ") << QStringList();
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const qint64 tower = project(QStringLiteral("برج یک 12"), kNow.addDays(-2));
        const qint64 school = project(QStringLiteral("مدرسه"), kNow.addDays(-1), QStringLiteral("شهرداری"));
        node(school, std::nullopt, QStringLiteral("پارکینگ"));
        const qint64 block = node(tower, std::nullopt, QStringLiteral("بلوک"));
        addRow(row(tower, block, 3, QStringLiteral("فونداسیون")), kNow.addDays(-3));
        addRow(row(tower, block, 3, QStringLiteral("ستون"), QStringLiteral("C1")), kNow.addDays(-3));
        addRow(row(tower, block, 3, QStringLiteral("ستون"), QStringLiteral("C2")), kNow.addDays(-3));
        WorkspaceController controller(db());
        controller.load();
        QCOMPARE(names(controller.search(query)), found);
        // Here search and searchAll agree, because no query finds more projects than search
        // returns.
        QCOMPARE(names(controller.searchAll(query)), found);
        controller.setQuery(query);
        // Searching is on only when the query has text left after trimming.
        QCOMPARE(controller.isSearching(), !query.trimmed().isEmpty());
        if (controller.isSearching())
            QCOMPARE(names(controller.visibleProjects()), found);
    }

    void searchLimitsAndRecentProjects()
    {
        for (int i = 1; i <= 12; ++i)
            project(QStringLiteral("Tower %1").arg(i), kNow.addSecs(-i * 60));
        project(QStringLiteral("Other"), kNow.addDays(-5));
        WorkspaceController controller(db());
        controller.load();
        // search stops at 8 results and searchAll returns all 12; both ignore case and put the
        // newest first.
        QCOMPARE(controller.search(QStringLiteral("tower")).size(), 8);
        QCOMPARE(controller.searchAll(QStringLiteral("TOWER")).size(), 12);
        QCOMPARE(controller.search(QStringLiteral("tower")).front().name, QStringLiteral("Tower 1"));
        // Without a query, the visible list is the five most recent projects.
        QCOMPARE(names(controller.visibleProjects()),
                 (QStringList{"Tower 1", "Tower 2", "Tower 3", "Tower 4", "Tower 5"}));
        controller.setQuery(QStringLiteral("tower"));
        // With a query set, the visible list is the eight search results.
        QCOMPARE(controller.visibleProjects().size(), 8);
        controller.load(); // the query survives a reload
        QCOMPARE(controller.query(), QStringLiteral("tower"));
        QCOMPARE(controller.visibleProjects().size(), 8);
    }

    // The texts searched are read apart from the figures; a load with new data must not search the
    // texts of the previous one, however far their reading had come.
    void searchFollowsNewData_data()
    {
        QTest::addColumn<int>("before");
        QTest::newRow("nothing read yet") << 0;
        QTest::newRow("read by a search") << 1;
        QTest::newRow("read while idle") << 2;
    }
    void searchFollowsNewData()
    {
        // 0: no texts read before the reload; 1: a search has read them; 2: the wait lets them be
        // read in the background.
        QFETCH(int, before);
        const qint64 tower = project(QStringLiteral("برج"), kNow.addDays(-1));
        const qint64 top = node(tower, std::nullopt, QStringLiteral("بلوک"));
        addRow(row(tower, top, 3, QStringLiteral("ستون")), kNow.addDays(-1));
        WorkspaceController controller(db());
        controller.load();
        if (before == 1)
            QCOMPARE(names(controller.search(QStringLiteral("ستون"))), QStringList{QStringLiteral("برج")});
        if (before == 2)
            QTest::qWait(WorkspaceController::kSearchTextsDelayMs + 200);

        const qint64 school = project(QStringLiteral("مدرسه"), kNow.addDays(-2));
        node(school, std::nullopt, QStringLiteral("انبار"));
        addRow(row(tower, top, 3, QStringLiteral("فونداسیون")), kNow);
        // This reload brings a new project with a node and a new rebar usage. The searches below
        // must find both, and must still find the old usage.
        controller.load();
        QCOMPARE(names(controller.search(QStringLiteral("انبار"))), QStringList{QStringLiteral("مدرسه")});
        QCOMPARE(names(controller.searchAll(QStringLiteral("فونداسیون"))),
                 QStringList{QStringLiteral("برج")});
        QCOMPARE(names(controller.search(QStringLiteral("ستون"))), QStringList{QStringLiteral("برج")});
    }

    // Node and rebar texts that cannot be read leave the names and employers searchable.
    void searchWithoutReadableTexts()
    {
        project(QStringLiteral("برج"), kNow.addDays(-1), QStringLiteral("شهرداری"));
        WorkspaceController controller(db());
        controller.load();
        // The table is dropped after the load has read the figures, so only the later reading of
        // texts fails.
        db().database().execute(QStringLiteral("DROP TABLE rebar_items"));
        QCOMPARE(names(controller.search(QStringLiteral("شهرداری"))), QStringList{QStringLiteral("برج")});
        QCOMPARE(names(controller.searchAll(QStringLiteral("برج"))), QStringList{QStringLiteral("برج")});
        QCOMPARE(controller.errorText(), std::nullopt);
    }

    void backupActivities()
    {
        project(QStringLiteral("برج"), kNow.addDays(-10));
        WorkspaceController controller(db());
        QList<WorkspaceActivity> backups;
        for (int i = 0; i < 5; ++i)
            backups << WorkspaceController::backupActivity({}, 3, kNow.addSecs(-i));
        backups << WorkspaceController::backupActivity({QStringLiteral("برج")}, 1, kNow.addDays(-20));
        controller.setBackupActivitySource([&backups] { return backups; });
        controller.load();
        // Recent activity keeps three lines, and the newest backup line leads.
        QCOMPARE(controller.recentActivities().size(), 3);
        QCOMPARE(controller.recentActivities().front().text, QStringLiteral("پشتیبان ۳ پروژه ساخته شد"));
        // A backup of a single named project gets a line that names it.
        QCOMPARE(backups.back().text, QStringLiteral("پشتیبان پروژه برج ساخته شد"));

        // A failing library gives no lines, and no error.
        controller.setBackupActivitySource(
            []() -> QList<WorkspaceActivity> { throw std::runtime_error("x"); });
        // The source's exception does not fail the load; only the project's creation line is left.
        controller.load();
        QCOMPARE(controller.errorText(), std::nullopt);
        QCOMPARE(texts(controller.recentActivities()), QStringList{QStringLiteral("پروژه برج ایجاد شد")});
    }

    // The library's files give one line each; a damaged file gives none; a file changed on disk is
    // read again, an unchanged one is not.
    void backupLibraryLines()
    {
        const qint64 id = project(QStringLiteral("برج"), kNow.addDays(-10));
        // A Documents folder of its own, whoever runs the test.
        QTemporaryDir documents;
        // The old value is saved, and the scope guard puts it back when the test ends, even after
        // a failed check.
        const QByteArray before = qgetenv("KELVARA_DOCUMENTS_DIR");
        qputenv("KELVARA_DOCUMENTS_DIR", documents.path().toUtf8());
        const auto restore = qScopeGuard([&before] { qputenv("KELVARA_DOCUMENTS_DIR", before); });
        const QDir folder(KelvaraBackupService::backupDirectory());
        // The backup folder must fall inside the temporary documents folder, or the test would
        // write somewhere else.
        QVERIFY(folder.path().startsWith(documents.path()));
        const QString path =
            KelvaraBackupService(db()).createBackupFile({*ProjectRepository(db()).getById(id)});
        // A file with a backup's extension but not a backup's content.
        QFile junk(folder.filePath(QStringLiteral("junk.kvb")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a backup");
        junk.close();

        // Files are read on a thread of their own; their lines come once that read is done.
        BackupLibraryActivities library(db());
        QObject context;
        int reads = 0;
        library.setOnRead(&context, [&reads] { ++reads; });
        // The first call starts the read and returns what is known so far, which is nothing.
        QVERIFY(library().isEmpty());
        QTRY_COMPARE(reads, 1);
        // After one read, the real backup gives a line and the junk file gives none.
        QCOMPARE(texts(library()), QStringList{QStringLiteral("پشتیبان پروژه برج ساخته شد")});

        // Remembered by path, size and modification time: junk of the same size with the old time
        // is not read again; a new time makes it read, and refused.
        const QDateTime written = QFileInfo(path).lastModified();
        const qint64 size = QFileInfo(path).size();
        // The file is opened read-only only so that its modification time can be set.
        const auto setModified = [&path](const QDateTime& time) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) &&
                   file.setFileTime(time, QFileDevice::FileModificationTime);
        };
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Junk of exactly the old size, so only the modification time can reveal the change.
            file.write(QByteArray(size, 'x'));
        } // written and closed before its time is set back
        QVERIFY(setModified(written));
        QCOMPARE(QFileInfo(path).lastModified(), written);
        // Same path, size and time: the remembered line comes back, and no new read starts.
        QCOMPARE(library().size(), 1);
        QTest::qWait(100);
        QCOMPARE(reads, 1); // nothing to read again
        QVERIFY(setModified(written.addSecs(5)));
        // A new time makes the old line stale: the call returns nothing and starts a read.
        QVERIFY(library().isEmpty());
        QTRY_COMPARE(reads, 2);
        // The re-read file is no longer a backup, so it still gives no line, and no third read
        // follows.
        QVERIFY(library().isEmpty()); // read again, and refused
        QTest::qWait(100);
        QCOMPARE(reads, 2);
    }

    // Reloads skip reading unchanged statistics; every kind of change must still show.
    void reloadSeesEveryChange_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("otherConnection");
        QTest::addColumn<double>("weight");
        QTest::addColumn<QString>("name");
        // Each row changes the data on this connection or another one; the row gives the weight
        // and name the reload must show. The last row matches no project and changes nothing.
        QTest::newRow("row edited here")
            << "UPDATE rebar_items SET total_weight = 7" << false << 7.0 << "برج";
        QTest::newRow("row edited elsewhere")
            << "UPDATE rebar_items SET total_weight = 9" << true << 9.0 << "برج";
        QTest::newRow("project renamed elsewhere")
            << "UPDATE projects SET name = 'Tower'" << true << 5.0 << "Tower";
        QTest::newRow("row deleted here") << "DELETE FROM rebar_items" << false << 0.0 << "برج";
        QTest::newRow("nothing changed")
            << "UPDATE projects SET name = name WHERE id < 0" << false << 5.0 << "برج";
    }
    void reloadSeesEveryChange()
    {
        QFETCH(QString, sql);
        QFETCH(bool, otherConnection);
        QFETCH(double, weight);
        QFETCH(QString, name);
        const qint64 id = project(QStringLiteral("برج"), kNow.addDays(-1));
        addRow(row(id, node(id, std::nullopt, QStringLiteral("بلوک")), 5), kNow.addSecs(-5));
        WorkspaceController controller(db());
        controller.load();
        // The first load reads the single 5 kg row.
        QCOMPARE(controller.data()->projects.front().weightKg, 5.0);
        if (otherConnection) {
            // A second connection to the same file, closed at the end of this block before the
            // reload.
            KelvaraDatabase other(db().path());
            other.database().execute(sql);
        } else {
            db().database().execute(sql);
        }
        controller.load();
        QCOMPARE(controller.data()->projects.front().weightKg, weight);
        QCOMPARE(controller.data()->projects.front().name, name);
    }

    // Read in slices, the dashboard is the same as read at once; a load started meanwhile wins.
    void loadInStepsMatchesLoad()
    {
        // Project i is created at 3600 - i seconds before kNow and gets i % 4 + 1 rows, so the
        // projects differ in rows, weights and times.
        for (int i = 0; i < 21; ++i) {
            const qint64 id = project(QStringLiteral("برج %1").arg(i), kNow.addSecs(-3600 + i));
            const qint64 top = node(id, std::nullopt, QStringLiteral("بلوک"));
            for (int r = 0; r <= i % 4; ++r)
                addRow(row(id, top, 10 * (i + 1), QStringLiteral("کاربرد %1").arg(i)),
                       kNow.addSecs(-1800 + i));
        }
        // The ids count from 1 here, so removing id 5 leaves 20 projects with a gap in the ids.
        ProjectRepository(db()).remove(5); // a gap in the ids
        WorkspaceController atOnce(db());
        atOnce.load();
        WorkspaceController stepped(db());
        stepped.loadInSteps();
        // loadInSteps returns at once and reads the rest later while loading stays on; QTRY_VERIFY
        // runs the event loop until it finishes.
        QVERIFY(stepped.isLoading());
        QVERIFY(!stepped.isLoaded());
        QTRY_VERIFY(stepped.isLoaded());
        QVERIFY(!stepped.isLoading());
        // Project lists, activities and the continue entry must all match a single load.
        QCOMPARE(stepped.data()->projects, atOnce.data()->projects);
        QCOMPARE(stepped.data()->activities, atOnce.data()->activities);
        QCOMPARE(stepped.data()->continueWork, atOnce.data()->continueWork);
        QCOMPARE(stepped.data()->projects.size(), 20);
        QCOMPARE(names(stepped.search(QStringLiteral("کاربرد 20"))), QStringList{QStringLiteral("برج 20")});

        // A stepped load overtaken by a complete one ends without touching the data again.
        db().database().execute(QStringLiteral("DELETE FROM projects WHERE id = 1"));
        QSignalSpy spy(&stepped, &WorkspaceController::changed);
        // The complete load starts right after this stepped one and finishes first.
        stepped.loadInSteps();
        stepped.load();
        // The complete load already sees 19 projects, and the stepped one does not change that
        // later.
        QCOMPARE(stepped.activeProjects(), 19);
        QTest::qWait(50);
        // Three signals: the stepped load's cleared error, then the complete load's cleared error
        // and data; the overtaken stepped load adds no signal.
        QCOMPARE(spy.count(), 3); // cleared error (stepped), cleared error and data (complete)
        QCOMPARE(stepped.activeProjects(), 19);
    }

    void failedLoadKeepsPreviousData()
    {
        project(QStringLiteral("برج"));
        WorkspaceController controller(db());
        controller.load();
        db().database().execute(QStringLiteral("DROP TABLE rebar_items"));
        controller.load();
        // The failing reload sets the error text but keeps the data from the last good load.
        QCOMPARE(controller.errorText(), QStringLiteral("خواندن اطلاعات میز کار انجام نشد."));
        QCOMPARE(controller.activeProjects(), 1);
        QCOMPARE(controller.data()->projects.front().name, QStringLiteral("برج"));
    }
};

QTEST_GUILESS_MAIN(TestWorkspace)
#include "tst_workspace.moc"
