#include "ReportFixture.h"
#include "core/cutting/CuttingPlan.h"

#include "core/db/KelvaraDatabase.h"
#include "core/rebar/ShapeData.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/report/PdfTextLayer.h"
#include "core/report/RebarReportDocument.h"
#include "core/report/RebarReportPdfBuilder.h"
#include "core/report/RebarReportPdfFonts.h"
#include "core/report/RebarReportService.h"
#include "core/report/ReportNumber.h"
#include "core/util/Errors.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <time.h>

using namespace kelvara;

namespace {

// Time limits stretch under the address sanitizer, which runs this code about four times slower;
// the faults they catch cost several times more than that.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 4;
#else
constexpr double kSlowdown = 1;
#endif

KelvaraProjectNode node(qint64 id, std::optional<qint64> parent, const QString& name, qint64 order)
{
    KelvaraProjectNode node;
    node.id = id;
    node.projectId = 1;
    node.parentId = parent;
    node.name = name;
    node.sortOrder = order;
    return node;
}

// A tree as the store returns it (by sort order, then id): two top-level nodes, the second listed first
// by its order, a grandchild, an orphan and a node in a cycle of its own.
std::vector<KelvaraProjectNode> sampleTree()
{
    return {
        node(2, std::nullopt, QStringLiteral("بخش: بلوک B"), 0),
        node(1, std::nullopt, QStringLiteral("بلوک A"), 1),
        node(3, 1, QStringLiteral("زیرشاخه - طبقه 1"), 0),
        node(4, 3, QStringLiteral("تیر T12"), 0),
        node(5, 1, QStringLiteral("طبقه 2"), 1),
        node(6, 99, QStringLiteral("یتیم"), 0),
        node(7, 8, QStringLiteral("چرخه"), 0),
        node(8, 7, QStringLiteral("چرخه دوم"), 0),
    };
}

QStringList labels(const QList<RebarReportScopeOption>& options)
{
    QStringList list;
    for (const RebarReportScopeOption& option : options)
        list << QStringLiteral("%1:%2:%3")
                    .arg(option.nodeId ? QString::number(*option.nodeId) : QStringLiteral("-"), option.label)
                    .arg(option.depth);
    return list;
}

QString runTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Words of a text as text extraction gives them back: compatibility forms folded (presentation
// forms of Arabic letters become the letters), direction marks dropped, split at white space.
QStringList words(const QString& text)
{
    static const QRegularExpression bidiControls(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]"));
    return text.normalized(QString::NormalizationForm_KC)
        .remove(bidiControls)
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// A report of `count` rows of every shape under three blocks, made in memory as the service makes it.
RebarReportData memoryReport(int count)
{
    std::vector<KelvaraProjectNode> nodes{node(1, std::nullopt, QStringLiteral("بلوک A"), 0),
                                          node(2, std::nullopt, QStringLiteral("بلوک B"), 1),
                                          node(3, 2, QStringLiteral("طبقه 1"), 0),
                                          node(4, std::nullopt, QStringLiteral("بلوک C"), 2)};
    std::vector<KelvaraRebarItem> items;
    const auto& types = rebarShapeTypes();
    for (int r = 0; r < count; ++r) {
        KelvaraRebarItem item = ReportFixture::row(1, 1 + r % 4, types[size_t(r) % types.size()], r);
        item.sortOrder = r;
        items.push_back(item);
    }
    KelvaraProject project = ReportFixture::project(QStringLiteral("برج آفتاب"));
    project.id = 1;
    return RebarReportService::assemble(project, std::nullopt, nodes, items);
}

// Every glyph of every page inside the page's print area, the footer's below it.
void verifyNothingLeavesThePage(const RebarReportDocument& document)
{
    const QRectF area = document.printArea().adjusted(-0.5, -0.5, 0.5, 0.5);
    for (int page = 0; page < document.pageCount(); ++page) {
        for (const QRectF& box : document.textBoxes(page))
            QVERIFY2(area.contains(box), qPrintable(QStringLiteral("page %1: text at %2,%3 %4×%5")
                                                        .arg(page + 1)
                                                        .arg(box.x())
                                                        .arg(box.y())
                                                        .arg(box.width())
                                                        .arg(box.height())));
        for (const QRectF& box : document.textBoxes(page, true))
            QVERIFY(box.top() >= area.bottom() && box.bottom() <= RebarReportDocument::pageSize().height());
    }
    for (const RebarReportDocument::Placement& placed : document.placements())
        QVERIFY2(area.contains(placed.rect), qPrintable(QStringLiteral("page %1: part %2 from %3 to %4")
                                                            .arg(placed.page + 1)
                                                            .arg(int(placed.kind))
                                                            .arg(placed.rect.top())
                                                            .arg(placed.rect.bottom())));
}

// This thread's processor time in milliseconds: other programs on a busy machine do not count.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The medians of five runs of each work, taken in turns so that both meet the same machine.
template <typename Small, typename Large> std::pair<double, double> medianMs(Small small, Large large)
{
    QList<double> smalls;
    QList<double> larges;
    for (int i = 0; i < 5; ++i) {
        double start = threadMs();
        small();
        smalls << threadMs() - start;
        start = threadMs();
        large();
        larges << threadMs() - start;
    }
    std::sort(smalls.begin(), smalls.end());
    std::sort(larges.begin(), larges.end());
    return {smalls[2], larges[2]};
}

} // namespace

class ReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void formatsNumbers_data();
    void formatsNumbers();
    void cleansNodeNames_data();
    void cleansNodeNames();
    void buildsScopeOptionsInTreeOrder();
    void walksScopesAndPaths();

    void buildsReportOfScope_data();
    void buildsReportOfScope();
    void totalsPerRoundedDiameter();
    void emptyProjectAndMissingId();

    void printedCells();
    void cancelledBuildGivesNothing();
    void pdfReadsBackFromOutside();
    void pdfOfEmptyReport();
    void shapeLabelsPrintWhole();
    void pdfTextReadsAsTyped();
    void pdfTextLayerLeavesUnknownFilesAlone_data();
    void pdfTextLayerLeavesUnknownFilesAlone();

    void deepChainOfNodes();
    void longTextsStayOnThePage_data();
    void longTextsStayOnThePage();
    void longDescriptionPrintsEveryWord();
    void layoutGrowsLinearlyWithText();
    void summaryStaysWithTheTable();
    void totalsInKilogramsAndPerBranch();
    void cuttingPlanSection_data();
    void cuttingPlanSection();

private:
    struct Stored {
        qint64 projectId = 0;
        qint64 blockA = 0, floor1 = 0, beam = 0, blockB = 0;
    };
    Stored store(KelvaraDatabase& database);
    static bool hasTool(const char* name)
    {
        return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
    }

    QTemporaryDir m_dir;
};

void ReportTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    RebarReportPdfFonts::setSearchDirs({QStringLiteral(KELVARA_SOURCE_DIR "/assets/fonts")});
    RebarReportPdfFonts::ensureLoaded();
    QVERIFY(RebarReportPdfFonts::hasReportFamily());
}

