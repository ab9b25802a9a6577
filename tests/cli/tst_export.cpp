/*
 * Runs the command-line tool's export command against a shared database and checks each written
 * file against what the library's own writers make of the same report. initTestCase fills one
 * project through ReportFixture, adds a second project with a single layer, and saves production
 * settings under the appdata folder handed to runKelvara; every later slot depends on that state.
 * writes compares CSV and BVBS output byte for byte and reads workbooks back through
 * WorkbookReader. refuses checks that bad arguments leave an existing file untouched, and
 * cuttingPlanOnAsk checks the flag that adds a plan sheet.
 */
#include "CliRun.h"
#include "ReportFixture.h"
#include "WorkbookReader.h"

#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/export/BvbsWriter.h"
#include "core/export/ScheduleCsv.h"
#include "core/export/ScheduleXlsx.h"
#include "core/report/RebarReportService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace kelvara;

class ExportCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writes_data();
    void writes();
    void refuses_data();
    void refuses();
    void cuttingPlanOnAsk();

private:
    // Runs the tool with the appdata folder and the temporary folder from m_dir, so it reads the
    // preferences saved in initTestCase.
    CliResult kelvara(const QStringList& args)
    {
        return runKelvara(args, m_dir.filePath("appdata"), m_dir.path());
    }
    // The database file shared by all slots; initTestCase creates it, and each command is pointed
    // at it with --db.
    QString db() const { return m_dir.filePath(QStringLiteral("projects.db")); }

    QTemporaryDir m_dir;
    // Ids made by ReportFixture::fill; writes picks a node from nodeIds by the data row's index.
    ReportFixture::Filled m_filled;
    // The root layer of the second project, used to ask for a node that does not belong to the
    // filled project.
    qint64 m_otherNode = 0;
};

void ExportCommandTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    KelvaraDatabase database(db());
    // Four nodes and twenty rows, the counts that the whole-project data rows expect.
    m_filled = ReportFixture::fill(database, QStringLiteral("برج «آفتاب»"), 4, 20);
    const qint64 other =
        ProjectRepository(database).create(ReportFixture::project(QStringLiteral("پروژه دوم")));
    m_otherNode = LayerRepository(database).create(other, std::nullopt, QStringLiteral("بلوک"));
    ProductionSettings settings;
    settings.steelGrade = QStringLiteral("B420C");
    // These values reach the tool only through the preferences file: the bvbs case expects the
    // B420C grade in its output, and the cutting plan lists the 6 and 12 metre stock lengths.
    settings.mandrelByDiameter = {{12, 60}};
    settings.stockLengthsM = {6, 12};
    QSettingsPreferenceStore store(m_dir.filePath(QStringLiteral("appdata/config/kelvara/preferences.ini")));
    settings.save(store);
}

void ExportCommandTest::writes_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("node"); // index into the filled nodes, -1 for the whole project
    QTest::addColumn<int>("rows");
    QTest::newRow("csv, whole project") << "csv" << -1 << 20;
    // Node 1 is the first floor of the first block: its own rows and those of the two elements under it.
    QTest::newRow("csv, one branch") << "csv" << 1 << 15;
    QTest::newRow("bvbs, whole project") << "bvbs" << -1 << 20;
    // Node 3 gives 5 rows, and the upper-case format must still be accepted and reported back in
    // lower case.
    QTest::newRow("format in capitals") << "CSV" << 3 << 5;
    QTest::newRow("xlsx, whole project") << "xlsx" << -1 << 20;
    QTest::newRow("xlsx, one branch") << "XLSX" << 1 << 15;
}

void ExportCommandTest::writes()
{
    QFETCH(QString, format);
    QFETCH(int, node);
    QFETCH(int, rows);
    // The file name carries the format as given, so the csv and CSV rows write different files.
    const QString path = m_dir.filePath(QStringLiteral("schedule.%1").arg(format));
    // Removed first so that the exists check below proves this run wrote the file.
    QFile::remove(path);
    QStringList args{QStringLiteral("export"),
                     QStringLiteral("--project"),
                     QString::number(m_filled.projectId),
                     QStringLiteral("--format"),
                     format,
                     QStringLiteral("--out"),
                     path,
                     QStringLiteral("--db"),
                     db()};
    std::optional<qint64> nodeId;
    if (node >= 0) {
        // The id is kept so that the reference report below is built for the same branch.
        nodeId = m_filled.nodeIds[size_t(node)];
        args << QStringLiteral("--node") << QString::number(*nodeId);
    }
    const CliResult result = kelvara(args);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const auto json = nlohmann::json::parse(result.out.toStdString());
    // Exactly four keys: path, format, rows and left_out.
    QCOMPARE(json.size(), size_t(4));
    QCOMPARE(QString::fromStdString(json["path"].get<std::string>()), path);
    QCOMPARE(QString::fromStdString(json["format"].get<std::string>()), format.toLower());
    QCOMPARE(json["rows"].get<int>(), rows);
    QVERIFY(json["left_out"].is_array());
    QVERIFY(QFile::exists(path));
    // The file holds what the writer makes of the same report.
    KelvaraDatabase database(db());
    LayerRepository layers(database);
    RebarRepository rebars(database);
    const RebarReportData data =
        RebarReportService(layers, rebars)
            .buildReport(*ProjectRepository(database).getById(m_filled.projectId), nodeId);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (format.toLower() == QLatin1String("bvbs")) {
        // With the grade and bending rolls of the user's production settings.
        const QString store = m_dir.filePath(QStringLiteral("appdata/config/kelvara/preferences.ini"));
        // The options are loaded from the same preferences file the tool reads, so they match what
        // initTestCase saved.
        QCOMPARE(bytes, BvbsWriter::write(data, ProductionSettings::load(QSettingsPreferenceStore(store))
                                                    .bvbsOptions())
                            .bytes);
        QVERIFY(bytes.contains("@gB420C@"));
        return;
    }
    // Only CSV and workbook runs must report nothing left out; the BVBS case returns before this
    // check.
    QVERIFY(json["left_out"].empty());
    if (format.toLower() == QLatin1String("csv")) {
        QCOMPARE(bytes, ScheduleCsv::write(data));
        return;
    }
    // A workbook carries the time it was made, so it is read back rather than compared byte for byte:
    // its schedule holds the CSV's rows.
    QVERIFY(bytes.startsWith("PK\x03\x04"));
    const QString python = WorkbookReader::pythonWithOpenpyxl();
    if (python.isEmpty())
        QSKIP("python3 with openpyxl (Debian python3-openpyxl) is not installed");
    const auto book = WorkbookReader::read(python, path);
    QVERIFY(book);
    // Two sheets without --cutting-plan; cuttingPlanOnAsk expects a third one when the flag is
    // given.
    QCOMPARE(book->size(), size_t(2));
    const auto& values = (*book)[0]["values"];
    // One header row sits above the data rows, so data row r is read from row r + 1.
    QCOMPARE(values.size(), size_t(rows + 1));
    for (int r = 0; r < rows; ++r) {
        const QList<ScheduleCsv::Cell> cells = ScheduleCsv::rowValues(data.rows[r]);
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const auto& value = values[size_t(r + 1)][size_t(c)];
            // Numbers are compared with a relative tolerance: for 2.5 the bound is 2.5e-9, while
            // values below 1 use 1e-9. Text cells are compared as strings, and a cell that is not
            // a string counts as empty text.
            if (cells[c].value)
                QVERIFY(value.is_number() && std::abs(value.get<double>() - *cells[c].value) <=
                                                 1e-9 * std::max(1.0, *cells[c].value));
            else
                QCOMPARE(value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString(),
                         cells[c].text);
        }
    }
}

