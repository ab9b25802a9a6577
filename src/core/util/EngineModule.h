#pragma once

#include "core/cutting/LinearProgramme.h"
#include "core/util/EngineTable.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class QLibrary;

namespace kelvara {

// The engines module, loaded the first time a piece of work asks for one of its engines, by whichever
// thread asks first, and kept loaded. A missing or broken module fails only that work, with a message
// that says to reinstall.
class EngineModule {
public:
    // Looks for the module in these folders, in order.
    explicit EngineModule(QStringList directories);
    ~EngineModule();

    // The program's module: data/ beside the executable (the host, the command-line tool, an
    // installation), or bin/data/ beside the folder of a program built next to bin/ (tests, benchmarks).
    static EngineModule& shared();
    static QStringList defaultDirectories();

    // Throw MissingComponentError when the module cannot be loaded.
    const EngineTable& table();
    std::unique_ptr<LinearProgramme> newLinearProgramme();
    const XlsxFunctions& xlsx();

private:
    void load();

    QStringList m_directories;
    std::once_flag m_once;
    std::unique_ptr<QLibrary> m_library;
    const EngineTable* m_table = nullptr;
    QString m_error;
};

} // namespace kelvara
