// The backup selection, backup library and restore screens over a database and a Documents folder
// of their own: making a backup and saving or not saving a copy, the library's summaries and
// deletion, importing outside files and restoring them. With KELVARA_SCREENSHOT_DIR set, the
// screenshots test writes pictures of the screens there for a visual check.

#include "GuiTestSupport.h"
#include "SmallDisk.h"
#include "app/backup/KelvaraBackupFilesManagementScreen.h"
#include "app/backup/KelvaraBackupProjectSelectionScreen.h"
#include "app/backup/KelvaraRestoreProjectScreen.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/FileDialogSeam.h"
#include "app/widgets/Notices.h"
#include "core/backup/KelvaraBackupService.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/util/Clock.h"
#include "core/util/FileWrite.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace kelvara;
using namespace GuiTest;

namespace {

// Fixed time that every test's ManualClock starts at, so backup file names and the dates the
// screens show come out the same on every run.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// Returns the message of the notice now shown on the window holding `widget`, or an empty string
// when that window has no notice host. Tests read it right after an action or a finished signal.
QString noticeOf(QWidget* widget)
{
    NoticeHost* host = NoticeHost::find(widget->window());
    return host ? host->currentMessage() : QString();
}

// Whether the notice on `widget`'s window shows `path` left to right, in the notice's own font.
bool noticeShowsPath(QWidget* widget, const QString& path)
{
    NoticeHost* host = NoticeHost::find(widget->window());
    // The message widget is found by its object name. With no host, no current notice or no such
    // child, the check fails instead of dereferencing null.
    const QWidget* text = host && host->current()
                              ? host->current()->findChild<QWidget*>(QStringLiteral("noticeMessage"))
                              : nullptr;
    // The path is given in native separators, so on Windows it is the backslash form that must
    // read left to right inside the right-to-left message.
    return text && readsLeftToRight(host->currentMessage(), QDir::toNativeSeparators(path), text->font());
}

// True when every QLabel under `screen` uses Qt::PlainText, so a project name with markup tags is
// shown literally and not rendered as rich text. It is also true for a screen with no labels.
bool allLabelsPlain(const QWidget* screen)
{
    const QList<QLabel*> labels = screen->findChildren<QLabel*>();
    return std::all_of(labels.begin(), labels.end(),
                       [](const QLabel* label) { return label->textFormat() == Qt::PlainText; });
}

// Collects the texts of all QLabels under `screen` in findChildren order, so a test can check that
// a message appears without knowing which label holds it.
QStringList labelTexts(const QWidget* screen)
{
    QStringList texts;
    for (const QLabel* label : screen->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

// Each test runs in a fresh temporary folder holding its database and its Documents folder, with
// the clock fixed at kNow. init builds this and cleanup removes it.
class TestBackupScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void selectionTogglesAndNames();
    void selectionShortcuts();
    void backupKeepsTheFileWhenTheCopyIsCancelled();
    void backupSavesACopy();
    void backupOnFullDiskSaysSo();
    void libraryShowsSummariesAndDeletesAfterConfirmation();
    void titles_data();
    void titles();
    void restoreAddsProjectsAndCloses();
    void restoreOnFullDiskSaysSo();
    void refusedImportLeavesTheList();
    void importSelectsTheCopy();
    void screenshots();

private:
    qint64 addProject(const QString& name, int rows);
    // Matches the backup folder that the screens use under the Documents path set in init.
    QString library() const
    {
        return QDir(m_dir->path()).filePath(QStringLiteral("Documents/kelvara_backups"));
    }
    // Reads every project afresh on each call, so the counts reflect what the screens have just
    // written.
    std::vector<KelvaraProject> projects() { return ProjectRepository(*m_database).getAll(); }
    KelvaraProjectImportService importService()
    {
        return KelvaraProjectImportService(KelvaraRestoreService(*m_database));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KelvaraDatabase> m_database;
    // Kept after cleanup until the next init replaces it. Clock holds only the raw pointer given
    // by get(), which is why cleanup clears that pointer first.
    std::unique_ptr<ManualClock> m_clock;
};

void TestBackupScreens::initTestCase()
{
    // Assets are loaded once for the whole run, and the application is right to left, which is the
    // context the left-to-right path checks rely on.
    loadAppAssets();
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

void TestBackupScreens::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The backup folder follows KELVARA_DOCUMENTS_DIR, as the full-disk test shows by moving it.
    // Pointing it into the temporary folder keeps each test's backups apart from the others'.
    qputenv("KELVARA_DOCUMENTS_DIR", QDir(m_dir->path()).filePath(QStringLiteral("Documents")).toUtf8());
    m_database = std::make_unique<KelvaraDatabase>(m_dir->filePath(QStringLiteral("kelvara.db")));
    m_clock = std::make_unique<ManualClock>(kNow);
    // Installs the manual clock as the current one, so backup names use kNow until a test advances
    // it.
    Clock::setCurrent(m_clock.get());
}

void TestBackupScreens::cleanup()
{
    // Cleared before anything else, so the global never points at a clock that the next init's
    // make_unique frees.
    Clock::setCurrent(nullptr);
    // The database goes before the temporary folder, because its file lives inside that folder.
    m_database.reset();
    m_dir.reset();
}

// Creates a project with one layer node and `rows` identical rebar items under it, and returns its
// id. With rows 0 the project has the node but no items.
qint64 TestBackupScreens::addProject(const QString& name, int rows)
{
    KelvaraProject project;
    project.name = name;
    project.contractNumber = QStringLiteral("۱۴۰۳/۵۷");
    const qint64 id = ProjectRepository(*m_database).create(project);
    const qint64 node = LayerRepository(*m_database).create(id, std::nullopt, QStringLiteral("بلوک"));
    for (int i = 0; i < rows; ++i) {
        KelvaraRebarItem item;
        item.projectId = id;
        item.nodeId = node;
        // The values agree with each other: 2 bars of length 3 give a total length of 6, and 6 ×
        // 0.889 gives about 5.33 as the total weight.
        item.diameter = 12;
        item.quantity = 2;
        item.length = 3;
        item.unitWeight = 0.889;
        item.totalLength = 6;
        item.totalWeight = 5.33;
        RebarRepository(*m_database).create(item);
    }
    return id;
}

void TestBackupScreens::selectionTogglesAndNames()
{
    // The markup in this name checks that labels and the accessible name carry it as literal text.
    addProject(QStringLiteral("<b>برج</b>"), 0);
    addProject(QStringLiteral("ویلا"), 0);
    KelvaraBackupProjectSelectionScreen screen(projects(), *m_database);
    screen.resize(900, 700);
    screen.show();
    QVERIFY(allLabelsPlain(&screen));
    QCOMPARE(screen.checkBoxes().size(), 2);
    // The first project added is expected at index 1, not index 0.
    QCOMPARE(screen.checkBoxes()[1]->accessibleName(), QStringLiteral("<b>برج</b>"));
    // With nothing selected, the create button stays disabled and shows a prompt in place of its
    // action text.
    QVERIFY(!screen.createButton()->isEnabled());
    QCOMPARE(screen.createButton()->text(), QStringLiteral("ابتدا پروژه را انتخاب کنید"));
    QVERIFY(labelTexts(&screen).contains(QStringLiteral("هیچ پروژه‌ای انتخاب نشده")));

    // One click selects a single project and the count label follows. toggleAll then selects all,
    // and a second toggleAll clears everything.
    QTest::mouseClick(screen.checkBoxes()[0], Qt::LeftButton);
    QVERIFY(screen.hasSelection());
    QVERIFY(labelTexts(&screen).contains(QStringLiteral("1 پروژه انتخاب شده")));
    QCOMPARE(screen.createButton()->text(), QStringLiteral("ساخت و انتقال فایل پشتیبان"));
    screen.toggleAll();
    QVERIFY(screen.allSelected());
    QCOMPARE(screen.selectAllButton()->text(), QStringLiteral("لغو انتخاب همه"));
    screen.toggleAll();
    QVERIFY(!screen.hasSelection());

    // Called with an empty selection, it is expected to answer only with a notice asking for at
    // least one project.
    screen.createBackup();
    QCOMPARE(noticeOf(&screen), QStringLiteral("برای تهیه پشتیبان، حداقل یک پروژه را انتخاب کنید."));

    // With no projects there is no create button at all (createButton() returns null), and an
    // empty-state label is shown instead.
    KelvaraBackupProjectSelectionScreen empty(std::vector<KelvaraProject>{}, *m_database);
    QVERIFY(!empty.createButton());
    QVERIFY(labelTexts(&empty).contains(
        QStringLiteral("پروژه‌ای برای پشتیبان‌گیری وجود ندارد")));
}

// The keys the tooltips name: Ctrl+A selects every project (and, pressed again, none), Ctrl+S makes
// the backup; also after the buttons' texts have changed.
void TestBackupScreens::selectionShortcuts()
{
    addProject(QStringLiteral("برج مهر"), 1);
    addProject(QStringLiteral("ویلا"), 0);
    KelvaraBackupProjectSelectionScreen screen(projects(), *m_database);
    screen.resize(900, 700);
    screen.show();
    // Shortcuts reach the screen only once its window is active, so the test waits for that before
    // sending keys.
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QCOMPARE(screen.selectAllButton()->toolTip(), QStringLiteral("Ctrl+A"));
    QCOMPARE(screen.createButton()->toolTip(), QStringLiteral("Ctrl+S"));
    // Keys go to a focused checkbox, so the shortcuts have to work from inside the list and not
    // only on the buttons.
    screen.checkBoxes()[0]->setFocus();

    // Ctrl+A toggles: all, then none, then all again. Each state is polled for up to two seconds.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return screen.allSelected(); }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return !screen.hasSelection(); }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return screen.allSelected(); }, 2000));

    FileDialogSeam files;
    // The copy dialog is cancelled, so Ctrl+S must still leave exactly one backup in the library.
    files.cancel();
    QSignalSpy finished(&screen, &KelvaraBackupProjectSelectionScreen::backupFinished);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(finished.wait(10000));
    QCOMPARE(QDir(library()).entryList(QDir::Files).size(), 1);
}

void TestBackupScreens::backupKeepsTheFileWhenTheCopyIsCancelled()
{
    addProject(QStringLiteral("برج مهر"), 3);
    KelvaraBackupProjectSelectionScreen screen(projects(), *m_database);
    screen.show();
    screen.toggleAll();
    FileDialogSeam files;
    files.cancel();
    QSignalSpy finished(&screen, &KelvaraBackupProjectSelectionScreen::backupFinished);
    QTest::mouseClick(screen.createButton(), Qt::LeftButton);
    // Checked right after the click, before the backup finishes: the screen is busy, its button is
    // disabled with the working text, and the progress bar shows.
    QVERIFY(screen.isBusy());
    QVERIFY(!screen.createButton()->isEnabled());
    QCOMPARE(screen.createButton()->text(), QStringLiteral("در حال ساخت فایل پشتیبان..."));
    QVERIFY(screen.progress()->isVisible());
    QVERIFY(finished.wait(10000));
    QVERIFY(!screen.isBusy());
    QCOMPARE(noticeOf(&screen), QStringLiteral("ذخیره لغو شد. فایل همچنان در برنامه باقی است."));
    // One copy dialog was offered. Its suggested name is the project name with the space made an
    // underscore, followed by kNow's digits, and the library keeps the file under that name.
    QCOMPARE(files.requests().size(), 1);
    QCOMPARE(files.requests()[0].suggestedName, QStringLiteral("برج_مهر_20240305_140709.kvb"));
    QVERIFY(QFileInfo::exists(QDir(library()).filePath(QStringLiteral("برج_مهر_20240305_140709.kvb"))));
}

void TestBackupScreens::backupSavesACopy()
{
    addProject(QStringLiteral("برج مهر"), 1);
    KelvaraBackupProjectSelectionScreen screen(projects(), *m_database);
    screen.show();
    screen.toggleAll();
    FileDialogSeam files;
    const QString copy = m_dir->filePath(QStringLiteral("elsewhere"));
    // The answer has no extension, so the test expects the copy at that path with .kvb added.
    files.answer(copy);
    QSignalSpy finished(&screen, &KelvaraBackupProjectSelectionScreen::backupFinished);
    screen.createBackup();
    QVERIFY(finished.wait(10000));
    QCOMPARE(noticeOf(&screen),
             QStringLiteral("فایل پشتیبان در مسیر انتخاب‌شده ذخیره شد."));
    QVERIFY(QFileInfo::exists(copy + QStringLiteral(".kvb")));
    // The library still holds its own file besides the copy.
    QCOMPARE(QDir(library()).entryList(QDir::Files).size(), 1);
}

// A full disk is named, with the file that was not written, and the path reads as written.
void TestBackupScreens::backupOnFullDiskSaysSo()
{
    // A 1 MiB file system that may not be mountable without the needed rights; the test is skipped
    // in that case.
    SmallDisk disk(1024 * 1024);
    if (!disk.isMounted())
        QSKIP("no right to mount a small file system here");
    // Overrides init's setting, so the backup itself is written on the small disk while the
    // database stays in the temporary folder.
    qputenv("KELVARA_DOCUMENTS_DIR", disk.path().toUtf8());
    const QString folder = disk.filePath(QStringLiteral("kelvara_backups"));
    // The folder is made before the disk is filled, so what fails is writing the file and not
    // creating the folder.
    QVERIFY(QDir().mkpath(folder));
    addProject(QStringLiteral("برج مهر"), 3);
    QVERIFY(disk.fill());
    KelvaraBackupProjectSelectionScreen screen(projects(), *m_database);
    screen.resize(900, 700);
    screen.show();
    screen.toggleAll();
    FileDialogSeam files;
    QSignalSpy finished(&screen, &KelvaraBackupProjectSelectionScreen::backupFinished);
    screen.createBackup();
    QVERIFY(finished.wait(10000));
    const QString path = QDir(folder).filePath(QStringLiteral("برج_مهر_20240305_140709.kvb"));
    // The expected message holds the path in the form isolatedPath gives it.
    QCOMPARE(noticeOf(&screen),
             QStringLiteral("ساخت فایل پشتیبان انجام نشد.\nدیسک پر است و فایل %1 نوشته نشد. "
                            "کمی جا باز کنید و دوباره تلاش کنید.")
                 .arg(isolatedPath(path)));
    QVERIFY(noticeShowsPath(&screen, path));
    QVERIFY(files.requests().isEmpty()); // no copy offered of a file that is not there
    // No partial file is left behind in the backup folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

void TestBackupScreens::libraryShowsSummariesAndDeletesAfterConfirmation()
{
    const qint64 tower = addProject(QStringLiteral("برج"), 2);
    const qint64 villa = addProject(QStringLiteral("ویلا"), 3);
    // Two backups are made directly through the service. The first holds both projects with 5
    // rebar rows (2 + 3); the second, one minute later, holds only the villa with its 3 rows.
    KelvaraBackupService backups(*m_database);
    KelvaraProject a, b;
    a.id = tower;
    a.name = QStringLiteral("برج");
    b.id = villa;
    b.name = QStringLiteral("ویلا");
    backups.createBackupFile({a, b});
    m_clock->advanceMs(60000);
    backups.createBackupFile({b});

    KelvaraBackupFilesManagementScreen screen(importService());
    QSignalSpy loaded(&screen, &KelvaraBackupFilesManagementScreen::loaded);
    screen.resize(1000, 760);
    screen.show();
    QVERIFY(loaded.wait(10000));
    // files()[0] is the newer one-project file, whose summary shows 1 project and 3 rebars. The
    // two-name title belongs to the older file.
    QCOMPARE(screen.files().size(), size_t(2));
    QCOMPARE(screen.currentPage(), screen.listPage());
    QVERIFY(allLabelsPlain(&screen));
    const QStringList texts = labelTexts(&screen);
    QVERIFY(texts.contains(QStringLiteral("برج و ویلا")));
    QVERIFY2(texts.contains(QStringLiteral("۱ پروژه  ·  ۳ میلگرد  ·  ") + screen.files()[0].sizeLabel()),
             qPrintable(texts.join(QLatin1Char('|'))));
    // The project total counts projects per file (2 + 1 = 3), not distinct projects. "latest"
    // shows the newest backup's date as the screen formats it.
    QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("fileCount"))->text(), QStringLiteral("۲"));
    QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("projectTotal"))->text(), QStringLiteral("۳"));
    QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("latest"))->text(), QStringLiteral("۱۴۰۲/۱۲/۱۵"));

    DialogSeam dialogs;
    // The first deletion is declined through DialogSeam, so both files stay.
    dialogs.answer(false);
    screen.deleteFile(screen.files()[1]);
    QCOMPARE(screen.files().size(), size_t(2));
    dialogs.answer(true);
    // The path is read before deleting, because files() shrinks afterwards.
    const QString removed = screen.files()[1].path;
    screen.deleteFile(screen.files()[1]);
    // The confirmation's title, button label and first line, which names the file by its title,
    // are all checked on the last dialog request.
    QCOMPARE(dialogs.requests().back().title, QStringLiteral("حذف فایل پشتیبان"));
    QCOMPARE(dialogs.requests().back().confirmLabel, QStringLiteral("حذف فایل"));
    QVERIFY(
        dialogs.requests().back().text.startsWith(QStringLiteral("فایل پشتیبان «برج و ویلا» حذف شود؟\n")));
    QCOMPARE(screen.files().size(), size_t(1));
    QVERIFY(!QFileInfo::exists(removed));
    QCOMPARE(noticeOf(&screen), QStringLiteral("فایل پشتیبان با موفقیت حذف شد."));
    // The projects themselves stay.
    QCOMPARE(projects().size(), size_t(2));
}