void ExportCommandTest::refuses_data()
{
    // Either an id, or "own" for the filled project; otherNode adds --node with the second
    // project's layer.
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("otherNode");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown project") << "9999" << false << "csv"
                                     << "پروژه‌ای با شناسه 9999 پیدا نشد.";
    QTest::newRow("node of another project") << "own" << true << "bvbs"
                                             << "در این پروژه پیدا نشد.";
    QTest::newRow("xlsx of an unknown project") << "9999" << false << "xlsx"
                                                << "پروژه‌ای با شناسه 9999 پیدا نشد.";
    // Only the option's name is required in the message.
    QTest::newRow("unknown format") << "own" << false << "pdf"
                                    << "--format";
    QTest::newRow("not an id") << "abc" << false << "csv"
                               << "--project: not an id";
}

void ExportCommandTest::refuses()
{
    QFETCH(QString, project);
    QFETCH(bool, otherNode);
    QFETCH(QString, format);
    QFETCH(QString, message);
    // An existing file of the requested name stays as it was.
    const QString path = m_dir.filePath(QStringLiteral("kept.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("a good schedule");
    }
    QStringList args{QStringLiteral("export"),
                     QStringLiteral("--project"),
                     project == QLatin1String("own") ? QString::number(m_filled.projectId) : project,
                     QStringLiteral("--format"),
                     format,
                     QStringLiteral("--out"),
                     path,
                     QStringLiteral("--db"),
                     db()};
    if (otherNode)
        args << QStringLiteral("--node") << QString::number(m_otherNode);
    const CliResult result = kelvara(args);
    // Every refusal exits with code 2, prints nothing on standard output, and leaves the file's
    // contents unchanged.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("a good schedule"));
}

// --cutting-plan adds the plan's sheet to a workbook, made with the production settings' stock
// lengths; the other formats have no place for it and refuse the flag.
void ExportCommandTest::cuttingPlanOnAsk()
{
    const QString path = m_dir.filePath(QStringLiteral("planned.xlsx"));
    // --format comes last without a value, so each run appends its own format.
    const QStringList args{QStringLiteral("export"),
                           QStringLiteral("--project"),
                           QString::number(m_filled.projectId),
                           QStringLiteral("--out"),
                           path,
                           QStringLiteral("--db"),
                           db(),
                           QStringLiteral("--cutting-plan"),
                           QStringLiteral("--format")};
    const CliResult csv = kelvara(args + QStringList{QStringLiteral("csv")});
    QCOMPARE(csv.exitCode, 2);
    QVERIFY2(csv.err.contains(QStringLiteral("--cutting-plan")), qPrintable(csv.err));
    // The refusal comes before the output file is created.
    QVERIFY(!QFile::exists(path));

    const CliResult result = kelvara(args + QStringList{QStringLiteral("xlsx")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QString python = WorkbookReader::pythonWithOpenpyxl();
    if (python.isEmpty())
        QSKIP("python3 with openpyxl (Debian python3-openpyxl) is not installed");
    const auto book = WorkbookReader::read(python, path);
    QVERIFY(book);
    QCOMPARE(book->size(), size_t(3));
    // The third sheet holds the plan; its first row lists the stock lengths saved in initTestCase.
    const auto& values = (*book)[2]["values"];
    QCOMPARE(QString::fromStdString((*book)[2]["name"].get<std::string>()), QStringLiteral("برنامه برش"));
    QCOMPARE(QString::fromStdString(values[0][1].get<std::string>()), QStringLiteral("6، 12"));
    QCOMPARE(QString::fromStdString(values[5][2].get<std::string>()), QStringLiteral("شاخه 6 متری"));
    QVERIFY(values[6][1].get<int>() > 0);
}

QTEST_GUILESS_MAIN(ExportCommandTest)
#include "tst_export.moc"
