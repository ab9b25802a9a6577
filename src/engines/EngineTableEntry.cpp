// The engines module's entry: the table of what it offers (core/util/EngineTable.h).

#include "core/export/XlsxFunctions.h"
#include "core/util/EngineTable.h"
#include "engines/ClpLinearProgramme.h"
#include "engines/NetworkTransport.h"

#if defined(_WIN32)
// Exports kelvara_engine_table from the shared library; elsewhere the GCC/Clang visibility
// attribute does the same.
#define KELVARA_ENGINES_EXPORT __declspec(dllexport)
#else
#define KELVARA_ENGINES_EXPORT __attribute__((visibility("default")))
#endif

namespace kelvara {
namespace {

// Each call creates a new ClpLinearProgramme on the heap.
LinearProgramme* newLinearProgramme()
{
    return new ClpLinearProgramme;
}

// Addresses of libxlsxwriter's C functions, listed in the order of XlsxFunctions' members, so the
// table carries them to the code that receives it.
const XlsxFunctions kXlsx{
    &::workbook_new_opt,        &::workbook_add_worksheet,
    &::workbook_add_format,     &::workbook_set_properties,
    &::workbook_close,          &::worksheet_write_number,
    &::worksheet_write_string,  &::worksheet_write_formula_num,
    &::worksheet_set_column,    &::worksheet_set_paper,
    &::worksheet_set_landscape, &::worksheet_set_footer,
    &::worksheet_right_to_left, &::worksheet_repeat_rows,
    &::worksheet_freeze_panes,  &::worksheet_fit_to_pages,
    &::worksheet_autofilter,    &::format_set_bold,
    &::format_set_align,        &::format_set_num_format,
    &::format_set_font_size,    &::format_set_border,
    &::format_set_bg_color,     &::lxw_strerror,
};

HttpTransport* newHttpTransport(QObject* parent)
{
    return new NetworkTransport(parent);
}

const EngineTable kTable{sizeof(EngineTable), &newLinearProgramme, &kXlsx, &newHttpTransport};

} // namespace
} // namespace kelvara

// extern "C" keeps the symbol name unmangled so it can be resolved by that exact string; the
// returned table is a static constant.
extern "C" KELVARA_ENGINES_EXPORT const kelvara::EngineTable* kelvara_engine_table()
{
    return &kelvara::kTable;
}
