#pragma once
// Writing a statistics table or a check list to a file the office can pass on: CSV in UTF-8 with a byte-order mark
// (so that Excel and WPS read the Chinese right), or an Excel 97-2003 workbook through the program's own writer.
// rows[0] is the header. Both throw AppError with the text to show when the file cannot be written.
#include <QList>
#include <QString>
#include <QStringList>

namespace stats {

void writeCsv(const QString &path, const QList<QStringList> &rows);
// Cells of the columns from firstNumberColumn on that read as numbers are written as numbers, all else as text
// (an ID number stays text). A sheet holds at most 65,535 rows below its header.
void writeXls(const QString &path, const QString &sheetName, const QList<QStringList> &rows, int firstNumberColumn);

// A sheet name the workbook accepts: the characters it refuses replaced, cut to 31.
QString sheetNameFor(const QString &title);

} // namespace stats
