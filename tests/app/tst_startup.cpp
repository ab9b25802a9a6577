// Start-up inside the application library: what it sets up for every screen, and the clear
// refusals when the program cannot run.

#include "app/shell/AuthGate.h"
#include "app/shell/KelvaraDesktopApp.h"
#include "app/shell/Startup.h"
#include "core/auth/AuthController.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;

namespace {
// Assets folder under the build's binary directory; tests that should get past the font check
// start from it, unlike the empty folder used to refuse start-up.
const QString kAssets = QStringLiteral(KELVARA_BIN_DIR "/data/assets");
}

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Set once before any test runs, so every startApplication call in this run sees the variable.
    void initTestCase() { qputenv("KELVARA_NO_MESSAGE_BOXES", "1"); }
    void refusesToStartWithoutFonts();
    void refusesToStartWithoutAWritableDataFolder();
    void startsRightToLeftInPersianAndReachesTheLoginView();
};

void TestStartup::refusesToStartWithoutFonts()
{
    // A fresh temporary folder holds no fonts. Start-up must then return 1 and put no
    // KelvaraDesktopApp into the window.
    QTemporaryDir emptyAssets;
    QWidget window;
    QCOMPARE(startApplication(emptyAssets.path(), &window), 1);
    QVERIFY(window.findChild<KelvaraDesktopApp*>() == nullptr);
}

void TestStartup::refusesToStartWithoutAWritableDataFolder()
{
    // A plain file named "not-a-folder" is made, and the data folder is pointed beneath it
    // ("not-a-folder/kelvara"). No folder can be created there because its parent is a file.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray saved = qgetenv("KELVARA_DATA_DIR");
    qputenv("KELVARA_DATA_DIR", blocker.fileName().toUtf8() + "/kelvara");

    QWidget window;
    const int code = startApplication(kAssets, &window);
    // The previous value is put back before the QCOMPARE. A failing comparison returns from the
    // test, and restoring first keeps later tests off the blocker path.
    qputenv("KELVARA_DATA_DIR", saved);
    QCOMPARE(code, 1);
    QVERIFY(window.findChild<KelvaraDesktopApp*>() == nullptr);
}

void TestStartup::startsRightToLeftInPersianAndReachesTheLoginView()
{
    QWidget window;
    window.resize(1280, 720);
    // 0 is the success code, against the 1 returned by both refusals above.
    QCOMPARE(startApplication(kAssets, &window), 0);

    QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
    QCOMPARE(QLocale().language(), QLocale::Persian);
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Vazirmatn")));
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Vazirmatn FD")));
    QCOMPARE(window.windowTitle(), QStringLiteral("kelvarawin"));

    auto* root = window.findChild<KelvaraDesktopApp*>();
    QVERIFY(root);
    // The sign-in view is there before the stored session is looked up, which begins only once the
    // window has shown its first frame.
    QCOMPARE(root->gate()->currentKey(), QStringLiteral("login"));
    // The window has not been shown yet. After 100 ms of event processing the controller must
    // still report that it is restoring.
    QTest::qWait(100);
    QVERIFY(root->controller()->isRestoring());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // QTRY polls because the lookup finishes only after the exposed window has drawn. The gate
    // stays on the login view once it does.
    QTRY_VERIFY(!root->controller()->isRestoring());
    QCOMPARE(root->gate()->currentKey(), QStringLiteral("login"));
    // Whatever folder KELVARA_DATA_DIR names at this point must exist after a successful start.
    QVERIFY(QDir(qEnvironmentVariable("KELVARA_DATA_DIR")).exists());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
