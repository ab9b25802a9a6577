#include "core/export/ScheduleXlsx.h"

#include "core/cutting/CuttingPlan.h"
#include "core/export/ScheduleCsv.h"
#include "core/export/XlsxFunctions.h"
#include "core/report/ReportNumber.h"
#include "core/util/EngineModule.h"
#include "core/util/Errors.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace kelvara::ScheduleXlsx {

namespace {

// The first sheet's columns, as the CSV writes them.
constexpr int kColumns = 19;
constexpr int kRowNumberColumn = 0;
constexpr int kCountColumn = 13;
constexpr int kDiameterColumn = 12;
constexpr int kTotalLengthColumn = 15;
constexpr int kTotalWeightColumn = 17;
constexpr int kPathColumn = 18;

// The longest text a cell holds, in characters, and the longest criterion a SUMIFS accepts.
constexpr qsizetype kCellTextLimit = 32767;
constexpr qsizetype kCriterionLimit = 255;
constexpr double kWidestColumn = 60;
constexpr uint8_t kPaperA4 = 9;

const QString kSeparator = QStringLiteral(" / ");

// The first sheet's name as formulas quote it.
QString scheduleRef()
{
    return QStringLiteral("'") + sheetNames().front() + QStringLiteral("'!");
}

// A, B, … Z, AA, AB, …: the summary by branch has a column per diameter, however many there are.
QString columnLetter(int column)
{
    QString letters;
    for (int rest = column + 1; rest > 0; rest = (rest - 1) / 26)
        letters.prepend(QChar(u'A' + (rest - 1) % 26));
    return letters;
}

// A whole column of the first sheet, so that a formula still counts rows added below or moved by sorting.
QString scheduleColumn(int column)
{
    const QString letter = columnLetter(column);
    return scheduleRef() + QLatin1Char('$') + letter + QStringLiteral(":$") + letter;
}

QString cellName(int row, int column)
{
    return columnLetter(column) + QString::number(row + 1);
}

// A text as a string literal inside a formula.
QString literal(QString text)
{
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The decimals a figure's text shows.
int decimalsOf(const QString& text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(std::min<qsizetype>(text.size() - point - 1, 3));
}

// The display width of a figure's text with the thousands separators the sheet adds.
qsizetype shownWidth(const ScheduleCsv::Cell& cell)
{
    if (!cell.value)
        return cell.text.size();
    const qsizetype point = cell.text.indexOf(QLatin1Char('.'));
    const qsizetype integerDigits =
        (point < 0 ? cell.text.size() : point) - (cell.text.startsWith('-') ? 1 : 0);
    return cell.text.size() + std::max<qsizetype>(0, (integerDigits - 1) / 3);
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

// A cell's text in UTF-8 within what a cell holds: control characters other than tab and line breaks,
// which a cell cannot hold, dropped; a longer text cut, its end marked with «…».
QByteArray cellText(const QString& original)
{
    const QString* text = &original;
    QString cleaned;
    if (std::any_of(original.cbegin(), original.cend(), isControl)) {
        cleaned = original;
        cleaned.removeIf(isControl);
        text = &cleaned;
    }
    if (text->size() <= kCellTextLimit)
        return text->toUtf8();
    // The limit counts characters; a character beyond the basic plane takes two UTF-16 units.
    qsizetype end = 0;
    for (qsizetype characters = 0; end < text->size() && characters < kCellTextLimit - 1; ++characters)
        end += text->at(end).isHighSurrogate() && end + 1 < text->size() ? 2 : 1;
    return (text->left(end) + QChar(0x2026)).toUtf8();
}

// Whether a spreadsheet would read `text` as a criterion of a number, date, time or truth value rather
// than as text: such a name cannot single out its rows by a formula.
bool readAsValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return true;
    bool digit = false;
    for (const QChar c : trimmed) {
        if (c.isDigit())
            digit = true;
        else if (!QStringLiteral(".,:/-+%eE ").contains(c))
            return false;
    }
    return digit;
}

// A text matched whole by a SUMIFS criterion: wildcards escaped, "=" in front so that a leading
// operator stays text.
QString exactCriterion(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('=');
    for (const QChar c : text) {
        if (c == u'~' || c == u'*' || c == u'?')
            escaped += QLatin1Char('~');
        escaped += c;
    }
    return escaped;
}

// The bars the plan buys for one diameter, or for all of them.
qint64 planBars(const CuttingPlan& plan, std::optional<int> diameter = std::nullopt)
{
    qint64 bars = 0;
    for (const CutDiameterPlan& d : plan.diameters)
        bars += !diameter || d.diameter == *diameter ? d.bars : 0;
    return bars;
}

// The summary's whole-bar column: 12 m bars, or with a plan of other stock lengths the bars bought.
QString wholeBarsTitle(const CuttingPlan* plan)
{
    return !plan || plan->options.stockLengthsCm == std::vector<int>{1200} ? QStringLiteral("شاخه ۱۲ متری")
                                                                           : QStringLiteral("شاخه خریداری");
}

QString wholeBarsNote()
{
    return QStringLiteral("شاخه‌ها از برنامه برش‌اند (برگه «برنامه برش»)، نه طول کل ÷ "
                          "۱۲؛ "
                          "قطعه‌های بلندتر از شاخه در آن نیستند.");
}

// The workbook, closed (and freed) when it goes out of scope.
struct WorkbookCloser {
    const XlsxFunctions* lxw = nullptr;
    void operator()(lxw_workbook* workbook) const { lxw->workbook_close(workbook); }
};

class Writer {
public:
    Writer(const RebarReportData& data, const QString& path, const QString& tempDir);
    void writeSchedule();
    void writeSummary();
    void writeCuttingPlan(const CuttingPlan& plan);
    void close();

private:
    void check(lxw_error error) const;
    lxw_format* format(const QString& pattern, bool bold = false, bool dashForZero = false);
    lxw_format* grouped(int decimals, bool bold = false, bool dashForZero = false);
    lxw_format* figureFormat(double value, int fractionDigits, bool trimZeros, bool bold = false,
                             bool dashForZero = false);
    // A right-to-left sheet that prints on A4 landscape, one page wide.
    lxw_worksheet* addPrintedSheet(const QString& name);
    void writeText(lxw_worksheet* sheet, int row, int column, const QString& text,
                   lxw_format* format = nullptr);
    void writeFormula(lxw_worksheet* sheet, int row, int column, const QString& formula, double value,
                      lxw_format* format);
    void writeSizes(lxw_worksheet* sheet, int& row);
    void writeBranches(lxw_worksheet* sheet, int& row);

    // The weight by diameter of the rows a branch's criteria pick, counted here as a spreadsheet would.
    QMap<qint64, double> pickedWeights(const QString& key, bool withBelow) const;

    const RebarReportData& m_data;
    QByteArray m_tempDir;
    const XlsxFunctions& m_lxw; // the spreadsheet library, from the engines module
    std::unique_ptr<lxw_workbook, WorkbookCloser> m_workbook;
    lxw_format* m_header = nullptr;
    lxw_format* m_heading = nullptr;
    lxw_format* m_label = nullptr;
    QHash<QString, lxw_format*> m_formats;
    lxw_format* m_grouped[4][2][2] = {};
    // Weights of the rows by case-folded path and by every case-folded path above it, per diameter.
    QHash<QString, QMap<qint64, double>> m_weightsAt;
    QHash<QString, QMap<qint64, double>> m_weightsBelow;
};

Writer::Writer(const RebarReportData& data, const QString& path, const QString& tempDir)
    : m_data(data)
    , m_tempDir(QFile::encodeName(tempDir))
    , m_lxw(EngineModule::shared().xlsx())
    , m_workbook(nullptr, WorkbookCloser{&m_lxw})
{
    // Rows go straight to a temporary file as they are written: ten thousand rows stay a few megabytes.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tempDir.data();
    m_workbook.reset(m_lxw.workbook_new_opt(path.toUtf8().constData(), &options));
    if (!m_workbook)
        throw KelvaraError(QStringLiteral("فایل اکسل ساخته نشد: پوشه موقت در دسترس نیست."));

    m_header = m_lxw.workbook_add_format(m_workbook.get());
    m_lxw.format_set_bold(m_header);
    m_lxw.format_set_bg_color(m_header, 0xE7ECEF);
    m_lxw.format_set_border(m_header, LXW_BORDER_THIN);
    m_lxw.format_set_align(m_header, LXW_ALIGN_CENTER);
    m_lxw.format_set_align(m_header, LXW_ALIGN_VERTICAL_CENTER);
    m_heading = m_lxw.workbook_add_format(m_workbook.get());
    m_lxw.format_set_bold(m_heading);
    m_lxw.format_set_font_size(m_heading, 12);
    m_label = m_lxw.workbook_add_format(m_workbook.get());
    m_lxw.format_set_bold(m_label);

    const QByteArray title = (QStringLiteral("لیستوفر میلگرد — ") + data.project.name).toUtf8();
    const QByteArray subject = data.scopeLabel.toUtf8();
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(title.constData());
    properties.subject = const_cast<char*>(subject.constData());
    check(m_lxw.workbook_set_properties(m_workbook.get(), &properties));
}

void Writer::check(lxw_error error) const
{
    if (error != LXW_NO_ERROR)
        throw KelvaraError(
            QStringLiteral("فایل اکسل ساخته نشد: %1").arg(QString::fromUtf8(m_lxw.lxw_strerror(error))));
}

lxw_format* Writer::format(const QString& pattern, bool bold, bool dashForZero)
{
    const QString key = pattern + QLatin1Char(bold ? 'b' : '-') + QLatin1Char(dashForZero ? 'd' : '-');
    lxw_format*& found = m_formats[key];
    if (!found) {
        found = m_lxw.workbook_add_format(m_workbook.get());
        const QString shown =
            dashForZero ? pattern + QLatin1Char(';') + QLatin1Char('-') + pattern + QStringLiteral(";\"—\"")
                        : pattern;
        m_lxw.format_set_num_format(found, shown.toUtf8().constData());
        if (bold)
            m_lxw.format_set_bold(found);
    }
    return found;
}

// Thousands grouped, `decimals` shown.
lxw_format* Writer::grouped(int decimals, bool bold, bool dashForZero)
{
    lxw_format*& found = m_grouped[std::clamp(decimals, 0, 3)][bold][dashForZero];
    if (!found) {
        QString pattern = QStringLiteral("#,##0");
        if (decimals > 0)
            pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
        found = format(pattern, bold, dashForZero);
    }
    return found;
}

// The PDF's figure: the same decimals (a trimmed figure shows as many as its text has), thousands
// grouped.
lxw_format* Writer::figureFormat(double value, int fractionDigits, bool trimZeros, bool bold,
                                 bool dashForZero)
{
    return grouped(trimZeros ? decimalsOf(formatReportNumber(value, fractionDigits, true)) : fractionDigits,
                   bold, dashForZero);
}

lxw_worksheet* Writer::addPrintedSheet(const QString& name)
{
    lxw_worksheet* sheet = m_lxw.workbook_add_worksheet(m_workbook.get(), name.toUtf8().constData());
    if (!sheet)
        check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    m_lxw.worksheet_right_to_left(sheet);
    m_lxw.worksheet_set_paper(sheet, kPaperA4);
    m_lxw.worksheet_set_landscape(sheet);
    m_lxw.worksheet_fit_to_pages(sheet, 1, 0);
    return sheet;
}

void Writer::writeText(lxw_worksheet* sheet, int row, int column, const QString& text, lxw_format* format)
{
    if (text.isEmpty() && !format)
        return;
    check(
        m_lxw.worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), cellText(text).constData(), format));
}