void ReportTest::formatsNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped, trimmed") << 1234.5 << 2 << true << "1,234.5";
    QTest::newRow("grouped, zeros kept") << 1234.5 << 2 << false << "1,234.50";
    QTest::newRow("whole") << 12.0 << 0 << true << "12";
    QTest::newRow("rounds to zero") << 0.0004 << 3 << true << "0";
    QTest::newRow("negative rounds to zero") << -0.0004 << 3 << true << "0";
    QTest::newRow("million") << 1000000.0 << 2 << true << "1,000,000";
    QTest::newRow("half kept") << 0.5 << 3 << false << "0.500";
    QTest::newRow("trailing zeros") << 12.5 << 3 << true << "12.5";
    QTest::newRow("all zeros go") << 7.0 << 3 << true << "7";
    QTest::newRow("negative grouped") << -1234567.891 << 2 << true << "-1,234,567.89";
    QTest::newRow("rounds up into a group") << 999.996 << 2 << true << "1,000";
}

void ReportTest::formatsNumbers()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(bool, trim);
    QFETCH(QString, expected);
    QCOMPARE(formatReportNumber(value, digits, trim), expected);
}

void ReportTest::cleansNodeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("labels and arrow") << "بخش: فونداسیون ← زیرشاخه - F1"
                                      << "فونداسیون / F1";
    QTest::newRow("label word alone stays") << "بخش"
                                            << "بخش";
    QTest::newRow("sub-branch with colon") << "زیرشاخه: ستون‌ها"
                                           << "ستون‌ها";
    QTest::newRow("spaced label, full-width colon") << "زیر  بخش：تیرها"
                                                    << "تیرها";
    QTest::newRow("slashes") << " بلوک A/طبقه 3 / "
                             << "بلوک A / طبقه 3";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("plain") << "  تیر T12 "
                           << "تیر T12";
    QTest::newRow("word inside a name stays") << "ستون بخش شمالی"
                                              << "ستون بخش شمالی";
}

void ReportTest::cleansNodeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(RebarReportService::cleanNodeName(name), expected);
}

void ReportTest::buildsScopeOptionsInTreeOrder()
{
    const auto options = RebarReportService::buildScopeOptions(sampleTree());
    // Siblings by sort order, depth first, cleaned labels; the orphan and the cycle never appear.
    QCOMPARE(labels(options), (QStringList{
                                  QStringLiteral("-:کل پروژه:0"),
                                  QStringLiteral("2:بلوک B:1"),
                                  QStringLiteral("1:بلوک A:1"),
                                  QStringLiteral("3:بلوک A / طبقه 1:2"),
                                  QStringLiteral("4:بلوک A / طبقه 1 / تیر T12:3"),
                                  QStringLiteral("5:بلوک A / طبقه 2:2"),
                              }));
    QVERIFY(options.first().isWholeProject);
    QVERIFY(!options.last().isWholeProject);

    // A blank top-level name contributes nothing: an empty label and only the child's name below it.
    const auto blank = RebarReportService::buildScopeOptions(
        {node(1, std::nullopt, QStringLiteral("  "), 0), node(2, 1, QStringLiteral("ستون"), 0)});
    QCOMPARE(labels(blank), (QStringList{QStringLiteral("-:کل پروژه:0"), QStringLiteral("1::1"),
                                         QStringLiteral("2:ستون:2")}));
}

void ReportTest::walksScopesAndPaths()
{
    const auto nodes = sampleTree();
    QCOMPARE(RebarReportService::depthFirstNodeOrder(std::nullopt, nodes), (QList<qint64>{2, 1, 3, 4, 5}));
    QCOMPARE(RebarReportService::depthFirstNodeOrder(1, nodes), (QList<qint64>{1, 3, 4, 5}));
    // A root no node has still comes first.
    QCOMPARE(RebarReportService::depthFirstNodeOrder(42, nodes), (QList<qint64>{42}));
    // A scope inside a cycle of parents ends instead of walking round it for ever.
    QCOMPARE(RebarReportService::depthFirstNodeOrder(7, nodes), (QList<qint64>{7, 8}));

    QHash<qint64, const KelvaraProjectNode*> byId;
    for (const KelvaraProjectNode& n : nodes)
        byId.insert(*n.id, &n);
    QCOMPARE(RebarReportService::nodePath(4, byId), QStringLiteral("بلوک A / طبقه 1 / تیر T12"));
    QCOMPARE(RebarReportService::nodePath(6, byId), QStringLiteral("یتیم")); // the missing parent ends it
    QCOMPARE(RebarReportService::nodePath(7, byId), QStringLiteral("چرخه دوم / چرخه")); // the cycle ends it
    QCOMPARE(RebarReportService::nodePath(42, byId), QStringLiteral("نامشخص"));
}

ReportTest::Stored ReportTest::store(KelvaraDatabase& database)
{
    ProjectRepository projects(database);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    Stored stored;
    stored.projectId = projects.create(ReportFixture::project(QStringLiteral("برج آفتاب")));
    stored.blockA = layers.create(stored.projectId, std::nullopt, QStringLiteral("بلوک A"));
    stored.floor1 = layers.create(stored.projectId, stored.blockA, QStringLiteral("بخش: طبقه 1"));
    stored.beam = layers.create(stored.projectId, stored.floor1, QStringLiteral("تیر T12"));
    stored.blockB = layers.create(stored.projectId, std::nullopt, QStringLiteral("بلوک B"));
    const auto add = [&](qint64 nodeId, double diameter, const QString& usage, const QString& description) {
        KelvaraRebarItem item = ReportFixture::row(stored.projectId, nodeId, RebarShapeType::straightBar, 1);
        item.diameter = diameter;
        item.usage = usage;
        item.description = description;
        rebars.create(item);
    };
    // Stored out of tree order on purpose: the report puts them in it.
    add(stored.blockB, 20, QStringLiteral("b1"), QString());
    add(stored.beam, 11.6, QStringLiteral("beam1"), QString());
    add(stored.blockA, 12.4, QStringLiteral("a1"), QStringLiteral("شرح"));
    add(stored.floor1, 12.5, QStringLiteral("f1"), QString());
    add(stored.blockA, 12, QString(), QString());
    add(stored.beam, 10, QStringLiteral("beam2"), QString());
    return stored;
}

