/*
 * Writes the record tables to one text file as marked blocks and reads such blocks back into the
 * database. On export, ListExportTxt opens one file and dbTabToTxtTab appends a block to it for
 * each table. On import, getDataFromTxt holds the file's bytes, strips the line feeds and passes
 * the same decoder and ImportSession to TxtTabToDbTab table by table. The session is finished
 * after the last table and before the summary is shown.
 */
#include "exchange/DataFile.h"

#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/ExportFile.h"
#include "exchange/ImportText.h"
#include "exchange/RowSource.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"

namespace {

// dbTabToTxtTab joins record values with its own "||" literal, so a change here must be made there
// too.
const QString kSeparator = QStringLiteral("||");
const QString kBreak = QStringLiteral("<br>");

qint64 rowCount(TPubDB &db, const QString &table)
{
    RowSource count(db, QStringLiteral("select count(*) from ") + table);
    return count.step() ? count.text(0).toLongLong() : 0;
}

} // namespace

// Adding total - 1 rounds up: 1 of 3 gives (100 + 2) / 3 = 34. So 100 can show before the last
// row, as 199 of 200 does. A total of zero gives 0 instead of a division by zero.
int percentDone(qint64 done, qint64 total)
{
    return total > 0 ? int((done * 100 + total - 1) / total) : 0;
}

QString progressFigure(int percent, int done, int total)
{
    return QStringLiteral("%1%[%2/%3]").arg(percent).arg(done).arg(total);
}

void dbTabToTxtTab(TPubDB &db, const QString &statement, const QString &table, ExportFile &out,
                   ExchangeProgress &progress)
{
    progress.setBar(0);
    out.writeLine(QStringLiteral("[table:") + table + QLatin1Char(']'));
    // Counted over the whole table, not over statement, so the figure reaches 100% only if
    // statement returns every row.
    const qint64 n = rowCount(db, table);
    // Read forward, row by row: a national table is never held whole.
    RowSource rows(db, statement);
    const int columns = rows.columnCount();
    // An empty table gets its two markers and no header line, which the reader reports as no data.
    if (n > 0) {
        // Rounded up, so at least 1 and usable as a divisor below. 250 rows give 349 / 100 = 3:
        // the bar moves on every third row and on the last.
        const qint64 step = (n + 99) / 100;
        QString line;
        for (int c = 0; c < columns; ++c) {
            if (c)
                line += kSeparator;
            line += rows.columnName(c);
        }
        out.writeLine(line);
        qint64 d = 0;
        while (rows.step()) {
            progress.checkStop();
            // Straight from the engine's bytes into the file's code page, one value after the other.
            for (int c = 0; c < columns; ++c) {
                if (c)
                    out.appendAscii("||");
                appendColumn(out, rows, c, true);
            }
            out.endLine();
            progress.processEvents();
            ++d;
            if (d % step == 0 || d == n) {
                const int p = percentDone(d, n);
                progress.setBar(p);
                progress.setFigure(progressFigure(p, int(d), int(n)));
            }
        }
    }
    out.writeLine(QStringLiteral("[tableend:") + table + QLatin1Char(']'));
}

bool ListExportTxt(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    return writeExportReported(fileName, [&](ExportFile &out) {
        for (const TableDef &t : tables::all()) {
            progress.setLabel(t.exportLabel);
            dbTabToTxtTab(db, exportSelect(t.name), t.name, out, progress);
        }
        progress.stopTimer();
    });
}

