#include "exchange/XlsxFile.h"

#include "db/RecordTables.h"
#include "exchange/DataFile.h"
#include "exchange/ExcelFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/ExportFile.h"
#include "exchange/WorkbookExport.h"
#include "exchange/xlsx/XlsxReader.h"
#include "exchange/xlsx/XlsxWriter.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

class XlsxSink : public SheetSink
{
public:
    explicit XlsxSink(const QString &folder) : book(folder) {}
    void beginSheet(const QString &name) override { book.beginSheet(name); }
    void addRow(const std::vector<xls::Cell> &cells) override { book.addRow(cells); }
    xlsx::XlsxWriter book;
};

// Copies the finished workbook into the export file, which puts it in place of the target when complete.
void copyInto(const QString &from, ExportFile &out)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(in.errorString());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            throw AppError(in.errorString());
        if (n == 0)
            break;
        out.writeBytes(QByteArrayView(chunk.constData(), n));
    }
}

ImportCounts xlsxTabToDbTab(ImportSession &session, xlsx::XlsxReader &book, const TableDef &table,
                            int importedBefore, ExchangeProgress &progress, NumericIdNumbers &numericIdNumbers)
{
    ImportCounts counts;
    progress.setBar(0);
    const int sheet = book.sheetIndex(table.name);
    if (sheet < 0) {
        counts.result = ResultAbsent;
        return counts;
    }
    // The used range counts from A1: the header's names stand in row 1 from column 2 on, and an empty sheet
    // imports nothing, with the result 0.
    ImportHeader header;
    int width = 0;
    qsizetype idCell = -1; // the row's cell of the ID number
    QList<QStringView> values;
    // Values that stripping alone does not give (a line break made CR LF), one place for each column.
    std::vector<QString> built;
    const bool read = book.readRows(sheet, [&](int r, const xlsx::Row &cells, int rowsHint) {
        if (r == 1) {
            width = int(cells.size());
            // A narrower sheet is tested for duplicates on the identity columns it has.
            header = importHeader(session.db(), table, cells.toStringList().mid(1), width);
            const qsizetype id = NumericIdNumbers::position(header);
            idCell = id < 0 ? -1 : id + 1;
            return true;
        }
        progress.checkStop();
        const int total = rowsHint - 1;
        progress.setBar(total > 0 ? std::min(100, percentDone(r - 1, total)) : 0);
        progress.setFigure(QString::number(r - 1) + QLatin1Char('/') +
                           (total > 0 ? QString::number(total) : QStringLiteral("?")));
        values.clear();
        // A row reaching past the header keeps its extra values, and the rules refuse it for them.
        const int n = std::max(width, int(cells.size()));
        if (built.size() < size_t(n))
            built.resize(size_t(n));
        for (int c = 1; c < n; ++c)
            values << (c < cells.size() ? workbookCellValue(cells.cell(c), built[size_t(c)]) : QStringView());
        const bool numberId = idCell > 0 && idCell < cells.size() && cells.isNumber(idCell);
        ImportRow(session, table, header, values, counts, LogForm::WithoutDate, numericIdNumbers.tallyOf(numberId));
        progress.processEvents();
        return true;
    });
    if (!read) {
        // A fault further on in the sheet: what came before it is in, and the operator is told how much.
        session.finish();
        throw AppError(QStringLiteral("Excel工作簿（.xlsx）有误，导入已停止：%1。本次已导入%2条数据（已保存），"
                                      "其后的数据未导入。")
                           .arg(book.errorString())
                           .arg(importedBefore + counts.imported));
    }
    session.endBlock();
    return counts;
}

} // namespace

bool ListExportXlsx(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    const WorkbookFormat format{xlsx::MaxDataRowsPerSheet, xls::MaxCellChars, QStringLiteral("Excel工作表"),
                                QStringLiteral(".xlsx")};
    // The workbook is made in a temporary folder first; only a complete one goes to the export-file writer, so a
    // refusal or a failure leaves an earlier file of that name as it was.
    QTemporaryDir work;
    std::unique_ptr<XlsxSink> sink;
    try {
        if (!work.isValid())
            throw AppError(QStringLiteral("无法建立临时文件夹：") + work.errorString());
        sink = std::make_unique<XlsxSink>(work.path());
        const QString refusal = exportSheets(db, *sink, format, &progress);
        if (!refusal.isEmpty()) {
            Prompts::instance().warning(refusal);
            return false;
        }
        sink->book.finish();
    } catch (const ExchangeCancelled &) {
        throw; // the command says so; nothing was written
    } catch (const AppError &e) {
        Prompts::instance().information(QStringLiteral("输出文件出错！") + e.text());
        return false;
    }
    return writeExportReported(fileName, [&](ExportFile &out) { copyInto(sink->book.path(), out); });
}

ImportReport getDataFromXlsx(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    ImportReport report;
    xlsx::XlsxReader book;
    if (!book.open(fileName)) {
        Prompts::instance().warning(QStringLiteral("无法导入Excel工作簿（.xlsx）%1：%2。未导入任何数据。")
                                        .arg(fileName, book.errorString()));
        return report;
    }
    report.fileRead = true;
    NumericIdNumbers numericIdNumbers;
    {
        ImportSession session(db);
        const auto &all = tables::all();
        for (size_t i = 0; i < all.size(); ++i) {
            progress.setBar(0);
            progress.setLabel(all[i].workbookLabel);
            int before = 0;
            for (size_t k = 0; k < i; ++k)
                before += report.counts[k].imported;
            report.counts[i] = xlsxTabToDbTab(session, book, all[i], before, progress, numericIdNumbers);
        }
        session.finish();
    }
    numericIdNumbers.warn();
    Prompts::instance().information(importSummary(report.counts));
    return report;
}