void Writer::writeFormula(lxw_worksheet* sheet, int row, int column, const QString& formula, double value,
                          lxw_format* format)
{
    check(m_lxw.worksheet_write_formula_num(sheet, lxw_row_t(row), lxw_col_t(column), formula.toUtf8().constData(),
                                      format, value));
}

void Writer::writeSchedule()
{
    lxw_worksheet* sheet = addPrintedSheet(sheetNames().front());
    check(m_lxw.worksheet_repeat_rows(sheet, 0, 0));
    m_lxw.worksheet_freeze_panes(sheet, 1, 0);
    check(m_lxw.worksheet_set_footer(sheet, "&Cصفحه &P از &N"));

    const QStringList titles = ScheduleCsv::header();
    std::vector<qsizetype> widths(kColumns, 0);
    for (int c = 0; c < kColumns; ++c) {
        writeText(sheet, 0, c, titles[c], m_header);
        widths[size_t(c)] = titles[c].size();
    }
    lxw_format* const plain = format(QStringLiteral("0"));
    int r = 0;
    for (const RebarReportRow& row : m_data.rows) {
        ++r;
        const QList<ScheduleCsv::Cell> cells = ScheduleCsv::rowValues(row);
        for (int c = 0; c < kColumns && c < cells.size(); ++c) {
            const ScheduleCsv::Cell& cell = cells[c];
            if (cell.text.isEmpty())
                continue;
            widths[size_t(c)] = std::max(widths[size_t(c)], shownWidth(cell));
            if (!cell.value || !std::isfinite(*cell.value)) {
                writeText(sheet, r, c, cell.text);
                continue;
            }
            lxw_format* shown =
                c == kRowNumberColumn || c == kCountColumn ? plain : grouped(decimalsOf(cell.text));
            check(m_lxw.worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), *cell.value, shown));
        }
    }
    check(m_lxw.worksheet_autofilter(sheet, 0, 0, lxw_row_t(r), kColumns - 1));
    for (int c = 0; c < kColumns; ++c) {
        const double width = std::min(kWidestColumn, double(widths[size_t(c)]) * 1.1 + 3);
        check(m_lxw.worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr));
    }
}

