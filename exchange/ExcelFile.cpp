#include "exchange/ExcelFile.h"

#include "db/RecordTables.h"
#include "db/ShortDate.h"
#include "db/TPubDB.h"
#include "exchange/DataFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/xls/WorkbookReader.h"
#include "exchange/xls/WorkbookWriter.h"
#include "platform/Prompts.h"

#include <vector>

namespace {

const QString kOpenFailed =
    QStringLiteral("初始化Excel失败，可能没装Excel，或者需要导入的文件已经打开；请关闭Excel或是重起再试。");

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

QString tooManyRows(const TableDef &table, qint64 rows, qint64 limit)
{
    return QStringLiteral("%1（%2）有%3条数据，超过Excel 97-2003工作表所能容纳的%4条，无法输出到.xls文件，")
               .arg(table.summaryTitle, table.name)
               .arg(rows)
               .arg(limit) +
           pointToDataFile();
}

QString valueTooLong(const TableDef &table, qint64 record, const QString &column, qint64 chars, int limit)
{
    return QStringLiteral("%1（%2）第%3条数据的%4有%5个字符，超过Excel单元格所能容纳的%6个字符，无法输出到.xls文件，")
               .arg(table.summaryTitle, table.name)
               .arg(record)
               .arg(column)
               .arg(chars)
               .arg(limit) +
           pointToDataFile();
}

qint64 recordCount(TPubDB &db, const TableDef &table)
{
    auto count = db.openCursor(QStringLiteral("select count(*) from ") + table.name);
    return count->next() ? count->value(0).toLongLong() : 0;
}

// Fills the current sheet with the rows of "select * from" the table. Returns the refusal text when a value does
// not fit into a cell; nothing has been written to disk then.
QString fillSheet(TPubDB &db, xls::WorkbookWriter &book, const TableDef &table, const WorkbookLimits &limits)
{
    auto rows = db.openCursor(QStringLiteral("select * from ") + table.name);
    enum Kind { Number, Date, Text };
    const int columns = rows->columnCount();
    std::vector<Kind> kinds;
    std::vector<xls::Cell> cells(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const QString name = rows->columnName(c);
        const ColumnDef *def = table.column(name);
        kinds.push_back(c == 0 && name == QLatin1String("id") ? Number : def && def->isDate() ? Date : Text);
        cells[size_t(c)] = xls::Cell::fromText(name);
    }
    qint64 record = 0;
    while (rows->next()) {
        if (record == 0)
            book.addRow(cells);
        ++record;
        for (int c = 0; c < columns; ++c) {
            xls::Cell &cell = cells[size_t(c)];
            if (rows->isNull(c)) {
                cell = xls::Cell();
                continue;
            }
            const QVariant v = kinds[size_t(c)] == Number ? rows->value(c) : QVariant();
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) {
                cell = xls::Cell::fromNumber(v.toDouble());
                continue;
            }
            const QString text = rows->text(c);
            if (text.size() > limits.cellChars)
                return valueTooLong(table, record, rows->columnName(c), text.size(), limits.cellChars);
            cell = kinds[size_t(c)] == Date ? dateCell(text) : xls::Cell::fromText(text);
        }
        book.addRow(cells);
    }
    return QString();
}

} // namespace

QStringView stripBlanks(QStringView text)
{
    const auto strip = [](QChar c) { return c.unicode() <= 0x20 || c.category() == QChar::Other_Control; };
    qsizetype from = 0, to = text.size();
    while (from < to && strip(text.at(from)))
        ++from;
    while (to > from && strip(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

bool ListExport(TPubDB &db, const QString &fileName, const WorkbookLimits &limits)
{
    // A sheet too small for its table is found out before anything is read or written.
    for (const TableDef &t : tables::all()) {
        const qint64 n = recordCount(db, t);
        if (n > limits.dataRows) {
            Prompts::instance().warning(tooManyRows(t, n, limits.dataRows));
            return false;
        }
    }
    // The writer holds the workbook in memory until finish(), which writes a temporary file and renames it over
    // the target only when it is complete.
    xls::WorkbookWriter book;
    for (const TableDef &t : tables::all()) {
        book.beginSheet(t.name);
        const QString refusal = fillSheet(db, book, t, limits);
        if (!refusal.isEmpty()) {
            Prompts::instance().warning(refusal);
            return false;
        }
    }
    try {
        book.finish(fileName);
    } catch (const std::exception &) {
        Prompts::instance().information(QStringLiteral("输出文件出错！"));
        return false;
    }
    Prompts::instance().information(QStringLiteral("输出文件成功！"));
    return true;
}

ImportCounts excelTabToDbTab(ImportSession &session, const xls::WorkbookReader &book, const TableDef &table,
                             int headerRow, ExchangeProgress &progress)
{
    ImportCounts counts;
    progress.setBar(0);
    const xls::WorkbookReader::Sheet *sheet = book.sheet(table.name);
    if (!sheet) {
        counts.result = ResultAbsent;
        return counts;
    }
    // The used range counts from A1; an empty sheet is one cell and imports nothing, with the result 0.
    const int columns = sheet->columnCount();
    const int rows = sheet->rowCount();
    if (rows < 1 || columns < 1) {
        counts.result = ResultNoData;
        return counts;
    }
    QStringList names;
    for (int c = 2; c <= columns; ++c)
        names << sheet->cellText(headerRow, c);
    // A narrower sheet is tested for duplicates on the identity columns it has.
    const ImportHeader header = importHeader(session.db(), table, names, columns);

    QStringList values;
    for (int r = headerRow + 1; r <= rows; ++r) {
        progress.checkStop();
        progress.setBar(percentDone(r - 1, rows - 1));
        progress.setFigure(QString::number(r - 1) + QLatin1Char('/') + QString::number(rows - 1));
        values.clear();
        for (int c = 2; c <= columns; ++c)
            values << stripBlanks(sheet->cellText(r, c)).toString();
        ImportRow(session, table, header, values, counts, LogForm::WithoutDate);
        progress.processEvents();
    }
    return counts;
}

ImportReport getDataFromExcel(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    ImportReport report;
    xls::WorkbookReader book;
    // The whole workbook is read and checked here: a damaged file is refused before any row is imported.
    if (!book.open(fileName)) {
        Prompts::instance().information(kOpenFailed);
        return report;
    }
    report.fileRead = true;
    {
        ImportSession session(db);
        const auto &all = tables::all();
        for (size_t i = 0; i < all.size(); ++i) {
            progress.setBar(0);
            progress.setLabel(all[i].workbookLabel);
            report.counts[i] = excelTabToDbTab(session, book, all[i], 1, progress);
        }
        session.finish();
    }
    Prompts::instance().information(importSummary(report.counts));
    return report;
}
