// The host program as a user starts it: from any working folder, with its application library in
// the "data" folder beside it, and a clear refusal when that library is missing.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kHost = QStringLiteral(KELVARA_BIN_DIR "/kelvarawin");

QProcessEnvironment hostEnvironment(const QString& dataDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELVARA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("KELVARA_NO_MESSAGE_BOXES"), QStringLiteral("1"));
    return env;
}
} // namespace

class TestHost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsFromAnyWorkingFolderAndPaintsItsWindow();
    void refusesToStartWithoutItsLibrary();
};

void TestHost::startsFromAnyWorkingFolderAndPaintsItsWindow()
{
    QTemporaryDir elsewhere;
    QProcess host;
    host.setWorkingDirectory(elsewhere.path());
    QProcessEnvironment env = hostEnvironment(elsewhere.filePath(QStringLiteral("data")));
    const QString shot = elsewhere.filePath(QStringLiteral("window.png"));
    env.insert(QStringLiteral("KELVARA_SCREENSHOT"), shot);
    env.insert(QStringLiteral("KELVARA_SCREENSHOT_DELAY_MS"), QStringLiteral("600"));
    host.setProcessEnvironment(env);
    host.start(kHost, {});
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);

    const QImage window(shot);
    QCOMPARE(window.size(), QSize(1280, 720));
    // The database folder was prepared in the configured place, not beside the working folder.
    QVERIFY(QDir(elsewhere.filePath(QStringLiteral("data"))).exists());
}

void TestHost::refusesToStartWithoutItsLibrary()
{
    QTemporaryDir install;
    const QString copy = install.filePath(QStringLiteral("kelvarawin"));
    QVERIFY(QFile::copy(kHost, copy));
    QProcess host;
    host.setProcessEnvironment(hostEnvironment(install.filePath(QStringLiteral("appdata"))));
    host.start(copy, {});
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 1);
    QVERIFY(!host.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
