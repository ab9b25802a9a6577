#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <iosfwd>
#include <stdexcept>
#include <vector>

namespace kelvara::cli {

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct Streams {
    std::ostream& out;
    std::ostream& err;
};

// Bad command-line usage: reported with the usage text and exit code 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// One subcommand. Adding a command means writing its handler and adding a row to commands().
struct Command {
    const char* name;
    const char* synopsis; // "info [--db PATH]"
    const char* summary;  // one line for --help
    int (*run)(const QStringList& args, Streams& io);
};

const std::vector<Command>& commands();

// Command handlers, one file each.
int runInfo(const QStringList& args, Streams& io);
int runCalc(const QStringList& args, Streams& io);
int runShapes(const QStringList& args, Streams& io);
int runReport(const QStringList& args, Streams& io);
int runExport(const QStringList& args, Streams& io);
int runCut(const QStringList& args, Streams& io);
int runList(const QStringList& args, Streams& io);
int runBackup(const QStringList& args, Streams& io);
int runInspect(const QStringList& args, Streams& io);
int runRestore(const QStringList& args, Streams& io);

struct OptionSpec {
    QString name; // without the leading "--"
    bool takesValue;
};

// Parses "--name VALUE", "--name=VALUE" and "--flag" options; flags map to an empty string.
// Anything else (unknown or repeated options, missing values, positional arguments) is a UsageError.
QHash<QString, QString> parseOptions(const QStringList& args, const std::vector<OptionSpec>& specs);

QString usageText();

// Runs the tool on `args` (without the program name) and returns the process exit code. Never throws.
int run(const QStringList& args, std::ostream& out, std::ostream& err);

} // namespace kelvara::cli
