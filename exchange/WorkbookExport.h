#pragma once
// What the two workbook exports (.xls and .xlsx) share: the four sheets in exchange order, row 1 with the column
// names, one record a row, typed cells (id a number, dates date cells, every other value text, a null an empty
// cell, a table without records an empty sheet), and the refusal of a table or a value that the format cannot
// hold, before anything is written.
#include "exchange/xls/XlsCell.h"

#include <QString>

#include <vector>

class ExchangeProgress;
class TPubDB;

// Receives the sheets and their rows in order.
class SheetSink
{
public:
    virtual ~SheetSink() = default;
    virtual void beginSheet(const QString &name) = 0;
    virtual void addRow(const std::vector<xls::Cell> &cells) = 0;
};

// What one workbook format holds, and how its refusals name it.
struct WorkbookFormat
{
    qint64 dataRows;   // records below the header row of one sheet
    int cellChars;     // UTF-16 code units of one cell
    QString sheetName; // "Excel 97-2003工作表"
    QString ending;    // ".xls"
};

// Fills the four sheets into sink. Returns the refusal text when a table has more records than a sheet holds or a
// value does not fit into a cell (the sink has then been given part of the workbook, which the caller drops);
// otherwise an empty text. progress, when given, shows the export labels and the share of each table done.
QString exportSheets(TPubDB &db, SheetSink &sink, const WorkbookFormat &format, ExchangeProgress *progress);
