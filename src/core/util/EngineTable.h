#pragma once

// What the engines module (src/engines) hands to the program: the third-party engines that only some
// work needs — the simplex solver of the cutting plan, the spreadsheet library of the workbook — kept
// out of the programs' start-up. Plain C++ on both sides, so the module links none of the program.

namespace kelvara {

class LinearProgramme;
struct XlsxFunctions;

struct EngineTable {
    // The table grows at its end only; a module that hands over a smaller one is refused.
    int size = sizeof(EngineTable);
    LinearProgramme* (*newLinearProgramme)() = nullptr;
    const XlsxFunctions* xlsx = nullptr;
};

using EngineTableFunction = const EngineTable* (*)();

} // namespace kelvara

// The module's one exported function.
#define KELVARA_ENGINE_TABLE_SYMBOL "kelvara_engine_table"
