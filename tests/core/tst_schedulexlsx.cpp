/*
 * Tests the XLSX export of the rebar schedule: ScheduleXlsx::write output is saved in the
 * temporary directory and read back through WorkbookReader, which gives each sheet's name,
 * direction, values, formulas, number formats, widths and print setup as JSON. initTestCase fills
 * a project database with ReportFixture and four floors with troublesome names; report(scope)
 * rebuilds report data from that database for one node or the whole project. Cells are held to
 * ScheduleCsv's header, rowValues and rowCells, to the report's size and branch totals, and to the
 * cutting plan. A last test has LibreOffice recalculate and compares the texts it shows. Tests
 * skip when Python with openpyxl or soffice is missing.
 */
#include "ReportFixture.h"
#include "WorkbookReader.h"

#include "core/cutting/CuttingPlan.h"
#include "core/export/ScheduleCsv.h"
#include "core/export/ScheduleXlsx.h"
#include "core/report/RebarReportService.h"
#include "core/report/ReportNumber.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace kelvara;
using nlohmann::json;

namespace {

// The schedule sheet has the CSV's 19 columns, A to S.
constexpr int kColumns = 19;
// Rows 0 and 1 hold the project name and scope label, so the diameter titles sit at index 4 and
// the first diameter at 5.
constexpr int kSizesHeader = 4; // the summary's row of titles above the diameters
// Column S, the last one: the path that branch formulas match against.
constexpr int kPathColumn = 18;

// Null and numeric cells give an empty string, so an expected empty text also accepts an empty
// cell.
QString text(const json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Relative tolerance above 1, absolute below it: 1234567.89 may be off by about 0.0012, 0.5 by
// 1e-9; a cell that holds text is never the same figure.
bool sameFigure(const json& value, double expected)
{
    return value.is_number() &&
           std::abs(value.get<double>() - expected) <= 1e-9 * std::max(1.0, std::abs(expected));
}

// The decimals a number format shows ("#,##0.00" two, "0" none).
int formatDecimals(const QString& format)
{
    // Only the part before the first ';' counts, so "0.00;-0.00" gives 2 rather than counting on
    // into the negative section.
    const QString positive = format.section(QLatin1Char(';'), 0, 0);
    const qsizetype point = positive.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(positive.size() - point - 1);
}

int textDecimals(const QString& figure)
{
    const qsizetype point = figure.indexOf(QLatin1Char('.'));
    // Digits after the point of a printed figure: "2.500" gives 3, "25" gives 0.
    return point < 0 ? 0 : int(figure.size() - point - 1);
}

// The figure as the report prints it, without thousands separators: how a sheet shows it once those
// are taken out.
QString shown(double value, int digits, bool trim = true)
{
    return formatReportNumber(value, digits, trim).remove(QLatin1Char(','));
}

// Quantity 2 × length 3 gives total length 6, and unit weight is weight ÷ 6, so the row's totals
// agree with each other.
RebarReportRow handRow(qint64 number, const QString& path, double diameter, double weight)
{
    RebarReportRow row;
    row.rowNumber = number;
    row.usage = QStringLiteral("تیر");
    row.diameter = diameter;
    row.quantity = 2;
    row.length = 3;
    row.unitWeight = weight / 6;
    row.totalLength = 6;
    row.totalWeight = weight;
    row.nodePath = path;
    return row;
}

} // namespace

class ScheduleXlsxTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scheduleSheet_data();
    void scheduleSheet();
    void summarySheet_data();
    void summarySheet();
    void textsKept_data();
    void textsKept();
    void cuttingPlanSheet();
    void libreOfficeShowsTheSameFigures();

private:
    RebarReportData report(int scope) const; // scope: index into the nodes, -1 for the whole project
    // The workbook of `data` as openpyxl reads it, sheet by sheet.
    json readBack(const RebarReportData& data);