void TestBackupScreens::titles_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("title");
    // A list of blank names falls back to the file name as the title.
    QTest::newRow("none") << QStringList{QStringLiteral(" ")} << QStringLiteral("x.kvb");
    QTest::newRow("one") << QStringList{QStringLiteral("A")} << QStringLiteral("A");
    QTest::newRow("two") << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QStringLiteral("A و B");
    // With three or more names, the first two are shown and the rest are counted: 3 − 2 = 1.
    QTest::newRow("three") << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
                           << QStringLiteral("A، B و ۱ پروژهٔ دیگر");
}

void TestBackupScreens::titles()
{
    QFETCH(QStringList, names);
    QFETCH(QString, title);
    KelvaraBackupFile file;
    file.info.fileName = QStringLiteral("x.kvb");
    file.info.projectNames = names;
    QCOMPARE(KelvaraBackupFilesManagementScreen::titleOf(file), title);
}

void TestBackupScreens::restoreAddsProjectsAndCloses()
{
    std::vector<KelvaraProject> chosen;
    // Three projects with 2 rebar rows each go into one backup file.
    for (const QString& name : {QStringLiteral("الف"), QStringLiteral("ب"), QStringLiteral("پ")}) {
        KelvaraProject project;
        project.id = addProject(name, 2);
        project.name = name;
        chosen.push_back(project);
    }
    KelvaraBackupService(*m_database).createBackupFile(chosen);

    QWidget window;
    window.resize(900, 700);
    // The screen is a child of a plain window, so the notice is looked up on that window and the
    // screen may hide or be deleted once the restore succeeds.
    auto* screen = new KelvaraRestoreProjectScreen(importService(), &window);
    screen->resize(900, 700);
    QSignalSpy loaded(screen, &KelvaraRestoreProjectScreen::loaded);
    window.show();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(screen->fileCards().size(), 1);
    // The restore button shows only after a file card is chosen.
    QVERIFY(!screen->restoreButton()->isVisible());
    QTest::mouseClick(screen->fileCards()[0], Qt::LeftButton);
    QTRY_VERIFY(screen->selectedFile().has_value());
    QVERIFY(screen->restoreButton()->isVisible());

    DialogSeam dialogs;
    // Declined confirmation: no restore starts and the count stays at 3.
    dialogs.answer(false);
    screen->restoreSelectedFile();
    QVERIFY(!screen->isRestoring());
    QCOMPARE(projects().size(), size_t(3));

    dialogs.answer(true);
    QSignalSpy finished(screen, &KelvaraRestoreProjectScreen::restoreFinished);
    // Tracks whether the screen gets deleted, since the last check accepts either deletion or
    // hiding.
    QPointer<KelvaraRestoreProjectScreen> alive(screen);
    // The window goes on reading through its own connection while the restore runs: the restore
    // writes through another one, and commits once the window's read is over.
    SqlConnection& windowDb = m_database->database();
    windowDb.execute(QStringLiteral("BEGIN"));
    QCOMPARE(projects().size(), size_t(3));
    screen->restoreSelectedFile();
    // The confirmation counts the rebar rows: 3 projects × 2 rows = 6.
    QVERIFY(dialogs.requests().back().text.contains(QStringLiteral("میلگرد: 6 رکورد")));
    QVERIFY(screen->isRestoring());
    QCOMPARE(screen->restoreButton()->text(), QStringLiteral("در حال بازیابی..."));
    // After 300 ms of running, the restore's projects still must not be visible while the read
    // transaction is open.
    QTest::qWait(300);
    QCOMPARE(projects().size(), size_t(3));
    windowDb.execute(QStringLiteral("COMMIT"));
    QVERIFY(finished.wait(10000));
    // The first argument of restoreFinished is true on success.
    QCOMPARE(finished.front().front().toBool(), true);
    QCOMPARE(noticeOf(&window), QStringLiteral("3 پروژه با موفقیت بازیابی و وارد شدند."));
    // Restored projects are added beside the originals: 3 + 3 = 6.
    QCOMPARE(projects().size(), size_t(6));
    QTRY_VERIFY(!alive || alive->isHidden());
}

