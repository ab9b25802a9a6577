/*
 * The command-line front end: run() catches every exception from dispatch and turns it into an
 * exit code and a message on the error stream. dispatch() answers help and version itself, looks
 * the first argument up in the command table from commands(), shows one command's help, or passes
 * the remaining arguments to that command's run function. parseOptions is the shared "--name
 * value" parser the commands call, and usageText builds the full help from the same table.
 */
#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"

#include "core/config/BuildInfo.h"
#include "core/util/Errors.h"

#include <QTextStream>
#include <algorithm>
#include <exception>
#include <ostream>

namespace kelvara::cli {

namespace {

void print(std::ostream& stream, const QString& text)
{
    // QString::toStdString gives UTF-8 bytes, so Persian text reaches the stream in UTF-8.
    stream << text.toStdString();
}

const Command* findCommand(const QString& name)
{
    // Linear search in table order; names must match exactly.
    for (const Command& command : commands()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

QString commandHelp(const Command& command)
{
    return QStringLiteral("Usage: kelvara %1\n\n%2\n")
        .arg(QString::fromUtf8(command.synopsis), QString::fromUtf8(command.summary));
}

bool isHelp(const QString& arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

int dispatch(const QStringList& args, Streams& io)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("no command given"));
    const QString& first = args.front();
    // Help and version are checked before the table, so no command may use these names.
    if (isHelp(first) || first == QLatin1String("help")) {
        print(io.out, usageText());
        return kExitOk;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("version")) {
        print(io.out, QStringLiteral("kelvara ") + BuildInfo::versionText() + QLatin1Char('\n'));
        return kExitOk;
    }
    const Command* command = findCommand(first);
    if (!command) {
        // An unknown word starting with '-' is reported as an option, anything else as a command.
        throw UsageError(first.startsWith(QLatin1Char('-'))
                             ? QStringLiteral("unknown option: %1").arg(first)
                             : QStringLiteral("unknown command: %1").arg(first));
    }
    const QStringList rest = args.mid(1);
    // Only a lone --help or -h shows the command's help; mixed with other arguments it goes to the
    // command, whose option parser refuses it as unknown.
    if (rest.size() == 1 && isHelp(rest.front())) {
        print(io.out, commandHelp(*command));
        return kExitOk;
    }
    return command->run(rest, io);
}

} // namespace

const std::vector<Command>& commands()
{
    // Built once, on the first call; its order is the order of the usage text.
    static const std::vector<Command> table = {
        {"info", "info [--db PATH]",
         "Print the database's path, schema version and row counts as JSON.\n"
         "Opens the database first, creating or upgrading it; without --db it is the program's own\n"
         "database in the data folder (KELVARA_DATA_DIR).",
         &runInfo},
        {"calc", "calc --diameter D --quantity Q --length METRES [--spacing CM]",
         "Print the weights of one rebar row as JSON: unit weight (kg/m), total length (m) and total\n"
         "weight (kg), rounded as stored. Digits may be typed in Persian.",
         &runCalc},
        {"shapes", "shapes [--png DIR]",
         "Print the sixteen bar shapes (id, title, letters) as JSON.\n"
         "With --png, also draw each one with sample dimensions to DIR/<id>.png.",
         &runShapes},
        {"report", "report --project ID [--node ID] --out FILE [--cutting-plan] [--db PATH]",
         "Write the PDF rebar schedule of a project, or of one node with everything beneath it, to FILE\n"
         "(\".pdf\" is appended when missing) and print its path, pages, rows and total weight as JSON.\n"
         "--cutting-plan adds the cutting plan after the summary, made with the production settings.\n"
         "An unknown project or node is refused (exit 2) and FILE is left as it was.",
         &runReport},
        {"export",
         "export --project ID [--node ID] --format xlsx|csv|bvbs --out FILE [--cutting-plan] [--db PATH]",
         "Write the rebar schedule of a project, or of one node with everything beneath it, to FILE as\n"
         "an XLSX workbook (the schedule and its summary by diameter and branch), CSV (UTF-8, for\n"
         "spreadsheets) or BVBS (for bending machines), and print its path, format, rows and the rows\n"
         "left out as JSON. An unknown project or node is refused (exit 2) and FILE is left as it was.\n"
         "--cutting-plan (xlsx only) adds a sheet with the cutting plan made with the production settings.",
         &runExport},
        {"cut", "cut --project ID [--node ID] [--stock 12] [--kerf 0] [--offcut 0.5] [--json] [--db PATH]",
         "Print the cutting plan of a project, or of one node with everything beneath it: for each\n"
         "diameter the stock bars to buy, each cutting pattern with its count and the rows of its pieces,\n"
         "the offcuts and waste, and the lower bound the plan is measured against. --stock gives the\n"
         "stock length in metres (several as 6,12), --kerf the saw's cut in millimetres, --offcut the\n"
         "shortest offcut worth keeping in metres. --json prints it as JSON. An unknown project or node\n"
         "is refused (exit 2).",
         &runCut},
        {"list", "list [--db PATH]",
         "Print the projects, most recently changed first, as JSON: id, name, employer, nodes, rows and\n"
         "total weight (kg).",
         &runList},
        {"backup", "backup --project ID [--project ID ...] [--out FILE] [--db PATH]",
         "Write the projects to one backup file and print its path as JSON.\n"
         "Without --out the file goes to kelvara_backups in the Documents folder (KELVARA_DOCUMENTS_DIR)\n"
         "under a name made of the projects' names and the time.",
         &runBackup},
        {"inspect", "inspect FILE",
         "Check a backup file and print its summary as JSON; a refused file prints the reason on\n"
         "stderr and exits with 2.",
         &runInspect},
        {"restore", "restore FILE [--db PATH]",
         "Add the projects of a backup file to the database as new projects and print their ids as\n"
         "JSON. A refused file changes nothing, prints the reason on stderr and exits with 2.",
         &runRestore},
    };
    return table;
}

QHash<QString, QString> parseOptions(const QStringList& args, const std::vector<OptionSpec>& specs)
{
    QHash<QString, QString> options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Refuses every argument that does not start with "--", and a bare "--".
        if (!arg.startsWith(QLatin1String("--")) || arg.size() == 2)
            throw UsageError(QStringLiteral("unexpected argument: %1").arg(arg));
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        // For "--out=a.pdf" equals is 5, so mid(2, 3) gives "out"; without '=', the whole rest is
        // the name.
        const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&](const OptionSpec& candidate) { return candidate.name == name; });
        if (spec == specs.end())
            throw UsageError(QStringLiteral("unknown option: --%1").arg(name));
        // Each option may appear once; the backup command collects its repeated --project before
        // calling this.
        if (options.contains(name))
            throw UsageError(QStringLiteral("option given twice: --%1").arg(name));

