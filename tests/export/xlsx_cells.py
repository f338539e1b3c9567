"""Prints what openpyxl reads from a workbook, one fact per line, for the tests.

  sheet NAME            the sheets, in order
  freeze CELL           the first unfrozen cell
  width COLUMN WIDTH    the column widths set
  cell REF TYPE VALUE FORMAT BOLD CACHED
                        every cell of the sheet named by the second argument
                        (the first sheet without one): openpyxl's data type
                        (n number, s text, f formula, d date), the value's
                        Python type and repr, the number format, bold or not,
                        and the value cached for a formula
"""
import sys

import openpyxl

path = sys.argv[1]
formulas = openpyxl.load_workbook(path)
values = openpyxl.load_workbook(path, data_only=True)
for name in formulas.sheetnames:
    print("sheet", name)
name = sys.argv[2] if len(sys.argv) > 2 else formulas.sheetnames[0]
sheet = formulas[name]
cached = values[name]
print("freeze", sheet.freeze_panes)
for letter, dimension in sorted(sheet.column_dimensions.items()):
    if dimension.width:
        print("width", letter, dimension.width)
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        value = cell.value
        kind = type(value).__name__
        print("cell", cell.coordinate, cell.data_type, kind, repr(value), cell.number_format,
              "bold" if cell.font.b else "plain", repr(cached[cell.coordinate].value), sep="\t")
