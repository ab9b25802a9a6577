/*
 * Command-line entry of the account server, with two modes chosen in run: serve listens and runs
 * the Qt event loop, addUser adds or replaces one user and exits. An option that belongs to the
 * other mode is refused. Usage problems are thrown as UsageError, and main turns them into exit
 * status 2 with a hint. Any other std::exception exits with status 1.
 */
#include "AccountServer.h"
#include "AccountStore.h"
#include "PasswordRules.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <exception>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace kelvara::accounts;

namespace {

// These three values are the exit statuses listed at the end of the help text.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A separate type so that main can tell bad usage (status 2) from a failure (status 1).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const char* const kHelp = R"(Usage:
  kelvara-account-server --db FILE --listen HOST:PORT [--allow-remote] [LIMITS]
  kelvara-account-server --db FILE --add-user NAME --password PW
                         [--name N] [--surname S] [--mobile M] [--email E]
  kelvara-account-server --help

The account service the Kelvara desktop program signs in against, with its users in its own SQLite
file. It speaks plain HTTP, so it is meant for this machine only.

  --db FILE           The server's database; created when missing.
  --listen HOST:PORT  Serve the account requests. HOST is an IP address or localhost; PORT 0 picks
                      a free port. Once listening, prints one line "listening on HOST:PORT".
  --allow-remote      Allow a HOST other than a loopback address. Passwords and tokens then cross
                      the network readable by anyone on the way.
  --add-user NAME     Add a user, or replace every field and the password of the user with this
                      name (in any letter case), ending that user's sessions; then exit.
  --password PW       The user's password; "-" reads it from the first line of standard input,
                      which keeps it out of the process list. At least 7 characters with an English
                      capital and small letter, a digit and a symbol.
  --name N, --surname S, --mobile M, --email E
                      The user's other fields (empty when left out). The user name, mobile and
                      e-mail all sign in, so none of them may belong to another user.
  -h, --help          Show this help.

LIMITS (with --listen):
  --user-failures N     Wrong passwords (sign-in or current password) one user may get within the
                        window before further tries are answered 429 (default 10).
  --address-failures N  The same for one client address (default 50).
  --failure-window S    The window, in seconds (default 600).
  --hash-queue N        Password checks that may wait for a free worker; more are answered 503
                        (default 16).

Exit status: 0 on success, 1 on failure, 2 on bad usage or a refused user.
)";

struct Endpoint {
    QHostAddress address;
    quint16 port = 0;
};

// Splits at the last colon so that colons inside an IPv6 host stay in the host. For example
// "[::1]:8080" gives host "[::1]", then "::1" once the brackets are stripped, and port 8080. A
// colon at index 0 or none at all means an empty or missing host. An empty or non-numeric port
// fails toUInt, and a port above 65535 is refused. "localhost" in any case maps to the IPv4
// loopback.
Endpoint parseEndpoint(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        throw UsageError("--listen needs HOST:PORT, for example 127.0.0.1:0");
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        throw UsageError("--listen: not a port number: " + text.mid(colon + 1).toStdString());
    Endpoint endpoint;
    endpoint.port = quint16(port);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        endpoint.address = QHostAddress(QHostAddress::LocalHost);
    else if (!endpoint.address.setAddress(host))
        throw UsageError("--listen: not an IP address: " + host.toStdString());
    return endpoint;
}

// IPv6 is printed in brackets so that the "HOST:PORT" output is unambiguous and can be given back
// to --listen.
QString hostText(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                               : address.toString();
}

int serve(const QString& dbPath, const Endpoint& endpoint, bool allowRemote,
          const AccountServer::Limits& limits)
{
    // Checked before the store is opened, so a refused address leaves no database file behind.
    if (!endpoint.address.isLoopback() && !allowRemote) {
        throw UsageError("refusing to listen on " + hostText(endpoint.address).toStdString() +
                         ": not a loopback address, and plain HTTP must not face a network "
                         "(--allow-remote overrides)");
    }
    if (!endpoint.address.isLoopback())
        std::cerr << "kelvara-account-server: warning: serving plain HTTP beyond this machine" << std::endl;

    AccountStore store(dbPath);
    AccountServer server(store, limits);
    if (!server.listen(endpoint.address, endpoint.port)) {
        std::cerr << "kelvara-account-server: cannot listen on " << hostText(endpoint.address).toStdString()
                  << ':' << endpoint.port << std::endl;
        return kExitFailure;
    }
    // serverPort reports the port actually bound, so --listen with port 0 prints the port the
    // system picked.
    std::cout << "listening on " << hostText(endpoint.address).toStdString() << ':' << server.serverPort()
              << std::endl;
    // Blocks until the application quits; store and server stay alive on this stack frame for as
    // long as it runs.
    return QCoreApplication::exec();
}

