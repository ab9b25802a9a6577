// kelvarawin: the program the user starts. It owns the process, the application object and the
// window, loads the application library from the "data" folder beside this executable, lets it fill
// the window, and shows the window with its first painted frame.

#include "DeflateLevel.h"
#include "HostWindow.h"
#include "UsableProbe.h"
#include "WinPlatform.h"
#include "app/AppEntry.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLibrary>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

// Reading the system's font configuration takes a few milliseconds before the first text can be laid
// out; it runs on this thread while the application library loads.
class FontWarmUp final : public QThread {
protected:
    void run() override { QFontDatabase::families(); }
};

int failStart(const QString& detail)
{
    QMessageBox box(
        QMessageBox::Critical, QStringLiteral("کلوارا"),
        QStringLiteral(
            "کلوارا نمی‌تواند آغاز به کار کند. برنامه را دوباره "
            "نصب "
            "کنید."),
        QMessageBox::Ok);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setInformativeText(detail);
    if (qEnvironmentVariableIsSet("KELVARA_NO_MESSAGE_BOXES"))
        std::fprintf(stderr, "%s\n", qPrintable(detail));
    else
        box.exec();
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    kelvarahost::attachConsoleIfAny();
    QApplication application(argc, argv);

    // Resolved from the executable, not the working directory, so a shortcut started anywhere works.
    const QDir dataDir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")));
    QLibrary library(dataDir.filePath(QStringLiteral("kelvara_app")));
    FontWarmUp fontWarmUp;
    fontWarmUp.start();
    const bool loaded = library.load();
    fontWarmUp.wait();
    if (!loaded)
        return failStart(library.errorString());
    kelvarahost::useDeflateLevelOf(library);
    const auto start = reinterpret_cast<KelvaraAppStartFunction>(library.resolve(KELVARA_APP_START_SYMBOL));
    if (!start)
        return failStart(library.errorString());

    HostWindow window;
    const QByteArray assetsDir = dataDir.filePath(QStringLiteral("assets")).toUtf8();
    KelvaraHostStart hostStart{int(sizeof(KelvaraHostStart)), assetsDir.constData(), argc, argv, &window};
    if (const int code = start(&hostStart); code != 0)
        return code;

    // Start-up measurements and smoke tests: report the first painted frame and leave.
    if (qEnvironmentVariableIsSet("KELVARA_EXIT_AFTER_FIRST_FRAME")) {
        QObject::connect(&window, &HostWindow::firstFramePainted, &application, [] {
            std::printf("first-frame\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    // Start-up measurements and tests: report the moment the focused field first takes keys fully
    // shown (KELVARA_REPORT_USABLE), and leave then (KELVARA_EXIT_WHEN_USABLE).
    const bool exitWhenUsable = qEnvironmentVariableIsSet("KELVARA_EXIT_WHEN_USABLE");
    if (exitWhenUsable || qEnvironmentVariableIsSet("KELVARA_REPORT_USABLE")) {
        QObject::connect(new UsableProbe(&window), &UsableProbe::usable, &application, [exitWhenUsable] {
            std::printf("usable\n");
            std::fflush(stdout);
            if (exitWhenUsable)
                QCoreApplication::quit();
        });
    }
    // Screenshots for the documentation and for looking at a build: KELVARA_SCREENSHOT=file.png saves
    // the window KELVARA_SCREENSHOT_DELAY_MS (default 1000) after the first frame and leaves.
    if (const QString shot = qEnvironmentVariable("KELVARA_SCREENSHOT"); !shot.isEmpty()) {
        const int delay = qEnvironmentVariableIntValue("KELVARA_SCREENSHOT_DELAY_MS");
        QObject::connect(&window, &HostWindow::firstFramePainted, &application, [&window, shot, delay] {
            QTimer::singleShot(delay > 0 ? delay : 1000, &window, [&window, shot] {
                window.grab().save(shot);
                QCoreApplication::quit();
            });
        });
    }
    window.showWhenPainted();
    return application.exec();
}
