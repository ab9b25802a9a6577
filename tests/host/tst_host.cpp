// The host program as a user starts it: from any working folder, with its application library in
// the "data" folder beside it, a clear refusal when that library is missing, and a sign-in field
// that does not wait for a secret store that never answers.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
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
    void neverAnsweringSecretStoreDoesNotDelayTheSignInField();
    void engineLibrariesStayOutOfStartUp();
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

void TestHost::neverAnsweringSecretStoreDoesNotDelayTheSignInField()
{
    // A session bus of our own on which the secret service is "being started" and never comes: a
    // call to it waits for the bus's start-up limit, longer than the program's answer limit.
    QTemporaryDir dir;
    const QString services = dir.filePath(QStringLiteral("services"));
    QVERIFY(QDir().mkpath(services));
    const QString starterPid = dir.filePath(QStringLiteral("starter.pid"));
    QFile service(QDir(services).filePath(QStringLiteral("org.freedesktop.secrets.service")));
    QVERIFY(service.open(QIODevice::WriteOnly));
    service.write(QStringLiteral("[D-BUS Service]\nName=org.freedesktop.secrets\n"
                                 "Exec=/bin/sh -c 'echo $$ > %1; exec sleep 30'\n")
                      .arg(starterPid)
                      .toUtf8());
    service.close();
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                "<servicedir>%2</servicedir>"
                                "<limit name=\"service_start_timeout\">20000</limit>"
                                "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                "</policy></busconfig>\n")
                     .arg(dir.path(), services)
                     .toUtf8());
    config.close();
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                              QStringLiteral("--config-file=") + config.fileName()});
    if (!bus.waitForStarted(5000))
        QSKIP("dbus-daemon is not installed");
    QByteArray address;
    while (!address.contains('\n') && bus.waitForReadyRead(5000))
        address += bus.readAllStandardOutput();
    const auto stopAll = qScopeGuard([&] {
        QFile pidFile(starterPid);
        if (pidFile.open(QIODevice::ReadOnly))
            QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(pidFile.readAll().trimmed())});
        bus.terminate();
        bus.waitForFinished(3000);
    });
    QVERIFY(!address.trimmed().isEmpty());

    QProcess host;
    QProcessEnvironment env = hostEnvironment(dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address.trimmed()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("KELVARA_REPORT_USABLE"), QStringLiteral("1"));
    host.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    host.start(kHost, {});
    QByteArray out;
    while (!out.contains("usable") && clock.elapsed() < 15000 && host.state() != QProcess::NotRunning) {
        host.waitForReadyRead(100);
        out += host.readAllStandardOutput();
    }
    const qint64 usableAfter = clock.elapsed();
    QVERIFY2(out.contains("usable"), host.readAllStandardError().constData());
    // The program did ask that store, and is still waiting for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(starterPid), 5000);
    host.kill();
    host.waitForFinished(5000);
    // Far below the store's answer limit of 5 seconds, with room for a busy machine.
    QVERIFY2(usableAfter < 2500, qPrintable(QString::number(usableAfter)));
}

// The cutting plan's solver, the workbook's spreadsheet library and the network stack come with the
// engines module, loaded on first use: a program at its sign-in field has none of them in memory.
void TestHost::engineLibrariesStayOutOfStartUp()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess host;
    QProcessEnvironment env = hostEnvironment(dir.filePath(QStringLiteral("data")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("KELVARA_REPORT_USABLE"), QStringLiteral("1"));
    host.setProcessEnvironment(env);
    host.start(kHost, {});
    const auto stop = qScopeGuard([&host] {
        host.kill();
        host.waitForFinished(5000);
    });
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (!out.contains("usable") && clock.elapsed() < 15000 && host.state() != QProcess::NotRunning) {
        host.waitForReadyRead(100);
        out += host.readAllStandardOutput();
    }
    QVERIFY2(out.contains("usable"), host.readAllStandardError().constData());

    QFile maps(QStringLiteral("/proc/%1/maps").arg(host.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libkelvara_app")); // the listing is the program's own
    for (const char* library :
         {"libkelvara_engines", "libClp", "libCoinUtils", "libxlsxwriter", "libQt6Network"})
        QVERIFY2(!mapped.contains(library), library);
}

QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