int addUser(const QString& dbPath, const QCommandLineParser& parser)
{
    AccountUser user;
    user.username = parser.value(QStringLiteral("add-user")).trimmed();
    user.name = parser.value(QStringLiteral("name")).trimmed();
    user.surname = parser.value(QStringLiteral("surname")).trimmed();
    user.mobile = parser.value(QStringLiteral("mobile")).trimmed();
    user.email = parser.value(QStringLiteral("email")).trimmed();
    if (user.username.isEmpty())
        throw UsageError("--add-user needs a user name");
    if (!parser.isSet(QStringLiteral("password")))
        throw UsageError("--add-user needs --password");

    QString password = parser.value(QStringLiteral("password"));
    // "-" reads one line from standard input. A trailing CR from a Windows line ending is dropped.
    // Empty input gives an empty password, which the rule check then refuses.
    if (password == QLatin1String("-")) {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        password = QString::fromStdString(line);
    }
    // The rules are checked before the store is opened, so a refused password touches no database
    // and exits with status 2, like a refused user.
    if (const QString rule = passwordRuleMessage(password); !rule.isEmpty()) {
        std::cerr << "kelvara-account-server: " << rule.toStdString() << std::endl;
        return kExitUsage;
    }

    AccountStore store(dbPath);
    try {
        // putUser returns true when a user with this name already existed and was replaced.
        const bool replaced = store.putUser(user, password);
        std::cout << (replaced ? "replaced user " : "added user ") << user.username.toStdString()
                  << std::endl;
    } catch (const AccountRefused& refused) {
        std::cerr << "kelvara-account-server: " << refused.what() << std::endl;
        return kExitUsage;
    }
    return kExitOk;
}

int run(QCoreApplication& app)
{
    QCommandLineParser parser;
    // Adds an option that takes a value when valueName is given, and a plain flag otherwise.
    const auto option = [&](const char* name, const char* valueName = nullptr) {
        parser.addOption(valueName ? QCommandLineOption(QString::fromLatin1(name), QString(),
                                                        QString::fromLatin1(valueName))
                                   : QCommandLineOption(QString::fromLatin1(name)));
    };
    // Added directly because it has two names, -h and --help.
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    option("db", "FILE");
    option("listen", "HOST:PORT");
    option("allow-remote");
    option("add-user", "NAME");
    option("password", "PW");
    option("name", "N");
    option("surname", "S");
    option("mobile", "M");
    option("email", "E");
    option("user-failures", "N");
    option("address-failures", "N");
    option("failure-window", "S");
    option("hash-queue", "N");
    // parse rather than process, so errors come back as UsageError with this program's exit status
    // instead of Qt ending the process itself.
    if (!parser.parse(app.arguments()))
        throw UsageError(parser.errorText().toStdString());
    if (parser.isSet(QStringLiteral("help"))) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (!parser.positionalArguments().isEmpty())
        throw UsageError("unexpected argument: " + parser.positionalArguments().front().toStdString());

    const QString dbPath = parser.value(QStringLiteral("db"));
    if (dbPath.isEmpty())
        throw UsageError("--db FILE is required");
    const bool listen = parser.isSet(QStringLiteral("listen"));
    const bool add = parser.isSet(QStringLiteral("add-user"));
    // Equal values mean that both modes or neither were asked for.
    if (listen == add)
        throw UsageError("give either --listen or --add-user");
    if (listen) {
        for (const char* name : {"password", "name", "surname", "mobile", "email"}) {
            if (parser.isSet(QString::fromLatin1(name)))
                throw UsageError(std::string("--") + name + " belongs to --add-user");
        }
        AccountServer::Limits limits;
        // Leaves the default in place when the option is absent. Otherwise only whole numbers from
        // 1 to 1000000 are taken, so "--hash-queue 0" or "--failure-window 1e3" is a usage error.
        const auto count = [&](const char* name, int& target) {
            const QString option = QString::fromLatin1(name);
            if (!parser.isSet(option))
                return;
            bool ok = false;
            const int value = parser.value(option).toInt(&ok);
            if (!ok || value < 1 || value > 1'000'000)
                throw UsageError(std::string("--") + name + " needs a whole number from 1 to 1000000");
            target = value;
        };
        count("user-failures", limits.failuresPerUser);
        count("address-failures", limits.failuresPerAddress);
        count("failure-window", limits.failureWindowSeconds);
        count("hash-queue", limits.maxWaitingHashes);
        return serve(dbPath, parseEndpoint(parser.value(QStringLiteral("listen"))),
                     parser.isSet(QStringLiteral("allow-remote")), limits);
    }
    // The add-user mode refuses every option that only serving uses.
    for (const char* name :
         {"allow-remote", "user-failures", "address-failures", "failure-window", "hash-queue"}) {
        if (parser.isSet(QString::fromLatin1(name)))
            throw UsageError(std::string("--") + name + " belongs to --listen");
    }
    return addUser(dbPath, parser);
}

} // namespace

int main(int argc, char** argv)
{
#ifdef Q_OS_UNIX
    // The database holds password hashes: readable by its owner only, journal files included.
    umask(077);
#endif
    // Built before run because the parser reads the arguments through it and serve needs its event
    // loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvara-account-server"));
    // UsageError derives from std::runtime_error, so its handler must come before the
    // std::exception one to be reached.
    try {
        return run(app);
    } catch (const UsageError& error) {
        std::cerr << "kelvara-account-server: " << error.what() << "\n"
                  << "Try 'kelvara-account-server --help'." << std::endl;
        return kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "kelvara-account-server: " << error.what() << std::endl;
        return kExitFailure;
    }
}