    // Holds projects.db, schedule.xlsx and office.xlsx.
    QTemporaryDir m_dir;
    // Empty when no Python with openpyxl was found; the openpyxl tests skip on it.
    QString m_python;
    // The project id and node ids of the filled database, used by report() to pick a scope.
    ReportFixture::Filled m_filled;
};

void ScheduleXlsxTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_python = WorkbookReader::pythonWithOpenpyxl();
    // report() opens the same file again for each scope, so every test reads the data written
    // here.
    KelvaraDatabase database(m_dir.filePath(QStringLiteral("projects.db")));
    // Two blocks of floors and elements, every node holding rows.
    m_filled = ReportFixture::fill(database, QStringLiteral("برج «آفتاب»"), 24, 72);
    // Floors whose names a careless criterion would read as wildcards or cut at a quote: «طبقه ?» must
    // not take in «طبقه 1», «طبقه *» not every floor.
    LayerRepository layers(database);
    RebarRepository rebars(database);
    int seed = 100;
    for (const QString& name : {QStringLiteral("طبقه ?"), QStringLiteral("طبقه *"),
                                QStringLiteral("طبقه \"ج\""), QStringLiteral("~طبقه")}) {
        // Each odd floor goes under the first of the fixture's nodes, so block 0's report, and its
        // summary formulas, include them.
        const qint64 floor = layers.create(m_filled.projectId, m_filled.nodeIds.front(), name);
        std::vector<KelvaraRebarItem> items;
        // Seeds 100 to 111 take shape types in turn, three rows per floor.
        for (int i = 0; i < 3; ++i, ++seed)
            items.push_back(ReportFixture::row(
                m_filled.projectId, floor, rebarShapeTypes()[size_t(seed) % rebarShapeTypes().size()], seed));
        rebars.createMany(items);
    }
}

RebarReportData ScheduleXlsxTest::report(int scope) const
{
    KelvaraDatabase database(m_dir.filePath(QStringLiteral("projects.db")));
    LayerRepository layers(database);
    RebarRepository rebars(database);
    std::optional<qint64> node;
    // Any negative scope leaves the node unset, which builds the whole-project report.
    if (scope >= 0)
        node = m_filled.nodeIds[size_t(scope)];
    return RebarReportService(layers, rebars)
        .buildReport(*ProjectRepository(database).getById(m_filled.projectId), node);
}

json ScheduleXlsxTest::readBack(const RebarReportData& data)
{
    const QString path = m_dir.filePath(QStringLiteral("schedule.xlsx"));
    QFile file(path);
    // An empty JSON here, or a null one from a failed read, has size 0, so the callers'
    // sheet-count checks fail instead of crashing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(ScheduleXlsx::write(data));
    file.close();
    return WorkbookReader::read(m_python, path).value_or(json());
}

void ScheduleXlsxTest::scheduleSheet_data()
{
    QTest::addColumn<int>("scope");
    QTest::newRow("whole project") << -1;
    QTest::newRow("one block") << 0;
    QTest::newRow("one floor") << 1;
    // -2 is handled by the test itself: an empty report, not one read from the database.
    QTest::newRow("no rows") << -2;
}

