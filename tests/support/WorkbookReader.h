#pragma once

// Reads a workbook back with readers that are not ours: openpyxl (cell values, stored formula results,
// sheet settings) and LibreOffice (the sheets as the office suite shows them, converted to CSV).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace WorkbookReader {

// The first python3 on PATH that imports openpyxl, or empty: a tool manager's python may come first
// on PATH without the system's packages.
inline QString pythonWithOpenpyxl()
{
    const QStringList dirs = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {dir});
        if (python.isEmpty())
            continue;
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return python;
        probe.kill();
        probe.waitForFinished();
    }
    return {};
}

// Every sheet of the workbook at `path` as openpyxl reads it: name, right-to-left flag, frozen cell,
// filter range, page set-up, print titles, column widths, and per cell its stored value (for a formula
// the result saved with it), its formula and its number format.
inline std::optional<nlohmann::json> read(const QString& python, const QString& path)
{
    QProcess process;
    process.start(python, {QStringLiteral(KELVARA_SOURCE_DIR "/tests/support/read_workbook.py"), path});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        qWarning() << process.readAllStandardError();
        return std::nullopt;
    }
    return nlohmann::json::parse(process.readAllStandardOutput().toStdString());
}

// The rows of a CSV file as RFC 4180 reads them.
inline QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        any = true;
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
        }
    }
    if (any) {
        row << field;
        rows << row;
    }
    return rows;
}

// Every sheet of the workbook at `path` as LibreOffice shows it (figures in their number formats, and
// formulas recalculated on loading, so the formulas themselves are checked, not the results stored
// with them), in sheet order; nothing when LibreOffice could not do it. One conversion, in a
// private profile so that it neither touches the user's nor waits for another running instance.
inline std::optional<QList<QList<QStringList>>>
convertWithLibreOffice(const QString& soffice, const QString& path, const QStringList& sheetNames)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    QDir().mkpath(dir.filePath(QStringLiteral("profile/user")));
    QFile settings(dir.filePath(QStringLiteral("profile/user/registrymodifications.xcu")));
    if (!settings.open(QIODevice::WriteOnly))
        return std::nullopt;
    // OOXMLRecalcMode 0: always recalculate a workbook on loading.
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">\n"
                   "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
                   "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
                   "</oor:items>\n");
    settings.close();
    const QString input = dir.filePath(QStringLiteral("book.xlsx"));
    if (!QFile::copy(path, input))
        return std::nullopt;

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), dir.path());
    process.setProcessEnvironment(env);
    // Its own process group, so that a conversion that hangs is stopped with every process it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // Comma, double quote, UTF-8, cells as shown, every sheet to its own file.
    process.start(
        soffice,
        {QStringLiteral("-env:UserInstallation=") +
             QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
         QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
         QStringLiteral("--outdir"), dir.path(), input});
    const qint64 pid = process.processId();
    if (!process.waitForFinished(180000)) {
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.waitForFinished();
        qWarning() << "LibreOffice did not finish in time";
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return std::nullopt;
    }
    // Each sheet goes to book-<sheet name>.csv.
    QList<QList<QStringList>> sheets;
    for (const QString& name : sheetNames) {
        QFile file(dir.filePath(QStringLiteral("book-%1.csv").arg(name)));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "LibreOffice wrote" << QDir(dir.path()).entryList(QDir::Files)
                       << process.readAllStandardError();
            return std::nullopt;
        }
        sheets << parseCsv(QString::fromUtf8(file.readAll()));
    }
    return sheets;
}

} // namespace WorkbookReader
