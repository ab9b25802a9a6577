#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"

#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/report/RebarReportPdfBuilder.h"
#include "core/report/RebarReportService.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"
#include "core/util/NumberText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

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

int runReport(const QStringList& args, Streams& io)
{
    const QString projectName = QStringLiteral("project");
    const QString nodeName = QStringLiteral("node");
    const QString outName = QStringLiteral("out");
    const auto options = parseOptions(
        args, {{projectName, true}, {nodeName, true}, {outName, true}, {QStringLiteral("db"), true}});
    for (const QString& name : {projectName, outName}) {
        if (!options.contains(name))
            throw UsageError(QStringLiteral("option --%1 is required").arg(name));
    }
    const qint64 projectId = idOption(options, projectName);
    const std::optional<qint64> nodeId =
        options.contains(nodeName) ? std::optional<qint64>(idOption(options, nodeName)) : std::nullopt;
    QString out = QFileInfo(options.value(outName)).absoluteFilePath();
    if (!out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        out += QStringLiteral(".pdf");
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("writing a report needs the graphical application");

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
    int pages = 0;
    const QByteArray bytes = RebarReportPdfBuilder::build(data, [&](int, int count) {
        pages = count;
        return true;
    });

    // Written whole or not at all: a failed write leaves an existing file as it was.
    writeWholeFile(out, bytes, QStringLiteral("فایل PDF نوشته نشد:"));

    nlohmann::ordered_json result;
    result["path"] = QDir::toNativeSeparators(out).toStdString();
    result["pages"] = pages;
    result["rows"] = data.rows.size();
    result["total_weight"] = data.totalWeight;
    io.out << result.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