// Every cell of the schedule as openpyxl reads it: texts as the CSV writes them, figures as numbers of
// their exact value shown with the CSV's decimals; and the sheet set up for reading and printing.
void ScheduleXlsxTest::scheduleSheet()
{
    if (m_python.isEmpty())
        QSKIP("python3 with openpyxl (Debian python3-openpyxl) is not installed");
    QFETCH(int, scope);
    RebarReportData data = scope == -2 ? RebarReportData() : report(scope);
    const json book = readBack(data);
    // Without a cutting plan the workbook has just these two sheets.
    QCOMPARE(book.size(), size_t(2));
    QCOMPARE(text(book[0]["name"]), QStringLiteral("لیستوفر"));
    QCOMPARE(text(book[1]["name"]), QStringLiteral("خلاصه"));
    QCOMPARE(ScheduleXlsx::sheetNames(), (QStringList{text(book[0]["name"]), text(book[1]["name"])}));

    const json& sheet = book[0];
    // Both sheets read right to left.
    QVERIFY(sheet["rtl"].get<bool>());
    QVERIFY(book[1]["rtl"].get<bool>());
    QCOMPARE(text(sheet["freeze"]), QStringLiteral("A2"));
    // The filter spans A to S over the header and every row; with no rows it is A1:S1.
    QCOMPARE(text(sheet["filter"]), QStringLiteral("A1:S%1").arg(data.rows.size() + 1));
    QCOMPARE(text(sheet["orientation"]), QStringLiteral("landscape"));
    QCOMPARE(sheet["paper"].get<int>(), 9); // A4
    QVERIFY(sheet["fitToPage"].get<bool>());
    QCOMPARE(sheet["fitToWidth"].get<int>(), 1);
    QCOMPARE(sheet["fitToHeight"].get<int>(), 0); // as many pages down as it takes
    // The header row repeats on every printed page.
    QCOMPARE(text(sheet["titleRows"]), QStringLiteral("$1:$1"));

    const json& values = sheet["values"];
    const json& formats = sheet["formats"];
    QCOMPARE(values.size(), size_t(data.rows.size() + 1));
    QStringList titles;
    for (const auto& cell : values[0])
        titles << text(cell);
    QCOMPARE(titles, ScheduleCsv::header());
    // Each column's widest text starts at its title length and grows with the cell texts below.
    std::vector<qsizetype> longest(kColumns, 0);
    for (int c = 0; c < kColumns; ++c)
        longest[size_t(c)] = titles[c].size();
    bool zwnj = false;
    for (qsizetype r = 0; r < data.rows.size(); ++r) {
        const QList<ScheduleCsv::Cell> cells = ScheduleCsv::rowValues(data.rows[r]);
        const json& row = values[size_t(r + 1)];
        QCOMPARE(row.size(), size_t(kColumns));
        for (int c = 0; c < kColumns; ++c) {
            const ScheduleCsv::Cell& cell = cells[c];
            const json& value = row[size_t(c)];
            const QString where = QStringLiteral("row %1 column %2: %3")
                                      .arg(r + 1)
                                      .arg(c)
                                      .arg(QString::fromStdString(value.dump()));
            longest[size_t(c)] = std::max(longest[size_t(c)], cell.text.size());
            // Three kinds of cell: an empty CSV text must be an empty cell; a figure must be a
            // number with its exact value and a format showing as many decimals as the CSV text,
            // for example "2.500" needs three; anything else must be the same text.
            if (cell.text.isEmpty()) {
                QVERIFY2(value.is_null(), qPrintable(where));
            } else if (cell.value) {
                QVERIFY2(sameFigure(value, *cell.value), qPrintable(where));
                const QString format = text(formats[size_t(r + 1)][size_t(c)]);
                QVERIFY2(formatDecimals(format) == textDecimals(cell.text), qPrintable(where + " " + format));
            } else {
                QVERIFY2(text(value) == cell.text, qPrintable(where));
                // Records whether any text cell kept U+200C; the fixture data is expected to hold
                // one whenever there are rows.
                zwnj = zwnj || cell.text.contains(QChar(0x200C));
            }
        }
    }
    QCOMPARE(zwnj, !data.rows.isEmpty());
    // Every column at least as wide as its longest text, up to a limit for the long texts.
    for (int c = 0; c < kColumns; ++c) {
        const json& width = sheet["widths"][QString(QChar(u'A' + c)).toStdString()];
        // A column may be narrower than its text only past 60: a 25-character path needs 25, an
        // 80-character one 60.
        QVERIFY2(width.get<double>() >= std::min<double>(60, longest[size_t(c)]),
                 qPrintable(QStringLiteral("column %1: %2 for %3 characters")
                                .arg(c)
                                .arg(width.get<double>())
                                .arg(longest[size_t(c)])));
    }
}