void ReportTest::buildsReportOfScope_data()
{
    QTest::addColumn<QString>("scope"); // "project", "blockA", "beam"
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("rows");     // usage@path per row, in print order
    QTest::addColumn<QStringList>("branches"); // label:diameters of each top-level branch of the scope

    const QString a = QStringLiteral("بلوک A");
    const QString f = QStringLiteral("بلوک A / طبقه 1");
    const QString t = QStringLiteral("بلوک A / طبقه 1 / تیر T12");
    QTest::newRow("whole project") << "project"
                                   << "کل پروژه"
                                   << QStringList{"شرح@" + a,   "@" + a,      "f1@" + f,
                                                  "beam1@" + t, "beam2@" + t, QStringLiteral("b1@بلوک B")}
                                   << QStringList{QStringLiteral("بلوک A:10,12,13"),
                                                  QStringLiteral("بلوک B:20")};
    // The chosen node's own rows make a branch of their own beside its children.
    QTest::newRow("node with its subtree")
        << "blockA" << a << QStringList{"شرح@" + a, "@" + a, "f1@" + f, "beam1@" + t, "beam2@" + t}
        << QStringList{QStringLiteral("بلوک A:12"), QStringLiteral("طبقه 1:10,12,13")};
    QTest::newRow("leaf") << "beam" << t << QStringList{"beam1@" + t, "beam2@" + t}
                          << QStringList{QStringLiteral("تیر T12:10,12")};
}

void ReportTest::buildsReportOfScope()
{
    QFETCH(QString, scope);
    QFETCH(QString, label);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, branches);

    KelvaraDatabase database(m_dir.filePath(QStringLiteral("scope-%1.db").arg(scope)));
    const Stored stored = store(database);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    RebarReportService service(layers, rebars);
    const std::optional<qint64> nodeId = scope == QLatin1String("blockA")
                                             ? std::optional<qint64>(stored.blockA)
                                         : scope == QLatin1String("beam") ? std::optional<qint64>(stored.beam)
                                                                          : std::nullopt;
    const KelvaraProject project = *ProjectRepository(database).getById(stored.projectId);
    const RebarReportData data = service.buildReport(project, nodeId);

    QCOMPARE(data.scopeLabel, label);
    QCOMPARE(data.project.name, project.name);
    QStringList got;
    for (int i = 0; i < data.rows.size(); ++i) {
        QCOMPARE(data.rows[i].rowNumber, qint64(i + 1)); // one running number across nodes
        got << data.rows[i].usage + QLatin1Char('@') + data.rows[i].nodePath;
    }
    QCOMPARE(got, rows);

    // Each branch's weights add up to the report's, diameter by diameter.
    QStringList gotBranches;
    QHash<int, double> bySize;
    double weight = 0;
    for (const RebarReportBranchTotal& branch : data.branchTotals) {
        QStringList sizes;
        double sum = 0;
        for (const RebarReportSizeTotal& total : branch.sizeTotals) {
            sizes << QString::number(total.diameter);
            bySize[total.diameter] += total.totalWeight;
            sum += total.totalWeight;
        }
        QVERIFY(qFuzzyCompare(sum, branch.totalWeight));
        weight += branch.totalWeight;
        gotBranches << branch.label + QLatin1Char(':') + sizes.join(QLatin1Char(','));
    }
    QCOMPARE(gotBranches, branches);
    QVERIFY(qFuzzyCompare(weight, data.totalWeight));
    for (const RebarReportSizeTotal& total : data.sizeTotals)
        QVERIFY(qFuzzyCompare(bySize.value(total.diameter), total.totalWeight));
}

void ReportTest::totalsPerRoundedDiameter()
{
    KelvaraDatabase database(m_dir.filePath(QStringLiteral("totals.db")));
    const Stored stored = store(database);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    const RebarReportData data = RebarReportService(layers, rebars)
                                     .buildReport(*ProjectRepository(database).getById(stored.projectId), {});

    QList<int> sizes;
    double length = 0;
    double weight = 0;
    for (const RebarReportSizeTotal& total : data.sizeTotals) {
        sizes << total.diameter;
        length += total.totalLength;
        weight += total.totalWeight;
    }
    // 11.6, 12.4 and 12 fall into 12; 12.5 into 13.
    QCOMPARE(sizes, (QList<int>{10, 12, 13, 20}));
    const auto twelve = std::find_if(data.sizeTotals.cbegin(), data.sizeTotals.cend(),
                                     [](const RebarReportSizeTotal& total) { return total.diameter == 12; });
    double expected12 = 0;
    for (const RebarReportRow& row : data.rows) {
        if (row.diameter > 11 && row.diameter < 12.5)
            expected12 += row.totalWeight;
    }
    QCOMPARE(twelve->totalWeight, expected12);
    QCOMPARE(data.totalLength, length);
    QCOMPARE(data.totalWeight, weight);
    QVERIFY(data.totalWeight > 0);
}

void ReportTest::emptyProjectAndMissingId()
{
    KelvaraDatabase database(m_dir.filePath(QStringLiteral("empty.db")));
    ProjectRepository projects(database);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    const qint64 id = projects.create(ReportFixture::project(QStringLiteral("خالی")));
    layers.create(id, std::nullopt, QStringLiteral("بلوک A"));
    RebarReportService service(layers, rebars);
    const RebarReportData data = service.buildReport(*projects.getById(id), {});
    QVERIFY(data.rows.isEmpty());
    QVERIFY(data.sizeTotals.isEmpty());
    QCOMPARE(data.totalLength, 0.0);
    QCOMPARE(data.totalWeight, 0.0);

    try {
        service.buildReport(ReportFixture::project(QStringLiteral("بی‌شناسه")), {});
        QFAIL("a project without id was accepted");
    } catch (const InvalidArgumentError& error) {
        QCOMPARE(error.message(), QStringLiteral("شناسه پروژه نامعتبر است."));
    }
}