void Writer::writeSummary()
{
    lxw_worksheet* sheet = addPrintedSheet(sheetNames().back());

    int row = 0;
    writeText(sheet, row, 0, QStringLiteral("پروژه"), m_label);
    writeText(sheet, row, 1, m_data.project.name);
    ++row;
    writeText(sheet, row, 0, QStringLiteral("محدوده"), m_label);
    writeText(sheet, row, 1, m_data.scopeLabel);
    row += 2;
    writeSizes(sheet, row);
    if (!m_data.branchTotals.isEmpty()) {
        ++row;
        writeBranches(sheet, row);
    }

    qsizetype labelWidth = 12;
    for (const RebarReportBranchTotal& branch : m_data.branchTotals)
        labelWidth = std::max(labelWidth, branch.label.size());
    check(m_lxw.worksheet_set_column(sheet, 0, 0, std::min(kWidestColumn, double(labelWidth) * 1.1 + 3), nullptr));
    const int figureColumns = int(std::max<qsizetype>(4, m_data.sizeTotals.size() + 1));
    check(m_lxw.worksheet_set_column(sheet, 1, lxw_col_t(figureColumns), 15, nullptr));
}

// Per diameter: total length, weight, 12 m bars and tonnes, with the grand total under them, as the
// PDF's summary. A row counts for the diameter its own rounds to, halves up, as the report counts it.
void Writer::writeSizes(lxw_worksheet* sheet, int& row)
{
    writeText(sheet, row++, 0, QStringLiteral("خلاصه بر پایه قطر"), m_heading);
    const CuttingPlan* const plan = m_data.cuttingPlan.get();
    const QStringList titles = {QStringLiteral("سایز (mm)"), QStringLiteral("طول کل (m)"),
                                QStringLiteral("وزن کل (kg)"), wholeBarsTitle(plan),
                                QStringLiteral("وزن (تن)")};
    for (int c = 0; c < titles.size(); ++c)
        writeText(sheet, row, c, titles[c], m_header);
    ++row;
    if (m_data.sizeTotals.isEmpty())
        return;
    const QString diameters = scheduleColumn(kDiameterColumn);
    const int first = row;
    for (const RebarReportSizeTotal& total : m_data.sizeTotals) {
        const QString bounds =
            QStringLiteral("%1,\">=\"&%2,%1,\"<\"&%3")
                .arg(diameters, QString::number(total.diameter - 0.5), QString::number(total.diameter + 0.5));
        check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), 0, total.diameter, format(QStringLiteral("0"))));
        writeFormula(sheet, row, 1,
                     QStringLiteral("SUMIFS(%1,%2)").arg(scheduleColumn(kTotalLengthColumn), bounds),
                     total.totalLength, figureFormat(total.totalLength, 2, false));
        writeFormula(sheet, row, 2,
                     QStringLiteral("SUMIFS(%1,%2)").arg(scheduleColumn(kTotalWeightColumn), bounds),
                     total.totalWeight, figureFormat(total.totalWeight, 2, true));
        if (plan)
            check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), 3, double(planBars(*plan, total.diameter)),
                                         format(QStringLiteral("0"))));
        else
            writeFormula(sheet, row, 3, cellName(row, 1) + QStringLiteral("/12"), total.totalLength / 12,
                         figureFormat(total.totalLength / 12, 2, true));
        writeFormula(sheet, row, 4, cellName(row, 2) + QStringLiteral("/1000"), total.totalWeight / 1000,
                     figureFormat(total.totalWeight / 1000, 3, true));
        ++row;
    }
    const auto columnSum = [&](int column) {
        return QStringLiteral("SUM(%1:%2)").arg(cellName(first, column), cellName(row - 1, column));
    };
    writeText(sheet, row, 0, QStringLiteral("جمع کل"), m_label);
    writeFormula(sheet, row, 1, columnSum(1), m_data.totalLength,
                 figureFormat(m_data.totalLength, 2, false, true));
    writeFormula(sheet, row, 2, columnSum(2), m_data.totalWeight,
                 figureFormat(m_data.totalWeight, 2, true, true));
    if (plan)
        writeFormula(sheet, row, 3, columnSum(3), double(planBars(*plan)), format(QStringLiteral("0"), true));
    else
        writeFormula(sheet, row, 3, cellName(row, 1) + QStringLiteral("/12"), m_data.totalLength / 12,
                     figureFormat(m_data.totalLength / 12, 2, true, true));
    writeFormula(sheet, row, 4, cellName(row, 2) + QStringLiteral("/1000"), m_data.totalWeight / 1000,
                 figureFormat(m_data.totalWeight / 1000, 3, true, true));
    ++row;
    if (plan)
        writeText(sheet, row++, 0, wholeBarsNote());
}

