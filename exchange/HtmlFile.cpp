/*
 * Writes the record tables as one HTML page and imports such a page by cutting it at fixed tags,
 * without an HTML parser. Export runs through writeExportReported, which owns the file and the
 * messages, and writes one table block after another. Import reads the file as bytes, finds a
 * table's block by its exact start tag, and decodes and imports one row at a time through a shared
 * ImportSession. Reader and writer depend on the same tag spellings, so a change to one must be
 * made in the other.
 */
#include "exchange/HtmlFile.h"

#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/ExportFile.h"
#include "exchange/ImportText.h"
#include "exchange/RowSource.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"

namespace {

// The tags exist as strings for decoded text and as bytes for searching the undecoded file.
const QString kRow = QStringLiteral("<tr>");
const QString kCell = QStringLiteral("<td>");
const QString kCellEnd = QStringLiteral("</td>");
const QString kTableEnd = QStringLiteral("</table>");
const QByteArray kRowBytes("<tr>");
const QByteArray kTableEndBytes("</table>");

// Export writes this tag and import searches for exactly these characters, so a block whose tag
// has other attributes or spacing counts as absent.
QString startTag(const QString &table)
{
    return QStringLiteral("<table id=\"") + table + QStringLiteral("\">");
}

// A cell's text: what stands before its first "</td>".
QStringView cellText(QStringView cell)
{
    // A cell without an end tag is taken to its end. For the last cell of a row this cut also
    // removes the "</tr>" that follows.
    const qsizetype end = cell.indexOf(kCellEnd);
    return end < 0 ? cell : cell.left(end);
}

} // namespace

