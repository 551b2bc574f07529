// The Excel exchange workbook: the round trip through the exchange commands, the typed cells of the export, the
// refusal of tables and values that a sheet cannot hold, and the import's used-range rules, trimming, progress,
// narrower sheets and unreadable files.
#include "BothEnginesTest.h"

#include "db/AppShared.h"
#include "db/PgConnection.h"
#include "exchange/Commands.h"
#include "exchange/ExcelFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/xls/WorkbookReader.h"
#include "exchange/xls/WorkbookWriter.h"

#include <QDir>

#include <functional>
#include <sqlite3.h>

using xls::Cell;
// Makes Cell storable in a QVariant, which addColumn<Cell> and QFETCH(Cell, ...) need in
// valuesAsTheImportTakesThem. The macro specialises a Qt template, so it has to stand at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(xls::Cell)

namespace {

const TableDef &clergy()
{
    return tables::byName(QStringLiteral("zjry"));
}

// One sheet of a hand-made workbook. Nothing here adds a header, so the caller passes it as the
// first row; with no rows at all the sheet is begun and left blank, which some cases want.
struct SheetContent
{
    QString name;
    std::vector<std::vector<Cell>> rows;
};

// Builds a workbook directly with the writer, bypassing the export, so that a case can hand the
// import cells and layouts the export itself would not produce. The rows go to the sheet begun
// last, and finish comes once, after the last sheet.
void writeBook(const QString &path, const std::vector<SheetContent> &sheets)
{
    xls::WorkbookWriter w;
    for (const SheetContent &s : sheets) {
        w.beginSheet(s.name);
        for (const auto &r : s.rows)
            w.addRow(r);
    }
    w.finish(path);
}

// The first `width` column names of a table, id first, as the export writes them into row 1.
std::vector<Cell> headerCells(const TableDef &t, int width = -1)
{
    std::vector<Cell> row;
    // The id counts towards the width, because row.size() is the number of cells taken so far: a
    // width of 8 gives id and seven data columns. A negative width takes every column.
    for (const QString &name : t.allColumnNames())
        if (width < 0 || int(row.size()) < width)
            row.push_back(Cell::fromText(name));
    return row;
}

// A clergy row in the export's layout: the identity of a 西湖区 Buddhist, the given values over it, every other
// column empty; cut to `width` cells.
std::vector<Cell> clergyRow(int id, const QMap<QString, Cell> &values, int width = -1)
{
    // These defaults match clergyRecord for 西湖区 in every identity column but the name, so a row
    // built from them can meet such a stored record as a duplicate.
    QMap<QString, Cell> v{{QStringLiteral("jiaobie"), Cell::fromText(QStringLiteral("佛教"))},
                          {QStringLiteral("paibie"), Cell::fromText(QStringLiteral("汉传佛教"))},
                          {QStringLiteral("sheng"), Cell::fromText(QStringLiteral("浙江省"))},
                          {QStringLiteral("shi"), Cell::fromText(QStringLiteral("杭州市"))},
                          {QStringLiteral("xian"), Cell::fromText(QStringLiteral("西湖区"))},
                          {QStringLiteral("xingming"), Cell::fromText(QStringLiteral("张三"))},
                          {QStringLiteral("sfzhm"), Cell::fromText(QStringLiteral("330106198001011234"))}};
    // A given value replaces the default of the same column. A key that is no column of the table
    // has no effect, since the loop below looks up only the table's own columns.
    for (auto it = values.begin(); it != values.end(); ++it)
        v[it.key()] = it.value();
    // The id is placed before the loop, so the first data column is tested against a size of 1: a
    // width of 15 leaves room for 14 data columns. A column without a value gets a default Cell,
    // which is an empty one.
    std::vector<Cell> row{Cell::fromNumber(id)};
    for (const ColumnDef &c : clergy().columns)
        if (width < 0 || int(row.size()) < width)
            row.push_back(v.value(c.name));
    return row;
}

// A record to store before an import. Its name is 李四 where clergyRow has 张三, so a row that is
// still skipped as its duplicate shows that the name takes no part in the duplicate test.
QList<QPair<QString, QString>> clergyRecord(const QString &county, const QString &id)
{
    return {{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
            {QStringLiteral("paibie"), QStringLiteral("汉传佛教")},
            {QStringLiteral("sheng"), QStringLiteral("浙江省")},
            {QStringLiteral("shi"), QStringLiteral("杭州市")},
            {QStringLiteral("xian"), county},
            {QStringLiteral("xingming"), QStringLiteral("李四")},
            {QStringLiteral("sfzhm"), id}};
}

// Records what the import shows, in order.
class RecordingProgress : public ExchangeProgress
{
public:
    // One list for all kinds of call, so that a comparison checks the order between labels, bars,
    // figures and event processing as well as their values.
    QStringList events;
    void setLabel(const QString &t) override { events << QStringLiteral("label ") + t; }
    void setBar(int p) override { events << QStringLiteral("bar %1").arg(p); }
    void setFigure(const QString &t) override { events << QStringLiteral("figure ") + t; }
    void processEvents() override { events << QStringLiteral("events"); }
};

} // namespace

// Every case runs on both engines (BothEnginesTest).
class TestExcelFile : public BothEnginesTest
{
    Q_OBJECT

