#pragma once
// Excel 97-2003 workbook (.xls, BIFF8) exchange: the cell value shared by the writer and the reader, the limits
// of the format, and the text form of values that the import uses.
//
// Module overview (namespace xls):
//   XlsCell.h         Cell, limits, check functions, text forms            (this file)
//   WorkbookWriter.h  WorkbookWriter: streams rows into a BIFF8 workbook in an OLE2 file (libgsf)
//   WorkbookReader.h  WorkbookReader: reads a BIFF8 workbook, hostile input safe
#include <QDate>
#include <QString>
#include <QTime>

namespace xls {

// Limits of the BIFF8 format. A sheet has 65,536 rows: the header row and 65,535 data rows below it.
constexpr int MaxRowsPerSheet = 65536;
constexpr int MaxDataRowsPerSheet = MaxRowsPerSheet - 1; // 65,535
constexpr int MaxColumns = 256;
constexpr int MaxCellChars = 32767;  // UTF-16 code units, as Excel counts them
constexpr int MaxSheetNameChars = 31;

// One cell value. Text is stored as given: the writer never turns a text into a number, so an 18-digit ID
// number passed as Text stays text. A Date holds a calendar date and an optional time of day (an invalid or
// null QTime means midnight); there is no time zone.
struct Cell
{
    enum Kind { Empty, Text, Number, Date };

    Kind kind = Empty;
    QString text;      // Kind Text
    double number = 0; // Kind Number
    QDate date;        // Kind Date
    QTime time;        // Kind Date, optional

    static Cell empty() { return Cell(); }
    static Cell fromText(const QString &t)
    {
        Cell c;
        c.kind = Text;
        c.text = t;
        return c;
    }
    static Cell fromNumber(double v)
    {
        Cell c;
        c.kind = Number;
        c.number = v;
        return c;
    }
    static Cell fromDate(const QDate &d, const QTime &t = QTime())
    {
        Cell c;
        c.kind = Date;
        c.date = d;
        c.time = t;
        return c;
    }
    bool operator==(const Cell &o) const;
};

// Checks before anything is written, so that a caller can refuse an export instead of writing a cut workbook.
// Each returns an empty string when the value fits, otherwise a short English reason.
//   checkSheetSize: dataRows records below one header row, in `columns` columns.
//   checkCell: a text longer than MaxCellChars, a number that is not finite, a Date without a valid date.
//   checkSheetName: 1 to 31 characters, none of : \ / ? * [ ], not starting or ending with an apostrophe.
QString checkSheetSize(qint64 dataRows, int columns);
QString checkCell(const Cell &cell);
QString checkSheetName(const QString &name);

// Text forms the import gives a cell, the same as the data file gives a database value:
//   numberText: plain decimal notation, shortest form that reads back as the same double, never an exponent
//               (1.1E+17 gives "110000000000000000"), integers without ".0", -0 as "0".
//   dateText:   "yyyy-MM-dd", with " HH:mm:ss" appended when the time is not midnight.
//   cellText:   the text form of any cell (Empty gives an empty string).
QString numberText(double v);
QString dateText(const QDate &d, const QTime &t = QTime());
QString cellText(const Cell &cell);

// Excel serial day numbers in the 1900 date system (with Excel's fictitious 1900-02-29 at serial 60).
// toSerial: for dates from 1900-01-01 to 9999-12-31; returns false outside that range.
// fromSerial: false for serials that no date of Excel's range gives. date1904 selects the 1904 system.
bool toSerial(const QDate &d, const QTime &t, double *serial);
bool fromSerial(double serial, bool date1904, QDate *d, QTime *t);

// Whether a cell's number format shows a date, for the readers of both workbook formats: a built-in format
// 14-22, 27-36, 45-47 or 50-58, or a format code with d, m, y, h or s outside quoted text, brackets ([Red], [$-804],
// [h]) and escaped or padding characters.
bool isBuiltInDateFormat(unsigned formatId);
bool isDateFormatCode(QStringView code);

} // namespace xls
