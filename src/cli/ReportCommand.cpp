/*
 * Renders the rebar report of one project scope to a PDF file, then prints the written path, page
 * count, row count and total weight as JSON. After the options are checked and the output path is
 * normalised, buildScopeReport either refuses with a message or returns the report data. With
 * --cutting-plan, a cutting plan from the program's production settings is added before the PDF is
 * built. Drawing needs the graphical application, which main creates only for the report and
 * shapes commands.
 */
#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"
#include "cli/CliReportScope.h"

#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/cutting/CuttingPlan.h"
#include "core/report/RebarReportPdfBuilder.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

namespace kelvara::cli {

int runReport(const QStringList& args, Streams& io)
{
    const QString projectName = QStringLiteral("project");
    const QString nodeName = QStringLiteral("node");
    const QString outName = QStringLiteral("out");
    const QString cuttingName = QStringLiteral("cutting-plan");
    const auto options = parseOptions(args, {{projectName, true},
                                             {nodeName, true},
                                             {outName, true},
                                             {cuttingName, false},
                                             {QStringLiteral("db"), true}});
    // Only --project and --out are required here; --node stays optional and goes to reportScope
    // with the rest.
    for (const QString& name : {projectName, outName}) {
        if (!options.contains(name))
            throw UsageError(QStringLiteral("option --%1 is required").arg(name));
    }
    const ReportScope scope = reportScope(options);
    // A relative path resolves against the current working directory.
    QString out = QFileInfo(options.value(outName)).absoluteFilePath();
    // "plan" becomes "plan.pdf", while "PLAN.PDF" is kept, because the check ignores case.
    if (!out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        out += QStringLiteral(".pdf");
    // Checked before the database is opened, so a run without the graphical application fails
    // without touching the data.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("writing a report needs the graphical application");

    CliDatabase database(options);
    auto report = buildScopeReport(database.get(), scope);
    // The variant holds either a refusal message, which ends the command through refuse(), or the
    // report data.
    if (const QString* refused = std::get_if<QString>(&report))
        return refuse(io, *refused);
    RebarReportData& data = std::get<RebarReportData>(report);
    // --cutting-plan takes no value; only its presence counts.
    if (options.contains(cuttingName))
        data.cuttingPlan = planOfReport(
            data, ProductionSettings::load(*QSettingsPreferenceStore::program()).cuttingOptions());
    int pages = 0;
    // Each call to the progress callback overwrites pages, so the last count it reports is the one
    // printed.
    const QByteArray bytes = RebarReportPdfBuilder::build(data, [&](int, int count) {
        pages = count;
        return true;
    });

    // Written whole or not at all: a failed write leaves an existing file as it was.
    writeWholeFile(out, bytes, QStringLiteral("فایل PDF نوشته نشد:"));

    nlohmann::ordered_json result;
    result["path"] = QDir::toNativeSeparators(out).toStdString();
    result["pages"] = pages;
    // rows counts the report's rows, which are not the same figure as the pages.
    result["rows"] = data.rows.size();
    result["total_weight"] = data.totalWeight;
    io.out << result.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
