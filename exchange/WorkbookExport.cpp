#include "exchange/WorkbookExport.h"

#include "db/RecordTables.h"
#include "db/ShortDate.h"
#include "db/TPubDB.h"
#include "exchange/DataFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/ExportFile.h"
#include "exchange/RowSource.h"

namespace {

// Reads the digits text[from, from + n); -1 when one of them is not a digit.
int digits(QStringView text, int from, int n)
{
    int v = 0;
    for (int i = from; i < from + n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// A stored date as a date cell. The stored forms "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss" are read directly (a
// national table has hundreds of thousands of them); anything else goes through the program's reading of short
// dates, and a text that is no date at all stays text, so that nothing is lost.
xls::Cell dateCell(const QString &text)
{
    const int n = int(text.size());
    if ((n == 10 || n == 19) && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        const QDate d(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
        if (d.isValid() && n == 10)
            return xls::Cell::fromDate(d);
        if (d.isValid() && text.at(10) == QLatin1Char(' ') && text.at(13) == QLatin1Char(':') &&
            text.at(16) == QLatin1Char(':')) {
            const QTime t(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
            if (t.isValid())
                return xls::Cell::fromDate(d, t);
        }
    }
    const QDateTime dt = shortdate::parse(text);
    if (dt.isValid())
        return xls::Cell::fromDate(dt.date(), dt.time());
    return xls::Cell::fromText(text);
}

QString pointToDataFile()
{
    return QStringLiteral("未写入任何文件。请改用数据文件(.dat)格式导出。");
}

QString tooManyRows(const TableDef &table, qint64 rows, const WorkbookFormat &format)
{
    return QStringLiteral("%1（%2）有%3条数据，超过%4所能容纳的%5条，无法输出到%6文件，")
               .arg(table.summaryTitle, table.name)
               .arg(rows)
               .arg(format.sheetName)
               .arg(format.dataRows)
               .arg(format.ending) +
           pointToDataFile();
}

QString valueTooLong(const TableDef &table, qint64 record, const QString &column, qint64 chars,
                     const WorkbookFormat &format)
{
    return QStringLiteral("%1（%2）第%3条数据的%4有%5个字符，超过Excel单元格所能容纳的%6个字符，无法输出到%7文件，")
               .arg(table.summaryTitle, table.name)
               .arg(record)
               .arg(column)
               .arg(chars)
               .arg(format.cellChars)
               .arg(format.ending) +
           pointToDataFile();
}

qint64 recordCount(TPubDB &db, const TableDef &table)
{
    RowSource count(db, QStringLiteral("select count(*) from ") + table.name);
    return count.step() ? count.text(0).toLongLong() : 0;
}

// Fills the current sheet with the rows of "select * from" the table, read forward (on the server a few thousand
// at a time, never the whole table). Returns the refusal text when a value does not fit into a cell.
QString fillSheet(TPubDB &db, SheetSink &sink, const TableDef &table, qint64 n, const WorkbookFormat &format,
                  ExchangeProgress *progress)
{
    RowSource rows(db, exportSelect(table.name));
    enum Kind { Number, Date, Text };
    const int columns = rows.columnCount();
    std::vector<Kind> kinds;
    std::vector<xls::Cell> cells(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const QString name = rows.columnName(c);
        const ColumnDef *def = table.column(name);
        kinds.push_back(c == 0 && name == QLatin1String("id") ? Number : def && def->isDate() ? Date : Text);
        cells[size_t(c)] = xls::Cell::fromText(name);
    }
    const qint64 step = (n + 99) / 100;
    qint64 record = 0;
    while (rows.step()) {
        if (progress)
            progress->checkStop();
        if (record == 0)
            sink.addRow(cells);
        ++record;
        for (int c = 0; c < columns; ++c) {
            xls::Cell &cell = cells[size_t(c)];
            if (rows.isNull(c)) {
                cell = xls::Cell();
                continue;
            }
            const QString text = rows.text(c);
            if (kinds[size_t(c)] == Number) {
                bool number = false;
                const double v = text.toDouble(&number);
                if (number) {
                    cell = xls::Cell::fromNumber(v);
                    continue;
                }
            }
            if (text.size() > format.cellChars)
                return valueTooLong(table, record, rows.columnName(c), text.size(), format);
            cell = kinds[size_t(c)] == Date ? dateCell(text) : xls::Cell::fromText(text);
        }
        sink.addRow(cells);
        if (progress && n > 0 && (record % step == 0 || record == n)) {
            const int p = percentDone(record, n);
            progress->setBar(p);
            progress->setFigure(progressFigure(p, int(record), int(n)));
            progress->processEvents();
        }
    }
    return QString();
}

} // namespace

QString exportSheets(TPubDB &db, SheetSink &sink, const WorkbookFormat &format, ExchangeProgress *progress)
{
    // A sheet too small for its table is found out before anything is read or written.
    qint64 counts[4] = {0, 0, 0, 0};
    const auto &all = tables::all();
    for (size_t i = 0; i < all.size(); ++i) {
        counts[i] = recordCount(db, all[i]);
        if (counts[i] > format.dataRows)
            return tooManyRows(all[i], counts[i], format);
    }
    for (size_t i = 0; i < all.size(); ++i) {
        if (progress) {
            progress->setLabel(all[i].exportLabel);
            progress->setBar(0);
        }
        sink.beginSheet(all[i].name);
        const QString refusal = fillSheet(db, sink, all[i], counts[i], format, progress);
        if (!refusal.isEmpty())
            return refusal;
    }
    return QString();
}
