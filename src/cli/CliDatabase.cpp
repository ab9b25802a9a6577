#include "cli/CliDatabase.h"

#include "core/config/AppPaths.h"
#include "core/util/Errors.h"

#include <QFileInfo>

namespace kelvara::cli {

CliDatabase::CliDatabase(const QHash<QString, QString>& options)
{
    if (options.contains(QStringLiteral("db"))) {
        m_explicit.emplace(QFileInfo(options.value(QStringLiteral("db"))).absoluteFilePath());
        m_database = &*m_explicit;
        return;
    }
    // The program's own database: its folder may not exist yet on a fresh machine.
    const QString problem = AppPaths::ensureWritableDir(AppPaths::dataDir());
    if (!problem.isEmpty())
        throw KelvaraError(problem);
    m_database = &KelvaraDatabase::instance();
}

} // namespace kelvara::cli
