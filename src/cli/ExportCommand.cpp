#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"

#include "core/export/BvbsWriter.h"
#include "core/export/ScheduleCsv.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/report/RebarReportService.h"
#include "core/util/FileWrite.h"
#include "core/util/NumberText.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

namespace kelvara::cli {

namespace {

qint64 idOption(const QHash<QString, QString>& options, const QString& name)
{
    const auto value = NumberText::parseInteger(options.value(name).trimmed());
    if (!value || *value < 1)
        throw UsageError(QStringLiteral("--%1: not an id: %2").arg(name, options.value(name)));
    return *value;
}

int refuse(Streams& io, const QString& message)
{
    io.err << "kelvara: " << message.toStdString() << '\n';
    return kExitUsage;
}

} // namespace

int runExport(const QStringList& args, Streams& io)
{
    const QString projectName = QStringLiteral("project");
    const QString nodeName = QStringLiteral("node");
    const QString formatName = QStringLiteral("format");
    const QString outName = QStringLiteral("out");
    const auto options = parseOptions(args, {{projectName, true},
                                             {nodeName, true},
                                             {formatName, true},
                                             {outName, true},
                                             {QStringLiteral("db"), true}});
    for (const QString& name : {projectName, formatName, outName}) {
        if (!options.contains(name))
            throw UsageError(QStringLiteral("option --%1 is required").arg(name));
    }
    const QString format = options.value(formatName).trimmed().toLower();
    if (format == QLatin1String("xlsx"))
        return refuse(io, QStringLiteral("خروجی اکسل (xlsx) هنوز ساخته نشده است؛ از قالب csv استفاده کنید."));
    if (format != QLatin1String("csv") && format != QLatin1String("bvbs"))
        throw UsageError(QStringLiteral("--format: one of csv, bvbs: %1").arg(options.value(formatName)));
    const qint64 projectId = idOption(options, projectName);
    const std::optional<qint64> nodeId =
        options.contains(nodeName) ? std::optional<qint64>(idOption(options, nodeName)) : std::nullopt;
    const QString out = QFileInfo(options.value(outName)).absoluteFilePath();

    CliDatabase database(options);
    ProjectRepository projects(database.get());
    const std::optional<KelvaraProject> project = projects.getById(projectId);
    if (!project)
        return refuse(io,
                      QStringLiteral("پروژه‌ای با شناسه %1 پیدا نشد.").arg(projectId));
    LayerRepository nodes(database.get());
    if (nodeId) {
        const auto all = nodes.getAllByProject(projectId);
        if (std::none_of(all.begin(), all.end(),
                         [&](const KelvaraProjectNode& node) { return node.id == nodeId; }))
            return refuse(
                io,
                QStringLiteral("شاخه‌ای با شناسه %1 در این پروژه پیدا نشد.")
                    .arg(*nodeId));
    }

    RebarRepository rebars(database.get());
    RebarReportService service(nodes, rebars);
    const RebarReportData data = service.buildReport(*project, nodeId);
    QStringList leftOut;
    if (format == QLatin1String("csv")) {
        writeWholeFile(out, ScheduleCsv::write(data), QStringLiteral("فایل CSV نوشته نشد:"));
    } else {
        const BvbsExport bvbs = BvbsWriter::write(data);
        leftOut = bvbs.leftOut;
        writeWholeFile(out, bvbs.bytes, QStringLiteral("فایل BVBS نوشته نشد:"));
    }

    nlohmann::ordered_json result;
    result["path"] = QDir::toNativeSeparators(out).toStdString();
    result["format"] = format.toStdString();
    result["rows"] = data.rows.size();
    nlohmann::json lines = nlohmann::json::array();
    for (const QString& line : leftOut)
        lines.push_back(line.toStdString());
    result["left_out"] = lines;
    io.out << result.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