ImportCounts TxtTabToDbTab(ImportSession &session, const TableDef &table, const importtext::PieceDecoder &text,
                           ExchangeProgress &progress)
{
    // The file is cut in its bytes (line feeds taken out by the caller) and each line decoded by itself: the text
    // of a national file is never held whole.
    ImportCounts counts;
    // Offsets found through text.indexOf are used to slice this view, so both must count from the
    // same start.
    const QByteArrayView body = text.body();
    const QByteArray start = QByteArray("[table:") + table.name.toUtf8() + ']';
    const QString end = QStringLiteral("[tableend:") + table.name + QLatin1Char(']');
    const qsizetype at = text.indexOf(start, 0);
    if (at < 0) {
        counts.result = ResultAbsent;
        return counts;
    }
    const qsizetype from = at + start.size();
    // Searched from behind the start marker, so an end marker standing earlier in the file is not
    // taken.
    const qsizetype to = text.indexOf(end.toUtf8(), from);
    if (to < 0)
        warnMissingEndMarker(table, end);
    // Without its end marker a block is taken as empty.
    QByteArrayView block = to < 0 ? QByteArrayView() : body.sliced(from, to - from);
    // Dropping the last record's CR leaves CRs only between lines: "\rH\rA\rB\r" becomes
    // "\rH\rA\rB", whose three CRs give n = 2.
    if (block.endsWith('\r'))
        block.chop(1);
    // Line 0 is what follows the start marker on its line, line 1 the header, each further line a record.
    const qint64 n = qint64(block.count('\r')) - 1;
    // An empty block gives -1 and a lone header 0. Past this check the block has at least two CRs,
    // so both searches below succeed.
    if (n < 1) {
        counts.result = ResultNoData;
        return counts;
    }
    const qsizetype headerAt = block.indexOf('\r') + 1;
    qsizetype lineAt = block.indexOf('\r', headerAt) + 1;
    QStringList names;
    {
        const QString headerLine = text.decode(block.sliced(headerAt, lineAt - 1 - headerAt));
        for (QStringView name : QStringView(headerLine).split(kSeparator))
            names << name.toString();
    }
    // The first column is left out here and in the value loop, which starts at 1, so names and
    // values stay aligned.
    names.removeFirst();
    const ImportHeader header = importHeader(session.db(), table, names);

    const qint64 step = (n + 99) / 100;
    QList<QStringView> values;
    // Values with "<br>" are rewritten here; the others stay views into the line's text.
    std::vector<QString> rewritten;
    for (qint64 d = 1; d <= n; ++d) {
        progress.checkStop();
        // The last record has no CR after it any more and runs to the end of the block.
        const qsizetype lineEnd = d < n ? block.indexOf('\r', lineAt) : block.size();
        const QString line = text.decode(block.sliced(lineAt, lineEnd - lineAt));
        lineAt = lineEnd + 1;
        const QList<QStringView> fields = QStringView(line).split(kSeparator);
        // keyPosition counts from 1 and includes the dropped first field.
        if (fields.size() < table.keyPosition)
            throw AppError(QStringLiteral("%1第%2条数据只有%3项，缺少第%4项（%5），导入已停止。")
                               .arg(table.summaryTitle)
                               .arg(d)
                               .arg(fields.size())
                               .arg(table.keyPosition)
                               .arg(table.keyColumn));
        // The values are views into line and rewritten, so both must stay unchanged until
        // ImportRow returns.
        values.clear();
        rewritten.clear();
        rewritten.reserve(size_t(fields.size()));
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QStringView v = fields.at(i);
            if (v.contains(kBreak)) {
                // "a<br>b" comes back as a, CR LF, b, so a value exported with a lone CR returns
                // with CR LF.
                rewritten.push_back(v.toString().replace(kBreak, QStringLiteral("\r\n")));
                values << QStringView(rewritten.back());
            } else {
                values << v;
            }
        }
        ImportRow(session, table, header, values, counts, LogForm::WithDate);
        if (d % step == 0 || d >= n - 1) {
            const int p = percentDone(d, n);
            progress.setBar(p);
            progress.setFigure(progressFigure(p, int(d), int(n)));
        }
        progress.processEvents();
    }
    // The session may add to counts after ImportRow has returned, so the block is closed while
    // this local still exists.
    session.endBlock();
    return counts;
}

ImportReport getDataFromTxt(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    ImportReport report;
    QByteArray bytes = ReadWholeFile(fileName, &report.fileRead);
    // Line feeds are dropped wherever they stand, markers included; no character of the file holds the byte.
    bytes.removeIf([](char c) { return c == '\n'; });
    // Built after the removal, because the block reader treats CR alone as the line end.
    const importtext::PieceDecoder text(bytes);
    {
        ImportSession session(db);
        const auto &all = tables::all();
        for (size_t i = 0; i < all.size(); ++i) {
            progress.setBar(0);
            progress.setLabel(all[i].importLabel);
            report.counts[i] = TxtTabToDbTab(session, all[i], text, progress);
        }
        session.finish();
    }
    progress.stopTimer();
    Prompts::instance().information(importSummary(report.counts));
    return report;
}