void ScheduleXlsxTest::summarySheet_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<bool>("formulas"); // whether every branch's weights are formulas
    QTest::newRow("whole project") << -1 << true;
    QTest::newRow("one block, with its own rows and odd floor names") << 0 << true;
    QTest::newRow("one floor, with its own rows") << 1 << true;
    // -3 builds its rows by hand and expects no branch weight to be a formula.
    QTest::newRow("two branches of one name, one named by digits") << -3 << false;
    // -4 builds thirty diameters, so the branch total's column letter runs past Z.
    QTest::newRow("thirty diameters: columns beyond Z") << -4 << true;
}

// The summary's stored results are the report's figures, so that a viewer that does not recalculate
// shows them; the branch weights are formulas over the schedule where a criterion singles out the
// branch's rows, plain numbers where none can.
void ScheduleXlsxTest::summarySheet()
{
    if (m_python.isEmpty())
        QSKIP("python3 with openpyxl (Debian python3-openpyxl) is not installed");
    QFETCH(int, scope);
    QFETCH(bool, formulas);
    RebarReportData data;
    if (scope == -3) {
        data.scopeLabel = RebarReportService::wholeProjectLabel();
        // Weights 10 and 40 share the label "بلوک" in separate branches, and the last row has
        // diameter 12.4 under a path of "12" and counts in the diameter 12 totals: 10 + 40 + 80 =
        // 130 kg over 18 m.
        data.rows = {handRow(1, QStringLiteral("بلوک"), 12, 10),
                     handRow(2, QStringLiteral("بلوک / طبقه"), 14, 20),
                     handRow(3, QStringLiteral("بلوک"), 12, 40), handRow(4, QStringLiteral("12"), 12.4, 80)};
        data.sizeTotals = {{12, 18, 130}, {14, 6, 20}};
        data.totalLength = 24;
        data.totalWeight = 150;
        data.branchTotals = {{1, QStringLiteral("بلوک"), {{12, 6, 10}, {14, 6, 20}}, 12, 30},
                             {2, QStringLiteral("بلوک"), {{12, 6, 40}}, 6, 40},
                             {3, QStringLiteral("12"), {{12, 6, 80}}, 6, 80}};
    } else if (scope == -4) {
        // Two nodes with ids 1 and 2, so the items below, which alternate between them, form two
        // branches.
        std::vector<KelvaraProjectNode> nodes(2);
        for (int n = 0; n < 2; ++n) {
            nodes[size_t(n)].id = n + 1;
            nodes[size_t(n)].projectId = 1;
            nodes[size_t(n)].sortOrder = n;
            nodes[size_t(n)].name = n ? QStringLiteral("بلوک ب") : QStringLiteral("بلوک الف");
        }
        std::vector<KelvaraRebarItem> items;
        // One item per diameter from 6 to 35, giving the 30 size totals checked below.
        for (int d = 6; d < 36; ++d)
            items.push_back(RebarService::calculate(1, 1 + d % 2, d, 3, 2.5, 20, QStringLiteral("تیر"), {}));
        data = RebarReportService::assemble(ReportFixture::project(QStringLiteral("پروژه")), std::nullopt,
                                            nodes, items);
        QCOMPARE(data.sizeTotals.size(), 30);
    } else {
        data = report(scope);
    }
    // Every case needs at least two branches for the branch table to be checked.
    QVERIFY(data.branchTotals.size() >= 2);
    const json book = readBack(data);
    QCOMPARE(book.size(), size_t(2));
    const json& values = book[1]["values"];
    const json& formulaTexts = book[1]["formulas"];
    QCOMPARE(text(values[0][1]), data.project.name);
    QCOMPARE(text(values[1][1]), data.scopeLabel);

    // By diameter: size, total length, weight, 12 m bars, tonnes, then the grand total.
    QCOMPARE(text(values[kSizesHeader][0]), QStringLiteral("سایز (mm)"));
    int r = kSizesHeader + 1;
    // The sheet name is quoted in references because it is not a plain identifier.
    const QString schedule = QStringLiteral("'لیستوفر'!");
    for (const RebarReportSizeTotal& total : data.sizeTotals) {
        const json& row = values[size_t(r)];
        QCOMPARE(row[0].get<int>(), total.diameter);
        QVERIFY(sameFigure(row[1], total.totalLength));
        QVERIFY(sameFigure(row[2], total.totalWeight));
        // Whole 12 m bars are total length ÷ 12, for example 18 m gives 1.5; tonnes are kilograms
        // ÷ 1000.
        QVERIFY(sameFigure(row[3], total.totalLength / 12));
        QVERIFY(sameFigure(row[4], total.totalWeight / 1000));
        // Each diameter's weight is a SUMIFS over column R, the schedule's total weight.
        QVERIFY2(text(formulaTexts[size_t(r)][2]).startsWith(QStringLiteral("=SUMIFS(") + schedule + "$R:$R"),
                 formulaTexts[size_t(r)][2].dump().c_str());
        ++r;
    }
    QCOMPARE(text(values[size_t(r)][0]), QStringLiteral("جمع کل"));
    QVERIFY(sameFigure(values[size_t(r)][1], data.totalLength));
    QVERIFY(sameFigure(values[size_t(r)][2], data.totalWeight));
    QVERIFY(sameFigure(values[size_t(r)][3], data.totalLength / 12));
    QVERIFY(sameFigure(values[size_t(r)][4], data.totalWeight / 1000));
    // Past the grand total and the row after it.
    r += 2;

    // By branch and diameter.
    QCOMPARE(text(values[size_t(r + 1)][0]), QStringLiteral("بخش"));
    r += 2;
    for (const RebarReportBranchTotal& branch : data.branchTotals) {
        const json& row = values[size_t(r)];
        QCOMPARE(text(row[0]), branch.label);
        // Column d + 1 holds this branch's weight for the d-th diameter, 0 when the branch has
        // none of that size.
        for (qsizetype d = 0; d < data.sizeTotals.size(); ++d) {
            double expected = 0;
            for (const RebarReportSizeTotal& size : branch.sizeTotals) {
                if (size.diameter == data.sizeTotals[d].diameter)
                    expected = size.totalWeight;
            }
            const QString formula = text(formulaTexts[size_t(r)][size_t(d + 1)]);
            const QString where = QStringLiteral("%1, diameter %2: %3 %4")
                                      .arg(branch.label)
                                      .arg(data.sizeTotals[d].diameter)
                                      .arg(QString::fromStdString(row[size_t(d + 1)].dump()), formula);
            QVERIFY2(sameFigure(row[size_t(d + 1)], expected), qPrintable(where));
            // With formulas, each weight is summed over R with a criterion on the path column S;
            // without them it must not be such a formula.
            QVERIFY2(formula.startsWith(QStringLiteral("=SUMIFS(") + schedule + "$R:$R," + schedule +
                                        "$S:$S,") == formulas,
                     qPrintable(where));
        }
        const qsizetype sizes = data.sizeTotals.size();
        QVERIFY(sameFigure(row[size_t(sizes + 1)], branch.totalWeight));
        // The last diameter column's letter: with 2 sizes it is C; with 30 it is index 30, which
        // is AE.
        const QString last = sizes < 26 ? QString(QChar(int(u'A' + sizes)))
                                        : QStringLiteral("A") + QChar(int(u'A' + sizes - 26));
        // The branch total sums its diameter cells; r + 1 because sheet rows count from 1.
        QCOMPARE(text(formulaTexts[size_t(r)][size_t(sizes + 1)]),
                 QStringLiteral("=SUM(B%2:%1%2)").arg(last).arg(r + 1));
        ++r;
    }
    // Nothing may follow the last branch row.
    QCOMPARE(values.size(), size_t(r));
}

