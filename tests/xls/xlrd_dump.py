#!/usr/bin/python3
"""Dump an .xls workbook as JSON with Debian's python3-xlrd, as a third opinion on the program's workbooks.

Usage: xlrd_dump.py FILE.xls
Prints {"sheets": [{"name", "nrows", "ncols", "rows": [[cell, ...], ...]}]} where a cell is
["empty"], ["text", s], ["number", repr(float)], ["date", "yyyy-mm-dd[ HH:MM:SS]"], or [other type, str(value)].
Exit status 3 when xlrd is not installed.
"""
import json
import sys

try:
    import xlrd
except ImportError:
    sys.exit(3)


def cell_json(book, cell):
    if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return ["empty"]
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return ["text", cell.value]
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return ["number", repr(float(cell.value))]
    if cell.ctype == xlrd.XL_CELL_DATE:
        y, m, d, hh, mm, ss = xlrd.xldate_as_tuple(cell.value, book.datemode)
        text = "%04d-%02d-%02d" % (y, m, d)
        if (hh, mm, ss) != (0, 0, 0):
            text += " %02d:%02d:%02d" % (hh, mm, ss)
        return ["date", text]
    return [str(cell.ctype), str(cell.value)]


def main():
    book = xlrd.open_workbook(sys.argv[1])
    out = {"sheets": []}
    for sheet in book.sheets():
        rows = [[cell_json(book, sheet.cell(r, c)) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
        out["sheets"].append({"name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols, "rows": rows})
    json.dump(out, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
