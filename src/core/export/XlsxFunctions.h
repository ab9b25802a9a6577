#pragma once

#include <xlsxwriter.h>

namespace kelvara {

// The spreadsheet library's functions the workbook writer calls, as the engines module hands them
// over: the library is loaded with the module the first time a workbook is written, not when the
// program starts.
struct XlsxFunctions {
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_set_properties) workbook_set_properties;
    decltype(&::workbook_close) workbook_close;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_write_formula_num) worksheet_write_formula_num;
    decltype(&::worksheet_set_column) worksheet_set_column;
    decltype(&::worksheet_set_paper) worksheet_set_paper;
    decltype(&::worksheet_set_landscape) worksheet_set_landscape;
    decltype(&::worksheet_set_footer) worksheet_set_footer;
    decltype(&::worksheet_right_to_left) worksheet_right_to_left;
    decltype(&::worksheet_repeat_rows) worksheet_repeat_rows;
    decltype(&::worksheet_freeze_panes) worksheet_freeze_panes;
    decltype(&::worksheet_fit_to_pages) worksheet_fit_to_pages;
    decltype(&::worksheet_autofilter) worksheet_autofilter;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::format_set_align) format_set_align;
    decltype(&::format_set_num_format) format_set_num_format;
    decltype(&::format_set_font_size) format_set_font_size;
    decltype(&::format_set_border) format_set_border;
    decltype(&::format_set_bg_color) format_set_bg_color;
    decltype(&::lxw_strerror) lxw_strerror;
};

} // namespace kelvara