QMap<qint64, double> Writer::pickedWeights(const QString& key, bool withBelow) const
{
    QMap<qint64, double> weights = m_weightsAt.value(key);
    if (withBelow) {
        const QMap<qint64, double> below = m_weightsBelow.value(key);
        for (auto it = below.cbegin(); it != below.cend(); ++it)
            weights[it.key()] += it.value();
    }
    return weights;
}

// Per top-level branch and diameter, the weights. A branch's rows are those whose path is the branch's
// or lies beneath it; the criteria are checked here against the report's figures first, and a branch
// that no criterion singles out (two branches of one name, a name a spreadsheet reads as a number)
// gets its figures as plain numbers rather than a formula that would add up the wrong rows.
void Writer::writeBranches(lxw_worksheet* sheet, int& row)
{
    for (const RebarReportRow& reportRow : m_data.rows) {
        const QString key = reportRow.nodePath.toCaseFolded();
        const qint64 size = qint64(std::round(reportRow.diameter));
        m_weightsAt[key][size] += reportRow.totalWeight;
        for (qsizetype at = key.indexOf(kSeparator); at >= 0; at = key.indexOf(kSeparator, at + 1))
            m_weightsBelow[key.left(at)][size] += reportRow.totalWeight;
    }

    writeText(sheet, row++, 0, QStringLiteral("وزن هر بخش به تفکیک قطر (kg)"), m_heading);
    writeText(sheet, row, 0, QStringLiteral("بخش"), m_header);
    const int sizes = int(m_data.sizeTotals.size());
    for (int d = 0; d < sizes; ++d)
        writeText(sheet, row, d + 1, QStringLiteral("قطر %1").arg(m_data.sizeTotals[d].diameter), m_header);
    writeText(sheet, row, sizes + 1, QStringLiteral("جمع"), m_header);
    ++row;

    const QString diameters = scheduleColumn(kDiameterColumn);
    for (const RebarReportBranchTotal& branch : m_data.branchTotals) {
        QMap<qint64, double> expected;
        for (const RebarReportSizeTotal& total : branch.sizeTotals)
            expected[total.diameter] = total.totalWeight;
        const auto agrees = [&](const QMap<qint64, double>& picked) {
            for (const RebarReportSizeTotal& size : m_data.sizeTotals) {
                const double want = expected.value(size.diameter);
                if (std::abs(picked.value(size.diameter) - want) > 1e-6 * std::max(1.0, std::abs(want)))
                    return false;
            }
            return true;
        };
        // The branch's path: the scope's path and its name, its name alone for the whole project, or the
        // scope's own path for the rows the chosen node holds itself.
        QStringList criteria;
        const QStringList prefixes = {m_data.scopeLabel + kSeparator + branch.label, branch.label,
                                      m_data.scopeLabel};
        for (const QString& prefix : prefixes) {
            if (readAsValue(prefix))
                continue;
            const QString key = prefix.toCaseFolded();
            const QString exact = exactCriterion(prefix);
            const QString below = exactCriterion(prefix + kSeparator) + QLatin1Char('*');
            if (below.size() <= kCriterionLimit && agrees(pickedWeights(key, true))) {
                criteria = {exact, below};
                break;
            }
            if (exact.size() <= kCriterionLimit && agrees(pickedWeights(key, false))) {
                criteria = {exact};
                break;
            }
        }

        writeText(sheet, row, 0, branch.label.isEmpty() ? QStringLiteral("—") : branch.label);
        for (int d = 0; d < sizes; ++d) {
            const RebarReportSizeTotal& size = m_data.sizeTotals[d];
            const double value = expected.value(size.diameter);
            lxw_format* shown = figureFormat(value, 2, true, false, true);
            if (criteria.isEmpty()) {
                check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(d + 1), value, shown));
                continue;
            }
            QStringList terms;
            for (const QString& criterion : criteria)
                terms << QStringLiteral("SUMIFS(%1,%2,%3,%4,\">=\"&%5,%4,\"<\"&%6)")
                             .arg(scheduleColumn(kTotalWeightColumn), scheduleColumn(kPathColumn),
                                  literal(criterion), diameters, QString::number(size.diameter - 0.5),
                                  QString::number(size.diameter + 0.5));
            writeFormula(sheet, row, d + 1, terms.join(QLatin1Char('+')), value, shown);
        }
        writeFormula(sheet, row, sizes + 1,
                     QStringLiteral("SUM(%1:%2)").arg(cellName(row, 1), cellName(row, std::max(1, sizes))),
                     branch.totalWeight, figureFormat(branch.totalWeight, 2, true, true, true));
        ++row;
    }
}