void ScheduleXlsxTest::textsKept_data()
{
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("expected");
    const QString zwnj = QStringLiteral("میلگردهای طولی ستون‌ها");
    QTest::newRow("ZWNJ") << zwnj << zwnj;
    QTest::newRow("quotes, commas, line breaks")
        << QStringLiteral("ستون \"C2\", محور ۲\nخط دوم") << QStringLiteral("ستون \"C2\", محور ۲\nخط دوم");
    QTest::newRow("markup and spaces")
        << QStringLiteral("  <b>&amp; دال  ") << QStringLiteral("  <b>&amp; دال  ");
    // Stays text: the cell must hold no formula, which textsKept checks.
    QTest::newRow("text starting as a formula") << QStringLiteral("=1+2") << QStringLiteral("=1+2");
    // Control characters other than tab and line breaks have no place in a cell's XML: dropped.
    QTest::newRow("control characters") << QStringLiteral("ستون\x01\x1B"
                                                          "C2\tشرقی\x7F")
                                        << QStringLiteral("ستونC2\tشرقی\x7F");
    // Longer than a cell holds: cut, not refused.
    const QString longText = QString(40000, QChar(u'ب'));
    // Cut to 32766 characters plus an ellipsis, 32767 in all.
    QTest::newRow("longer than a cell") << longText << longText.left(32766) + QChar(0x2026);
}

