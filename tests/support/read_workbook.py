# Prints every sheet of the workbook named on the command line as JSON, as openpyxl reads it: name,
# right-to-left flag, frozen cell, filter range, page set-up, print titles, column widths, and per cell
# its stored value (for a formula the result saved with it), its formula and its number format.
import json, sys, openpyxl
formulas = openpyxl.load_workbook(sys.argv[1])
values = openpyxl.load_workbook(sys.argv[1], data_only=True)
sheets = []
for ws in formulas.worksheets:
    wv = values[ws.title]
    setup = ws.page_setup
    fit = ws.sheet_properties.pageSetUpPr
    sheets.append({
        "name": ws.title,
        "rtl": bool(ws.sheet_view.rightToLeft),
        "freeze": ws.freeze_panes,
        "filter": ws.auto_filter.ref,
        "orientation": setup.orientation,
        "paper": int(setup.paperSize) if setup.paperSize is not None else None,
        # Absent, each is 1: the file format's default.
        "fitToWidth": int(setup.fitToWidth) if setup.fitToWidth is not None else 1,
        "fitToHeight": int(setup.fitToHeight) if setup.fitToHeight is not None else 1,
        "fitToPage": bool(fit is not None and fit.fitToPage),
        "titleRows": ws.print_title_rows,
        "widths": {k: d.width for k, d in ws.column_dimensions.items()},
        "values": [[c.value for c in row] for row in wv.iter_rows()],
        "formulas": [[c.value if c.data_type == 'f' else None for c in row] for row in ws.iter_rows()],
        "formats": [[c.number_format for c in row] for row in ws.iter_rows()],
    })
json.dump(sheets, sys.stdout)
