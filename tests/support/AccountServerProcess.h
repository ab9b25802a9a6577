#pragma once

// The built account server, started for a test on a free loopback port.

#include <QDeadlineTimer>
#include <QLatin1String>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// Starts the server on the accounts file `db` and waits for the line it prints once listening;
// `baseUrl` becomes "http://127.0.0.1:PORT". `extra` are further options (limits). Fails the running
// test when the server does not come up.
inline void startAccountServer(QProcess& server, const QString& db, QString* baseUrl,
                               const QStringList& extra = {})
{
    server.start(
        QStringLiteral(KELVARA_BIN_DIR "/kelvara-account-server"),
        QStringList{QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
            extra);
    QVERIFY(server.waitForStarted(10000));
    QDeadlineTimer deadline(15000);
    while (!server.canReadLine() && !deadline.hasExpired() && server.state() == QProcess::Running)
        server.waitForReadyRead(200);
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    QVERIFY2(line.startsWith(QLatin1String("listening on 127.0.0.1:")), qPrintable(line));
    const int port = line.section(QLatin1Char(':'), -1).toInt();
    QVERIFY(port > 0);
    *baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
}