// A restore into a database on a full disk says so, naming the database, and the screen stays.
void TestBackupScreens::restoreOnFullDiskSaysSo()
{
    SmallDisk disk(1024 * 1024);
    if (!disk.isMounted())
        QSKIP("no right to mount a small file system here");
    KelvaraProject project;
    project.id = addProject(QStringLiteral("برج مهر"), 2);
    project.name = QStringLiteral("برج مهر");
    KelvaraBackupService(*m_database).createBackupFile({project});
    const QString targetPath = disk.filePath(QStringLiteral("kelvara.db"));
    // The target database lives on the small disk. Calling database() once creates its file before
    // the disk is filled.
    KelvaraDatabase target(targetPath);
    target.database();
    QVERIFY(disk.fill());

    QWidget window;
    window.resize(900, 700);
    // The backup was made from m_database, but the restore writes into the target on the full
    // disk.
    auto* screen =
        new KelvaraRestoreProjectScreen(KelvaraProjectImportService(KelvaraRestoreService(target)), &window);
    screen->resize(900, 700);
    QSignalSpy loaded(screen, &KelvaraRestoreProjectScreen::loaded);
    window.show();
    QVERIFY(loaded.wait(10000));
    QTest::mouseClick(screen->fileCards()[0], Qt::LeftButton);
    QTRY_VERIFY(screen->selectedFile().has_value());
    DialogSeam dialogs;
    dialogs.answer(true);
    QSignalSpy finished(screen, &KelvaraRestoreProjectScreen::restoreFinished);
    screen->restoreSelectedFile();
    QVERIFY(finished.wait(10000));
    // restoreFinished reports false.
    QCOMPARE(finished.front().front().toBool(), false);
    QCOMPARE(noticeOf(&window),
             QStringLiteral("دیسک پر است و پایگاه داده %1 نوشته نشد؛ هیچ تغییری در آن ذخیره "
                            "نشد. کمی جا باز کنید و دوباره تلاش کنید.")
                 .arg(isolatedPath(targetPath)));
    QVERIFY(noticeShowsPath(&window, targetPath));
    // The screen stays open and the target holds no projects, so nothing was written.
    QVERIFY(screen->isVisible());
    QCOMPARE(ProjectRepository(target).getAll().size(), size_t(0));
}

