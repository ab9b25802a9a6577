/*
 * Drives the report screen end to end through its widgets, against a temporary database that holds
 * one project filled with nodes and rows and one project with none. Each test opens a fresh
 * screen, waits for it to finish loading, then steers scope choice, preview, save, print and
 * export. The file, print and message dialog seams are given their answers before the button is
 * pressed and count the requests they receive. Results are read from the screen's finished
 * signals, from the notice host's current message and from the bytes of the written files, which
 * are compared with the report service and the writers called directly. When pdftotext or a Python
 * with openpyxl is missing, the checks that need it are skipped.
 */
#include "GuiTestSupport.h"
#include "ReportFixture.h"
#include "WorkbookReader.h"

#include "app/reports/KelvaraReportScreen.h"
#include "app/reports/ReportPreview.h"
#include "app/reports/ShowInFolder.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/FileDialogSeam.h"
#include "app/widgets/Notices.h"
#include "app/widgets/OverlayDialog.h"
#include "app/widgets/PrintDialogSeam.h"
#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/cutting/CuttingPlan.h"
#include "core/export/BvbsWriter.h"
#include "core/export/ScheduleCsv.h"
#include "core/format/FaFormat.h"
#include "core/report/RebarReportPdfFonts.h"
#include "core/report/RebarReportService.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;

// Holds one database for the whole run; every test builds its own screen through open(), so screen
// state does not carry from one test to the next.
class ReportScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void suggestsFileName_data();
    void suggestsFileName();
    void choosesScopeAndPreviews();
    void projectWithoutNodes();
    void savesAndShowsInFolder();
    void cancelledSaveWritesNothing();
    void printsWhileTheWindowAnswers();
    void exportsTheChosenScope_data();
    void exportsTheChosenScope();
    void cancelledExportWritesNothing();
    void cuttingPlanInThePdf_data();
    void cuttingPlanInThePdf();
    void bvbsWithoutRowsSavesNoFile();
    void screenshots();

private:
    // Returns null when loading does not end in time, which is why each caller checks the pointer
    // with QVERIFY before using it.
    std::unique_ptr<KelvaraReportScreen> open(qint64 projectId);
    // Finds the show-in-folder button inside the notice currently on display for the screen, or
    // returns null.
    static QAbstractButton* noticeAction(QWidget* screen);

    // Holds the database file and every file the tests write, and is removed when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<KelvaraDatabase> m_database;
    // Keeps the filled project's id and its node ids; nodeIds[i] sits at row i + 1 of the scope
    // list, after the whole-project row.
    ReportFixture::Filled m_filled;
    // Names a project created with no nodes or rows, used for the one-page empty report and the
    // empty BVBS export.
    qint64 m_emptyProject = 0;
};

void ReportScreenTest::initTestCase()
{
    // Without a usable temporary directory, nothing below has anywhere to write, so the run stops
    // here.
    QVERIFY(m_dir.isValid());
    GuiTest::loadAppAssets();
    // Points the PDF font lookup at the build's font folder before any report is drawn.
    RebarReportPdfFonts::setSearchDirs({QStringLiteral(KELVARA_BIN_DIR "/data/assets/fonts")});
    m_database = std::make_unique<KelvaraDatabase>(m_dir.filePath(QStringLiteral("projects.db")));
    // Creates the filled project, named «برج آفتاب»; the save and export tests expect this name in
    // the suggested file names.
    m_filled = ReportFixture::fill(*m_database, QStringLiteral("برج آفتاب"), 4, 30);
    // Creates the second, empty project in the same database.
    m_emptyProject = ProjectRepository(*m_database).create(ReportFixture::project(QStringLiteral("خالی")));
}

std::unique_ptr<KelvaraReportScreen> ReportScreenTest::open(qint64 projectId)
{
    // Dereferences without a check, so the id must belong to a project already in the database.
    const KelvaraProject project = *ProjectRepository(*m_database).getById(projectId);
    auto screen = std::make_unique<KelvaraReportScreen>(project, *m_database);
    // Shows the screen at a fixed size, so keyboard focus and the screenshots behave the same on
    // every run.
    screen->resize(1100, 800);
    screen->show();
    // Loading is asynchronous; waits up to 5 s for it to end so that the scope list is filled
    // before a test touches it.
    if (!QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000))
        return nullptr;
    return screen;
}

