/*
 * Runs the program's cut command against a database seeded once in initTestCase and checks the
 * cutting plan it prints as JSON and as plain text. One small project with three rows of 12 mm
 * bars gives exactly known figures. A larger project filled by ReportFixture is checked for its
 * shape and compared with CuttingSolver run in-process on the same report. A preferences file
 * under the runs' appdata folder supplies stock, kerf and offcut threshold unless flags override
 * them. Refusals must exit with 2 and print nothing on standard output.
 */
#include "CliRun.h"
#include "ReportFixture.h"

#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/cutting/CuttingPlan.h"
#include "core/report/RebarReportService.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace kelvara;

class CutCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void smallProjectExactly();
    void shapeOnAFilledProject_data();
    void shapeOnAFilledProject();
    void plainText();
    void followsTheProductionSettings();
    void refuses_data();
    void refuses();

private:
    CliResult kelvara(QStringList args)
    {
        // Puts "cut" first and appends --db with the shared database, so each test passes only its
        // own options.
        args.prepend(QStringLiteral("cut"));
        args << QStringLiteral("--db") << db();
        return runKelvara(args, m_dir.filePath("appdata"), m_dir.path());
    }
    QString db() const { return m_dir.filePath(QStringLiteral("projects.db")); }

    QTemporaryDir m_dir;
    // Ids of the project and nodes the fixture creates; projectId and nodeIds are read below.
    ReportFixture::Filled m_filled;
    // Id of the small project whose plan is checked figure by figure.
    qint64 m_small = 0;
    // The small project's only node, used in refuses as a node that does not belong to m_filled's
    // project.
    qint64 m_otherNode = 0;
};

// Runs once before all tests, which then share this one database file.
void CutCommandTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    KelvaraDatabase database(db());
    m_filled = ReportFixture::fill(database, QStringLiteral("برج «آفتاب»"), 4, 60);
    m_small = ProjectRepository(database).create(ReportFixture::project(QStringLiteral("انبار")));
    const qint64 node = LayerRepository(database).create(m_small, std::nullopt, QStringLiteral("پی"));
    m_otherNode = node;
    const QString usage = QStringLiteral("پی‌های منفرد");
    // Three rows of 12 mm bars in one node: 2 × 12.4 m, 10 × 4.5 m and 5 × 2.5 m. The plan reports
    // them as rows 1, 2 and 3, and the 12.4 m bars are longer than the 12 m stock.
    RebarRepository(database).createMany({
        RebarService::calculate(m_small, node, 12, 2, 12.4, 20, usage, QString()),
        RebarService::calculate(m_small, node, 12, 10, 4.5, 20, usage, QString()),
        RebarService::calculate(m_small, node, 12, 5, 2.5, 20, usage, QString()),
    });
}

