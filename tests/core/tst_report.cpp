#include "ReportFixture.h"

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

using namespace kelvara;

namespace {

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
    QTest::addColumn<QStringList>("rows"); // usage@path per row, in print order

    const QString a = QStringLiteral("بلوک A");
    const QString f = QStringLiteral("بلوک A / طبقه 1");
    const QString t = QStringLiteral("بلوک A / طبقه 1 / تیر T12");
    QTest::newRow("whole project") << "project"
                                   << "کل پروژه"
                                   << QStringList{"شرح@" + a,   "@" + a,      "f1@" + f,
                                                  "beam1@" + t, "beam2@" + t, QStringLiteral("b1@بلوک B")};
    QTest::newRow("node with its subtree")
        << "blockA" << a << QStringList{"شرح@" + a, "@" + a, "f1@" + f, "beam1@" + t, "beam2@" + t};
    QTest::newRow("leaf") << "beam" << t << QStringList{"beam1@" + t, "beam2@" + t};
}

void ReportTest::buildsReportOfScope()
{
    QFETCH(QString, scope);
    QFETCH(QString, label);
    QFETCH(QStringList, rows);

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
        QStringLiteral("تناژ کل"),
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