    bool onServer() const { return !f->db->server().isEmpty(); }
    // Runs an exchange command on the fixture's database.
    exchange::Outcome command(const std::function<exchange::Outcome(AppShared &)> &run)
    {
        // The commands work on an AppShared that holds the database, so the fixture's database is
        // moved into one for the call. While run executes, the callback has to use the AppShared
        // it receives and not f->db.
        AppShared shared;
        shared.PubDB = std::move(f->db);
        const exchange::Outcome outcome = run(shared);
        // The database goes back before the outcome is returned, because the checks that follow a
        // command read the tables through f->db again.
        f->db = std::move(shared.PubDB);
        return outcome;
    }
    // Calls the import function itself instead of the exchange command, so the cases see its
    // report and its messages directly. Each call writes the same in.xls in the fixture's folder;
    // a second call in one case replaces the first book.
    ImportReport importBook(const std::vector<SheetContent> &sheets)
    {
        const QString path = f->path(QStringLiteral("in.xls"));
        writeBook(path, sheets);
        ExchangeProgress progress;
        return getDataFromExcel(*f->db, path, progress);
    }
    // The first information message shown so far, or an empty string if there is none, so a
    // missing summary fails the comparison instead of reading past the list. After an earlier
    // import the prompts must be cleared first, or the old summary is returned.
    QString summary() const { return f->prompts->texts(ScriptedPrompts::Information).value(0); }
    void fillRows(const QString &table, int rows)
    {
        // One recursive statement counts from 1 to the wanted number and is accepted by both
        // engines, which keeps 65,536 records affordable. The counter gives every record its own
        // xian (x1, x2, ...), so no two share an identity. The first select has no condition, so
        // even a count of 0 would insert one record: pass at least 1.
        const QString sql =
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into %2 (jiaobie, xian) select '佛教', 'x' || i from n")
                .arg(rows)
                .arg(table);
        if (pg::Connection *server = f->db->serverConnection())
            server->exec(sql);
        else
            QCOMPARE(sqlite3_exec(f->db->handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }

private slots:

    // Stores awkward values, exports them twice through the command, checks the cells of the file,
    // empties the tables and imports the file again. The records read back must equal those taken
    // before the export.
    void roundTripKeepsEveryValue()
    {
        // The import trims the ends of a text and turns a lone LF into CR LF. The indentation
        // inside the memo and the CR LF pairs already there must pass through both steps
        // unchanged.
        const QString memo = QStringLiteral("第一行\r\n第二行\r\n  缩进的第三行");
        // U+20000 is not in GBK and takes two UTF-16 code units, so a conversion through the
        // Chinese code page or a cut between the two halves would show up here.
        const QString outsideGbk = QString::fromUcs4(U"释\U00020000明");
        // Several of these values break if they are written as numbers: the postal code would lose
        // its leading zero, and the 18-digit ID number would lose its last digits, as Excel keeps
        // 15.
        f->insert(QStringLiteral("zjry"), {{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
                                           {QStringLiteral("paibie"), QStringLiteral("汉传佛教")},
                                           {QStringLiteral("sheng"), QStringLiteral("浙江省")},
                                           {QStringLiteral("shi"), QStringLiteral("杭州市")},
                                           {QStringLiteral("xian"), QStringLiteral("西湖区")},
                                           {QStringLiteral("xingming"), outsideGbk},
                                           {QStringLiteral("jiaoming"), QString()},
                                           {QStringLiteral("csny"), QStringLiteral("1960-03-01")},
                                           {QStringLiteral("sfzhm"), QStringLiteral("110101196003011234")},
                                           {QStringLiteral("yzbm"), QStringLiteral("012345")},
                                           {QStringLiteral("zjttrzqk"), memo},
                                           {QStringLiteral("record_date"), QStringLiteral("2024-05-06 13:45:30")},
                                           {QStringLiteral("uqid"), QStringLiteral("00-1A-2B-3C-4D-5E")}});
        // The apostrophe checks the quoting of values in the import's insert statements, the final
        // X is a valid ID check character, and the telephone text looks like a number in
        // scientific notation but must stay the text it is.
        f->insert(QStringLiteral("zjry"), {{QStringLiteral("jiaobie"), QStringLiteral("道教")},
                                           {QStringLiteral("xingming"), QStringLiteral("O'Brien 张")},
                                           {QStringLiteral("sfzhm"), QStringLiteral("44010619851212001X")},
                                           {QStringLiteral("dianhua"), QStringLiteral("1.1E+17")}});
        // This date lies before 1 January 1900, the first day of Excel's usual date system, and
        // still has to come back as the same value.
        f->insert(QStringLiteral("zjcs"), {{QStringLiteral("csmc"), QStringLiteral("灵隐寺")},
                                           {QStringLiteral("record_date"), QStringLiteral("1899-12-31")}});
        // The longest value a cell holds.
        f->insert(QStringLiteral("zjtt"), {{QStringLiteral("mingcheng"), QString(xls::MaxCellChars, QChar(0x4F1A))}});
        // The records of each table in the order of tables::all(), taken before the export. Index
        // 2 is zjtt, the organisations, which the server branch below relies on.
        QList<QStringList> before[4];
        for (int i = 0; i < 4; ++i)
            before[i] = f->records(tables::all()[size_t(i)].name);

        const QString path = f->path(QStringLiteral("out.xls"));
        ExchangeProgress progress;
        // An existing file is replaced once the overwrite question is answered, and a second export in the run
        // works as the first.
        f->writeBytes(QStringLiteral("out.xls"), "an older file");
        for (int round = 0; round < 2; ++round)
            QCOMPARE(command([&](AppShared &s) { return exchange::exportTo(s, path, progress); }),
                     exchange::Outcome::Done);
        // Because of the older file written above, the first round asks the overwrite question as
        // well; both rounds therefore show the same pair of messages.
        QCOMPARE(f->prompts->texts(),
                 QStringList({QStringLiteral("文件已经存在，是否覆盖？"), QStringLiteral("输出文件成功！"),
                              QStringLiteral("文件已经存在，是否覆盖？"), QStringLiteral("输出文件成功！")}));
        // The exported workbook is the only file left in the folder, so neither round leaves a
        // temporary file behind.
        QCOMPARE(QDir(f->dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.xls")});

        // The layout: sheets in exchange order, row 1 the column names, typed cells.
        xls::WorkbookReader book;
        QVERIFY2(book.open(path), qPrintable(book.errorString()));
        QCOMPARE(book.sheetNames(), QStringList({QStringLiteral("zjry"), QStringLiteral("zjcs"), QStringLiteral("zjtt"),
                                                 QStringLiteral("zjyx")}));
        const auto *ry = book.sheet(QStringLiteral("zjry"));
        const QStringList names = clergy().allColumnNames();
        QCOMPARE(ry->columnCount(), names.size());
        // The header and the two clergy records.
        QCOMPARE(ry->rowCount(), 3);
        // The reader counts rows and columns from 1, the name list from 0.
        for (int c = 1; c <= names.size(); ++c)
            QCOMPARE(ry->cellText(1, c), names[c - 1]);
        // Finds a cell by its column name. The added 1 turns the list index into the reader's
        // column number; row 2 is the first record, as row 1 holds the names.
        const auto at = [&](int row, const QString &column) { return ry->cell(row, int(names.indexOf(column)) + 1); };
        QCOMPARE(at(2, QStringLiteral("id")).kind, Cell::Number);
        QCOMPARE(at(2, QStringLiteral("sfzhm")), Cell::fromText(QStringLiteral("110101196003011234")));
        QCOMPARE(at(2, QStringLiteral("yzbm")), Cell::fromText(QStringLiteral("012345")));
        QCOMPARE(at(2, QStringLiteral("csny")), Cell::fromDate(QDate(1960, 3, 1)));
        QCOMPARE(at(2, QStringLiteral("record_date")), Cell::fromDate(QDate(2024, 5, 6), QTime(13, 45, 30)));
        QCOMPARE(at(3, QStringLiteral("dianhua")), Cell::fromText(QStringLiteral("1.1E+17")));
        // The second clergy record has no birth date, and the export leaves its cell empty instead
        // of writing a blank text or a zero date.
        QCOMPARE(at(3, QStringLiteral("csny")).kind, Cell::Empty);
        const auto *yx = book.sheet(QStringLiteral("zjyx"));
        // No record was stored in zjyx. The export still creates its sheet but writes no column
        // names into it, and the reader reports such a sheet as one empty cell.
        QCOMPARE(yx->rowCount(), 1);
        QCOMPARE(yx->columnCount(), 1);
        QCOMPARE(yx->cell(1, 1).kind, Cell::Empty);

        // Without this the import would meet the exported records themselves and skip them as
        // duplicates.
        for (const TableDef &t : tables::all())
            f->db->execOrThrow(QStringLiteral("delete from ") + t.name);
        f->prompts->clear();
        const exchange::Outcome imported =
            command([&](AppShared &s) { return exchange::importFrom(s, path, progress); });
        if (onServer()) {
            // The server's identity index holds some 2,600 bytes of identity texts in one entry: the import
            // refuses the organisation of the longest name alone, and the rest comes back as on the embedded
            // database.
            QCOMPARE(imported, exchange::Outcome::Failed);
            const QStringList shown = f->prompts->texts();
            QCOMPARE(shown.size(), 2);
            // The refused insert shows its statement first; the summary still follows, counting 0
            // organisations and the other tables in full.
            QVERIFY(shown[0].startsWith(QStringLiteral("insert into zjtt (jiaobie,")));
            QCOMPARE(shown[1], QStringLiteral("\r宗教教职人员信息采集表成功导入2条数据\r宗教活动场所信息采集表成功导入1条数据"
                                              "\r宗教团体信息采集表成功导入0条数据\r宗教院校信息采集表成功导入0条数据"));
            // The one organisation was refused, so its table is expected to be empty in the
            // comparison at the end.
            before[2].clear();
        } else {
            QCOMPARE(imported, exchange::Outcome::Done);
            QCOMPARE(f->prompts->texts(), QStringList{QStringLiteral("\r宗教教职人员信息采集表成功导入2条数据"
                                                                     "\r宗教活动场所信息采集表成功导入1条数据"
                                                                     "\r宗教团体信息采集表成功导入1条数据"
                                                                     "\r宗教院校信息采集表成功导入0条数据")});
        }
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f->records(tables::all()[size_t(i)].name), before[i]);
    }

    void exportRefusesWhatASheetCannotHold_data()
    {
        QTest::addColumn<int>("venues");    // records put into zjcs
        QTest::addColumn<QString>("value"); // the address (dizhi) of the first venue
        QTest::addColumn<qint64>("rowLimit");
        QTest::addColumn<QStringList>("refusal"); // pieces of the refusal; empty: the export is written

        // The refusal has to name the table by title and name, give the number of records and the
        // limit, and point to the data file as the other way out.
        const QStringList tooMany{QStringLiteral("宗教活动场所信息采集表（zjcs）"), QStringLiteral("65536条"),
                                  QStringLiteral("65535条"), QStringLiteral("数据文件(.dat)")};
        // An .xls sheet has 65,536 rows and the header takes one, which leaves 65,535 for records:
        // 65,536 records are one too many.
        QTest::newRow("one record more than a sheet holds")
            << 65536 << QString() << qint64(xls::MaxDataRowsPerSheet) << tooMany;
        // The limit itself is still accepted. Passing a limit of 3 tests the boundary without
        // filling a whole sheet.
        QTest::newRow("as many records as the limit") << 3 << QString() << qint64(3) << QStringList();
        // The server's rows come a few thousand at a time: every one of them reaches the sheet.
        QTest::newRow("records of several fetches") << 4500 << QString() << qint64(xls::MaxDataRowsPerSheet) << QStringList();
        QTest::newRow("one over the limit")
            << 4 << QString() << qint64(3) << QStringList{QStringLiteral("4条"), QStringLiteral("3条")};
        // 32,767 characters is the most a cell holds, so this row and the next too-long one lie on
        // either side of that limit.
        QTest::newRow("the longest value") << 1 << QString(32767, QLatin1Char('a')) << qint64(10) << QStringList();
        const QStringList tooLong{QStringLiteral("宗教活动场所信息采集表（zjcs）第1条数据的dizhi"),
                                  QStringLiteral("32768个字符"), QStringLiteral("32767个字符"),
                                  QStringLiteral("数据文件(.dat)")};
        QTest::newRow("one character too long") << 1 << QString(32768, QLatin1Char('a')) << qint64(10) << tooLong;
        // Excel counts UTF-16 code units: 16,384 characters outside the basic plane are 32,768 of them.
        QString wide;
        // Each character appended is a surrogate pair, so the string's size() ends at 16,384 x 2 =
        // 32,768, one over the cell limit, and the refusal must quote that figure.
        for (int i = 0; i < 16384; ++i)
            wide += QString::fromUcs4(U"\U00020000");
        QTest::newRow("too long in code units") << 1 << wide << qint64(10) << tooLong;
    }

    // Runs ListExport with the row's limit over an existing file and checks either the written
    // sheet or a refusal that changes nothing on disk.
    void exportRefusesWhatASheetCannotHold()
    {
        QFETCH(int, venues);
        QFETCH(QString, value);
        QFETCH(qint64, rowLimit);
        QFETCH(QStringList, refusal);
        fillRows(QStringLiteral("zjcs"), venues);
        // The value is put between quotes in the statement as it stands, so the test data must not
        // contain an apostrophe. An empty value leaves the address as fillRows left it.
        if (!value.isEmpty())
            f->db->execOrThrow(QStringLiteral("update zjcs set dizhi = '%1' where id = 1").arg(value));
        // Known contents to compare with afterwards: a refused export has to leave an earlier file
        // as it was.
        f->writeBytes(QStringLiteral("out.xls"), "an earlier export");
        WorkbookLimits limits;
        limits.dataRows = rowLimit;

        const bool written = ListExport(*f->db, f->path(QStringLiteral("out.xls")), limits);

        const QStringList shown = f->prompts->texts();
        // A single message although out.xls exists: ListExport does not ask about overwriting, the
        // question belongs to the export command used in the round trip.
        QCOMPARE(shown.size(), 1);
        if (refusal.isEmpty()) {
            QVERIFY(written);
            QCOMPARE(shown[0], QStringLiteral("输出文件成功！"));
            xls::WorkbookReader book;
            QVERIFY2(book.open(f->path(QStringLiteral("out.xls"))), qPrintable(book.errorString()));
            // One row for the column names and one for each record, so 4,500 records make 4,501
            // rows. A lost fetch would lower the count.
            QCOMPARE(book.sheet(QStringLiteral("zjcs"))->rowCount(), venues + 1);
            return;
        }
        QVERIFY(!written);
        QCOMPARE(f->prompts->shown[0].kind, ScriptedPrompts::Warning);
        for (const QString &piece : refusal)
            QVERIFY2(shown[0].contains(piece), qPrintable(shown[0]));
        // The earlier file is unchanged byte for byte, and the next check shows that no
        // half-written workbook lies next to it.
        QCOMPARE(f->readBytes(f->path(QStringLiteral("out.xls"))), QByteArray("an earlier export"));
        QCOMPARE(QDir(f->dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.xls")});
    }

    // The target folder does not exist, so the save fails after the records have been accepted.
    // The message is the whole text, with no path or system error added.
    void failedSaveShowsTheBareMessage()
    {
        f->insert(QStringLiteral("zjcs"), {{QStringLiteral("csmc"), QStringLiteral("灵隐寺")}});
        QVERIFY(!ListExport(*f->db, f->path(QStringLiteral("no-such-folder/out.xls"))));
        QCOMPARE(f->prompts->texts(), QStringList{QStringLiteral("输出文件出错！")});
    }

    void missingAndEmptySheets()
    {
        const TableDef &tt = tables::byName(QStringLiteral("zjtt"));
        // Four kinds of sheet in one book: zjry has a record, zjcs is missing, zjtt is blank, and
        // zjyx has only a header, here even that of another table. Only the missing sheet is
        // reported as not existing; the other two count 0 records, and none of them stops the
        // import.
        const ImportReport report = importBook({{QStringLiteral("zjry"), {headerCells(clergy()), clergyRow(7, {})}},
                                                {QStringLiteral("zjtt"), {}},
                                                {QStringLiteral("zjyx"), {headerCells(tt)}}});
        QVERIFY(report.fileRead);
        QCOMPARE(summary(), QStringLiteral("\r宗教教职人员信息采集表成功导入1条数据"
                                           "\r宗教活动场所信息采集表不存在"
                                           "\r宗教团体信息采集表成功导入0条数据"
                                           "\r宗教院校信息采集表成功导入0条数据"));
        QCOMPARE(f->column(QStringLiteral("zjry"), QStringLiteral("sfzhm")),
                 QStringList{QStringLiteral("330106198001011234")});
    }

    void progressOfEachSheet()
    {
        const QString path = f->path(QStringLiteral("in.xls"));
        std::vector<std::vector<Cell>> rows{headerCells(clergy())};
        // Each row gets its own ID number; with the default one the second and third rows would be
        // duplicates of the first.
        for (int i = 1; i <= 3; ++i)
            rows.push_back(clergyRow(i, {{QStringLiteral("sfzhm"), Cell::fromText(QString::number(i))}}));
        // zjcs is present but blank, while zjtt and zjyx are missing. All three must still produce
        // the opening events of a sheet, with no row events after them.
        writeBook(path, {{QStringLiteral("zjry"), rows}, {QStringLiteral("zjcs"), {}}});
        RecordingProgress progress;
        getDataFromExcel(*f->db, path, progress);
        // Each sheet: the bar to 0 and the label, the bar to 0 again as the sheet starts; then per row the bar, the
        // figure, and the pending events after the row.
        const auto sheet = [](const QString &label) {
            return QStringList{QStringLiteral("bar 0"), QStringLiteral("label ") + label, QStringLiteral("bar 0")};
        };
        const auto row = [](int bar, const QString &figure) {
            return QStringList{QStringLiteral("bar %1").arg(bar), QStringLiteral("figure ") + figure,
                               QStringLiteral("events")};
        };
        // The percentage is rounded up: 1 of 3 is 33.3 and shows as 34, 2 of 3 is 66.7 and shows
        // as 67, 3 of 3 is exactly 100. Rounding to the nearest would give 33 for the first row.
        QCOMPARE(progress.events, sheet(QStringLiteral("宗教教职人员：")) + row(34, QStringLiteral("1/3")) +
                                      row(67, QStringLiteral("2/3")) + row(100, QStringLiteral("3/3")) +
                                      sheet(QStringLiteral("宗教活动场所：")) + sheet(QStringLiteral("宗教团体：")) +
                                      sheet(QStringLiteral("宗教院校：")));
    }

    void valuesAsTheImportTakesThem_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<Cell>("cell");
        QTest::addColumn<QString>("stored");
        const QString addr = QStringLiteral("txdz");
        // Only the outer blanks go; the space between the two words is part of the value.
        QTest::newRow("blanks around") << addr << Cell::fromText(QStringLiteral("  杭州 西湖  "))
                                       << QStringLiteral("杭州 西湖");
        QTest::newRow("tab and line breaks around")
            << addr << Cell::fromText(QStringLiteral("\t\r\n杭州\r\n")) << QStringLiteral("杭州");
        // Trimming also takes control characters at the ends, here 0x01 and 0x7F, not just spaces,
        // tabs and line breaks.
        QTest::newRow("control characters around")
            << addr << Cell::fromText(QStringLiteral("\x01杭州\x7f")) << QStringLiteral("杭州");
        QTest::newRow("line break inside kept")
            << addr << Cell::fromText(QStringLiteral(" 第一行\r\n第二行 ")) << QStringLiteral("第一行\r\n第二行");
        // A line break typed in a cell is LF alone; stored as the screens store it, it survives a data-file export.
        QTest::newRow("LF inside becomes CR LF")
            << addr << Cell::fromText(QStringLiteral("第一行\n第二行\n\n第四行")) << QStringLiteral("第一行\r\n第二行\r\n\r\n第四行");
        QTest::newRow("ideographic space is not a blank")
            << addr << Cell::fromText(QStringLiteral("\u3000杭州")) << QStringLiteral("\u3000杭州");
        // A text of blanks is trimmed to nothing and ends up the same as an empty cell.
        QTest::newRow("blanks only") << addr << Cell::fromText(QStringLiteral("   ")) << QString();
        QTest::newRow("empty cell") << addr << Cell() << QString();
        // Another writer may have stored numbers where this program writes text.
        QTest::newRow("postal code as a number")
            << QStringLiteral("yzbm") << Cell::fromNumber(310000) << QStringLiteral("310000");
        // Qt's usual conversion of a double would give 1.1e+17 here. The import must write out the
        // digits, while the text 1.1E+17 in the round trip stays as typed.
        QTest::newRow("large number in plain notation")
            << QStringLiteral("dianhua") << Cell::fromNumber(1.1e17) << QStringLiteral("110000000000000000");
        QTest::newRow("fraction") << QStringLiteral("dianhua") << Cell::fromNumber(-0.125) << QStringLiteral("-0.125");
        QTest::newRow("date cell") << QStringLiteral("csny") << Cell::fromDate(QDate(1990, 1, 1))
                                   << QStringLiteral("1990-01-01");
        QTest::newRow("date and time cell")
            << QStringLiteral("record_date") << Cell::fromDate(QDate(2024, 5, 6), QTime(13, 45, 30))
            << QStringLiteral("2024-05-06 13:45:30");
        // A date typed as text is trimmed and brought to the stored form with two-digit month and
        // day, so it equals the same date from a date cell.
        QTest::newRow("date as text") << QStringLiteral("csny") << Cell::fromText(QStringLiteral(" 1990-1-2 "))
                                      << QStringLiteral("1990-01-02");
    }

    void valuesAsTheImportTakesThem()
    {
        QFETCH(QString, column);
        QFETCH(Cell, cell);
        QFETCH(QString, stored);
        // The cell under test replaces one column of an otherwise valid clergy row, and the table
        // is empty beforehand, so the column holds exactly one value to compare.
        importBook({{QStringLiteral("zjry"), {headerCells(clergy()), clergyRow(1, {{column, cell}})}}});
        QCOMPARE(f->column(QStringLiteral("zjry"), column), QStringList{stored});
    }

    // An ID number typed into Excel as a number has kept 15 digits: it is stored as the cell's number reads, and
    // one warning of the import says how many imported ID numbers came from number cells.
    void idNumbersFromNumberCellsAreCountedInOneWarning()
    {
        const QString sfzhm = QStringLiteral("sfzhm");
        // Equals row 1 of the sheet in county and number: 1.1010519491231E+17 written out is
        // 110105194912310000.
        f->insert(QStringLiteral("zjry"), clergyRecord(QStringLiteral("西湖区"), QStringLiteral("110105194912310000")));
        // Row 1 is the duplicate. Row 2 has the same number but another county and is imported,
        // row 3 is imported from a number cell, and row 4 holds its number as text. The number
        // cell in the zjcs sheet is an id, which must not add to the count.
        importBook({{QStringLiteral("zjry"),
                     {headerCells(clergy()), clergyRow(1, {{sfzhm, Cell::fromNumber(1.1010519491231E+17)}}),
                      clergyRow(2, {{sfzhm, Cell::fromNumber(1.1010519491231E+17)}, {QStringLiteral("xian"), Cell::fromText(QStringLiteral("上城区"))}}),
                      clergyRow(3, {{sfzhm, Cell::fromNumber(3.30106198001011E+17)}}),
                      clergyRow(4, {{sfzhm, Cell::fromText(QStringLiteral("330106198001011234"))}})}},
                    {QStringLiteral("zjcs"), {headerCells(tables::byName(QStringLiteral("zjcs"))),
                                              {Cell::fromNumber(1), Cell::fromText(QStringLiteral("佛教"))}}}});
        // The record stored beforehand comes first, then rows 2 to 4. Row 3 shows the loss:
        // 330106198001011 is followed by three zeros, where the text of row 4 ends in 234.
        QCOMPARE(f->column(QStringLiteral("zjry"), sfzhm),
                 (QStringList{QStringLiteral("110105194912310000"), QStringLiteral("110105194912310000"),
                              QStringLiteral("330106198001011000"), QStringLiteral("330106198001011234")}));
        // The first row is a duplicate and stored nothing: two of the imported ID numbers came from numbers.
        QCOMPARE(f->prompts->texts(ScriptedPrompts::Warning), QStringList{numericIdNumbersWarning(2)});
        // The comparison above takes its expected text from the same function as the program, so
        // the wording is checked here separately.
        QVERIFY(numericIdNumbersWarning(2).startsWith(QStringLiteral("导入的数据中有2个身份证号码在Excel文件中是数字单元格")));
        QVERIFY(summary().startsWith(QStringLiteral("\r宗教教职人员信息采集表成功导入3条数据;有1条重复数据已忽略！")));

        // A workbook of text ID numbers gives no warning.
        f->prompts->clear();
        importBook({{QStringLiteral("zjry"), {headerCells(clergy()), clergyRow(5, {{sfzhm, Cell::fromText(QStringLiteral("330106198001019999"))}})}}});
        QVERIFY(f->prompts->texts(ScriptedPrompts::Warning).isEmpty());
    }

    void duplicateTestOnTheColumnsTheSheetHas_data()
    {
        QTest::addColumn<int>("width"); // columns of the sheet, id included
        QTest::addColumn<QString>("county");
        QTest::addColumn<QString>("idNumber");
        QTest::addColumn<bool>("skipped");
        const QString present = QStringLiteral("330106198001011234");
        const QString other = QStringLiteral("330106199912310000");
        // The data columns plus the id, which the column list of the table does not contain.
        const int full = int(clergy().columns.size()) + 1;
        QTest::newRow("full sheet, same ID number") << full << QStringLiteral("西湖区") << present << true;
        QTest::newRow("full sheet, another ID number") << full << QStringLiteral("西湖区") << other << false;
        QTest::newRow("full sheet, another county") << full << QStringLiteral("上城区") << present << false;
        // The ID number is the 14th data column, so 15 cells with the id just include it. It
        // differs from the stored one, and the row is imported.
        QTest::newRow("sheet ending at the ID number") << 15 << QStringLiteral("西湖区") << other << false;
        // One cell less and the sheet has no ID number. The test falls back on the identity
        // columns that are there, they agree with the stored record, and the row is skipped
        // although the test data names another number.
        QTest::newRow("sheet ending before the ID number") << 14 << QStringLiteral("西湖区") << other << true;
        // Eight cells still reach the county, so the narrow sheet can tell a different county from
        // the same one, as the next row shows.
        QTest::newRow("narrow sheet, same identity") << 8 << QStringLiteral("西湖区") << other << true;
        QTest::newRow("narrow sheet, another county") << 8 << QStringLiteral("上城区") << other << false;
    }

    void duplicateTestOnTheColumnsTheSheetHas()
    {
        QFETCH(int, width);
        QFETCH(QString, county);
        QFETCH(QString, idNumber);
        QFETCH(bool, skipped);
        f->insert(QStringLiteral("zjry"), clergyRecord(QStringLiteral("西湖区"), QStringLiteral("330106198001011234")));
        // The religious name has blanks around it on purpose: the log of a skipped row must show
        // the trimmed value.
        const auto row = clergyRow(5,
                                   {{QStringLiteral("xian"), Cell::fromText(county)},
                                    {QStringLiteral("sfzhm"), Cell::fromText(idNumber)},
                                    {QStringLiteral("jiaoming"), Cell::fromText(QStringLiteral(" 法号 "))}},
                                   width);
        importBook({{QStringLiteral("zjry"), {headerCells(clergy(), width), row}}});
        // One record is there already, so a skipped row leaves 1 and an imported row makes 2.
        QCOMPARE(f->count(QStringLiteral("zjry")), skipped ? 1 : 2);
        if (!skipped) {
            // Also shows that the imported row is reported without a note on duplicates, and that
            // the three sheets the book lacks are each named as missing.
            QVERIFY2(summary().endsWith(
                         QStringLiteral("\r宗教教职人员信息采集表成功导入1条数据") +
                         QStringLiteral(
                             "\r宗教活动场所信息采集表不存在\r宗教团体信息采集表不存在\r宗教院校信息采集表不存在")),
                     qPrintable(summary()));
            return;
        }
        QVERIFY2(
            summary().startsWith(QStringLiteral("\r宗教教职人员信息采集表成功导入0条数据;有1条重复数据已忽略！\r")),
            qPrintable(summary()));
        // The log line has no date and a full-width colon; the values are those handed over, trimmed.
        QString line = QStringLiteral("zjry：");
        // Starts at 1 because the id is not logged, and stops at the sheet's width: a sheet of 8
        // columns logs 7 values. An empty cell still adds its pair of quotes.
        for (int c = 1; c < width; ++c)
            line += QLatin1Char('"') + stripBlanks(xls::cellText(row[size_t(c)])).toString() + QStringLiteral("\",");
        QCOMPARE(f->importLog(), line + QStringLiteral("\r\n"));
        // The expected line was built with stripBlanks itself, so this checks against a literal
        // that the blanks were really removed.
        QVERIFY(line.contains(QStringLiteral("\"法号\",")));
    }

    void unreadableFilesImportNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("what"); // what the warning says is wrong, after the file's name

        // A good workbook to damage: every sheet with rows, so that any part imported would show.
        const QString good =
            QDir::temp().filePath(QStringLiteral("corvessa-good-%1.xls").arg(QCoreApplication::applicationPid()));
        {
            // A fixture of its own, as only the contents of its export are needed. The file is
            // read into memory and removed below, before any case runs.
            ExchangeFixture source;
            source.insert(QStringLiteral("zjry"), clergyRecord(QStringLiteral("西湖区"), QStringLiteral("1")));
            source.insert(QStringLiteral("zjcs"), {{QStringLiteral("csmc"), QStringLiteral("灵隐寺")}});
            QVERIFY(ListExport(*source.db, good));
        }
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.remove();

        // These bytes are a marker, not file contents: with exists false, the test function makes
        // a folder named in.xls when it sees them.
        QTest::newRow("folder") << QByteArray("folder") << false
                                << QStringLiteral("无法导入%1：这是一个文件夹，不是文件。请选择要导入的数据文件。未导入任何数据。");
        QTest::newRow("missing file") << QByteArray() << false << QStringLiteral("找不到Excel文件%1。未导入任何数据。");
        QTest::newRow("empty file") << QByteArray() << true << QStringLiteral("%1不是Excel 97-2003工作簿（.xls）文件。未导入任何数据。");
        QTest::newRow("text file") << QByteArray("[table:zjry]\r\nid||jiaobie\r\n") << true << QStringLiteral("%1不是Excel 97-2003工作簿（.xls）文件。未导入任何数据。");
        // The expected text stops inside the parentheses, because the test compares only the start
        // of the message and the rest of the detail may vary.
        QTest::newRow("cut in half") << bytes.left(bytes.size() / 2) << true << QStringLiteral("Excel文件%1已损坏，无法读取。（the compound file is damaged");
        // The workbook's first BOF (record 0809, 16 bytes, BIFF8) with its version and kind overwritten.
        QByteArray badBof = bytes;
        // The length is passed explicitly because the pattern contains zero bytes, at which a
        // plain C string would end. The position must be above 0, as the file begins with the
        // compound file's own header.
        const qsizetype bof = badBof.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06", 6));
        QVERIFY(bof > 0);
        // Skips the two bytes of record type and two of length, then overwrites the two-byte
        // version and two-byte kind. The version then reads 0xffff, the value quoted in the
        // expected message.
        badBof.replace(bof + 4, 4, QByteArray(4, '\xff'));
        QTest::newRow("damaged globals") << badBof << true << QStringLiteral("Excel文件%1已损坏，无法读取。（the workbook has an unknown BIFF version 0xffff）");
        // The last sheet's WINDOW2 record (023E, 18 bytes) made to run past the stream's end: the whole file is
        // refused, the sheets before it too.
        QByteArray cutSheet = bytes;
        // The search runs from the end of the file, so the record found is the last one written,
        // and the sheets before it stay intact.
        const qsizetype window2 = cutSheet.lastIndexOf(QByteArray("\x3e\x02\x12\x00", 4));
        QVERIFY(window2 > 0);
        // Bytes 2 and 3 of the record are its length: it grows from 18 to 65,535, more than the
        // stream has left.
        cutSheet.replace(window2 + 2, 2, QByteArray(2, '\xff'));
        QTest::newRow("damaged sheet") << cutSheet << true << QStringLiteral("Excel文件%1已损坏，无法读取。（the workbook is damaged: ");
    }

    void unreadableFilesImportNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        QFETCH(QString, what);
        // Three situations: a file with the given bytes, which may be none; a folder in the file's
        // place; or, when neither applies, nothing at that path.
        if (exists)
            f->writeBytes(QStringLiteral("in.xls"), bytes);
        else if (bytes == "folder")
            QVERIFY(QDir().mkpath(f->path(QStringLiteral("in.xls"))));
        ExchangeProgress progress;
        const ImportReport report = getDataFromExcel(*f->db, f->path(QStringLiteral("in.xls")), progress);
        QVERIFY(!report.fileRead);
        const QStringList shown = f->prompts->texts();
        QCOMPARE(shown.size(), 1);
        // Compares only the beginning, with the full path filled in for %1; the check after it
        // makes sure the message still ends by saying that nothing was imported.
        QVERIFY2(shown.at(0).startsWith(what.arg(f->path(QStringLiteral("in.xls")))), qPrintable(shown.at(0)));
        QVERIFY(shown.at(0).endsWith(QStringLiteral("未导入任何数据。")));
        QCOMPARE(f->prompts->texts(ScriptedPrompts::Warning), shown);
        // For the damaged sheet this is the main check: the readable sheets before it contain
        // records, and none of them may have been stored.
        for (const TableDef &t : tables::all())
            QCOMPARE(f->count(t.name), 0);
    }
};

// The tests need no windows, so the program runs on a QCoreApplication. The moc file has to be
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExcelFile)
#include "test_excel_file.moc"