QAbstractButton* ReportScreenTest::noticeAction(QWidget* screen)
{
    // Returns null when no notice host or no current notice exists, for example before anything
    // has been saved.
    NoticeHost* host = NoticeHost::find(screen);
    if (!host || !host->current())
        return nullptr;
    // The button is found by its visible label, so a change to that label also requires a change
    // here.
    for (QAbstractButton* button : host->current()->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("نمایش در پوشه"))
            return button;
    }
    return nullptr;
}

void ReportScreenTest::suggestsFileName_data()
{
    // Each row gives a project name and the PDF name the screen should suggest for it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The slash is replaced by an underscore, and one more underscore joins the name to the fixed
    // suffix.
    QTest::newRow("slash") << "برج A/B"
                           << "برج A_B_لیستوفر_میلگرد.pdf";
    // Both characters become underscores, and the joining underscore makes three; a name made only
    // of forbidden characters is not treated as blank.
    QTest::newRow("only forbidden") << "/:"
                                    << "___لیستوفر_میلگرد.pdf";
    // A name of spaces only is trimmed to nothing, so the default project word is used instead.
    QTest::newRow("blank") << "   "
                           << "پروژه_لیستوفر_میلگرد.pdf";
    QTest::newRow("all forbidden kinds") << " a\\b*c?d\"e<f>g|h "
                                         << "a_b_c_d_e_f_g_h_لیستوفر_میلگرد.pdf";
}

void ReportScreenTest::suggestsFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // pdfFileName is static, so it is checked without opening a screen.
    QCOMPARE(KelvaraReportScreen::pdfFileName(name), expected);
}

void ReportScreenTest::choosesScopeAndPreviews()
{
    auto screen = open(m_filled.projectId);
    QVERIFY(screen);
    // The whole-project entry comes first, so it is selected when the screen opens and the list
    // holds the focus.
    QCOMPARE(screen->scopeOptions().size(), 5); // the whole project and four nodes
    QVERIFY(screen->isWholeProjectSelected());
    QCOMPARE(screen->scopeList()->currentRow(), 0);
    QVERIFY(screen->scopeList()->hasFocus());
    // The accessible name of the generate button names the current scope, so it changes whenever
    // the selection changes.
    QCOMPARE(screen->generateButton()->accessibleName(), QStringLiteral("ساخت گزارش PDF — کل پروژه"));

    // The keyboard picks the floor (third entry) and Enter makes the report.
    QTest::keyClick(screen->scopeList(), Qt::Key_Down);
    // Two Down presses move from row 0 to row 2, which is nodeIds[1] because row 0 is the whole
    // project.
    QTest::keyClick(screen->scopeList(), Qt::Key_Down);
    QCOMPARE(screen->selectedNodeId(), std::optional<qint64>(m_filled.nodeIds[1]));
    QCOMPARE(screen->selectedScopeName(), QStringLiteral("بلوک A / طبقه 1"));
    // The spy is created before Return is pressed, so a fast previewReady emission is still
    // recorded.
    QSignalSpy ready(screen.get(), &KelvaraReportScreen::previewReady);
    QTest::keyClick(screen->scopeList(), Qt::Key_Return);
    // The preview is shown at once, while the signal with the page count arrives later.
    QVERIFY(screen->isPreviewShown());
    QVERIFY(ready.wait(20000));
    // previewReady carries the page count; the floor report is expected to fill at least two
    // pages.
    QVERIFY(ready.first().first().toInt() >= 2);
    // Pages arrive from the worker as the preview asks for them.
    QVERIFY(QTest::qWaitFor([&] { return screen->preview()->renderedPages() > 0; }, 10000));

    // Back to the scopes: the floor is still chosen.
    screen->changeScopeButton()->click();
    // Going back keeps the selection, so regenerating gives the same scope without choosing again.
    QVERIFY(!screen->isPreviewShown());
    QCOMPARE(screen->scopeList()->currentRow(), 2);
    QCOMPARE(screen->selectedNodeId(), std::optional<qint64>(m_filled.nodeIds[1]));
}

