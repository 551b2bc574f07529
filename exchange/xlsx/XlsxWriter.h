#pragma once
// XlsxWriter: writes an Office Open XML workbook (.xlsx) through libxlsxwriter in its constant-memory mode, rows
// streamed in sheet by sheet: each row goes to a temporary file as it is added, so a national table of a million
// rows costs no more memory than one row.
//
//   xlsx::XlsxWriter w(tempFolder);          // throws AppError when the workbook cannot be started
//   w.beginSheet("zjry");
//   w.addRow({Cell::fromText("id"), ...});   // row 1, then one call per record
//   w.finish();                              // the finished file is w.path()
//
// Cells as the .xls writer makes them: Text an inline string, never a number (an empty text leaves the cell
// empty; a text with a line break gets a wrapping format); Number a number; Date a serial number with the format
// yyyy-mm-dd, or yyyy-mm-dd hh:mm:ss when the time is not midnight, and before 1900-03-01 the text form of the
// date, which Excel and LibreOffice would read as different days.
#include "exchange/xls/XlsCell.h"

#include <QString>

#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace xlsx {

// A sheet holds 1,048,576 rows: the header row and 1,048,575 records.
constexpr qint64 MaxRowsPerSheet = 1048576;
constexpr qint64 MaxDataRowsPerSheet = MaxRowsPerSheet - 1;
constexpr int MaxColumns = 16384;

class XlsxWriter
{
public:
    // The workbook and libxlsxwriter's own temporary files go into folder.
    explicit XlsxWriter(const QString &folder);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    void beginSheet(const QString &name);
    // The next row of the current sheet, cells from column 1 on. Throws AppError when libxlsxwriter refuses a
    // cell (the caller has checked the limits before).
    void addRow(const std::vector<xls::Cell> &cells);
    // Writes the zip container. Throws AppError on failure.
    void finish();
    QString path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_tempFolder;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
    lxw_format *m_wrap = nullptr;
    quint32 m_row = 0;
};

} // namespace xlsx
