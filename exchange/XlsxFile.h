#pragma once
// The exchange workbook of today's spreadsheets (.xlsx): the same four sheets, column names and typed cells as the
// .xls workbook (exchange/ExcelFile.h), with room for 1,048,575 records a sheet, so that a national office's whole
// clergy table fits into one sheet.
#include "exchange/ImportRules.h"

#include <QString>

class ExchangeProgress;
class TPubDB;

// Writes the four tables into fileName through the export-file writer and shows the result message. A table or
// a value that does not fit is refused with a message that names it, before anything is written. True when the
// file was written.
bool ListExportXlsx(TPubDB &db, const QString &fileName, ExchangeProgress &progress);

// Imports a workbook and shows the import summary. A file that cannot be read as a workbook (no zip, parts missing
// or damaged, hostile shared strings) is refused before the first row with a message that says why. A fault
// inside a sheet is found as its rows are read: the import then stops with an error that says what it found and
// how many rows are in (they stay), and shows no summary.
ImportReport getDataFromXlsx(TPubDB &db, const QString &fileName, ExchangeProgress &progress);