void ReportScreenTest::projectWithoutNodes()
{
    auto screen = open(m_emptyProject);
    QVERIFY(screen);
    // An empty project offers only the whole-project scope.
    QCOMPARE(screen->scopeOptions().size(), 1);
    QSignalSpy ready(screen.get(), &KelvaraReportScreen::previewReady);
    // Generate is clicked directly because the list has a single entry and nothing needs choosing.
    screen->generateButton()->click();
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.first().first().toInt(), 1); // the empty notice on one page
}

void ReportScreenTest::savesAndShowsInFolder()
{
    auto screen = open(m_filled.projectId);
    QVERIFY(screen);
    // Save is pressed without waiting for previewReady; the wait on saveFinished covers both the
    // generation and the save.
    screen->generateButton()->click();
    QStringList shown;
    // Replaces the real show-in-folder action with a recorder; it is cleared at the end so later
    // tests do not use it.
    setShowFileInFolderHandler([&](const QString& path) { shown << path; });
    FileDialogSeam seam;
    const QString chosen = m_dir.filePath(QStringLiteral("schedule"));
    // The answer has no extension, and the screen adds ".pdf": "schedule" is written as
    // "schedule.pdf".
    seam.answer(chosen);
    QSignalSpy finished(screen.get(), &KelvaraReportScreen::saveFinished);
    screen->saveButton()->click();
    QVERIFY(finished.wait(20000));
    const QString written = chosen + QStringLiteral(".pdf");
    QCOMPARE(finished.first().first().toString(), written);
    QCOMPARE(seam.requests().size(), 1);
    // The dialog is asked once, with a name built by pdfFileName from the project name.
    QCOMPARE(seam.requests().first().suggestedName, QStringLiteral("برج آفتاب_لیستوفر_میلگرد.pdf"));
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Checks only the PDF signature in the first five bytes; the content is not inspected.
    QVERIFY(file.read(5) == "%PDF-");

    NoticeHost* host = NoticeHost::find(screen.get());
    QVERIFY(host);
    const QString message = host->currentMessage();
    QVERIFY(message.startsWith(QStringLiteral("فایل PDF در این مسیر ذخیره شد:\n")));
    // The notice shows the path with native separators, so backslashes appear on Windows.
    QVERIFY(message.contains(QDir::toNativeSeparators(written)));
    // The path reads as written, «…/schedule.pdf» with its first slash first, not at its end.
    const auto* text = host->current()->findChild<QWidget*>(QStringLiteral("noticeMessage"));
    QVERIFY(text);
    // On failure the whole message is printed, so mixed-direction layout problems can be seen in
    // the log.
    QVERIFY2(GuiTest::readsLeftToRight(message, QDir::toNativeSeparators(written), text->font()),
             qPrintable(message));
    QAbstractButton* action = noticeAction(screen.get());
    QVERIFY(action);
    // Clicking the notice action must pass exactly the written path to the handler.
    action->click();
    QVERIFY(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 3000));
    QCOMPARE(shown, QStringList{written});
    // Restores the default handler so the recorder lambda, which refers to a local list, is not
    // called later.
    setShowFileInFolderHandler({});
}

void ReportScreenTest::cancelledSaveWritesNothing()
{
    auto screen = open(m_filled.projectId);
    QVERIFY(screen);
    screen->generateButton()->click();
    FileDialogSeam seam;
    // A cancelled dialog still ends with saveFinished, carrying an empty path instead of no
    // signal.
    seam.cancel();
    QSignalSpy finished(screen.get(), &KelvaraReportScreen::saveFinished);
    screen->saveButton()->click();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toString(), QString());
    QCOMPARE(NoticeHost::find(screen.get())->currentMessage(),
             QStringLiteral("ذخیره لغو شد؛ فایلی ذخیره نشد."));
    // After a cancel the button is enabled again, so the user can retry.
    QVERIFY(screen->saveButton()->isEnabled());
}