void TestBackupScreens::refusedImportLeavesTheList()
{
    // A file with the backup extension whose content has a different format field.
    const QString outside = m_dir->filePath(QStringLiteral("wrong.kvb"));
    QFile file(outside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"format":"something else"})");
    file.close();

    KelvaraRestoreProjectScreen screen(importService());
    QSignalSpy loaded(&screen, &KelvaraRestoreProjectScreen::loaded);
    screen.show();
    QVERIFY(loaded.wait(10000));
    // The library in the fresh temporary folder starts empty.
    QVERIFY(screen.files().empty());
    QSignalSpy imported(&screen, &KelvaraRestoreProjectScreen::importFinished);
    FileDialogSeam files;
    files.answer(outside);
    screen.pickExternalFile();
    QVERIFY(imported.wait(10000));
    QCOMPARE(noticeOf(&screen), QStringLiteral("این فایل، فایل پشتیبان معتبر کلوارا نیست."));
    QVERIFY(screen.files().empty());
    QVERIFY(!screen.isImporting());
    // The refused file is not copied into the library.
    QVERIFY(QDir(library()).entryList(QDir::Files).isEmpty());
}

void TestBackupScreens::importSelectsTheCopy()
{
    KelvaraProject project;
    project.id = addProject(QStringLiteral("برج"), 1);
    project.name = QStringLiteral("برج");
    // createBackupFile returns the path of the file it made in the library.
    const QString made = KelvaraBackupService(*m_database).createBackupFile({project});

    KelvaraRestoreProjectScreen screen(importService());
    QSignalSpy loaded(&screen, &KelvaraRestoreProjectScreen::loaded);
    screen.show();
    QVERIFY(loaded.wait(10000));
    FileDialogSeam files;
    files.answer(made); // a file that is in the library already gets a second copy
    screen.pickExternalFile();
    // The import shows up as a second loaded signal, with the list reloaded to include the copy.
    QVERIFY(loaded.wait(10000));
    QCOMPARE(screen.files().size(), size_t(2));
    QVERIFY(screen.selectedFile().has_value());
    // The copy is named with a _2 suffix beside the original, and it is the file that gets
    // selected.
    QVERIFY(screen.selectedFile()->path.endsWith(QStringLiteral("_2.kvb")));
    QCOMPARE(noticeOf(&screen), QStringLiteral("فایل پشتیبان با موفقیت شناسایی و آماده بازیابی شد."));
}

