#pragma once

// Runs the built command-line tool the way a user would, with its data folder pointed where the
// test says, so nothing of the user's is touched even when a command falls back to the program's
// own database.

#include <QProcess>
#include <QString>
#include <QStringList>

struct CliResult {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit; // also when it had to be stopped
    QString out;
    QString err;
};

inline CliResult runKelvara(const QStringList& args, const QString& dataDir, const QString& workDir = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELVARA_DATA_DIR"), dataDir);
    // The user's own preferences (grade, bending rolls) stay out of the test: the tool reads those
    // of the test's folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dataDir + QStringLiteral("/config"));
    process.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(QStringLiteral(KELVARA_BIN_DIR "/kelvara"), args);
    CliResult result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.status = process.exitStatus();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