// Printing draws the pages on the worker thread: the window answers meanwhile, the button shows the
// print is under way, and a failure (here an output that cannot be written) is told, not swallowed.
void ReportScreenTest::printsWhileTheWindowAnswers()
{
    auto screen = open(m_filled.projectId);
    QVERIFY(screen);
    QSignalSpy ready(screen.get(), &KelvaraReportScreen::previewReady);
    screen->generateButton()->click();
    QVERIFY(ready.wait(20000));
    // Keeps the preview's page count so it can be compared with the number of pages in the printed
    // file.
    const int pages = ready.first().first().toInt();
    QSignalSpy finished(screen.get(), &KelvaraReportScreen::printFinished);

    {
        // A seam built with nullopt acts like a cancelled print dialog: it is asked once, no print
        // starts and the button stays enabled.
        PrintDialogSeam cancelled(std::nullopt);
        screen->printButton()->click();
        QCOMPARE(cancelled.requests(), 1);
        QVERIFY(!screen->isPrinting());
        QVERIFY(screen->printButton()->isEnabled());
    }

    const QString output = m_dir.filePath(QStringLiteral("printed.pdf"));
    {
        // Each seam lives only in its own block, so a later print press meets the next seam and
        // not this one.
        PrintDialogSeam seam(output);
        screen->printButton()->click();
        // Printing counts as started as soon as click returns, while the pages are still being
        // drawn on the worker.
        QVERIFY(screen->isPrinting());
        QVERIFY(!screen->printButton()->isEnabled());
        QVERIFY(screen->printButton()->text().contains(QStringLiteral("در حال چاپ…")));
        // This second press must not open the dialog again, which is why requests() is still 1.
        screen->printButton()->click(); // a second press while printing starts nothing
        QCOMPARE(seam.requests(), 1);
        QVERIFY(finished.wait(20000));
    }
    // takeFirst empties the spy, so the next wait counts only the signal from the failing print.
    QCOMPARE(finished.takeFirst().first().toBool(), true);
    QVERIFY(!screen->isPrinting());
    QCOMPARE(screen->printButton()->text(), QStringLiteral("چاپ"));
    QCOMPARE(NoticeHost::find(screen.get())->currentMessage(), QStringLiteral("گزارش برای چاپ فرستاده شد."));
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // Counts page objects by the character after "/Type /Page", which leaves out "/Type /Pages";
    // the sum must equal the preview's page count.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page/") +
                 bytes.count("/Type /Page>"),
             qsizetype(pages));
    // Text copied out of a print to a PDF file reads as typed, as from the saved PDF: letters, not the
    // glyphs' presentation forms.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QProcess extract;
        extract.start(QStringLiteral("pdftotext"), {output, QStringLiteral("-")});
        QVERIFY(extract.waitForFinished(60000));
        const QString text = QString::fromUtf8(extract.readAllStandardOutput());
        QVERIFY(text.contains(QStringLiteral("برج آفتاب")));
        // The ranges cover the Arabic presentation-form blocks; finding any of them means the text
        // was stored as shaped glyphs rather than letters.
        static const QRegularExpression presentationForms(QStringLiteral("[\uFB50-\uFDFF\uFE70-\uFEFF]"));
        QVERIFY2(!text.contains(presentationForms), qPrintable(text.left(300)));
    }

    {
        // The folder does not exist and nothing creates it, so writing fails and printFinished
        // reports false.
        PrintDialogSeam unwritable(m_dir.filePath(QStringLiteral("missing-folder/printed.pdf")));
        screen->printButton()->click();
        QVERIFY(finished.wait(20000));
    }
    QCOMPARE(finished.takeFirst().first().toBool(), false);
    QVERIFY(NoticeHost::find(screen.get())->currentMessage().startsWith(QStringLiteral("چاپ انجام نشد: ")));
    // A failed print also re-enables the button.
    QVERIFY(screen->printButton()->isEnabled());
}

