#pragma once

// What the engines module (src/engines) hands to the program: the libraries that only some work
// needs — the simplex solver of the cutting plan, the spreadsheet library of the workbook, Qt's network
// stack for the account service — kept out of the programs' start-up. The module links none of the
// program itself: it hands over objects behind the program's own interfaces.

class QObject;

namespace kelvara {

class HttpTransport;
class LinearProgramme;
struct XlsxFunctions;

struct EngineTable {
    // The table grows at its end only; a module that hands over a smaller one is refused.
    int size = sizeof(EngineTable);
    LinearProgramme* (*newLinearProgramme)() = nullptr;
    const XlsxFunctions* xlsx = nullptr;
    // A QObject child of `parent`; sends to any address it is given.
    HttpTransport* (*newHttpTransport)(QObject* parent) = nullptr;
};

using EngineTableFunction = const EngineTable* (*)();

} // namespace kelvara

// The module's one exported function.
#define KELVARA_ENGINE_TABLE_SYMBOL "kelvara_engine_table"