void ScheduleXlsxTest::textsKept()
{
    if (m_python.isEmpty())
        QSKIP("python3 with openpyxl (Debian python3-openpyxl) is not installed");
    QFETCH(QString, usage);
    QFETCH(QString, expected);
    RebarReportData data;
    data.rows = {handRow(1, QStringLiteral("بلوک‌ها"), 12, 10)};
    data.rows[0].usage = usage;
    const json book = readBack(data);
    QCOMPARE(book.size(), size_t(2));
    // Row 1, column 1: the only row's usage.
    QCOMPARE(text(book[0]["values"][1][1]), expected);
    QVERIFY(book[0]["formulas"][1][1].is_null());
    // The path keeps its zero-width non-joiner as well.
    QCOMPARE(text(book[0]["values"][1][kPathColumn]), QStringLiteral("بلوک‌ها"));
}

// The office suite opens the workbook, recalculates every formula and shows the same figures: the
// schedule as the CSV export writes it (only the thousands separators added), the summary as the PDF
// prints it.
// With a cutting plan the workbook gets a third sheet: per diameter the bars to buy under each stock
// length, the lower bound and the waste, then each pattern with its pieces and their rows. The
// summary's whole bars are then the plan's, not total length ÷ 12, and a note under it says so.
void ScheduleXlsxTest::cuttingPlanSheet()
{
    if (m_python.isEmpty())
        QSKIP("python3 with openpyxl (Debian python3-openpyxl) is not installed");
    KelvaraProjectNode node;
    node.id = 1;
    node.projectId = 1;
    node.name = QStringLiteral("پی");
    // A usage holding a zero-width non-joiner.
    const QString usage = QStringLiteral("پی‌های منفرد");
    // Diameter 12: five bars cut 4.5 + 4.5 + 2.5 and two 12.4 m bars for a lap splice; diameter 16:
    // two 7 m pieces. 4.5 m × 10 + 2.5 m × 5 is 57.5 m: 4.79 bars by length, 5 by the plan.
    const std::vector<KelvaraRebarItem> items{
        RebarService::calculate(1, 1, 12, 2, 12.4, 20, usage, {}),
        RebarService::calculate(1, 1, 12, 10, 4.5, 20, usage, {}),
        RebarService::calculate(1, 1, 12, 5, 2.5, 20, usage, {}),
        RebarService::calculate(1, 1, 16, 2, 7, 20, usage, {}),
    };
    RebarReportData data = RebarReportService::assemble(ReportFixture::project(QStringLiteral("انبار")),
                                                        std::nullopt, {node}, items);
    CuttingOptions options;
    // Stock of 6 m and 12 m bars, given in centimetres.
    options.stockLengthsCm = {600, 1200};
    data.cuttingPlan = planOfReport(data, options);
    const CuttingPlan& plan = *data.cuttingPlan;
    QCOMPARE(plan.diameters.size(), size_t(2));

    const json book = readBack(data);
    QCOMPARE(book.size(), size_t(3));
    QCOMPARE(ScheduleXlsx::sheetNames(true),
             (QStringList{text(book[0]["name"]), text(book[1]["name"]), text(book[2]["name"])}));
    QCOMPARE(text(book[2]["name"]), QStringLiteral("برنامه برش"));
    QVERIFY(book[2]["rtl"].get<bool>());
    const json& values = book[2]["values"];
    // The stock lengths joined with a Persian comma.
    QCOMPARE(text(values[0][1]), QStringLiteral("6، 12"));
    QCOMPARE(values[1][1].get<int>(), 0);
    QVERIFY(sameFigure(values[2][1], 0.5));
    const json& titles = values[5];
    QCOMPARE(text(titles[0]), QStringLiteral("سایز (mm)"));
    QCOMPARE(text(titles[2]), QStringLiteral("شاخه 6 متری"));
    QCOMPARE(text(titles[3]), QStringLiteral("شاخه 12 متری"));
    QCOMPARE(text(titles[4]), QStringLiteral("کران پایین"));
    for (int d = 0; d < 2; ++d) {
        const CutDiameterPlan& expected = plan.diameters[size_t(d)];
        const json& row = values[size_t(6 + d)];
        QCOMPARE(row[0].get<int>(), expected.diameter);
        QCOMPARE(row[1].get<qint64>(), expected.bars);
        // Columns 2 and 3 split each diameter's bars between the two stock lengths, and they must
        // add up to the total.
        QCOMPARE(row[2].get<qint64>() + row[3].get<qint64>(), expected.bars);
        QCOMPARE(row[4].get<qint64>(), expected.lowerBound);
        QVERIFY(sameFigure(row[5], expected.wasteKg));
        QVERIFY(sameFigure(row[6], expected.wastePercent));
    }
    // Worked by hand: diameter 12 buys five 12 m bars, each cut the same way.
    QCOMPARE(values[6][1].get<int>(), 5);
    QCOMPARE(values[6][3].get<int>(), 5);
    QCOMPARE(text(values[6][7]), QStringLiteral("ردیف 1: 12.4 m × 2"));
    QCOMPARE(text(values[9][0]), QStringLiteral("قطر 12: الگوهای برش"));
    QCOMPARE(text(values[10][2]), QStringLiteral("قطعه‌ها (m)"));
    const json& pattern = values[11];
    // Five bars cut alike from 12 m stock: pieces 4.5 + 4.5 + 2.5 from schedule rows 2, 2 and 3,
    // leaving 12 − 11.5 = 0.5 m.
    QCOMPARE(pattern[0].get<int>(), 5);
    QVERIFY(sameFigure(pattern[1], 12));
    QCOMPARE(text(pattern[2]), QStringLiteral("4.5 + 4.5 + 2.5"));
    QCOMPARE(text(pattern[3]), QStringLiteral("2، 2، 3"));
    QVERIFY(sameFigure(pattern[4], 0.5));
    QCOMPARE(text(values[13][0]), QStringLiteral("قطر 16: الگوهای برش"));

    // The summary's whole bars: the plan's, with the note under the totals.
    const json& summary = book[1]["values"];
    QCOMPARE(text(summary[kSizesHeader][3]), QStringLiteral("شاخه خریداری")); // not 12 m bars only
    // Diameter 16 needs 2: a 7 m piece is longer than 6 m stock, and two of them do not fit in one
    // 12 m bar; 5 + 2 = 7 in the total row.
    QCOMPARE(summary[kSizesHeader + 1][3].get<int>(), 5);
    QCOMPARE(summary[kSizesHeader + 2][3].get<int>(), 2);
    QCOMPARE(summary[kSizesHeader + 3][3].get<int>(), 7);
    QVERIFY(text(summary[kSizesHeader + 4][0])
                .startsWith(QStringLiteral("شاخه‌ها از برنامه برش‌اند")));

    // Without a plan: two sheets and total length ÷ 12.
    data.cuttingPlan.reset();
    const json plain = readBack(data);
    QCOMPARE(plain.size(), size_t(2));
    QCOMPARE(text(plain[1]["values"][kSizesHeader][3]), QStringLiteral("شاخه ۱۲ متری"));
    // Diameter 12 again, now as total length ÷ 12.
    QVERIFY(sameFigure(plain[1]["values"][kSizesHeader + 1][3], data.sizeTotals[0].totalLength / 12));
}

