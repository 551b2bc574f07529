#!/usr/bin/python3
"""Dump an .xlsx workbook as JSON with Debian's python3-openpyxl, as a second opinion on the program's workbooks.

Usage: openpyxl_dump.py FILE.xlsx
Prints the layout of tests/xls/xlrd_dump.py: {"sheets": [{"name", "nrows", "ncols", "rows": [[cell, ...], ...]}]}
where a cell is ["empty"], ["text", s], ["number", repr(float)], ["date", "yyyy-mm-dd[ HH:MM:SS]"], or
[other type, str(value)]. An empty sheet has no rows. Exit status 3 when openpyxl is not installed.
"""
import datetime
import json
import re
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(3)


# openpyxl hands over the format's escapes of characters XML cannot hold (_x000D_ for CR) as they stand in the file;
# Excel reads them as the characters, and so does this dump.
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def cell_json(value):
    if value is None:
        return ["empty"]
    if isinstance(value, bool):
        return ["bool", str(value)]
    if isinstance(value, str):
        return ["text", ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)]
    if isinstance(value, (int, float)):
        return ["number", repr(float(value))]
    if isinstance(value, datetime.datetime):
        text = value.strftime("%Y-%m-%d")
        if value.time() != datetime.time(0, 0):
            text += value.strftime(" %H:%M:%S")
        return ["date", text]
    if isinstance(value, datetime.date):
        return ["date", value.strftime("%Y-%m-%d")]
    return [type(value).__name__, str(value)]


def main():
    book = openpyxl.load_workbook(sys.argv[1], read_only=True)
    out = {"sheets": []}
    for sheet in book.worksheets:
        rows = [[cell_json(v) for v in row] for row in sheet.iter_rows(values_only=True)]
        while rows and all(c == ["empty"] for c in rows[-1]):
            rows.pop()
        ncols = max((len(r) for r in rows), default=0)
        out["sheets"].append({"name": sheet.title, "nrows": len(rows), "ncols": ncols, "rows": rows})
    json.dump(out, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