// What the schedule and the summary print in each named column: unit weights with three decimals,
// the 12 m bars and the tonnes under their own titles.
void ReportTest::printedCells()
{
    RebarReportData data;
    data.project = ReportFixture::project(QStringLiteral("برج آفتاب"));
    data.scopeLabel = QStringLiteral("کل پروژه");
    const auto row = [](qint64 number, double diameter, qint64 quantity, double length) {
        RebarReportRow row;
        row.rowNumber = number;
        row.usage = QStringLiteral("تیر");
        row.diameter = diameter;
        row.quantity = quantity;
        row.length = length;
        row.unitWeight = diameter * diameter / 162;
        row.totalLength = length * double(quantity);
        row.totalWeight = row.totalLength * row.unitWeight;
        row.nodePath = QStringLiteral("بلوک A");
        return row;
    };
    data.rows = {row(1, 12, 30, 5), row(2, 20, 4, 6)};
    data.sizeTotals = {{12, 150, 150 * 144.0 / 162}, {20, 24, 24 * 400.0 / 162}};
    data.totalLength = 174;
    data.totalWeight = data.sizeTotals[0].totalWeight + data.sizeTotals[1].totalWeight;
    const RebarReportDocument document(data);

    // Each table as title → the column's cells.
    const auto columns = [](const QList<QStringList>& table) {
        QHash<QString, QStringList> byTitle;
        for (qsizetype c = 0; c < table.front().size(); ++c) {
            for (qsizetype r = 1; r < table.size(); ++r)
                byTitle[table.front()[c]] << table[r][c];
        }
        return byTitle;
    };
    const auto schedule = columns(document.scheduleTexts());
    QCOMPARE(schedule.value(QStringLiteral("وزن واحد (kg/m)")), (QStringList{"0.889", "2.469"}));
    QCOMPARE(schedule.value(QStringLiteral("قطر (mm)")), (QStringList{"12", "20"}));
    QCOMPARE(schedule.value(QStringLiteral("وزن کل (kg)")), (QStringList{"133.33", "59.26"}));
    const auto summary = columns(document.summaryTexts());
    QCOMPARE(summary.value(QStringLiteral("سایز (mm)")), (QStringList{"12", "20"}));
    QCOMPARE(summary.value(QStringLiteral("شاخه ۱۲ متری")), (QStringList{"12.5", "2"}));
    QCOMPARE(summary.value(QStringLiteral("وزن (تن)")), (QStringList{"0.133", "0.059"}));
    QCOMPARE(summary.value(QStringLiteral("وزن کل (kg)")), (QStringList{"133.33", "59.26"}));
}

// A build stopped by its caller gives no document at all, not the pages drawn so far.
void ReportTest::cancelledBuildGivesNothing()
{
    KelvaraDatabase database(m_dir.filePath(QStringLiteral("cancel.db")));
    const auto filled = ReportFixture::fill(database, QStringLiteral("برج"), 4, 20);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    const RebarReportData data = RebarReportService(layers, rebars)
                                     .buildReport(*ProjectRepository(database).getById(filled.projectId), {});
    QCOMPARE(RebarReportDocument(data).pageCount(), 3);
    QStringList reports;
    const QByteArray stopped = RebarReportPdfBuilder::build(data, [&](int done, int count) {
        reports << QStringLiteral("%1/%2").arg(done).arg(count);
        return done < 2;
    });
    QCOMPARE(reports, (QStringList{"1/3", "2/3"}));
    QVERIFY2(stopped.isEmpty(), qPrintable(QString::number(stopped.size())));
    QVERIFY(RebarReportPdfBuilder::build(data, [](int, int) { return true; }).startsWith("%PDF-"));
}

void ReportTest::pdfReadsBackFromOutside()
{
    if (!hasTool("pdftotext") || !hasTool("pdffonts") || !hasTool("pdfinfo"))
        QSKIP("poppler-utils is not installed");
    KelvaraDatabase database(m_dir.filePath(QStringLiteral("pdf.db")));
    const auto filled =
        ReportFixture::fill(database, QStringLiteral("مجتمع مسکونی نگین‌شهر"), 4, 20);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    const RebarReportData data = RebarReportService(layers, rebars)
                                     .buildReport(*ProjectRepository(database).getById(filled.projectId), {});
    QCOMPARE(RebarReportDocument(data).pageCount(), 3);

    const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(RebarReportPdfBuilder::build(data));
    }
    QVERIFY(runTool(QStringLiteral("pdfinfo"), {path})
                .contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));

    const QString fonts = runTool(QStringLiteral("pdffonts"), {path});
    QVERIFY2(fonts.contains(QLatin1String("VazirmatnPDF-FD")), qPrintable(fonts));
    // Every font is embedded: the "emb" column says yes on every line of the table.
    for (const QString& line : fonts.split(QLatin1Char('\n')).mid(2)) {
        if (!line.trimmed().isEmpty())
            QVERIFY2(
                line.contains(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+"))),
                qPrintable(line));
    }

    const QString text =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    const QStringList found = words(text);
    QStringList expected =
        words(data.project.name) + words(data.project.employer) +
        words(QStringLiteral("گزارش لیستوفر میلگرد مصرفی پروژه")) +
        words(QStringLiteral("جمع‌بندی نهایی به تفکیک سایز میلگرد"));
    for (const QString& usage : ReportFixture::usageWords())
        expected += words(usage);
    for (const QString& word : std::as_const(expected))
        QVERIFY2(found.contains(word), qPrintable(QStringLiteral("missing word «%1»").arg(word)));

    // Footer of every page, and the grand totals. Extraction moves the space next to a number inside
    // right-to-left text to its other side, so the footer is compared without spaces.
    const QString flat = words(text).join(QLatin1Char(' '));
    const QString joined = words(text).join(QString());
    for (int page = 1; page <= 3; ++page)
        QVERIFY2(joined.contains(QStringLiteral("صفحه%1از3").arg(page)),
                 qPrintable(QStringLiteral("no footer for page %1").arg(page)));
    QVERIFY(flat.contains(formatReportNumber(data.totalWeight / 1000, 3)));
    // Unit weights with their three decimals (0.889 of a 12 mm bar, not 0.89).
    for (const RebarReportRow& row : data.rows)
        QVERIFY2(found.contains(formatReportNumber(row.unitWeight, 3)),
                 qPrintable(formatReportNumber(row.unitWeight, 3)));
    QVERIFY(flat.contains(formatReportNumber(data.totalLength / 12, 2)));
}

void ReportTest::pdfOfEmptyReport()
{
    if (!hasTool("pdftotext"))
        QSKIP("poppler-utils is not installed");
    RebarReportData data;
    data.project = ReportFixture::project(QStringLiteral("پروژه خالی"));
    data.project.consultant.clear();
    data.scopeLabel = QStringLiteral("کل پروژه");
    QCOMPARE(RebarReportDocument(data).pageCount(), 1);
    const QString path = m_dir.filePath(QStringLiteral("empty.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(RebarReportPdfBuilder::build(data));
    }
    const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC);
    const QStringList found = words(text);
    for (const QString& word : words(QStringLiteral("برای این محدوده هیچ ردیف میلگردی ثبت نشده است.")))
        QVERIFY2(found.contains(word), qPrintable(word));
    QVERIFY(!found.contains(QStringLiteral("تناژ"))); // no summary
    QVERIFY(text.contains(QStringLiteral("\u2014"))); // the empty consultant
}

