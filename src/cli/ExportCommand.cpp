/*
 * Handles the export command. It validates --project, --format and --out, builds the report for
 * the scope, adds a cutting plan when --cutting-plan is given, and writes the whole file as xlsx,
 * csv or BVBS. It then prints a JSON summary of the written path, the format, the row count and
 * the lines the BVBS writer left out. Format checks run before the database is opened.
 */
#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"
#include "cli/CliReportScope.h"

#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/export/BvbsWriter.h"
#include "core/export/ScheduleCsv.h"
#include "core/export/ScheduleXlsx.h"
#include "core/util/FileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <ostream>

namespace kelvara::cli {

int runExport(const QStringList& args, Streams& io)
{
    const QString projectName = QStringLiteral("project");
    const QString nodeName = QStringLiteral("node");
    const QString formatName = QStringLiteral("format");
    const QString outName = QStringLiteral("out");
    const QString cuttingName = QStringLiteral("cutting-plan");
    const auto options = parseOptions(args, {{projectName, true},
                                             {nodeName, true},
                                             {formatName, true},
                                             {outName, true},
                                             {cuttingName, false},
                                             {QStringLiteral("db"), true}});
    // parseOptions accepts every option as optional, so the three required ones are checked here.
    for (const QString& name : {projectName, formatName, outName}) {
        if (!options.contains(name))
            throw UsageError(QStringLiteral("option --%1 is required").arg(name));
    }
    // The format is trimmed and lowercased, so " XLSX " is accepted as xlsx.
    const QString format = options.value(formatName).trimmed().toLower();
    if (format != QLatin1String("xlsx") && format != QLatin1String("csv") && format != QLatin1String("bvbs"))
        throw UsageError(
            QStringLiteral("--format: one of xlsx, csv, bvbs: %1").arg(options.value(formatName)));
    if (options.contains(cuttingName) && format != QLatin1String("xlsx"))
        throw UsageError(QStringLiteral("--cutting-plan: only with --format xlsx"));
    const ReportScope scope = reportScope(options);
    // The output path is resolved against the current directory before anything is written, so the
    // printed path is the one actually used.
    const QString out = QFileInfo(options.value(outName)).absoluteFilePath();

    CliDatabase database(options);
    auto report = buildScopeReport(database.get(), scope);
    if (const QString* refused = std::get_if<QString>(&report))
        return refuse(io, *refused);
    // This is not const, because the cutting plan is stored into the report before writing.
    RebarReportData& data = std::get<RebarReportData>(report);
    const ProductionSettings settings = ProductionSettings::load(*QSettingsPreferenceStore::program());
    // Asked for: the plan takes up to a second on a large project.
    if (options.contains(cuttingName))
        data.cuttingPlan = planOfReport(data, settings.cuttingOptions());
    // leftOut is filled only for BVBS, so xlsx and csv always report an empty left_out array.
    QStringList leftOut;
    if (format == QLatin1String("xlsx")) {
        writeWholeFile(out, ScheduleXlsx::write(data), QStringLiteral("فایل اکسل نوشته نشد:"));
    } else if (format == QLatin1String("csv")) {
        writeWholeFile(out, ScheduleCsv::write(data), QStringLiteral("فایل CSV نوشته نشد:"));
    } else {
        // The grade and bending rolls the settings screen keeps for this user.
        const BvbsExport bvbs = BvbsWriter::write(data, settings.bvbsOptions());
        leftOut = bvbs.leftOut;
        writeWholeFile(out, bvbs.bytes, QStringLiteral("فایل BVBS نوشته نشد:"));
    }

    nlohmann::ordered_json result;
    result["path"] = QDir::toNativeSeparators(out).toStdString();
    result["format"] = format.toStdString();
    // rows counts every report row, including any the BVBS writer left out.
    result["rows"] = data.rows.size();
    nlohmann::json lines = nlohmann::json::array();
    for (const QString& line : leftOut)
        lines.push_back(line.toStdString());
    result["left_out"] = lines;
    io.out << result.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
