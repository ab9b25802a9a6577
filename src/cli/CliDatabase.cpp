#include "cli/CliDatabase.h"

#include "core/config/AppPaths.h"
#include "core/util/Errors.h"

#include <QFileInfo>

namespace kelvara::cli {

CliDatabase::CliDatabase(const QHash<QString, QString>& options, Missing missing)
{
    if (options.contains(QStringLiteral("db"))) {
        const QFileInfo file(options.value(QStringLiteral("db")));
        if (missing == Missing::refuse && !file.exists())
            throw KelvaraError(QStringLiteral("پایگاه داده پیدا نشد: %1").arg(file.absoluteFilePath()));
        m_explicit.emplace(file.absoluteFilePath());
        m_database = &*m_explicit;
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
}

} // namespace kelvara::cli