// Registers the enum with the meta-type system, so it can be a data column in
// exportsTheChosenScope_data.
Q_DECLARE_METATYPE(ReportExportFormat)

void ReportScreenTest::exportsTheChosenScope_data()
{
    QTest::addColumn<ReportExportFormat>("format");
    QTest::addColumn<QString>("extension");
    // The extension given in each row is the one the screen must append to the chosen name.
    QTest::newRow("workbook") << ReportExportFormat::xlsx << "xlsx";
    QTest::newRow("CSV") << ReportExportFormat::csv << "csv";
    QTest::newRow("BVBS") << ReportExportFormat::bvbs << "abs";
}

// Each button beside the PDF saves the rows of the chosen scope (here a floor, not the whole
// project) under the project's name with its own extension; BVBS takes the grade and mandrels from
// the settings and lists the rows it could not write.
void ReportScreenTest::exportsTheChosenScope()
{
    QFETCH(ReportExportFormat, format);
    QFETCH(QString, extension);
    auto screen = open(m_filled.projectId);
    QVERIFY(screen);
    // The settings go into an in-memory store given to the screen, so the export reads these
    // values and not the user's saved ones.
    auto preferences = std::make_shared<MemoryPreferenceStore>();
    ProductionSettings settings;
    settings.steelGrade = QStringLiteral("B420C");
    // Sets a mandrel for diameter 12 only; together with the grade, this makes the BVBS bytes
    // differ from the defaults below.
    settings.mandrelByDiameter = {{12, 60}};
    // These stock lengths appear in the workbook's cutting plan as the text "6، 12".
    settings.stockLengthsM = {6, 12};
    settings.save(*preferences);
    screen->setPreferences(preferences);

    // The same two Down presses as before select the floor, so only that floor's rows should be
    // exported.
    QTest::keyClick(screen->scopeList(), Qt::Key_Down);
    QTest::keyClick(screen->scopeList(), Qt::Key_Down);
    QCOMPARE(screen->selectedNodeId(), std::optional<qint64>(m_filled.nodeIds[1]));
    screen->generateButton()->click();
    QAbstractButton* button = screen->exportButton(format);
    QVERIFY(button && button->isVisible() && button->isEnabled());
    QVERIFY(!button->accessibleName().isEmpty());

    // The chosen name has no extension: for CSV it is "floor-CSV", and the file written is
    // "floor-CSV.csv".
    const QString chosen = m_dir.filePath(QStringLiteral("floor-") + extension.toUpper());
    const QString written = chosen + QLatin1Char('.') + extension;
    FileDialogSeam files;
    files.answer(chosen);
    // Records any message dialog without showing it; only BVBS is expected to raise one.
    DialogSeam dialogs;
    QSignalSpy finished(screen.get(), &KelvaraReportScreen::exportFinished);
    button->click();
    // The busy state is set during click, before the file is written.
    QVERIFY(screen->isExporting());
    QVERIFY(!button->isEnabled());
    // A second press while exporting is ignored, which the single finished signal below confirms.
    button->click(); // a second press while the file is made starts nothing
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    QVERIFY(button->isEnabled());
    QVERIFY(!screen->isExporting());

    LayerRepository layers(*m_database);
    RebarRepository rebars(*m_database);
    const KelvaraProject project = *ProjectRepository(*m_database).getById(m_filled.projectId);
    const RebarReportData floor =
        RebarReportService(layers, rebars).buildReport(project, m_filled.nodeIds[1]);
    const RebarReportData whole = RebarReportService(layers, rebars).buildReport(project, std::nullopt);
    // A non-empty floor report that is smaller than the whole project shows the export was limited
    // to the chosen scope.
    QVERIFY(!floor.rows.isEmpty() && floor.rows.size() < whole.rows.size());

    const QString notice = NoticeHost::find(screen.get())->currentMessage();
    // An empty path from the workbook export means the writer refused; this branch then checks
    // that no dialog was asked and no file was left.
    if (format == ReportExportFormat::xlsx && finished.first().first().toString().isEmpty()) {
        // The workbook writer may refuse; the user reads why, and no file is left behind.
        QVERIFY2(notice.startsWith(QStringLiteral("ساخت فایل اکسل انجام نشد: ")), qPrintable(notice));
        // The message must go on past its fixed prefix, so the reason is shown to the user.
        QVERIFY(notice.size() > QStringLiteral("ساخت فایل اکسل انجام نشد: ").size());
        QCOMPARE(files.requests().size(), 0);
        QVERIFY(!QFile::exists(written));
        return;
    }
    QCOMPARE(finished.first().first().toString(), written);
    QCOMPARE(files.requests().size(), 1);
    QCOMPARE(files.requests().first().suggestedName, QStringLiteral("برج آفتاب_لیستوفر_میلگرد.") + extension);
    // The file dialog's filter must offer the extension of the chosen format.
    QVERIFY(files.requests().first().filter.contains(QStringLiteral("*.") + extension));
    QVERIFY2(notice.contains(QStringLiteral(" در این مسیر ذخیره شد:\n")), qPrintable(notice));
    QVERIFY(notice.contains(QDir::toNativeSeparators(written)));
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    if (format == ReportExportFormat::xlsx) {
        // An xlsx file is a zip archive, so it begins with "PK".
        QVERIFY(bytes.startsWith("PK"));
        QCOMPARE(dialogs.requests().size(), 0);
        const QString python = WorkbookReader::pythonWithOpenpyxl();
        // Without a Python that has openpyxl the workbook cannot be read, so the rest is skipped
        // instead of failed.
        if (python.isEmpty())
            QSKIP("python3-openpyxl is not installed: the workbook cannot be read back");
        const auto book = WorkbookReader::read(python, written);
        // The schedule, its summary and the cutting plan of the floor, made with the settings.
        QVERIFY(book && book->size() == 3);
        const auto& values = (*book)[0]["values"];
        // The first sheet holds one header row followed by exactly the floor's rows.
        QCOMPARE(int(values.size()), int(floor.rows.size()) + 1); // header + the floor's rows only
        QCOMPARE(QString::fromStdString(values[1][1].get<std::string>()), floor.rows.first().usage);
        QCOMPARE(QString::fromStdString((*book)[2]["name"].get<std::string>()), QStringLiteral("برنامه برش"));
        const auto& plan = (*book)[2]["values"];
        QCOMPARE(QString::fromStdString(plan[0][1].get<std::string>()), QStringLiteral("6، 12"));
        // Builds the expected cutting plan from the same floor and settings; only the first
        // diameter's size and bar count are compared.
        const CuttingPlan expected = *planOfReport(floor, settings.cuttingOptions());
        QCOMPARE(plan[6][0].get<int>(), expected.diameters.front().diameter);
        QCOMPARE(plan[6][1].get<qint64>(), expected.diameters.front().bars);
        return;
    }
    if (format == ReportExportFormat::csv) {
        // The CSV begins with a UTF-8 byte-order mark; the three bytes are removed before the text
        // is split into CRLF lines.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines =
            QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), ScheduleCsv::header().join(QLatin1Char(',')));
        QCOMPARE(lines.size(), floor.rows.size() + 1);
        // Each data line begins with the row number and a comma, and the first one also contains
        // the first row's usage.
        QVERIFY(lines[1].startsWith(QString::number(floor.rows.first().rowNumber) + QLatin1Char(',')));
        QVERIFY(lines[1].contains(floor.rows.first().usage));
        QCOMPARE(dialogs.requests().size(), 0);
        return;
    }
    // Rebuilds the BVBS file with the same settings; the saved bytes must match it exactly.
    const BvbsExport expected = BvbsWriter::write(floor, settings.bvbsOptions());
    // The fixture is expected to contain rows that BVBS cannot write, so the left-out dialog is
    // always exercised.
    QVERIFY(!expected.leftOut.isEmpty());
    QCOMPARE(bytes, expected.bytes);
    QVERIFY(bytes.startsWith("BF2D@"));
    QVERIFY(bytes.endsWith("@\r\n"));
    // The grade from the settings appears as the "@g" field of the records.
    QVERIFY(bytes.contains("@gB420C@"));
    QVERIFY(bytes != BvbsWriter::write(floor).bytes); // the settings, not the defaults
    // The rows left out are told, each on its line, after the file is saved.
    QCOMPARE(dialogs.requests().size(), 1);
    // The list of left-out rows is shown as a plain message only after the file has been written.
    QCOMPARE(dialogs.requests().first().kind, DialogKind::message);
    const QString told = dialogs.requests().first().text;
    QVERIFY2(told.contains(
                 QStringLiteral("%1 ردیف در آن نیامد").arg(fa::toFaDigits(qint64(expected.leftOut.size())))),
             qPrintable(told));
    // Every left-out line must appear in the message on its own.
    for (const QString& line : expected.leftOut)
        QVERIFY2(told.contains(line), qPrintable(line));
}

