#include "cli/CliCommands.h"

#include "core/backup/KelvaraRestoreService.h"
#include "core/util/Errors.h"
#include "core/util/IsoTime.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace kelvara::cli {

// Handles the inspect command. It takes the path of one backup file, reads its summary through the
// restore service, and prints that summary as JSON; no real database is opened. A file the service
// refuses is reported on standard error with exit code 2.
int runInspect(const QStringList& args, Streams& io)
{
    // parseOptions is not used here, so --db or any other argument starting with "--" is refused,
    // as is a count other than one.
    if (args.size() != 1 || args.front().startsWith(QLatin1String("--")))
        throw UsageError(QStringLiteral("inspect takes exactly one FILE"));

    // Inspecting needs no database; the service only keeps the handle.
    KelvaraDatabase unused(QStringLiteral(":memory:"));
    KelvaraRestoreFileInfo info;
    try {
        info = KelvaraRestoreService(unused).inspectFile(args.front());
    } catch (const RefusedFileError& error) {
        // The refusal message is printed as it is, without the "kelvara: " prefix that refuse
        // adds. Other exceptions pass up to the caller.
        io.err << error.message().toStdString() << '\n';
        return kExitUsage;
    }

    nlohmann::ordered_json summary;
    summary["file_name"] = info.fileName.toStdString();
    summary["size"] = info.size;
    summary["size_label"] = info.fileSizeLabel().toStdString();
    // A file with no creation time gives a JSON null.
    summary["created_at"] = info.createdAt
                                ? nlohmann::ordered_json(IsoTime::format(*info.createdAt).toStdString())
                                : nlohmann::ordered_json(nullptr);
    summary["project_count"] = info.projectCount;
    summary["node_count"] = info.nodeCount;
    summary["rebar_count"] = info.rebarCount;
    summary["project_names"] = nlohmann::ordered_json::array();
    for (const QString& name : info.projectNames)
        summary["project_names"].push_back(name.toStdString());
    io.out << summary.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