void CutCommandTest::smallProjectExactly()
{
    // Five bars of 4.5 + 4.5 + 2.5, the 12.4 m bars left to a lap splice.
    const CliResult result =
        kelvara({QStringLiteral("--project"), QString::number(m_small), QStringLiteral("--json")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const auto json = nlohmann::ordered_json::parse(result.out.toStdString());
    // Compares the compact dump as a whole, which fixes key order and number format. Trace: 10 ×
    // 4.5 + 5 × 2.5 = 57.5 m needs at least ⌈57.5 / 12⌉ = 5 bars, so lower_bound_m is 60. Each bar
    // leaves 0.5 m, and 5 × 0.5 = 2.5 m of 60 m is 4.17 % waste. An offcut of 0.5 m reaches the
    // 0.5 m threshold, so it counts as reusable.
    QCOMPARE(
        QString::fromStdString(json.dump()),
        QStringLiteral(
            R"({"stock_m":12,"kerf_mm":0,"diameters":[{"diameter":12,"bars":5,"lower_bound":5,)"
            R"("waste_percent":4.17,"too_long":[{"row":1,"length_m":12.4,"count":2}],"patterns":[{"count":5,)"
            R"("pieces_m":[4.5,4.5,2.5],"rows":[2,2,3],"offcut_m":0.5,"stock_m":12}],"stock_bars":[{"stock_m":12,)"
            R"("count":5}],"length_bound":5,"lower_bound_m":60,"waste_kg":2.22,"reusable_offcut_m":2.5,)"
            R"("offcuts":[{"length_m":0.5,"count":5,"reusable":true}],"first_fit_bars":5}],)"
            R"("stock_lengths_m":[12],"reusable_offcut_min_m":0.5})"));

    // Adds a 3 mm kerf and two stock lengths, 6 and 12.
    const CliResult kerf = kelvara({QStringLiteral("--project"), QString::number(m_small),
                                    QStringLiteral("--json"), QStringLiteral("--kerf"), QStringLiteral("3"),
                                    QStringLiteral("--stock"), QStringLiteral("6,12")});
    QVERIFY2(kerf.exitCode == 0, qPrintable(kerf.err));
    const auto withKerf = nlohmann::ordered_json::parse(kerf.out.toStdString());
    QCOMPARE(withKerf["kerf_mm"].get<int>(), 3);
    // stock_m stays 12 while stock_lengths_m lists both lengths.
    QCOMPARE(withKerf["stock_m"].get<int>(), 12);
    QCOMPARE(withKerf["stock_lengths_m"].dump(), std::string("[6,12]"));
    // 4.5 + 4.5 + 2.5 and two cuts of 3 mm still fit; the offcut loses the third cut.
    QCOMPARE(withKerf["diameters"][0]["patterns"][0]["offcut_m"].get<double>(), 0.491);
}

void CutCommandTest::shapeOnAFilledProject_data()
{
    QTest::addColumn<int>("node"); // index into the filled nodes, -1 for the whole project
    QTest::newRow("whole project") << -1;
    QTest::newRow("one branch") << 1;
}

void CutCommandTest::shapeOnAFilledProject()
{
    QFETCH(int, node);
    QStringList args{QStringLiteral("--project"), QString::number(m_filled.projectId),
                     QStringLiteral("--json")};
    // Left empty for the whole project; the same value goes to buildReport below, so both sides
    // plan the same scope.
    std::optional<qint64> nodeId;
    if (node >= 0) {
        nodeId = m_filled.nodeIds[size_t(node)];
        args << QStringLiteral("--node") << QString::number(*nodeId);
    }
    const CliResult result = kelvara(args);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const auto json = nlohmann::ordered_json::parse(result.out.toStdString());
    // Only the first three top-level keys and their order are checked.
    const std::vector<std::string> top{"stock_m", "kerf_mm", "diameters"};
    auto key = json.begin();
    for (const std::string& name : top)
        QCOMPARE((key++).key(), name);

    // The same figures as the solver gives on the same report.
    KelvaraDatabase database(db());
    LayerRepository layers(database);
    RebarRepository rebars(database);
    // Rebuilds the report from the same database file in this process, so the solver's plan gives
    // the figures the command must match.
    const RebarReportData data =
        RebarReportService(layers, rebars)
            .buildReport(*ProjectRepository(database).getById(m_filled.projectId), nodeId);
    const CuttingPlan plan = CuttingSolver::solve(CuttingInput::fromReport(data));
    QCOMPARE(json["diameters"].size(), plan.diameters.size());
    // Guards against the loop below passing with nothing to compare.
    QVERIFY(!plan.diameters.empty());
    for (size_t d = 0; d < plan.diameters.size(); ++d) {
        const auto& entry = json["diameters"][d];
        const std::vector<std::string> keys{"diameter",      "bars",     "lower_bound",
                                            "waste_percent", "too_long", "patterns"};
        auto it = entry.begin();
        for (const std::string& name : keys)
            QCOMPARE((it++).key(), name);
        QCOMPARE(entry["diameter"].get<int>(), plan.diameters[d].diameter);
        QCOMPARE(entry["bars"].get<qint64>(), plan.diameters[d].bars);
        QCOMPARE(entry["lower_bound"].get<qint64>(), plan.diameters[d].lowerBound);
        qint64 bars = 0;
        for (const auto& pattern : entry["patterns"]) {
            // Each pattern must start with these four keys in this order.
            const std::vector<std::string> patternKeys{"count", "pieces_m", "rows", "offcut_m"};
            auto p = pattern.begin();
            for (const std::string& name : patternKeys)
                QCOMPARE((p++).key(), name);
            // There is one row number for each piece in the pattern.
            QCOMPARE(pattern["pieces_m"].size(), pattern["rows"].size());
            bars += pattern["count"].get<qint64>();
        }
        // The bar total must equal the sum of the pattern counts.
        QCOMPARE(entry["bars"].get<qint64>(), bars);
        // The command's plan may use at most one bar more than the lower bound.
        QVERIFY(bars <= entry["lower_bound"].get<qint64>() + 1);
    }
}

void CutCommandTest::plainText()
{
    // Without --json the plan is printed as Persian text.
    const CliResult result = kelvara({QStringLiteral("--project"), QString::number(m_small)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // Checks the per-diameter summary, the pattern line with its rows and offcut, and the
    // lap-splice notice for row 1.
    QVERIFY2(result.out.contains(QStringLiteral("قطر 12: 5 شاخه (5 × 12 m)، کران پایین 5")),
             qPrintable(result.out));
    QVERIFY(result.out.contains(QStringLiteral(
        "5 × شاخه 12 m: 4.5 + 4.5 + 2.5 (ردیف‌های 2، 2، 3)، باقی‌مانده 0.5 m")));
    QVERIFY(result.out.contains(QStringLiteral("نیاز به وصله پوششی: ردیف 1، 12.4 m × 2")));
}

// The stock, kerf and offcut threshold come from the user's production settings; each flag given
// overrides its own setting only.
void CutCommandTest::followsTheProductionSettings()
{
    // Written under the appdata folder that the helper passes as the data folder; the changed
    // figures below show the run reads it.
    const QString path = m_dir.filePath(QStringLiteral("appdata/config/kelvara/preferences.ini"));
    {
        // The store lives only in this block, so it is gone before the program reads the file.
        ProductionSettings settings;
        settings.stockLengthsM = {6, 12};
        settings.kerfMm = 2.5;
        settings.offcutThresholdM = 0.8;
        QSettingsPreferenceStore store(path);
        settings.save(store);
    }
    // Removes the file even when a check below returns early, so the tests after this one run
    // without these settings.
    const auto cleanup = qScopeGuard([&] { QFile::remove(path); });
    const QStringList args{QStringLiteral("--project"), QString::number(m_small), QStringLiteral("--json")};
    const CliResult stored = kelvara(args);
    QVERIFY2(stored.exitCode == 0, qPrintable(stored.err));
    const auto json = nlohmann::ordered_json::parse(stored.out.toStdString());
    QCOMPARE(json["stock_lengths_m"].dump(), std::string("[6,12]"));
    QCOMPARE(json["kerf_mm"].get<int>(), 3); // 2.5 mm planned as a whole millimetre more
    QCOMPARE(json["reusable_offcut_min_m"].get<double>(), 0.8);
    // 4.5 + 4.5 + 2.5 with three cuts of 3 mm leaves 0.491 m, short of the 0.8 m worth keeping.
    QCOMPARE(json["diameters"][0]["patterns"][0]["offcut_m"].get<double>(), 0.491);
    // 0.491 m is below the 0.8 m threshold, so nothing counts as reusable.
    QCOMPARE(json["diameters"][0]["reusable_offcut_m"].get<int>(), 0);

    // These flags override stock and kerf only; the offcut threshold still comes from the file.
    const CliResult flags = kelvara(args + QStringList{QStringLiteral("--stock"), QStringLiteral("12"),
                                                       QStringLiteral("--kerf"), QStringLiteral("0")});
    QVERIFY2(flags.exitCode == 0, qPrintable(flags.err));
    const auto overridden = nlohmann::ordered_json::parse(flags.out.toStdString());
    QCOMPARE(overridden["stock_lengths_m"].dump(), std::string("[12]"));
    QCOMPARE(overridden["kerf_mm"].get<int>(), 0);
    QCOMPARE(overridden["reusable_offcut_min_m"].get<double>(), 0.8); // no flag: the setting stays
    // With a kerf of 0 the offcut is back to 12 − 11.5 = 0.5 m.
    QCOMPARE(overridden["diameters"][0]["patterns"][0]["offcut_m"].get<double>(), 0.5);

    // With no flags, the text shows the stored stock lengths and the kerf rounded up to 3 mm.
    const CliResult text = kelvara({QStringLiteral("--project"), QString::number(m_small)});
    QVERIFY2(text.out.contains(QStringLiteral("شاخه: 6، 12 m، پهنای برش اره: 3 mm")), qPrintable(text.out));
}

void CutCommandTest::refuses_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown project") << "9999" << QStringList()
                                     << "پروژه‌ای با شناسه 9999 پیدا نشد.";
    QTest::newRow("node of another project")
        << "own" << QStringList{"--node", "other"} << "در این پروژه پیدا نشد.";
    QTest::newRow("zero stock") << "own" << QStringList{"--stock", "0"} << "طول شاخه";
    QTest::newRow("stock not metres") << "own" << QStringList{"--stock", "12m"} << "--stock";
    // 11.995 has a third decimal place, and stock is accepted only to the centimetre.
    QTest::newRow("stock finer than centimetres") << "own" << QStringList{"--stock", "11.995"} << "--stock";
    QTest::newRow("negative kerf") << "own" << QStringList{"--kerf", "-2"} << "پهنای برش";
    // A project that is not a number is refused while parsing, with the option named.
    QTest::newRow("not an id") << "abc" << QStringList() << "--project: not an id";
}

void CutCommandTest::refuses()
{
    QFETCH(QString, project);
    QFETCH(QStringList, more);
    QFETCH(QString, message);
    // "own" and "other" stand for ids that are known only after initTestCase has run.
    QStringList args{QStringLiteral("--project"),
                     project == QLatin1String("own") ? QString::number(m_filled.projectId) : project};
    for (const QString& arg : more)
        args << (arg == QLatin1String("other") ? QString::number(m_otherNode) : arg);
    const CliResult result = kelvara(args);
    // Parse failures and failed lookups alike exit with 2.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
}

QTEST_GUILESS_MAIN(CutCommandTest)
#include "tst_cut.moc"