void ReportScreenTest::cuttingPlanInThePdf_data()
{
    QTest::addColumn<bool>("checked");
    QTest::newRow("check box on") << true;
    QTest::newRow("check box off") << false;
}

// «برنامه برش در گزارش» puts the cutting plan of the chosen scope, made with the production settings,
// in the PDF; left off, the PDF has none.
void ReportScreenTest::cuttingPlanInThePdf()
{
    QFETCH(bool, checked);
    // Both rows need pdftotext to read back the PDF text, so both are skipped without it.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils is not installed");
    auto screen = open(m_filled.projectId);
    QVERIFY(screen);
    auto preferences = std::make_shared<MemoryPreferenceStore>();
    ProductionSettings settings;
    // A kerf of 4 mm is set so the text of the cutting-plan section can be matched against it.
    settings.kerfMm = 4;
    settings.save(*preferences);
    screen->setPreferences(preferences);
    QAbstractButton* check = screen->cuttingPlanCheck();
    // The check box starts unchecked, so the off row needs no click.
    QVERIFY(check && check->isVisible() && !check->isChecked());
    QCOMPARE(check->text(), QStringLiteral("برنامه برش در گزارش"));
    if (checked)
        QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(check->isChecked(), checked);
    screen->generateButton()->click();

    FileDialogSeam seam;
    // The name depends on the data row, so the two rows write different files.
    const QString chosen = m_dir.filePath(QStringLiteral("cutting-%1").arg(checked));
    seam.answer(chosen);
    QSignalSpy finished(screen.get(), &KelvaraReportScreen::saveFinished);
    screen->saveButton()->click();
    QVERIFY(finished.wait(20000));
    const QString written = chosen + QStringLiteral(".pdf");
    QCOMPARE(finished.first().first().toString(), written);
    QProcess extract;
    extract.start(QStringLiteral("pdftotext"), {written, QStringLiteral("-")});
    QVERIFY(extract.waitForFinished(60000));
    // pdftotext may put direction marks inside Persian text; they are removed so the phrase
    // searches do not depend on them.
    static const QRegularExpression bidiControls(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]"));
    const QString text = QString::fromUtf8(extract.readAllStandardOutput()).remove(bidiControls);
    // The section title and the kerf label are present exactly when the box was ticked.
    QCOMPARE(text.contains(QStringLiteral("برنامه برش شاخه‌ها")), checked);
    QCOMPARE(text.contains(QStringLiteral("پهنای برش اره")), checked);
    // Made with the settings' kerf (extraction moves the space beside a figure, so spaces are dropped).
    QCOMPARE(QString(text)
                 .remove(QLatin1Char(' '))
                 .contains(QStringLiteral("پهنایبرشاره4میلی‌متر")),
             checked);
}

