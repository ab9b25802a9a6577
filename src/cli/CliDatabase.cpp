#include "cli/CliDatabase.h"

#include "core/config/AppPaths.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QFileInfo>

namespace kelvara::cli {

namespace {

QString& openedPath()
{
    static QString path;
    return path;
}

} // namespace

QString CliDatabase::lastPath()
{
    return openedPath();
}

CliDatabase::CliDatabase(const QHash<QString, QString>& options, Missing missing)
{
    if (options.contains(QStringLiteral("db"))) {
        const QFileInfo file(options.value(QStringLiteral("db")));
        if (missing == Missing::refuse && !file.exists())
            throw KelvaraError(
                QStringLiteral("پایگاه داده پیدا نشد: %1").arg(isolatedPath(file.absoluteFilePath())));
        m_explicit.emplace(file.absoluteFilePath());
        m_database = &*m_explicit;
        openedPath() = m_database->path();
        return;
    }
    // The program's own database: its folder may not exist yet on a fresh machine.
    const QString problem = AppPaths::ensureWritableDir(AppPaths::dataDir());
    if (!problem.isEmpty())
        throw KelvaraError(problem);
    m_database = &KelvaraDatabase::instance();
    // The program's instance waits only a moment for a lock so its window keeps answering; a command
    // has no window and waits as long as usual for another program to finish.
    m_database->setBusyTimeout(SqlConnection::kDefaultBusyTimeoutMs);
    openedPath() = m_database->path();
}

} // namespace kelvara::cli