void TestBackupScreens::screenshots()
{
    const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("KELVARA_SCREENSHOT_DIR is not set");
    std::vector<KelvaraProject> chosen;
    for (const QString& name : {QStringLiteral("برج مسکونی کیان"), QStringLiteral("مجتمع تجاری پارس"),
                                QStringLiteral("ویلای شمال")}) {
        KelvaraProject project;
        project.id = addProject(name, 4);
        project.name = name;
        chosen.push_back(project);
    }
    KelvaraBackupService(*m_database).createBackupFile(chosen);
    // One hour later, so the second file's name and time differ from the first's.
    m_clock->advanceMs(3600 * 1000);
    KelvaraBackupService(*m_database).createBackupFile({chosen[0]});

    KelvaraBackupProjectSelectionScreen selection(projects(), *m_database);
    selection.resize(1000, 720);
    selection.show();
    // Selects the second project for the picture. When there are no checkboxes, a default project
    // is passed instead.
    selection.toggleProject(selection.checkBoxes().isEmpty() ? KelvaraProject() : projects()[1]);
    // The short wait lets the screen repaint before it is grabbed.
    QTest::qWait(150);
    QVERIFY(selection.grab().save(dir + QStringLiteral("/backup-selection.png")));

    KelvaraBackupFilesManagementScreen management(importService());
    QSignalSpy loaded(&management, &KelvaraBackupFilesManagementScreen::loaded);
    management.resize(1100, 760);
    management.show();
    QVERIFY(loaded.wait(10000));
    QTest::qWait(150);
    QVERIFY(management.grab().save(dir + QStringLiteral("/backup-library.png")));

    KelvaraRestoreProjectScreen restore(importService());
    QSignalSpy restoreLoaded(&restore, &KelvaraRestoreProjectScreen::loaded);
    restore.resize(1000, 760);
    restore.show();
    QVERIFY(restoreLoaded.wait(10000));
    // Chooses the second file, so the picture shows a selected card.
    restore.selectFile(restore.files()[1]);
    QTest::qWait(150);
    QVERIFY(restore.grab().save(dir + QStringLiteral("/restore.png")));
}

// Creates the QApplication that the widget tests need and runs every private slot, with init and
// cleanup around each test.
QTEST_MAIN(TestBackupScreens)
#include "tst_backupscreens.moc"
