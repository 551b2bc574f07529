/*
 * Writes the record tables to an .xls workbook and imports them from one. On export, exportSheets
 * pushes names and rows through XlsSink into a writer in memory, and the target file is touched
 * last, by finish(). On import the workbook is opened whole, then the tables are taken in turn
 * through one ImportSession, a sheet being found by its table name and its values matched to
 * columns by the header row. Cell text is stripped and its line breaks unified before ImportRow
 * gets it. ID numbers taken from number cells are tallied on the way and reported once the session
 * has ended.
 */
#include "exchange/ExcelFile.h"

#include "db/RecordTables.h"
#include "db/ShortDate.h"
#include "db/TPubDB.h"
#include "exchange/DataFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/WorkbookExport.h"
#include "exchange/xls/WorkbookReader.h"
#include "exchange/xls/WorkbookWriter.h"
#include "platform/Prompts.h"

#include <QDir>
#include <optional>

#include <vector>

namespace {

// What is wrong with a workbook that cannot be read, in the operator's words; the reader's own reason follows
// where it says more than the words do.
QString openFailed(const QString &fileName, const xls::WorkbookReader &book)
{
    using E = xls::WorkbookReader::ReadError;
    const QString file = QDir::toNativeSeparators(fileName);
    QString what;
    bool withReason = false;
    switch (book.readError()) {
    case E::Missing:
        what = QStringLiteral("找不到Excel文件%1。").arg(file);
        break;
    case E::Folder:
        what = QStringLiteral("无法导入%1：这是一个文件夹，不是文件。请选择要导入的数据文件。").arg(file);
        break;
    case E::CannotOpen:
        what = QStringLiteral("无法打开Excel文件%1：没有读取权限，或文件正被另一个程序独占。").arg(file);
        withReason = true;
        break;
    case E::TooLarge:
        // MaxInputBytes is in bytes; shifting right by 20 divides by 1048576, so the message shows
        // whole megabytes.
        what = QStringLiteral("Excel文件%1超过%2MB，不是本程序的交换文件。")
                   .arg(file)
                   .arg(xls::WorkbookReader::MaxInputBytes >> 20);
        break;
    case E::OutOfMemory:
        what = QStringLiteral("内存不足，无法读入Excel文件%1。").arg(file);
        break;
    case E::NotWorkbook:
        what = QStringLiteral("%1不是Excel 97-2003工作簿（.xls）文件。").arg(file);
        break;
    case E::OldFormat:
        what = QStringLiteral("%1是Excel 97-2003以前的格式（如Excel 5.0/95），请在Excel中另存为“Excel 97-2003 工作簿”后再导入。")
                   .arg(file);
        break;
    case E::Encrypted:
        what = QStringLiteral("%1设有打开密码，请在Excel中取消密码后再导入。").arg(file);
        break;
    // None shares the text for damage, so a failed open that recorded no kind of error still gives
    // a full sentence.
    case E::Damaged:
    case E::None:
        what = QStringLiteral("Excel文件%1已损坏，无法读取。").arg(file);
        withReason = true;
        break;
    }
    // The reader's reason goes in full-width brackets, and an empty one leaves no empty brackets
    // behind.
    if (withReason && !book.errorString().isEmpty())
        what += QStringLiteral("（") + book.errorString() + QStringLiteral("）");
    return what + QStringLiteral("未导入任何数据。");
}

// Adapter that lets exportSheets, which knows only SheetSink, fill an .xls writer. ListExport
// keeps it on its stack and calls finish() on the book itself, since that step is not part of the
// two calls forwarded here.
class XlsSink : public SheetSink
{
public:
    void beginSheet(const QString &name) override { book.beginSheet(name); }
    void addRow(const std::vector<xls::Cell> &cells) override { book.addRow(cells); }
    // The writer holds the workbook in memory until finish(), which writes a temporary file and renames it over
    // the target only when it is complete.
    xls::WorkbookWriter book;
};

// The .xls export shows no progress of its own: of the screen's progress it only asks whether to stop.
class StopOnly : public ExchangeProgress
{
public:
    // Holds a reference, so the wrapped progress must outlive this object.
    explicit StopOnly(ExchangeProgress &progress) : m_progress(progress) {}
    void checkStop() override { m_progress.checkStop(); }

private:
    ExchangeProgress &m_progress;
};

} // namespace