// What a reader copies out of the PDF is what was typed: Persian words with their letters (not the
// glyphs' presentation forms) and their non-joiners, lam-alef as two letters; member marks, codes
// and dates in the words font, with the Latin digits they were typed with; the figures of the tables
// in the font with Persian digit shapes.
void ReportTest::pdfTextReadsAsTyped()
{
    if (!hasTool("pdftotext") || !hasTool("pdftohtml"))
        QSKIP("poppler-utils is not installed");
    RebarReportData data;
    data.project = ReportFixture::project(QStringLiteral("برج بالا Q-12"));
    data.scopeLabel = QStringLiteral("کل پروژه");
    const QStringList usages{QStringLiteral("تیر B1"), QStringLiteral("ستون‌های کناری C2"),
                             QStringLiteral("دیوار برشی")};
    for (int i = 0; i < 14; ++i) { // two pages
        RebarReportRow row;
        row.rowNumber = i + 1;
        row.usage = usages[i % usages.size()];
        row.diameter = 12;
        row.quantity = 30 + i;
        row.length = 5;
        row.unitWeight = 144.0 / 162;
        row.totalLength = 5.0 * double(row.quantity);
        row.totalWeight = row.totalLength * row.unitWeight;
        row.nodePath = QStringLiteral("بلوک Q-12 › طبقه‌ اول");
        data.rows << row;
        data.totalLength += row.totalLength;
        data.totalWeight += row.totalWeight;
    }
    data.sizeTotals = {{12, data.totalLength, data.totalWeight}};
    QCOMPARE(RebarReportDocument(data).pageCount(), 2);
    const QString path = m_dir.filePath(QStringLiteral("typed.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(RebarReportPdfBuilder::build(data));
    }

    QProcess extract;
    extract.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QVERIFY(extract.waitForFinished(60000));
    // A cross-reference table that no longer fits the objects would be reported here.
    QCOMPARE(QString::fromUtf8(extract.readAllStandardError()), QString());
    static const QRegularExpression bidiControls(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]"));
    const QString text = QString::fromUtf8(extract.readAllStandardOutput()).remove(bidiControls);
    for (const QChar c : text)
        QVERIFY2(
            !(c.unicode() >= 0xFB00 && c.unicode() <= 0xFDFF) &&
                !(c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF),
            qPrintable(QStringLiteral("presentation form U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    const QStringList phrases{
        QStringLiteral("برج بالا"),
        QStringLiteral("گزارش لیستوفر میلگرد مصرفی پروژه"),
        QStringLiteral("ادامه گزارش لیستوفر میلگرد مصرفی پروژه"),
        QStringLiteral("شرکت عمران‌سازان"),
        QStringLiteral("ناظر مقیم"),
        QStringLiteral("محل مصرف"),
        QStringLiteral("شکل میلگرد"),
        QStringLiteral("زیرشاخه"),
        QStringLiteral("ستون‌های کناری"),
        QStringLiteral("دیوار برشی"),
        QStringLiteral("طبقه‌ اول"),
        QStringLiteral("جمع‌بندی نهایی به تفکیک سایز میلگرد"),
        QStringLiteral("جمع کل"),
    };
    for (const QString& phrase : phrases)
        QVERIFY2(text.contains(phrase), qPrintable(QStringLiteral("missing «%1»").arg(phrase)));
    // Extraction moves the space next to a number inside right-to-left text to its other side.
    const QString joined = text.simplified().remove(QLatin1Char(' '));
    QVERIFY2(joined.contains(QStringLiteral("صفحه1از2")) && joined.contains(QStringLiteral("صفحه2از2")),
             qPrintable(text.right(200)));

    // The texts of every font, as pdftohtml places them.
    QProcess html;
    html.start(QStringLiteral("pdftohtml"),
               {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-stdout"), path});
    QVERIFY(html.waitForFinished(60000));
    QXmlStreamReader xml(html.readAllStandardOutput());
    QHash<QString, QString> families; // font id → family
    QHash<QString, QStringList> byFamily;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("fontspec")) {
            families.insert(xml.attributes().value(QLatin1String("id")).toString(),
                            xml.attributes().value(QLatin1String("family")).toString());
        } else if (xml.name() == QLatin1String("text")) {
            const QString family = families.value(xml.attributes().value(QLatin1String("font")).toString());
            byFamily[family] << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    const QStringList words = byFamily.value(QStringLiteral("VazirmatnPDF"));
    const QStringList figures = byFamily.value(QStringLiteral("VazirmatnPDF-FD"));
    const auto holds = [](const QStringList& texts, const QString& part) {
        return std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return t.contains(part); });
    };
    for (const QString& mark : {QStringLiteral("B1"), QStringLiteral("C2"), QStringLiteral("Q-12"),
                                QStringLiteral("KV-1402-17"), QStringLiteral("1402/05/10")}) {
        QVERIFY2(holds(words, mark), qPrintable(QStringLiteral("«%1» not in the words font").arg(mark)));
        QVERIFY2(!holds(figures, mark), qPrintable(QStringLiteral("«%1» in the figures font").arg(mark)));
    }
    for (const RebarReportRow& row : std::as_const(data.rows)) {
        for (const QString& figure :
             {QString::number(row.quantity), formatReportNumber(row.totalWeight, 2)}) {
            QVERIFY2(figures.contains(figure),
                     qPrintable(QStringLiteral("«%1» not in the figures font").arg(figure)));
            QVERIFY2(!words.contains(figure),
                     qPrintable(QStringLiteral("«%1» in the words font").arg(figure)));
        }
    }
    QVERIFY(figures.contains(formatReportNumber(data.totalWeight / 1000, 3)));
}

// Files the rewriting does not understand come out unchanged, and a file already rewritten needs
// nothing more.
void ReportTest::pdfTextLayerLeavesUnknownFilesAlone_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray map = "/CIDInit /ProcSet findresource begin\nbegincmap\n1 beginbfrange\n<0001> <0002> "
                           "[<FE91> <FEFB>]\nendbfrange\nendcmap\nend\n";
    const auto pdf = [&](const QByteArray& dictionary) {
        QByteArray file = "%PDF-1.4\n";
        const QByteArray font = "1 0 obj\n<< /Type /Font /ToUnicode 2 0 R >>\nendobj\n";
        const qsizetype fontAt = file.size();
        file += font;
        const qsizetype mapAt = file.size();
        file += "2 0 obj\n" + dictionary + "\nstream\n" + map + "\nendstream\nendobj\n";
        const qsizetype xref = file.size();
        file += "xref\n0 3 \n0000000000 65535 f \n" + QByteArray::number(fontAt).rightJustified(10, '0') +
                " 00000 n \n" + QByteArray::number(mapAt).rightJustified(10, '0') +
                " 00000 n \ntrailer\n<< /Size 3 >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return file;
    };
    QTest::newRow("not a PDF") << QByteArray("hello /ToUnicode 2 0 R startxref 5");
    QTest::newRow("compressed map") << pdf("<< /Length " + QByteArray::number(map.size()) +
                                           " /Filter /FlateDecode >>");
    QTest::newRow("length elsewhere") << pdf("<< /Length 3 0 R >>");
    QTest::newRow("rewritten already")
        << PdfTextLayer::withTypedText(pdf("<< /Length " + QByteArray::number(map.size()) + " >>"));
}

void ReportTest::pdfTextLayerLeavesUnknownFilesAlone()
{
    QFETCH(QByteArray, file);
    QCOMPARE(PdfTextLayer::withTypedText(file), file);
    if (QTest::currentDataTag() == QLatin1String("rewritten already")) {
        // Beh's initial form and lam-alef as letters (the ligature's drawn from left to right); the map
        // found where the table says.
        QVERIFY2(file.contains("<0001> <0628>\n<0002> <06270644>\n"), file.constData());
        const qsizetype xref = file.indexOf("xref\n");
        QVERIFY(file.mid(file.mid(xref).split('\n').at(4).left(10).toLongLong()).startsWith("2 0 obj\n"));
    }
}

// A chain of 100,000 nodes with rows on its deepest twenty: each node's name is cleaned once, not once
// for every path that passes through it, and the document lays the long paths out in their cells
// (each cut to the cell's limit).
void ReportTest::deepChainOfNodes()
{
    constexpr int depth = 100000;
    std::vector<KelvaraProjectNode> nodes;
    nodes.reserve(depth);
    for (int i = 1; i <= depth; ++i)
        nodes.push_back(node(i, i == 1 ? std::nullopt : std::optional<qint64>(i - 1),
                             QStringLiteral("بخش: طبقه %1").arg(i), 0));
    std::vector<KelvaraRebarItem> items;
    for (int i = depth - 19; i <= depth; ++i)
        items.push_back(ReportFixture::row(1, i, RebarShapeType::straightBar, i));
    KelvaraProject project = ReportFixture::project(QStringLiteral("برج"));
    project.id = 1;

    double start = threadMs();
    const RebarReportData data = RebarReportService::assemble(project, std::nullopt, nodes, items);
    // Cleaning every ancestor's name again for each of the twenty paths takes seconds.
    const double model = threadMs() - start;
    QVERIFY2(model < 1500 * kSlowdown, qPrintable(QStringLiteral("%1 ms").arg(model)));
    QCOMPARE(data.rows.size(), qsizetype(20));
    QVERIFY(data.rows.last().nodePath.startsWith(QStringLiteral("طبقه 1 / طبقه 2 / ")));
    QVERIFY(data.rows.last().nodePath.endsWith(QStringLiteral(" / طبقه 100000")));
    const RebarReportDocument document(data);
    const double elapsed = threadMs() - start;
    QVERIFY2(elapsed < 4000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QCOMPARE(data.branchTotals.size(), qsizetype(1));
    QCOMPARE(data.branchTotals.front().label, QStringLiteral("طبقه 1"));
    verifyNothingLeavesThePage(document);

    // The list of scopes: each label grows from its parent's and keeps the top and the end of a path
    // too long to show.
    start = threadMs();
    const QList<RebarReportScopeOption> options = RebarReportService::buildScopeOptions(nodes);
    QVERIFY2(threadMs() - start < 3000, qPrintable(QStringLiteral("%1 ms").arg(threadMs() - start)));
    QCOMPARE(options.size(), qsizetype(depth + 1));
    QCOMPARE(options[3].label, QStringLiteral("طبقه 1 / طبقه 2 / طبقه 3"));
    qsizetype longest = 0;
    for (const RebarReportScopeOption& option : options)
        longest = std::max(longest, option.label.size());
    QVERIFY2(longest <= 240, qPrintable(QString::number(longest)));
    QVERIFY(options.last().label.startsWith(QStringLiteral("طبقه 1 / طبقه 2 / ")));
    QVERIFY(options.last().label.endsWith(QStringLiteral("طبقه 99999 / طبقه 100000")));
    QCOMPARE(options.last().depth, depth);
}

void ReportTest::longTextsStayOnThePage_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::newRow("description of 1,200") << "usage" << 1200;
    QTest::newRow("description of a page and a half") << "usage" << 3000;
    QTest::newRow("description of 20 MB") << "usage" << 20000000;
    QTest::newRow("node path") << "path" << 30000;
    QTest::newRow("project name") << "name" << 10000;
    QTest::newRow("employer") << "employer" << 5000;
    QTest::newRow("contract number in one word") << "number" << 3000;
    QTest::newRow("scope") << "scope" << 5000;
    QTest::newRow("huge weight") << "weight" << 0;
}

// Hostile texts in every place a text is printed: each wraps in its column or is cut to its height,
// and no glyph lands over the footer or past the page's margins.
void ReportTest::longTextsStayOnThePage()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    RebarReportData data = memoryReport(12);
    QString text = QString(QStringLiteral("ستون‌های کناری با خاموت "))
                       .repeated(length / 24 + 1)
                       .left(length);
    if (field == QLatin1String("number"))
        text = QString(QLatin1Char('7')).repeated(length);
    if (field == QLatin1String("usage"))
        data.rows[3].usage = text;
    else if (field == QLatin1String("path"))
        data.rows[3].nodePath = text;
    else if (field == QLatin1String("name"))
        data.project.name = text;
    else if (field == QLatin1String("employer"))
        data.project.employer = text;
    else if (field == QLatin1String("number"))
        data.project.contractNumber = text;
    else if (field == QLatin1String("scope"))
        data.scopeLabel = text;
    else if (field == QLatin1String("weight"))
        data.rows[3].totalWeight = data.totalWeight = data.sizeTotals[0].totalWeight = 1e60;
    const RebarReportDocument document(data);
    verifyNothingLeavesThePage(document);

    const QList<RebarReportDocument::Placement> placed = document.placements();
    // The title block leaves most of page 1 to the schedule, whose first row starts there.
    const auto firstRow = std::find_if(placed.cbegin(), placed.cend(), [](const auto& part) {
        return part.kind == RebarReportDocument::Placement::ScheduleHeader;
    });
    QVERIFY(firstRow != placed.cend());
    QCOMPARE(firstRow->page, 0);
    QVERIFY2(firstRow->rect.top() < RebarReportDocument::pageSize().height() / 2,
             qPrintable(QString::number(firstRow->rect.top())));
    // Every part of a row printed over several pages starts with the row's number in the rightmost
    // column.
    QHash<int, int> parts;
    for (const RebarReportDocument::Placement& part : placed) {
        if (part.kind == RebarReportDocument::Placement::ScheduleRow)
            ++parts[part.index];
    }
    const double numberColumn = RebarReportDocument::pageSize().width() - 24 - 20;
    for (const RebarReportDocument::Placement& part : placed) {
        if (part.kind != RebarReportDocument::Placement::ScheduleRow || parts.value(part.index) < 2)
            continue;
        const QList<QRectF> boxes = document.textBoxes(part.page);
        QVERIFY2(std::any_of(boxes.cbegin(), boxes.cend(),
                             [&](const QRectF& box) {
                                 return box.left() > numberColumn && box.top() >= part.rect.top() &&
                                        box.bottom() <= part.rect.top() + 20;
                             }),
                 qPrintable(QStringLiteral("row %1 on page %2").arg(part.index + 1).arg(part.page + 1)));
    }
    // A description longer than the cell's limit says how much of it is left out.
    if (length > 10000 && field == QLatin1String("usage"))
        QVERIFY(document.scheduleTexts()[4][1].endsWith(QStringLiteral("نویسهٔ دیگر چاپ نشد]")));
}

// A description longer than a page is printed over several pages, every word of it.
void ReportTest::longDescriptionPrintsEveryWord()
{
    if (!hasTool("pdftotext"))
        QSKIP("poppler-utils is not installed");
    RebarReportData data = memoryReport(6);
    QString usage;
    for (int i = 0; i < 86; ++i)
        usage += QStringLiteral("سنجاق فولادی ");
    data.rows[2].usage = usage;                                           // 1,118 characters
    data.rows[4].usage = QString(QStringLiteral("قلاب ")).repeated(1500); // several pages
    const RebarReportDocument document(data);
    QVERIFY(document.pageCount() >= 4);
    const QString path = m_dir.filePath(QStringLiteral("long.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(RebarReportPdfBuilder::build(data));
    }
    const QStringList found = words(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    QCOMPARE(found.count(words(QStringLiteral("سنجاق")).front()), 86);
    QCOMPARE(found.count(words(QStringLiteral("فولادی")).front()), 86);
    QCOMPARE(found.count(words(QStringLiteral("قلاب")).front()), 1500);
}

// Ten times the text costs about ten times the time: medians of five layouts of ten long
// descriptions, large enough for the text to outweigh everything else, in processor time.
void ReportTest::layoutGrowsLinearlyWithText()
{
    const RebarReportData base = memoryReport(10);
    const auto withText = [&](int length) {
        RebarReportData data = base;
        for (int i = 0; i < data.rows.size(); ++i)
            data.rows[i].usage =
                QString(QStringLiteral("ردیف %1 ").arg(i) +
                        QString(QStringLiteral("تیرهای‌اصلیB12،")).repeated(length / 15 + 1))
                    .left(length);
        return data;
    };
    const RebarReportData shorter = withText(900);
    const RebarReportData longer = withText(9000);
    const auto [small, large] = medianMs([&] { RebarReportDocument document(shorter); },
                                         [&] { RebarReportDocument document(longer); });
    qInfo("layout of ten descriptions: %.1f ms, ten times as long: %.1f ms", small, large);
    QVERIFY2(large <= 12 * small, qPrintable(QStringLiteral("%1 ms, then %2 ms").arg(small).arg(large)));
}

// However many rows there are, the summary by diameter and the grand totals print on the page where
// the schedule ends: when they do not fit below its last row, that row goes over with them.
void ReportTest::summaryStaysWithTheTable()
{
    for (int count = 1; count <= 40; ++count) {
        const RebarReportDocument document(memoryReport(count));
        int lastRowPage = -1;
        QList<int> summaryPages;
        for (const RebarReportDocument::Placement& placed : document.placements()) {
            if (placed.kind == RebarReportDocument::Placement::ScheduleRow)
                lastRowPage = placed.page;
            else if (placed.kind == RebarReportDocument::Placement::Totals ||
                     placed.kind == RebarReportDocument::Placement::SummaryRow ||
                     (placed.kind == RebarReportDocument::Placement::Heading && placed.index == 0))
                summaryPages << placed.page;
        }
        QVERIFY(!summaryPages.isEmpty());
        for (int page : std::as_const(summaryPages))
            QVERIFY2(page == lastRowPage,
                     qPrintable(QStringLiteral("%1 rows: summary on page %2, last row on page %3")
                                    .arg(count)
                                    .arg(page + 1)
                                    .arg(lastRowPage + 1)));
        verifyNothingLeavesThePage(document);
    }
}

// The grand total in kilograms and tonnes, and each top-level branch's weight under each diameter
// after the summary.
void ReportTest::totalsInKilogramsAndPerBranch()
{
    RebarReportData data = memoryReport(12);
    const RebarReportDocument document(data);
    const QStringList totals = document.totalsTexts();
    QCOMPARE(totals.size(), qsizetype(4));
    QCOMPARE(totals[0], QStringLiteral("جمع کل"));
    QCOMPARE(totals[1], QStringLiteral("%1 کیلوگرم (%2 تن)")
                            .arg(formatReportNumber(data.totalWeight, 2),
                                 formatReportNumber(data.totalWeight / 1000, 3)));
    QCOMPARE(totals[2], QStringLiteral("شاخه کل"));

    // Three blocks, ten diameters: two parts, the total column in the second.
    const QList<QList<QStringList>> branches = document.branchTexts();
    QCOMPARE(branches.size(), qsizetype(2));
    QCOMPARE(branches[0].front(),
             (QStringList{QStringLiteral("بخش"), QStringLiteral("قطر 8"), QStringLiteral("قطر 10"),
                          QStringLiteral("قطر 12"), QStringLiteral("قطر 14"), QStringLiteral("قطر 16"),
                          QStringLiteral("قطر 18"), QStringLiteral("قطر 20"), QStringLiteral("قطر 22")}));
    QCOMPARE(branches[1].front(), (QStringList{QStringLiteral("بخش"), QStringLiteral("قطر 25"),
                                               QStringLiteral("قطر 28"), QStringLiteral("جمع")}));
    QStringList labels;
    for (const QStringList& row : branches[1].mid(1))
        labels << row.front();
    QCOMPARE(labels,
             (QStringList{QStringLiteral("بلوک A"), QStringLiteral("بلوک B"), QStringLiteral("بلوک C")}));
    // Block B: its own rows and its floor's, under 12 mm and in all.
    double twelve = 0;
    double blockB = 0;
    for (const RebarReportRow& row : data.rows) {
        if (!row.nodePath.startsWith(QStringLiteral("بلوک B")))
            continue;
        blockB += row.totalWeight;
        if (row.diameter == 12)
            twelve += row.totalWeight;
    }
    QCOMPARE(branches[0][2][3], twelve > 0 ? formatReportNumber(twelve, 2) : QStringLiteral("\u2014"));
    QCOMPARE(branches[1][2][3], formatReportNumber(blockB, 2));
    // The branches come after the grand totals.
    int totalsAt = -1;
    int branchAt = -1;
    const auto placed = document.placements();
    for (int i = 0; i < placed.size(); ++i) {
        if (placed[i].kind == RebarReportDocument::Placement::Totals)
            totalsAt = i;
        if (placed[i].kind == RebarReportDocument::Placement::BranchRow && branchAt < 0)
            branchAt = i;
    }
    QVERIFY(totalsAt >= 0 && branchAt > totalsAt);

    // One branch only: nothing to add to the summary by diameter.
    data.branchTotals = data.branchTotals.mid(0, 1);
    QVERIFY(RebarReportDocument(data).branchTexts().isEmpty());
}

void ReportTest::cuttingPlanSection_data()
{
    QTest::addColumn<bool>("withPlan");
    QTest::newRow("asked for") << true;
    QTest::newRow("not asked for") << false;
}

// Asked for, the cutting plan prints after the summary: the settings, the bars to buy per diameter
// with the lower bound and the waste, each diameter's patterns with their pieces and rows, the pieces
// that need a lap splice; the summary's whole bars are then the plan's, with a note saying so. Not
// asked for, none of it and the summary divides by 12.
void ReportTest::cuttingPlanSection()
{
    QFETCH(bool, withPlan);
    if (!hasTool("pdftotext"))
        QSKIP("poppler-utils is not installed");
    const QString usage = QStringLiteral("پی‌های منفرد");
    // Diameter 12: five bars cut 4.5 + 4.5 + 2.5 (57.5 m: 4.79 bars by length), two 12.4 m bars for a
    // lap splice; diameter 16: two 7 m pieces, one per bar.
    std::vector<KelvaraRebarItem> items{
        RebarService::calculate(1, 1, 12, 2, 12.4, 20, usage, {}),
        RebarService::calculate(1, 1, 12, 10, 4.5, 20, usage, {}),
        RebarService::calculate(1, 1, 12, 5, 2.5, 20, usage, {}),
        RebarService::calculate(1, 1, 16, 2, 7, 20, usage, {}),
    };
    KelvaraProject project = ReportFixture::project(QStringLiteral("انبار"));
    project.id = 1;
    RebarReportData data = RebarReportService::assemble(
        project, std::nullopt, {node(1, std::nullopt, QStringLiteral("پی"), 0)}, items);
    if (withPlan)
        data.cuttingPlan = planOfReport(data, CuttingOptions{});
    const RebarReportDocument document(data);
    verifyNothingLeavesThePage(document);

    const QList<QStringList> summary = document.summaryTexts();
    QCOMPARE(summary[0][3], QStringLiteral("شاخه ۱۲ متری"));
    QCOMPARE(summary[1][3], withPlan ? QStringLiteral("5") : QStringLiteral("6.86"));
    QCOMPARE(summary[2][3], withPlan ? QStringLiteral("2") : QStringLiteral("1.17"));
    QCOMPARE(document.totalsTexts()[3], withPlan ? QStringLiteral("7") : QStringLiteral("8.03"));
    const QList<QList<QStringList>> tables = document.cuttingPlanTexts();
    QCOMPARE(tables.size(), withPlan ? 3 : 0);
    if (withPlan) {
        QCOMPARE(tables[0][1], (QStringList{"12", "5", "5", "2.22", "4.17"}));
        QCOMPARE(tables[1][1], (QStringList{"5", "12", "4.5 + 4.5 + 2.5", "2، 2، 3", "0.5"}));
        QCOMPARE(tables[2][1], (QStringList{"2", "12", "7", "4", "5"}));
    }

    const QString path = m_dir.filePath(QStringLiteral("cutting.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(RebarReportPdfBuilder::build(data));
    }
    static const QRegularExpression bidiControls(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]"));
    const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC)
                             .remove(bidiControls);
    for (const QString& phrase : {QStringLiteral("برنامه برش شاخه‌ها"),
                                  QStringLiteral("الگوهای برش قطر"), QStringLiteral("نیاز به وصله پوششی"),
                                  QStringLiteral("از برنامه برش پایان گزارش‌اند")})
        QVERIFY2(text.contains(phrase) == withPlan, qPrintable(phrase));
    // The pattern's pieces and rows, read from the right as printed; extraction gives them from the left.
    const QString joined = QString(text).remove(QLatin1Char(' '));
    QVERIFY2(joined.contains(QStringLiteral("2.5+4.5+4.5")) == withPlan, qPrintable(text));
    QVERIFY2(joined.contains(QStringLiteral("3،2،2")) == withPlan, qPrintable(text));
}

QTEST_MAIN(ReportTest)
// Each dimension label of a drawing prints as one text, letter and value together («B=480»), and a
// letter without a value alone.
void ReportTest::shapeLabelsPrintWhole()
{
    if (!hasTool("pdftotext"))
        QSKIP("poppler-utils is not installed");
    struct Case {
        RebarShapeType shape;
        QStringList dimensions; // centimetres, A onwards; empty for none
        QStringList labels;
    };
    const QList<Case> cases = {
        {RebarShapeType::lShapeOneEndBend, {"25", "480"}, {"A=25", "B=480"}},
        {RebarShapeType::closedStirrup135Hook,
         {"10", "45", "30", "45", "10"},
         {"A=10", "B=45", "C=30", "D=45", "E=10"}},
        {RebarShapeType::closedSquareTieOverlap,
         {"40", "30", "40", "30", "10"},
         {"A=40", "B=30", "C=40", "D=30", "E=10"}},
        {RebarShapeType::rolledHookBothEndsBar, {"12.5", "600", ""}, {"A=12.5", "B=600", "C"}},
    };
    RebarReportData data;
    data.project = ReportFixture::project(QStringLiteral("برج آفتاب"));
    data.scopeLabel = QStringLiteral("کل پروژه");
    for (qsizetype i = 0; i < cases.size(); ++i) {
        ShapeData::Row shape;
        shape.shape = cases[i].shape;
        for (qsizetype k = 0; k < cases[i].dimensions.size(); ++k)
            shape.dimensions[size_t(k)] = cases[i].dimensions[k];
        RebarReportRow row;
        row.rowNumber = i + 1;
        row.diameter = 12;
        row.quantity = 4;
        row.length = 5;
        row.nodePath = QStringLiteral("بلوک شمالی");
        row.shapeData = ShapeData::encode(shape);
        data.rows << row;
    }
    const QString path = m_dir.filePath(QStringLiteral("labels.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(RebarReportPdfBuilder::build(data));
    }
    const QStringList found = words(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    for (const Case& c : cases) {
        for (const QString& label : c.labels)
            QVERIFY2(found.contains(label), qPrintable(QStringLiteral("no label «%1»").arg(label)));
    }
    // No letter stands apart from its value.
    for (const QString& letter : {"A", "B", "D", "E"})
        QVERIFY2(!found.contains(letter), qPrintable(letter));
}

#include "tst_report.moc"