void ReportScreenTest::cancelledExportWritesNothing()
{
    auto screen = open(m_filled.projectId);
    QVERIFY(screen);
    screen->generateButton()->click();
    // The file list is taken before the export, so any file the cancelled export might create
    // would show up in the comparison.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    FileDialogSeam seam;
    seam.cancel();
    QSignalSpy finished(screen.get(), &KelvaraReportScreen::exportFinished);
    screen->exportButton(ReportExportFormat::csv)->click();
    QVERIFY(finished.wait(20000));
    // As with saving, a cancelled export ends with an empty path, not with a missing signal.
    QCOMPARE(finished.first().first().toString(), QString());
    QCOMPARE(seam.requests().size(), 1);
    QCOMPARE(NoticeHost::find(screen.get())->currentMessage(),
             QStringLiteral("ذخیره لغو شد؛ فایلی ذخیره نشد."));
    QVERIFY(screen->exportButton(ReportExportFormat::csv)->isEnabled());
    // The folder's file list is unchanged after the cancel.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
}

// A machine file without a single record is no file: the user is told instead of being asked where
// to put an empty one.
void ReportScreenTest::bvbsWithoutRowsSavesNoFile()
{
    auto screen = open(m_emptyProject);
    QVERIFY(screen);
    // Empty preferences mean default production settings.
    screen->setPreferences(std::make_shared<MemoryPreferenceStore>());
    screen->generateButton()->click();
    FileDialogSeam files;
    // An answer is queued anyway, so the request count of zero shows the screen never opened the
    // dialog.
    files.answer(m_dir.filePath(QStringLiteral("empty")));
    QSignalSpy finished(screen.get(), &KelvaraReportScreen::exportFinished);
    screen->exportButton(ReportExportFormat::bvbs)->click();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toString(), QString());
    QCOMPARE(files.requests().size(), 0);
    QCOMPARE(NoticeHost::find(screen.get())->currentMessage(),
             QStringLiteral("این محدوده ردیفی برای فایل BVBS ندارد؛ فایلی ذخیره نشد."));
    // The file that would have been named from that answer does not exist.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("empty.abs"))));
    QVERIFY(screen->exportButton(ReportExportFormat::bvbs)->isEnabled());
}

