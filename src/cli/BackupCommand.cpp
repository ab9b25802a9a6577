/*
 * Runs the backup command. It gathers every --project id itself, since the shared option parser
 * refuses an option given twice, and hands the remaining arguments to parseOptions for --db and
 * --out. It opens an existing database, loads each project by id and has KelvaraBackupService
 * write them to the --out path or to a path the service chooses, then prints that path as JSON.
 */
#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"

#include "core/backup/KelvaraBackupService.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/ProjectRepository.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"
#include "core/util/NumberText.h"

#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

namespace kelvara::cli {

int runBackup(const QStringList& args, Streams& io)
{
    // --project may be given many times; the other options once.
    QStringList rest;
    // Ids keep the order given; duplicates are not removed.
    std::vector<qint64> ids;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString value;
        if (args[i] == QLatin1String("--project")) {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("option --project needs a value"));
            value = args[++i];
        } else if (args[i].startsWith(QLatin1String("--project="))) {
            // 10 is the length of "--project=", so the rest is the value.
            value = args[i].mid(10);
        } else {
            rest << args[i];
            continue;
        }
        const std::optional<qint64> id = NumberText::parseInteger(value);
        // Rejects text that is not a whole number and any id below 1.
        if (!id || *id < 1)
            throw UsageError(QStringLiteral("not a project id: %1").arg(value));
        ids.push_back(*id);
    }
    // Only --db and --out are accepted here; anything else left over is refused by parseOptions.
    const auto options = parseOptions(rest, {{QStringLiteral("db"), true}, {QStringLiteral("out"), true}});
    if (ids.empty())
        throw UsageError(QStringLiteral("at least one --project ID is needed"));

    // Backing up never creates a database.
    CliDatabase opened(options, CliDatabase::Missing::refuse);
    KelvaraDatabase* database = &opened.get();

    std::vector<KelvaraProject> projects;
    ProjectRepository repository(*database);
    for (qint64 id : ids) {
        std::optional<KelvaraProject> project = repository.getById(id);
        if (!project) {
            // The service names the missing project in its refusal.
            project.emplace();
            project->id = id;
            project->name = QString::number(id);
        }
        projects.push_back(*project);
    }

    KelvaraBackupService service(*database);
    QString path;
    try {
        if (options.contains(QStringLiteral("out"))) {
            // Made absolute so the path printed below is complete whatever the working folder.
            path = QFileInfo(options.value(QStringLiteral("out"))).absoluteFilePath();
            service.writeBackupFile(path, projects, Clock::current().now());
        } else {
            path = service.createBackupFile(projects);
        }
    } catch (const InvalidArgumentError& error) {
        io.err << "kelvara: " << error.message().toStdString() << '\n';
        return kExitUsage;
    }
    nlohmann::ordered_json result;
    // Printed with the platform's separators, backslashes on Windows.
    result["path"] = QDir::toNativeSeparators(path).toStdString();
    io.out << result.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
