#include "cli/CliCommands.h"

#include <QCoreApplication>
#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Same names as the desktop program, so the standard folders are the same.
    QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
    QCoreApplication::setOrganizationName(QString());

    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return kelvara::cli::run(args, std::cout, std::cerr);
}
