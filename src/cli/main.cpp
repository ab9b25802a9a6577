#include "cli/CliCommands.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

QtMessageHandler qtHandler = nullptr;

// The graphical application tells on every start that XDG_RUNTIME_DIR is unset, as it is in a plain
// terminal or a service; the tool never uses that folder, and its error output stays for its own
// messages.
void dropRuntimeDirNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    qtHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    // Only drawing (shapes --png, report) needs the graphical application; it must run without a display.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && (std::strcmp(argv[1], "shapes") == 0 || std::strcmp(argv[1], "report") == 0)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qtHandler = qInstallMessageHandler(dropRuntimeDirNotice);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Same names as the desktop program, so the standard folders are the same.
    QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
    QCoreApplication::setOrganizationName(QString());

    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return kelvara::cli::run(args, std::cout, std::cerr);
}
