/*
 * Writes rows of text to a CSV file or an Excel workbook and reports a failed write as an AppError
 * that names the full path. Both writers take the same rows with the header first; CSV keeps the
 * cells as text, while the workbook turns cells of the chosen columns into numbers where they read
 * as such.
 */
#include "stats/TableExport.h"

#include "exchange/xls/WorkbookWriter.h"
#include "platform/AppError.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <cmath>

namespace stats {

namespace {

QString csvField(const QString &field)
{
    // Blanks at either end also call for quotes, so that a reader that trims bare fields keeps
    // them.
    const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
                       (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
    if (!quote)
        return field;
    QString f = field;
    // Quotes inside the field are doubled before the outer pair is added: a"b becomes "a""b".
    f.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + f + QLatin1Char('"');
}

QString cannotWrite(const QString &path)
{
    return QStringLiteral("无法写入文件 %1").arg(QFileInfo(path).absoluteFilePath());
}

} // namespace

void writeCsv(const QString &path, const QList<QStringList> &rows)
{
    QByteArray out("\xEF\xBB\xBF");
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &f : row)
            fields << csvField(f);
        out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw AppError(cannotWrite(path));
}

QString sheetNameFor(const QString &title)
{
    QString name = title;
    for (const QChar c : QStringLiteral(":\\/?*[]'"))
        name.replace(c, QLatin1Char('_'));
    name = name.trimmed().left(xls::MaxSheetNameChars);
    return name.isEmpty() ? QStringLiteral("统计") : name;
}

void writeXls(const QString &path, const QString &sheetName, const QList<QStringList> &rows, int firstNumberColumn)
{
    // The count includes the header, so it is held against the whole sheet limit, while the
    // message names the limit for data rows.
    if (rows.size() > xls::MaxRowsPerSheet)
        throw AppError(QStringLiteral("表格超过 %1 行，无法写入 Excel 文件").arg(xls::MaxDataRowsPerSheet));
    try {
        xls::WorkbookWriter writer;
        writer.beginSheet(sheetNameFor(sheetName));
        for (int r = 0; r < rows.size(); ++r) {
            std::vector<xls::Cell> cells;
            for (int c = 0; c < rows[r].size(); ++c) {
                bool ok = false;
                const double v = QLocale::c().toDouble(rows[r][c], &ok);
                cells.push_back(r > 0 && c >= firstNumberColumn && ok && std::isfinite(v) ? xls::Cell::fromNumber(v)
                                                                                         : xls::Cell::fromText(rows[r][c]));
            }
            writer.addRow(cells);
        }
        writer.finish(path);
    } catch (const std::runtime_error &) {
        throw AppError(cannotWrite(path));
    }
}

} // namespace stats
