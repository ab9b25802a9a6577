/*
 * Turns --project and --node into a ReportScope and builds the rebar report for that scope,
 * checking first that the project exists and that the node belongs to it. Commands read the scope
 * before opening the database, then call buildScopeReport, and pass any returned reason to refuse.
 */
#include "cli/CliReportScope.h"

#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/report/RebarReportService.h"
#include "core/util/NumberText.h"

#include <algorithm>
#include <ostream>

namespace kelvara::cli {

namespace {

qint64 idOption(const QHash<QString, QString>& options, const QString& name)
{
    // Any value that does not parse, or is below 1 (for example "0" or "-3"), is a usage error, so
    // valid ids start at 1.
    const auto value = NumberText::parseInteger(options.value(name).trimmed());
    if (!value || *value < 1)
        throw UsageError(QStringLiteral("--%1: not an id: %2").arg(name, options.value(name)));
    return *value;
}

} // namespace

ReportScope reportScope(const QHash<QString, QString>& options)
{
    ReportScope scope;
    scope.projectId = idOption(options, QStringLiteral("project"));
    if (options.contains(QStringLiteral("node")))
        scope.nodeId = idOption(options, QStringLiteral("node"));
    return scope;
}

std::variant<RebarReportData, QString> buildScopeReport(KelvaraDatabase& database, const ReportScope& scope)
{
    ProjectRepository projects(database);
    const std::optional<KelvaraProject> project = projects.getById(scope.projectId);
    if (!project)
        return QStringLiteral("پروژه‌ای با شناسه %1 پیدا نشد.").arg(scope.projectId);
    LayerRepository nodes(database);
    if (scope.nodeId) {
        // The node is searched among the nodes of this project only, so a node id that exists in
        // another project is refused too.
        const auto all = nodes.getAllByProject(scope.projectId);
        if (std::none_of(all.begin(), all.end(),
                         [&](const KelvaraProjectNode& node) { return node.id == scope.nodeId; }))
            return QStringLiteral("شاخه‌ای با شناسه %1 در این پروژه پیدا نشد.").arg(*scope.nodeId);
    }
    RebarRepository rebars(database);
    RebarReportService service(nodes, rebars);
    // An empty nodeId asks for the whole project.
    return service.buildReport(*project, scope.nodeId);
}

int refuse(Streams& io, const QString& message)
{
    io.err << "kelvara: " << message.toStdString() << '\n';
    return kExitUsage;
}

} // namespace kelvara::cli
