#include "exchange/HtmlFile.h"

#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/ExportFile.h"
#include "exchange/SqliteStatement.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"

namespace {

const QString kRow = QStringLiteral("<tr>");
const QString kCell = QStringLiteral("<td>");
const QString kCellEnd = QStringLiteral("</td>");
const QString kTableEnd = QStringLiteral("</table>");

QString startTag(const QString &table)
{
    return QStringLiteral("<table id=\"") + table + QStringLiteral("\">");
}

// A cell's text: what stands before its first "</td>".
QStringView cellText(QStringView cell)
{
    const qsizetype end = cell.indexOf(kCellEnd);
    return end < 0 ? cell : cell.left(end);
}

} // namespace

QStringList SplitText(const QString &text, const QString &separator)
{
    return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

void dbTabToHtmlTab(TPubDB &db, const QString &statement, const QString &table, ExportFile &out)
{
    out.writeLine(startTag(table));
    SqliteStatement rows(db.handle(), statement);
    const int columns = rows.columnCount();
    QString line;
    bool first = true;
    while (rows.step()) {
        if (first) {
            line = kRow;
            for (int c = 0; c < columns; ++c)
                line += kCell + rows.columnName(c) + kCellEnd;
            line += QStringLiteral("</tr>");
            out.writeLine(line);
            first = false;
        }
        line.resize(0);
        line += kRow;
        for (int c = 0; c < columns; ++c) {
            line += kCell;
            line += rows.text(c);
            line += kCellEnd;
        }
        line += QStringLiteral("</tr>");
        out.writeLine(line);
    }
    out.writeLine(kTableEnd);
}

bool ListExportHtml(TPubDB &db, const QString &fileName)
{
    return writeExportReported(fileName, [&](ExportFile &out) {
        out.writeLine(u"<html>");
        out.writeLine(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />");
        out.writeLine(u"<body>");
        for (const TableDef &t : tables::all())
            dbTabToHtmlTab(db, QStringLiteral("select * from ") + t.name, t.name, out);
        out.writeLine(u"</body></html>");
    });
}

ImportCounts HtmlTabToDbTab(ImportSession &session, const TableDef &table, const QString &text,
                            ExchangeProgress &progress)
{
    ImportCounts counts;
    const QString start = startTag(table.name);
    const qsizetype at = text.indexOf(start);
    if (at < 0) {
        counts.result = ResultAbsent;
        return counts;
    }
    const qsizetype to = text.indexOf(kTableEnd, at + start.size());
    if (to < 0)
        warnMissingEndMarker(table, kTableEnd);
    // Without its "</table>" a block is taken as empty.
    const QStringView block = to < 0 ? QStringView() : QStringView(text).mid(at, to - at);
    const QList<QStringView> rows = block.split(kRow);
    if (rows.size() < 3) {
        counts.result = ResultNoData;
        return counts;
    }
    QStringList names;
    const QList<QStringView> headerCells = rows.at(1).split(kCell);
    for (qsizetype i = 2; i < headerCells.size(); ++i)
        names << cellText(headerCells.at(i)).toString();
    const ImportHeader header = importHeader(session.db(), table, names);

    QList<QStringView> values;
    for (qsizetype r = 2; r < rows.size(); ++r) {
        progress.checkStop();
        const QList<QStringView> cells = rows.at(r).split(kCell);
        // Cell 0 is what stands before the first "<td>"; cell k holds the value at position k.
        if (cells.size() <= table.keyPosition)
            throw AppError(QStringLiteral("%1第%2条数据只有%3项，缺少第%4项（%5），导入已停止。")
                               .arg(table.summaryTitle)
                               .arg(r - 1)
                               .arg(cells.size() - 1)
                               .arg(table.keyPosition)
                               .arg(table.keyColumn));
        values.clear();
        for (qsizetype i = 2; i < cells.size(); ++i)
            values << cellText(cells.at(i));
        ImportRow(session, table, header, values, counts, LogForm::WithDate);
    }
    return counts;
}

ImportReport getDataFromHtml(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    ImportReport report;
    const QString text = readWholeText(fileName, &report.fileRead);
    {
        ImportSession session(db, ImportSession::kSmallCacheKiB);
        const auto &all = tables::all();
        for (size_t i = 0; i < all.size(); ++i)
            report.counts[i] = HtmlTabToDbTab(session, all[i], text, progress);
        session.finish();
    }
    Prompts::instance().information(importSummary(report.counts));
    return report;
}