void ScheduleXlsxTest::libreOfficeShowsTheSameFigures()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice, Debian libreoffice-calc-nogui) is not installed");
    const RebarReportData data = report(0);
    const QString path = m_dir.filePath(QStringLiteral("office.xlsx"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ScheduleXlsx::write(data));
    }
    // Gives each named sheet as the texts LibreOffice shows after recalculating.
    const auto sheets = WorkbookReader::convertWithLibreOffice(soffice, path, ScheduleXlsx::sheetNames());
    QVERIFY(sheets);

    const QList<QStringList>& schedule = sheets->at(0);
    QCOMPARE(schedule.size(), data.rows.size() + 1);
    QCOMPARE(schedule[0], ScheduleCsv::header());
    for (qsizetype r = 0; r < data.rows.size(); ++r) {
        QStringList cells = schedule[r + 1];
        const QList<ScheduleCsv::Cell> ours = ScheduleCsv::rowValues(data.rows[r]);
        QCOMPARE(cells.size(), ours.size());
        // Separators are taken only from numeric cells, so a text holding a comma must match as
        // written.
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (ours[c].value)
                cells[c].remove(QLatin1Char(','));
        }
        QCOMPARE(cells, ScheduleCsv::rowCells(data.rows[r]));
    }

    const QList<QStringList>& summary = sheets->at(1);
    int r = kSizesHeader + 1;
    for (const RebarReportSizeTotal& total : data.sizeTotals) {
        // Decimals as the PDF prints them: total length 2 untrimmed, weight 2, 12 m bars 2, tonnes
        // 3.
        const QStringList expected = {QString::number(total.diameter), shown(total.totalLength, 2, false),
                                      shown(total.totalWeight, 2), shown(total.totalLength / 12, 2),
                                      shown(total.totalWeight / 1000, 3)};
        // Only the first five columns: diameter, length, weight, bars and tonnes.
        QStringList cells = summary[r++].mid(0, 5);
        for (QString& cell : cells)
            cell.remove(QLatin1Char(','));
        QCOMPARE(cells, expected);
    }
    QCOMPARE(summary[r][0], QStringLiteral("جمع کل"));
    QCOMPARE(QString(summary[r][2]).remove(QLatin1Char(',')), shown(data.totalWeight, 2));
    // From the grand total past the blank row and the title rows to the first branch, matching
    // summarySheet's layout.
    r += 4;
    // Block 0 with its odd floors must give at least six branches.
    QVERIFY(data.branchTotals.size() >= 6);
    for (const RebarReportBranchTotal& branch : data.branchTotals) {
        QStringList expected = {branch.label};
        for (const RebarReportSizeTotal& size : data.sizeTotals) {
            // A diameter the branch lacks is shown as a dash, while summarySheet reads its stored
            // value as 0.
            QString cell = QStringLiteral("—");
            for (const RebarReportSizeTotal& own : branch.sizeTotals) {
                if (own.diameter == size.diameter)
                    cell = shown(own.totalWeight, 2);
            }
            expected << cell;
        }
        expected << shown(branch.totalWeight, 2);
        QStringList cells = summary[r++].mid(0, expected.size());
        for (QString& cell : cells)
            cell.remove(QLatin1Char(','));
        QCOMPARE(cells, expected);
    }
}

QTEST_GUILESS_MAIN(ScheduleXlsxTest)
#include "tst_schedulexlsx.moc"