// Per diameter, one line: the bars to buy under each stock length, the lower bound and the waste;
// then each diameter's patterns, one line each: how many bars, the stock, the pieces and their rows,
// the offcut. Lengths in metres as numbers; a pattern's pieces and rows as text.
void Writer::writeCuttingPlan(const CuttingPlan& plan)
{
    lxw_worksheet* sheet = addPrintedSheet(sheetNames(true).back());

    const auto metres = [](qint64 millimetres) { return double(millimetres) / 1000.0; };
    const auto metresText = [&](qint64 millimetres) {
        return formatReportNumber(metres(millimetres), 3, true);
    };
    lxw_format* const whole = format(QStringLiteral("0"));
    lxw_format* const length = format(QStringLiteral("0.0##"));
    int row = 0;
    QStringList stocks;
    for (int stock : plan.options.stockLengthsCm)
        stocks << metresText(qint64(stock) * 10);
    writeText(sheet, row, 0, QStringLiteral("شاخه (m)"), m_label);
    writeText(sheet, row++, 1, stocks.join(QStringLiteral("، ")));
    writeText(sheet, row, 0, QStringLiteral("پهنای برش اره (mm)"), m_label);
    check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row++), 1, plan.options.kerfMm, whole));
    writeText(sheet, row, 0, QStringLiteral("پرت قابل استفاده از (m)"), m_label);
    check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row++), 1,
                                 metres(qint64(plan.options.reusableOffcutCm) * 10), length));
    ++row;

    writeText(sheet, row++, 0, QStringLiteral("شاخه‌های خریداری به تفکیک قطر"),
              m_heading);
    QStringList titles{QStringLiteral("سایز (mm)"), QStringLiteral("شاخه خریداری")};
    for (const QString& stock : std::as_const(stocks))
        titles << QStringLiteral("شاخه %1 متری").arg(stock);
    titles << QStringLiteral("کران پایین") << QStringLiteral("پرت (kg)") << QStringLiteral("پرت (%)")
           << QStringLiteral("بلندتر از شاخه");
    for (int c = 0; c < titles.size(); ++c)
        writeText(sheet, row, c, titles[c], m_header);
    ++row;
    if (plan.diameters.empty())
        writeText(sheet, row++, 0, QStringLiteral("در این محدوده میلگردی برای برش نیست."));
    for (const CutDiameterPlan& d : plan.diameters) {
        int c = 0;
        check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c++), d.diameter, whole));
        check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c++), double(d.bars), whole));
        for (int stock : plan.options.stockLengthsCm) {
            qint64 count = 0;
            for (const CutStockCount& bought : d.stockBars)
                count += bought.stockCm == stock ? bought.count : 0;
            check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c++), double(count), whole));
        }
        check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c++), double(d.lowerBound), whole));
        check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c++), d.wasteKg, grouped(2)));
        check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c++), d.wastePercent, grouped(2)));
        QStringList tooLong;
        for (const CuttingPiece& piece : d.tooLong)
            tooLong << QStringLiteral("ردیف %1: %2 m × %3")
                           .arg(QString::number(piece.rowNumber), metresText(qint64(piece.lengthCm) * 10),
                                QString::number(piece.count));
        writeText(sheet, row, c, tooLong.join(QStringLiteral("؛ ")));
        ++row;
    }

    for (const CutDiameterPlan& d : plan.diameters) {
        ++row;
        writeText(sheet, row++, 0, QStringLiteral("قطر %1: الگوهای برش").arg(d.diameter), m_heading);
        const QStringList patternTitles{
            QStringLiteral("تعداد شاخه"), QStringLiteral("شاخه (m)"), QStringLiteral("قطعه‌ها (m)"),
            QStringLiteral("ردیف‌ها"), QStringLiteral("باقی‌مانده (m)")};
        for (int c = 0; c < patternTitles.size(); ++c)
            writeText(sheet, row, c, patternTitles[c], m_header);
        ++row;
        for (const CutPattern& pattern : d.patterns) {
            const CutPatternTexts texts =
                patternTexts(pattern, metresText, [](qint64 row) { return QString::number(row); });
            check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), 0, double(pattern.count), whole));
            check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), 1, metres(qint64(pattern.stockCm) * 10),
                                         length));
            writeText(sheet, row, 2, texts.pieces);
            writeText(sheet, row, 3, texts.rows);
            check(m_lxw.worksheet_write_number(sheet, lxw_row_t(row), 4, metres(pattern.offcutMm), length));
            ++row;
        }
    }
    check(m_lxw.worksheet_set_column(sheet, 0, 0, 24, nullptr));
    check(m_lxw.worksheet_set_column(sheet, 1, lxw_col_t(titles.size()), 16, nullptr));
    check(m_lxw.worksheet_set_column(sheet, 2, 2, 40, nullptr));
}

void Writer::close()
{
    lxw_workbook* workbook = m_workbook.release();
    check(m_lxw.workbook_close(workbook));
}

} // namespace

QStringList sheetNames(bool withCuttingPlan)
{
    QStringList names{QStringLiteral("لیستوفر"), QStringLiteral("خلاصه")};
    if (withCuttingPlan)
        names << QStringLiteral("برنامه برش");
    return names;
}

QByteArray write(const RebarReportData& data)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw KelvaraError(
            QStringLiteral("فایل اکسل ساخته نشد: پوشه موقت ساخته نشد (%1).").arg(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("schedule.xlsx"));
    {
        Writer writer(data, path, dir.path());
        writer.writeSchedule();
        writer.writeSummary();
        if (data.cuttingPlan)
            writer.writeCuttingPlan(*data.cuttingPlan);
        writer.close();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KelvaraError(QStringLiteral("فایل اکسل ساخته نشد: %1").arg(file.errorString()));
    return file.readAll();
}

} // namespace kelvara::ScheduleXlsx