// With KELVARA_SCREENSHOT_DIR set, pictures of the preview with its save buttons, a file being made
// and the list of rows a BVBS file left out.
void ReportScreenTest::screenshots()
{
    // The test is skipped unless the environment variable names a folder for the pictures.
    const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("KELVARA_SCREENSHOT_DIR is not set");
    auto screen = open(m_filled.projectId);
    QVERIFY(screen);
    screen->setPreferences(std::make_shared<MemoryPreferenceStore>());
    // Ticks the cutting-plan box directly, so it appears checked in the scope picture.
    screen->cuttingPlanCheck()->setChecked(true);
    QVERIFY(screen->grab().save(dir + QStringLiteral("/report-scope.png")));
    QSignalSpy ready(screen.get(), &KelvaraReportScreen::previewReady);
    screen->generateButton()->click();
    QVERIFY(ready.wait(20000));
    // Waits until at least one page has been drawn, so the picture does not show an empty preview.
    QVERIFY(QTest::qWaitFor([&] { return screen->preview()->renderedPages() > 0; }, 10000));
    // The short pause lets the preview finish painting before it is grabbed.
    QTest::qWait(150);
    QVERIFY(screen->grab().save(dir + QStringLiteral("/report-exports.png")));

    FileDialogSeam files;
    files.answer(m_dir.filePath(QStringLiteral("shot")));
    QSignalSpy finished(screen.get(), &KelvaraReportScreen::exportFinished);
    bool shown = false;
    // When the left-out dialog opens, the hook grabs it and then rejects it so the export can end;
    // shown records whether saving the picture worked.
    GuiTest::whenDialogShows([&](OverlayDialog* dialog) {
        shown = dialog->grab().save(dir + QStringLiteral("/report-bvbs-left-out.png"));
        dialog->reject();
    });
    screen->exportButton(ReportExportFormat::bvbs)->click();
    // Grabbed just after the click, so the picture shows the screen while the file is being made.
    QVERIFY(screen->grab().save(dir + QStringLiteral("/report-exporting.png")));
    QVERIFY(finished.wait(20000));
    QVERIFY(shown);
    QVERIFY(screen->grab().save(dir + QStringLiteral("/report-bvbs-saved.png")));
}

// Creates the application the widgets need and runs each private slot in order; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ReportScreenTest)
#include "tst_reportscreen.moc"
