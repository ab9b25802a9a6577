/*
 * Loads the engines shared library from a list of folders once and exposes its function table.
 * table() runs load() through std::call_once, so the first caller on any thread searches while the
 * others wait. After a failure, every later call throws MissingComponentError with the same stored
 * message and nothing is retried. newLinearProgramme and xlsx go through table(), so they throw
 * the same way.
 */
#include "core/util/EngineModule.h"

#include "core/cutting/LinearProgramme.h"
#include "core/util/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kelvara {

namespace {

QString executableDirectory()
{
    // When an application object exists, its executable folder is used.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object (a benchmark, a tool): the kernel's link to the executable.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // /proc/self/exe exists only on Linux. Elsewhere the working directory is used.
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
    return QDir::currentPath();
}

} // namespace

EngineModule::EngineModule(QStringList directories)
    : m_directories(std::move(directories))
{
}

EngineModule::~EngineModule() = default;

EngineModule& EngineModule::shared()
{
    // Never destroyed: engines it handed out may be in use while the process ends.
    static EngineModule* const module = new EngineModule(defaultDirectories());
    return *module;
}

QStringList EngineModule::defaultDirectories()
{
    const QDir dir(executableDirectory());
    return {QDir::cleanPath(dir.filePath(QStringLiteral("data"))),
            QDir::cleanPath(dir.filePath(QStringLiteral("../bin/data")))};
}

void EngineModule::load()
{
    QStringList failures;
    for (const QString& directory : std::as_const(m_directories)) {
        // QLibrary adds the platform's library prefix and suffix to this base name.
        const QString base = QDir(directory).filePath(QStringLiteral("kelvara_engines"));
        // Never unloaded (a QLibrary that goes away leaves its library loaded): engines it handed out
        // may live as long as the process.
        auto library = std::make_unique<QLibrary>(base);
        if (!library->load()) {
            failures << library->errorString();
            continue;
        }
        const auto entry =
            reinterpret_cast<EngineTableFunction>(library->resolve(KELVARA_ENGINE_TABLE_SYMBOL));
        const EngineTable* table = entry ? entry() : nullptr;
        // The size check refuses a module whose table is smaller than this program's. All three
        // entries must be set.
        if (!table || table->size < int(sizeof(EngineTable)) || !table->newLinearProgramme || !table->xlsx ||
            !table->newHttpTransport) {
            failures << QStringLiteral("%1: not a module of this version").arg(library->fileName());
            continue;
        }
        m_table = table;
        // Only the library that supplied the table is kept. Each rejected one is destroyed at the
        // end of its iteration.
        m_library = std::move(library);
        return;
    }
    m_error = QStringLiteral("بخشی از برنامه که این کار به آن نیاز دارد (kelvara_engines) بار نشد. "
                             "برنامه را دوباره نصب کنید.");
    if (!failures.isEmpty())
        m_error += QLatin1Char('\n') + failures.join(QLatin1Char('\n'));
}

const EngineTable& EngineModule::table()
{
    std::call_once(m_once, [this] { load(); });
    if (!m_table)
        throw MissingComponentError(m_error);
    return *m_table;
}

std::unique_ptr<LinearProgramme> EngineModule::newLinearProgramme()
{
    // The returned pointer takes ownership of the object the module creates.
    return std::unique_ptr<LinearProgramme>(table().newLinearProgramme());
}

const XlsxFunctions& EngineModule::xlsx()
{
    return *table().xlsx;
}

} // namespace kelvara
