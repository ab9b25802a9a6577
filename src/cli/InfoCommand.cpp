/*
 * Handles the info command. It opens the --db file, or the program's own database, and prints as
 * JSON its absolute path, its schema version and the row counts of the projects, nodes and rebars
 * tables.
 */
#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"

#include "core/db/KelvaraDatabase.h"
#include "core/util/Errors.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <ostream>

namespace kelvara::cli {

int runInfo(const QStringList& args, Streams& io)
{
    const auto options = parseOptions(args, {{QStringLiteral("db"), true}});

    CliDatabase opened(options);
    KelvaraDatabase* database = &opened.get();

    // A failure of the file itself is worded, with the file's name, where the command's errors are.
    SqlConnection& db = database->database();
    // Table names pass through checkedIdentifier before they are spliced into the SQL text. A
    // result that sqlInt cannot read as an integer counts as 0.
    const auto count = [&](const char* table) {
        return sqlInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1")
                                    .arg(SqlConnection::checkedIdentifier(QString::fromLatin1(table)))))
            .value_or(0);
    };
    nlohmann::ordered_json info;
    info["path"] = QFileInfo(database->path()).absoluteFilePath().toStdString();
    info["schema_version"] = db.userVersion();
    info["projects"] = count("projects");
    info["nodes"] = count("project_nodes");
    info["rebars"] = count("rebar_items");
    io.out << info.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
