/*
 * Restores a backup file into the database and prints the ids of the restored projects as a JSON
 * list. A RefusedFileError goes to the error stream with the usage exit code. Any other failure
 * propagates.
 */
#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"

#include "core/backup/KelvaraRestoreService.h"
#include "core/db/KelvaraDatabase.h"
#include "core/util/Errors.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace kelvara::cli {

int runRestore(const QStringList& args, Streams& io)
{
    // FILE must come first and must not look like an option; everything after it is parsed for
    // --db.
    if (args.isEmpty() || args.front().startsWith(QLatin1String("--")))
        throw UsageError(QStringLiteral("restore needs a FILE"));
    const QString file = args.front();
    const auto options = parseOptions(args.mid(1), {{QStringLiteral("db"), true}});

    CliDatabase database(options);

    KelvaraRestoreResult result;
    try {
        result = KelvaraRestoreService(database.get()).restoreFile(file);
    } catch (const RefusedFileError& error) {
        io.err << error.message().toStdString() << '\n';
        return kExitUsage;
    }
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (qint64 id : result.projectIds)
        ids.push_back(id);
    nlohmann::ordered_json out;
    out["project_ids"] = ids;
    io.out << out.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
