// The reference for bench_first_frame: the least a Qt program can do before a person can type,
// a bare window with one focused line edit, watched for the same moment as the real program.

#include "host/UsableProbe.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(1280, 720);
    auto* field = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    field->setFocus();
    QObject::connect(new UsableProbe(&window), &UsableProbe::usable, &application, [] {
        std::printf("usable\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.show();
    return application.exec();
}
