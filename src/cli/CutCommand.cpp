/*
 * Handles the cut command. It reads the scope and the cutting options, taking the user's saved
 * production settings as defaults and letting --stock, --kerf and --offcut override them. It
 * builds the rebar report, solves a cutting plan for it, and prints the plan either as indented
 * JSON or as Persian text. Stock lengths and pieces are held in centimetres and offcuts in
 * millimetres, while all output is in metres, so the helpers convert with ×10 and ÷1000. Every
 * option is checked before the database is opened, so a bad flag fails without touching the file.
 */
#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"
#include "cli/CliReportScope.h"

#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/cutting/CuttingPlan.h"
#include "core/util/NumberText.h"

#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

namespace kelvara::cli {

namespace {

// Whole metres as integers (12, not 12.0), the rest as the shortest decimal.
nlohmann::ordered_json metres(qint64 millimetres)
{
    // Example: 12000 mm gives the integer 12, while 6250 mm gives the double 6.25.
    if (millimetres % 1000 == 0)
        return millimetres / 1000;
    return double(millimetres) / 1000.0;
}

QString metresText(qint64 millimetres)
{
    // The 'g' format with 12 significant digits drops trailing zeros, so 12000 prints as "12" and
    // 6250 as "6.25".
    return QString::number(double(millimetres) / 1000.0, 'g', 12);
}

double twoDecimals(double value)
{
    // Rounds to hundredths, for example 7.318 becomes 731.8, then 732, then 7.32.
    return std::round(value * 100) / 100;
}

// "12" or "6,12": metres with at most centimetres.
std::vector<int> stockOption(const QString& text)
{
    std::vector<int> lengths;
    for (const QString& part : text.split(QLatin1Char(','))) {
        // Each part is read as metres and turned into centimetres. The 1e-6 tolerance absorbs
        // float error such as 6.12 × 100 = 612.0000000001, while 6.125 (612.5 cm) is refused for
        // having a fraction of a centimetre.
        const auto value = NumberText::parseDouble(part.trimmed());
        const double centimetres = value ? *value * 100 : 0;
        if (!value || std::abs(centimetres - std::round(centimetres)) > 1e-6 || centimetres > 1e7)
            throw UsageError(
                QStringLiteral("--stock: metres, to the centimetre, comma separated: %1").arg(text));
        lengths.push_back(int(std::lround(centimetres)));
    }
    // Sorting and removing duplicates turns "12,6,12" into {600, 1200}, so the longest stock ends
    // up last.
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

int integerOption(const QHash<QString, QString>& options, const QString& name, int fallback)
{
    // An absent option keeps the saved value. A present value must be an integer of magnitude at
    // most 1,000,000, which keeps the int cast in range.
    if (!options.contains(name))
        return fallback;
    const auto value = NumberText::parseInteger(options.value(name).trimmed());
    if (!value || std::abs(*value) > 1000000)
        throw UsageError(QStringLiteral("--%1: a whole number: %2").arg(name, options.value(name)));
    return int(*value);
}

nlohmann::ordered_json planJson(const CuttingPlan& plan)
{
    nlohmann::ordered_json json;
    // stock_m is the last entry of the stock list, which is the longest whenever the list came
    // from --stock.
    json["stock_m"] = metres(qint64(plan.options.stockLengthsCm.back()) * 10);
    json["kerf_mm"] = plan.options.kerfMm;
    nlohmann::ordered_json diameters = nlohmann::ordered_json::array();
    for (const CutDiameterPlan& d : plan.diameters) {
        nlohmann::ordered_json entry;
        entry["diameter"] = d.diameter;
        entry["bars"] = d.bars;
        entry["lower_bound"] = d.lowerBound;
        entry["waste_percent"] = twoDecimals(d.wastePercent);
        nlohmann::ordered_json tooLong = nlohmann::ordered_json::array();
        // Each piece keeps its schedule row number, so the JSON can be traced back to the report.
        for (const CuttingPiece& piece : d.tooLong)
            tooLong.push_back({{"row", piece.rowNumber},
                               {"length_m", metres(qint64(piece.lengthCm) * 10)},
                               {"count", piece.count}});
        entry["too_long"] = tooLong;
        nlohmann::ordered_json patterns = nlohmann::ordered_json::array();
        for (const CutPattern& pattern : d.patterns) {
            nlohmann::ordered_json pieces = nlohmann::ordered_json::array();
            nlohmann::ordered_json rows = nlohmann::ordered_json::array();
            // pieces_m and rows are parallel arrays: entry i of pieces_m is the length of the
            // piece from rows[i].
            for (const CutPieceRef& piece : pattern.pieces) {
                pieces.push_back(metres(qint64(piece.lengthCm) * 10));
                rows.push_back(piece.rowNumber);
            }
            nlohmann::ordered_json p;
            p["count"] = pattern.count;
            p["pieces_m"] = pieces;
            p["rows"] = rows;
            // offcutMm and the other millimetre fields are passed to metres as they are, without
            // the ×10 used for centimetre fields.
            p["offcut_m"] = metres(pattern.offcutMm);
            p["stock_m"] = metres(qint64(pattern.stockCm) * 10);
            patterns.push_back(p);
        }
        entry["patterns"] = patterns;
        nlohmann::ordered_json stocks = nlohmann::ordered_json::array();
        for (const CutStockCount& stock : d.stockBars)
            stocks.push_back({{"stock_m", metres(qint64(stock.stockCm) * 10)}, {"count", stock.count}});
        entry["stock_bars"] = stocks;
        entry["length_bound"] = d.lengthBound;
        entry["lower_bound_m"] = metres(d.lowerBoundMm);
        entry["waste_kg"] = d.wasteKg;
        entry["reusable_offcut_m"] = metres(d.reusableMm);
        nlohmann::ordered_json offcuts = nlohmann::ordered_json::array();
        for (const CutOffcut& offcut : d.offcuts)
            offcuts.push_back({{"length_m", metres(offcut.lengthMm)},
                               {"count", offcut.count},
                               {"reusable", offcut.reusable}});
        entry["offcuts"] = offcuts;
        entry["first_fit_bars"] = d.ffdBars;
        diameters.push_back(entry);
    }
    json["diameters"] = diameters;
    nlohmann::ordered_json stockLengths = nlohmann::ordered_json::array();
    for (int length : plan.options.stockLengthsCm)
        stockLengths.push_back(metres(qint64(length) * 10));
    json["stock_lengths_m"] = stockLengths;
    json["reusable_offcut_min_m"] = metres(qint64(plan.options.reusableOffcutCm) * 10);
    return json;
}

QString planText(const RebarReportData& data, const CuttingPlan& plan)
{
    QString text;
    QTextStream out(&text);
    QStringList stocks;
    for (int length : plan.options.stockLengthsCm)
        stocks << metresText(qint64(length) * 10);
    out << "برنامه برش: " << data.project.name << " — " << data.scopeLabel << '\n';
    // The header lists every stock length in metres, then the kerf and the shortest offcut counted
    // as reusable.
    out << "شاخه: " << stocks.join(QStringLiteral("، ")) << " m، پهنای برش اره: " << plan.options.kerfMm
        << " mm، پرت قابل استفاده از " << metresText(qint64(plan.options.reusableOffcutCm) * 10) << " m\n";
    // An empty plan still prints the header, followed by a single line in place of the
    // per-diameter sections.
    if (plan.diameters.empty())
        out << "در این محدوده میلگردی برای برش نیست.\n";
    for (const CutDiameterPlan& d : plan.diameters) {
        out << '\n' << "قطر " << d.diameter << ": " << d.bars << " شاخه";
        QStringList perStock;
        for (const CutStockCount& stock : d.stockBars)
            perStock
                << QStringLiteral("%1 × %2 m").arg(stock.count).arg(metresText(qint64(stock.stockCm) * 10));
        if (!perStock.isEmpty())
            out << " (" << perStock.join(QStringLiteral(" + ")) << ')';
        out << "، کران پایین " << d.lowerBound << " (طول کل ÷ شاخه: " << d.lengthBound << ")، پرت "
            << QString::number(d.wastePercent, 'f', 2) << "% (" << QString::number(d.wasteKg, 'f', 2)
            << " kg)\n";
        for (const CutPattern& pattern : d.patterns) {
            const CutPatternTexts texts =
                patternTexts(pattern, metresText, [](qint64 row) { return QString::number(row); });
            out << "  " << pattern.count << " × شاخه " << metresText(qint64(pattern.stockCm) * 10)
                << " m: " << texts.pieces << " (ردیف‌های " << texts.rows
                << ")، باقی‌مانده " << metresText(pattern.offcutMm) << " m\n";
        }
        // Counts reusable pieces by summing the counts of the offcuts flagged reusable. The length
        // printed beside it is the solver's reusableMm total, not a sum recomputed here.
        qint64 reusable = 0;
        for (const CutOffcut& offcut : d.offcuts)
            reusable += offcut.reusable ? offcut.count : 0;
        if (reusable > 0)
            out << "  پرت‌های قابل استفاده: " << reusable << " تکه، "
                << metresText(d.reusableMm) << " m\n";
        for (const CuttingPiece& piece : d.tooLong)
            out << "  بلندتر از شاخه، نیاز به وصله پوششی: ردیف " << piece.rowNumber << "، "
                << metresText(qint64(piece.lengthCm) * 10) << " m × " << piece.count << '\n';
    }
    return text;
}

} // namespace

int runCut(const QStringList& args, Streams& io)
{
    // The option names are held once, so the parse spec and the later lookups use the same
    // spelling.
    const QString projectName = QStringLiteral("project");
    const QString stockName = QStringLiteral("stock");
    const QString kerfName = QStringLiteral("kerf");
    const QString offcutName = QStringLiteral("offcut");
    const QString jsonName = QStringLiteral("json");
    const auto options = parseOptions(args, {{projectName, true},
                                             {QStringLiteral("node"), true},
                                             {stockName, true},
                                             {kerfName, true},
                                             {offcutName, true},
                                             {jsonName, false},
                                             {QStringLiteral("db"), true}});
    // parseOptions treats every option as optional, so the required --project is enforced here.
    if (!options.contains(projectName))
        throw UsageError(QStringLiteral("option --project is required"));
    const ReportScope scope = reportScope(options);
    // The user's production settings, each flag given overriding its own.
    CuttingOptions cutting = ProductionSettings::load(*QSettingsPreferenceStore::program()).cuttingOptions();
    if (options.contains(stockName))
        cutting.stockLengthsCm = stockOption(options.value(stockName));
    cutting.kerfMm = integerOption(options, kerfName, cutting.kerfMm);
    if (options.contains(offcutName)) {
        const auto value = NumberText::parseDouble(options.value(offcutName).trimmed());
        if (!value || std::abs(*value) > 1e5)
            throw UsageError(QStringLiteral("--offcut: metres: %1").arg(options.value(offcutName)));
        // --offcut is given in metres and rounded to whole centimetres, so 1.5 becomes 150 and
        // 0.123 becomes 12.
        cutting.reusableOffcutCm = int(std::lround(*value * 100));
    }
    // A non-empty reason is refused with exit code 2 before any database is opened.
    const QString problem = cuttingOptionsProblem(cutting);
    if (!problem.isEmpty())
        return refuse(io, problem);

    // Uses the default Missing::create, so a --db file that does not exist is not refused.
    CliDatabase database(options);
    auto report = buildScopeReport(database.get(), scope);
    if (const QString* refused = std::get_if<QString>(&report))
        return refuse(io, *refused);
    const RebarReportData& data = std::get<RebarReportData>(report);
    const CuttingPlan plan = CuttingSolver::solve(CuttingInput::fromReport(data, cutting));
    // --json is a flag that maps to an empty string, so its presence is the only test.
    if (options.contains(jsonName))
        io.out << planJson(plan).dump(2) << '\n';
    else
        io.out << planText(data, plan).toStdString();
    return kExitOk;
}

} // namespace kelvara::cli