QStringView stripBlanks(QStringView text)
{
    // Drops everything up to U+0020 plus the control characters U+007F to U+009F. The ideographic
    // space U+3000 is a separator above that range and stays.
    const auto strip = [](QChar c) { return c.unicode() <= 0x20 || c.category() == QChar::Other_Control; };
    qsizetype from = 0, to = text.size();
    while (from < to && strip(text.at(from)))
        ++from;
    while (to > from && strip(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QStringView workbookCellValue(QStringView text, QString &storage)
{
    const QStringView stripped = stripBlanks(text);
    if (!stripped.contains(QLatin1Char('\n')))
        return stripped;
    // resize(0) keeps the capacity, so a caller that passes the same storage for many cells seldom
    // allocates. The 8 spare units leave room for the added CRs of a value with up to eight lone
    // LFs.
    storage.resize(0);
    storage.reserve(stripped.size() + 8);
    for (qsizetype i = 0; i < stripped.size(); ++i) {
        const QChar c = stripped.at(i);
        // A LF gets a CR unless one stands before it: "a", LF, "b" becomes "a", CR, LF, "b", while
        // an existing CR LF is copied unchanged and not doubled. The test for i == 0 keeps the
        // look back inside the text.
        if (c == QLatin1Char('\n') && (i == 0 || stripped.at(i - 1) != QLatin1Char('\r')))
            storage += QLatin1Char('\r');
        storage += c;
    }
    return storage;
}

QString workbookCellValue(QStringView text)
{
    QString storage;
    const QStringView value = workbookCellValue(text, storage);
    // Equal pointers mean the value was built in storage, which is then returned without another
    // copy. Otherwise the view points into the caller's text and is copied, so the result does not
    // depend on that text staying alive.
    return value.data() == storage.constData() ? storage : value.toString();
}

QString numericIdNumbersWarning(int count)
{
    return QStringLiteral("导入的数据中有%1个身份证号码在Excel文件中是数字单元格（如1.1010519491231E+17）。"
                          "Excel的数字只保留15位有效数字，这些号码的末几位在文件中已经丢失，已按文件中的数值导入，不可信；"
                          "请在宗教教职人员界面逐条核对改正。")
        .arg(count);
}

qsizetype NumericIdNumbers::position(const ImportHeader &header)
{
    return header.columns.indexOf(QStringLiteral("sfzhm"));
}

void NumericIdNumbers::warn() const
{
    if (m_count > 0)
        Prompts::instance().warning(numericIdNumbersWarning(m_count));
}

// The steps run from harmless to final: gather the sheets in memory, stop with a message on a
// refusal, then write the file. The result tells the caller whether the file was written; the
// message has been shown by then.
bool ListExport(TPubDB &db, const QString &fileName, const WorkbookLimits &limits, ExchangeProgress *progress)
{
    const WorkbookFormat format{limits.dataRows, limits.cellChars, QStringLiteral("Excel 97-2003工作表"),
                                QStringLiteral(".xls")};
    XlsSink sink;
    // Built only when the caller gave a progress, so that exportSheets gets a null pointer
    // otherwise. It lives on the stack until the export is over.
    std::optional<StopOnly> stopOnly;
    if (progress)
        stopOnly.emplace(*progress);
    // Called outside the try block below, so a stop by the operator or a database error passes
    // straight to the caller and is not reported as a failed output file.
    const QString refusal = exportSheets(db, sink, format, stopOnly ? &*stopOnly : nullptr);
    if (!refusal.isEmpty()) {
        Prompts::instance().warning(refusal);
        return false;
    }
    try {
        sink.book.finish(fileName);
    } catch (const std::exception &) {
        Prompts::instance().information(QStringLiteral("输出文件出错！"));
        return false;
    }
    Prompts::instance().information(QStringLiteral("输出文件成功！"));
    return true;
}

ImportCounts excelTabToDbTab(ImportSession &session, const xls::WorkbookReader &book, const TableDef &table,
                             int headerRow, ExchangeProgress &progress, NumericIdNumbers *numericIdNumbers)
{
    ImportCounts counts;
    progress.setBar(0);
    // A workbook without this sheet is no error: the table is marked absent, and getDataFromExcel
    // goes on to the next one.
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
    // Column 1 is the id and is left out, so names[0] belongs to sheet column 2. The row loop
    // below starts at 2 as well; both must keep the same offset or values land in the wrong
    // columns.
    for (int c = 2; c <= columns; ++c)
        names << sheet->cellText(headerRow, c);
    // A narrower sheet is tested for duplicates on the identity columns it has.
    const ImportHeader header = importHeader(session.db(), table, names, columns);
    // The sheet column of the ID number, 0 when the sheet has none.
    const int idColumn = int(NumericIdNumbers::position(header)) + 2;

    QStringList values;
    // A sheet with just its header gives no pass here and leaves the counts as they began. For a
    // header in row 1 and rows = 4, r runs from 2 to 4 and the figure shows 1/3, 2/3, 3/3.
    for (int r = headerRow + 1; r <= rows; ++r) {
        progress.checkStop();
        progress.setBar(percentDone(r - 1, rows - 1));
        progress.setFigure(QString::number(r - 1) + QLatin1Char('/') + QString::number(rows - 1));
        values.clear();
        for (int c = 2; c <= columns; ++c)
            values << workbookCellValue(sheet->cellText(r, c));
        // A missing ID column gives position -1 and so idColumn 1, which fails the test for 2;
        // position 0 gives sheet column 2. The cell's kind is asked here because the text in
        // values no longer tells a number from typed digits.
        const bool numberId = idColumn >= 2 && sheet->cell(r, idColumn).kind == xls::Cell::Number;
        ImportRow(session, table, header, values, counts, LogForm::WithoutDate,
                  numericIdNumbers ? numericIdNumbers->tallyOf(numberId) : nullptr);
        progress.processEvents();
    }
    session.endBlock();
    return counts;
}

ImportReport getDataFromExcel(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    ImportReport report;
    xls::WorkbookReader book;
    // The whole workbook is read and checked here: a damaged file is refused before any row is imported.
    if (!book.open(fileName)) {
        Prompts::instance().warning(openFailed(fileName, book));
        return report;
    }
    report.fileRead = true;
    // Declared outside the session's block because ImportRow is handed a pointer to its count,
    // which may be raised as late as when a batch is stored. It must therefore outlive the
    // session.
    NumericIdNumbers numericIdNumbers;
    {
        // One session serves all the tables. An exception from a sheet skips finish(), the warning
        // and the summary, and leaves through the session's destructor.
        ImportSession session(db);
        const auto &all = tables::all();
        // The index ties report.counts to the order of tables::all(), which importSummary relies
        // on being given.
        for (size_t i = 0; i < all.size(); ++i) {
            progress.setBar(0);
            progress.setLabel(all[i].workbookLabel);
            report.counts[i] = excelTabToDbTab(session, book, all[i], 1, progress, &numericIdNumbers);
        }
        session.finish();
    }
    // Read after finish(), when rows still waiting in a batch have been settled and the count is
    // final.
    numericIdNumbers.warn();
    Prompts::instance().information(importSummary(report.counts));
    return report;
}
