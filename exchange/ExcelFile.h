#pragma once
// The Excel exchange workbook (.xls, Excel 97-2003): one sheet per record table, "zjry", "zjcs", "zjtt", "zjyx" in
// that order; row 1 holds the column names ("select * from" order, id first), each further row one record. Cells
// are typed: id a number, dates date cells, every other value text (an ID number is never turned into a number),
// a null an empty cell; a table without records leaves its sheet empty. The program writes and reads the file
// itself (exchange/xls), so no spreadsheet program needs to be installed.
#include "exchange/ImportRules.h"
#include "exchange/xls/XlsCell.h"

#include <QString>
#include <QStringView>

class ExchangeProgress;
class TPubDB;
struct TableDef;

namespace xls {
class WorkbookReader;
}

// What a workbook can hold. A table or a value beyond these would be cut in an .xls, so the export refuses before
// it writes anything. Tests narrow them.
struct WorkbookLimits
{
    qint64 dataRows = xls::MaxDataRowsPerSheet; // records below the header row of one sheet
    int cellChars = xls::MaxCellChars;          // UTF-16 code units of one cell
};

// Writes the four tables into fileName and shows the result message. True when the file was written. A table or
// a value that does not fit is refused with a message that names it and points to the data file; nothing is
// written then, and an earlier file of that name stays as it was. Database errors are thrown as AppError. progress,
// when given, is asked before each record whether to stop (ExchangeCancelled; nothing is written then either).
bool ListExport(TPubDB &db, const QString &fileName, const WorkbookLimits &limits = WorkbookLimits(),
                ExchangeProgress *progress = nullptr);

// Imports a workbook and shows the import summary. A file that cannot be read as a workbook (missing, a folder,
// unreadable, damaged, encrypted, an older Excel format) gives one warning that names the file and what is wrong
// with it, and imports nothing. Errors that end the import early are thrown as AppError; the rows imported before them stay.
ImportReport getDataFromExcel(TPubDB &db, const QString &fileName, ExchangeProgress &progress);
// The ID numbers a workbook import took from number cells, for the one warning at its end: Excel keeps 15 digits
// of a number, so an 18-digit ID number typed as one has lost its last digits before the file was sent. Each
// workbook format's import counts with it (.xls and .xlsx).
class NumericIdNumbers
{
public:
    // Where the ID number (sfzhm) stands among a sheet's header columns; -1 when the sheet has none.
    static qsizetype position(const ImportHeader &header);
    // The tally to hand to ImportRow with a row: the row counts when its ID number came from a number cell and
    // the import stores it (on the server that is known only when its batch is stored).
    int *tallyOf(bool fromNumberCell) { return fromNumberCell ? &m_count : nullptr; }
    int count() const { return m_count; }
    // Shows numericIdNumbersWarning when any was counted.
    void warn() const;

private:
    int m_count = 0;
};

// Imports the sheet of one table from the open workbook; the column names stand in row headerRow. Counts in
// numericIdNumbers, when given, the imported rows whose ID number came from a number cell.
ImportCounts excelTabToDbTab(ImportSession &session, const xls::WorkbookReader &book, const TableDef &table,
                             int headerRow, ExchangeProgress &progress, NumericIdNumbers *numericIdNumbers = nullptr);

// A cell's text without leading and trailing blanks and control characters.
QStringView stripBlanks(QStringView text);
// A cell's text as the import stores it: stripped, and every line break typed in the cell (LF alone) made CR LF
// as the screens store it, so that a later data-file export, which drops LF, keeps the lines apart.
QString workbookCellValue(QStringView text);
// The same as a view: of text itself when stripping is all it needs, otherwise of the value built in storage.
QStringView workbookCellValue(QStringView text, QString &storage);
// The one message of an import that took ID numbers from number cells (NumericIdNumbers).
QString numericIdNumbersWarning(int count);