        QString value;
        if (!spec->takesValue) {
            // A flag written as "--name=value" is refused.
            if (equals >= 0)
                throw UsageError(QStringLiteral("option --%1 takes no value").arg(name));
        } else if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even when it starts with "--": "--out --db"
            // sets out to "--db".
            value = args[++i];
        } else {
            throw UsageError(QStringLiteral("option --%1 needs a value").arg(name));
        }
        // An empty value such as "--out=" or an empty next argument is refused.
        if (spec->takesValue && value.isEmpty())
            throw UsageError(QStringLiteral("option --%1 needs a non-empty value").arg(name));
        options.insert(name, value);
    }
    return options;
}

QString usageText()
{
    QString text;
    QTextStream stream(&text);
    stream << "Usage: kelvara <command> [options]\n"
              "       kelvara --help | --version\n\n"
              "Commands:\n";
    // Each command's synopsis, then its whole summary beneath it: a first line alone would stop
    // mid-sentence.
    for (const Command& command : commands()) {
        stream << "  " << QString::fromUtf8(command.synopsis) << '\n';
        for (const QString& line : QString::fromUtf8(command.summary).split(QLatin1Char('\n')))
            stream << "      " << line << '\n';
    }
    stream << "\n"
              "Options:\n"
              "  -h, --help               Show this help; \"kelvara <command> --help\" shows one command.\n"
              "  --version                Print the program version.\n\n"
              "Environment:\n"
              "  KELVARA_DATA_DIR         Folder of the program's database, instead of the per-user\n"
              "                           application data folder.\n"
              "  KELVARA_DOCUMENTS_DIR    Folder used instead of the user's Documents folder.\n"
              "  KELVARA_CONFIG           User configuration file used instead of the default one.\n\n"
              "Exit status: 0 on success, 1 on error, 2 on bad usage.\n";
    return text;
}

int run(const QStringList& args, std::ostream& out, std::ostream& err)
{
    Streams io{out, err};
    try {
        // The outer try catches a throw from the handlers themselves, when writing the message
        // fails.
        try {
            return dispatch(args, io);
        } catch (const UsageError& error) {
            // A usage error prints its message, a blank line and the whole usage text, then
            // returns the usage code.
            err << "kelvara: " << error.what() << "\n\n";
            print(err, usageText());
            return kExitUsage;
        } catch (const std::exception& error) {
            // Our own errors carry the message meant for the user, the database's are worded as the
            // program words them (naming the file); anything else says what failed.
            print(err, QStringLiteral("kelvara: %1\n")
                           .arg(KelvaraDatabase::describeError(error, CliDatabase::lastPath())));
            return kExitFailure;
        } catch (...) {
            err << "kelvara: unexpected error\n";
            return kExitFailure;
        }
    } catch (...) {
        // Writing the message itself failed; the exit code still tells.
        return kExitFailure;
    }
}

} // namespace kelvara::cli
