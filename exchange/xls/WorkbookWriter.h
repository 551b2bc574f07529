#pragma once
// WorkbookWriter: writes an Excel 97-2003 workbook (BIFF8 in an OLE2 compound file, through libgsf) from rows
// streamed in sheet by sheet. Cells are kept as compact BIFF records and shared strings in memory until
// finish() lays out the workbook: the largest sheet (65,536 rows x 27 columns of text) needs well under 150 MB.
//
//   xls::WorkbookWriter w;
//   w.beginSheet("zjry");
//   w.addRow({Cell::fromText("id"), Cell::fromText("xm")});        // row 1
//   w.addRow({Cell::fromNumber(1), Cell::fromText("张三")});         // row 2 ...
//   w.finish("/path/out.xls");                                      // throws std::runtime_error on failure
//
// What each cell kind becomes:
//   Text   a shared string (LABELSST), never converted to a number; a zero-length text leaves the cell empty;
//          a text holding a line feed gets a wrapping cell format so that Excel shows its lines.
//   Number NUMBER or RK (when exact); the value is kept bit for bit.
//   Date   a date serial number with the format yyyy-mm-dd, or yyyy-mm-dd hh:mm:ss when the time is not
//          midnight. Dates before 1900-03-01 are written as the text "yyyy-MM-dd[ HH:mm:ss]" (the reader's
//          text form of a date), so no value is lost: Excel cannot show dates before 1900, and for January and
//          February 1900 Excel and LibreOffice read the same serial number as different dates.
//   Empty  no record.
//
// Limits: beginSheet, addRow and finish throw std::runtime_error (nothing is written to disk before finish)
// for a bad or repeated sheet name, a row beyond 65,536 rows, more than 256 cells in a row, or a cell that
// checkCell() refuses. Callers that must refuse before producing anything use checkSheetSize/checkCell
// (XlsCell.h) first. finish() writes to a temporary file in the target's folder and renames it over the target
// only when the whole workbook has been written; on any failure the target is untouched.
#include "exchange/xls/XlsCell.h"

#include <QString>
#include <memory>
#include <vector>

namespace xls {

class WorkbookWriter
{
public:
    WorkbookWriter();
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    // Starts a new sheet behind the previous ones; later rows go to it.
    void beginSheet(const QString &name);
    // Appends the next row of the current sheet, cells from column 1 on.
    void addRow(const std::vector<Cell> &cells);
    // Rows added to the current sheet so far (0 before the first addRow).
    int rowCount() const;
    // Writes the workbook; the writer cannot be used afterwards.
    void finish(const QString &path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace xls