QStringList SplitText(const QString &text, const QString &separator)
{
    return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

// Writes the start tag, a header row, one line per record and the end tag. Values go from the
// database's bytes to the file without passing through a QString, except for real numbers.
void dbTabToHtmlTab(TPubDB &db, const QString &statement, const QString &table, ExportFile &out,
                    ExchangeProgress &progress)
{
    out.writeLine(startTag(table));
    RowSource rows(db, statement);
    const int columns = rows.columnCount();
    QString line;
    bool first = true;
    while (rows.step()) {
        progress.checkStop();
        // The header row waits for the first record, so a table without records becomes a start
        // tag and an end tag with nothing between. The import reads that as no data.
        if (first) {
            line = kRow;
            for (int c = 0; c < columns; ++c)
                line += kCell + rows.columnName(c) + kCellEnd;
            line += QStringLiteral("</tr>");
            out.writeLine(line);
            first = false;
        }
        out.appendAscii("<tr>");
        for (int c = 0; c < columns; ++c) {
            out.appendAscii("<td>");
            // Line breaks inside a value stay as they are, so a record may span several lines of
            // the file. The import cuts at tags and not at lines, and so keeps them.
            appendColumn(out, rows, c, false);
            out.appendAscii("</td>");
        }
        out.appendAscii("</tr>");
        out.endLine();
    }
    out.writeLine(kTableEnd);
}

bool ListExportHtml(TPubDB &db, const QString &fileName)
{
    // The base class ignores progress calls and its checkStop() does nothing, so this form cannot
    // be cancelled.
    ExchangeProgress silent;
    return ListExportHtml(db, fileName, silent);
}

bool ListExportHtml(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    return writeExportReported(fileName, [&](ExportFile &out) {
        out.writeLine(u"<html>");
        out.writeLine(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />");
        out.writeLine(u"<body>");
        // The blocks follow the order of tables::all(), though the import finds them by name and
        // would accept another order.
        for (const TableDef &t : tables::all())
            dbTabToHtmlTab(db, exportSelect(t.name), t.name, out, progress);
        out.writeLine(u"</body></html>");
    });
}

// Finds the table's block, takes the column names from its first row and imports the further rows
// one by one. A missing block and a block without records return early with different results.
ImportCounts HtmlTabToDbTab(ImportSession &session, const TableDef &table, const importtext::PieceDecoder &text,
                            ExchangeProgress &progress)
{
    // The file is cut in its bytes and each row decoded by itself: the text of a 300 MB file is never held whole.
    ImportCounts counts;
    const QByteArrayView body = text.body();
    // Searching in undecoded bytes works because "<" cannot be part of a multibyte character in
    // GB18030 or UTF-8, so a match does not begin in the middle of one.
    const QByteArray start = startTag(table.name).toUtf8();
    const qsizetype at = body.indexOf(start);
    if (at < 0) {
        counts.result = ResultAbsent;
        return counts;
    }
    // The search starts behind the start tag and takes the first end tag after it, so the block
    // does not run on into the next table.
    const qsizetype to = body.indexOf(kTableEndBytes, at + start.size());
    if (to < 0)
        warnMissingEndMarker(table, kTableEnd);
    // Without its "</table>" a block is taken as empty.
    const QByteArrayView block = to < 0 ? QByteArrayView() : body.sliced(at, to - at);
    // Piece 0 is what stands before the first "<tr>", piece 1 the header row, each further piece a record.
    const qsizetype headerAt = block.indexOf(kRowBytes);
    // Two "<tr>" are needed, one for the header and one for a record; with fewer the table has no
    // data.
    const qsizetype firstRecordAt = headerAt < 0 ? -1 : block.indexOf(kRowBytes, headerAt + kRowBytes.size());
    if (firstRecordAt < 0) {
        counts.result = ResultNoData;
        return counts;
    }
    QStringList names;
    {
        const QString headerRow =
            text.decode(block.sliced(headerAt + kRowBytes.size(), firstRecordAt - headerAt - kRowBytes.size()));
        // Splitting "<td>id</td><td>a</td></tr>" gives an empty piece, "id</td>" and
        // "a</td></tr>". Starting at 2 skips the empty piece and the id, which leaves "a". The
        // names are copied because the views point into headerRow, which ends with this block.
        const QList<QStringView> headerCells = QStringView(headerRow).split(kCell);
        for (qsizetype i = 2; i < headerCells.size(); ++i)
            names << cellText(headerCells.at(i)).toString();
    }
    const ImportHeader header = importHeader(session.db(), table, names);

    QList<QStringView> values;
    qsizetype from = firstRecordAt + kRowBytes.size();
    // r numbers the pieces as above, so the first record is 2 and the message below calls it
    // record 1.
    for (qsizetype r = 2;; ++r) {
        progress.checkStop();
        const qsizetype next = block.indexOf(kRowBytes, from);
        // The last record has no following "<tr>" and runs to the end of the block, which lies
        // just before "</table>".
        const QString row = text.decode(block.sliced(from, (next < 0 ? block.size() : next) - from));
        const QList<QStringView> cells = QStringView(row).split(kCell);
        // Cell 0 is what stands before the first "<td>"; cell k holds the value at position k.
        if (cells.size() <= table.keyPosition)
            throw AppError(QStringLiteral("%1第%2条数据只有%3项，缺少第%4项（%5），导入已停止。")
                               .arg(table.summaryTitle)
                               .arg(r - 1)
                               .arg(cells.size() - 1)
                               .arg(table.keyPosition)
                               .arg(table.keyColumn));
        // The views point into row, which lasts for this pass only; they are cleared and filled
        // anew for the next record.
        values.clear();
        for (qsizetype i = 2; i < cells.size(); ++i)
            values << cellText(cells.at(i));
        ImportRow(session, table, header, values, counts, LogForm::WithDate);
        if (next < 0)
            break;
        from = next + kRowBytes.size();
    }
    session.endBlock();
    return counts;
}

ImportReport getDataFromHtml(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    ImportReport report;
    const QByteArray bytes = ReadWholeFile(fileName, &report.fileRead);
    // bytes is declared first and so outlives the decoder and the views that body() gives out.
    const importtext::PieceDecoder text(bytes);
    {
        // The session ends with this block, before the summary is shown, so no message box is open
        // while it is still at work.
        ImportSession session(db);
        const auto &all = tables::all();
        for (size_t i = 0; i < all.size(); ++i)
            report.counts[i] = HtmlTabToDbTab(session, all[i], text, progress);
        session.finish();
    }
    Prompts::instance().information(importSummary(report.counts));
    return report;
}
