// The .xlsx and CSV exchange through the import rules: a round trip .dat -> .xlsx -> .csv -> .dat that gives back
// every value, the CSV file as written byte for byte, the refusals of both formats before any row is imported,
// the encodings of a CSV file, and several CSV files in one import.
#include "BothEnginesTest.h"
#include "XlsxTestUtil.h"

#include "exchange/CsvFile.h"
#include "exchange/DataFile.h"
#include "exchange/ExcelFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/XlsxFile.h"
#include "exchange/xlsx/XlsxReader.h"
#include "platform/AppError.h"

#include <QDir>
#include <QStringEncoder>

namespace {

const QString kFourAbsent = QStringLiteral("\r宗教教职人员信息采集表不存在\r宗教活动场所信息采集表不存在"
                                           "\r宗教团体信息采集表不存在\r宗教院校信息采集表不存在");

// The byte order mark U+FEFF as UTF-8 writes it.
QByteArray utf8Mark()
{
    return QByteArray("\xEF\xBB\xBF");
}

} // namespace

// Every case runs on both engines (BothEnginesTest).
class TestXlsxCsvExchange : public BothEnginesTest
{
    Q_OBJECT
    ExchangeProgress progress;

    // Empties the tables between two steps of a round trip, so that the next import does not meet
    // its own records as duplicates. The prompts go too: what a case compares afterwards then
    // comes from the next step alone.
    void clearTables()
    {
        for (const TableDef &t : tables::all())
            f->db->execOrThrow(QStringLiteral("delete from ") + t.name);
        f->prompts->clear();
    }
    // The records of all tables in the order of tables::all(), as one value that a single QCOMPARE
    // can check. The order of records within a table counts as well.
    QList<QList<QStringList>> allRecords() const
    {
        QList<QList<QStringList>> out;
        for (const TableDef &t : tables::all())
            out << f->records(t.name);
        return out;
    }
    // The data file's lines without the id at the start of each record line: ids are given anew by each import.
    QStringList withoutIds(const QString &file) const
    {
        // Lines that start with a bracket are kept whole. From the others section() keeps what
        // follows the first "||": "7||a||b" becomes "a||b".
        QStringList lines = f->readGbk(file).split(QStringLiteral("\r\n"));
        for (QString &l : lines)
            if (!l.startsWith(QLatin1Char('[')))
                l = l.section(QStringLiteral("||"), 1);
        return lines;
    }

private slots:

    // Takes one set of records through the three formats in turn, emptying the tables before each
    // import. The records are compared with the first snapshot after the .xlsx import and after
    // the .csv import, and at the end the second .dat is compared with the first, so a value lost
    // on the way shows at the step that lost it.
    void roundTripThroughXlsxAndCsvKeepsEveryValue()
    {
        // U+20000 lies outside the Basic Multilingual Plane: two UTF-16 units in a QString and
        // four bytes in UTF-8. Code that cut or converted text unit by unit would break it.
        const QString astral = QString::fromUcs4(U"释\U00020000明");
        // Values that a spreadsheet tends to spoil: an 18-digit ID number that a double cannot
        // hold exactly, a postcode with a leading zero, a line break inside a value, and a date
        // with a time of day.
        f->insert(QStringLiteral("zjry"), {{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
                                           {QStringLiteral("paibie"), QStringLiteral("汉传佛教")},
                                           {QStringLiteral("sheng"), QStringLiteral("浙江省")},
                                           {QStringLiteral("xingming"), astral},
                                           {QStringLiteral("csny"), QStringLiteral("1960-03-01")},
                                           {QStringLiteral("sfzhm"), QStringLiteral("110101196003011234")},
                                           {QStringLiteral("yzbm"), QStringLiteral("012345")},
                                           {QStringLiteral("zjttrzqk"), QStringLiteral("第一行\r\n第二行")},
                                           {QStringLiteral("record_date"), QStringLiteral("2024-05-06 13:45:30")}});
        // More of the kind: a comma and quotes that CSV has to escape, an ID number ending in X, a
        // text that looks like a number in exponent form, and a date before 1900-01-01, the day
        // Excel's 1900 date system counts as 1.
        f->insert(QStringLiteral("zjry"), {{QStringLiteral("xingming"), QStringLiteral("O'Brien, \"张\"")},
                                           {QStringLiteral("sfzhm"), QStringLiteral("44010619851212001X")},
                                           {QStringLiteral("dianhua"), QStringLiteral("1.1E+17")},
                                           {QStringLiteral("csny"), QStringLiteral("1899-12-31")}});
        f->insert(QStringLiteral("zjcs"), {{QStringLiteral("csmc"), QStringLiteral("灵隐寺")},
                                           {QStringLiteral("dizhi"), QStringLiteral("a,b\r\nc")},
                                           {QStringLiteral("pzslsj"), QStringLiteral("2001-09-10")}});
        // zjtt gets no record on purpose: the empty table has to pass through each format too.
        f->insert(QStringLiteral("zjyx"), {{QStringLiteral("yxmc"), QStringLiteral("中国佛学院")}});
        // Taken before the first export, this is what both later imports are measured against.
        const QList<QList<QStringList>> before = allRecords();
        const QString dat = f->path(QStringLiteral("start.dat"));
        QVERIFY(ListExportTxt(*f->db, dat, progress));

        // .dat -> import -> .xlsx
        clearTables();
        QVERIFY(getDataFromTxt(*f->db, dat, progress).fileRead);
        const QString book = f->path(QStringLiteral("two.xlsx"));
        // Drops the report of the .dat import, so that the next comparison sees the export's
        // message alone.
        f->prompts->clear();
        QVERIFY(ListExportXlsx(*f->db, book, progress));
        QCOMPARE(f->prompts->texts(), QStringList{QStringLiteral("输出文件成功！")});
        {
            // Four sheets in exchange order, row 1 the column names, the empty table's sheet empty.
            xlsx::XlsxReader r;
            // The reader lives in this inner block and is gone before the import below opens the
            // same workbook.
            QVERIFY2(r.open(book), qPrintable(r.errorString()));
            QCOMPARE(r.sheetNames(), QStringList({QStringLiteral("zjry"), QStringLiteral("zjcs"),
                                                  QStringLiteral("zjtt"), QStringLiteral("zjyx")}));
            QList<QStringList> rows;
            // The comma operator appends the row and then makes true the callback's result, which
            // lets the reading go on to the next row.
            QVERIFY(
                r.readRows(0, [&](int, const xlsx::Row &cells, int) { return rows << cells.toStringList(), true; }));
            // The row of column names and the two records.
            QCOMPARE(rows.size(), 3);
            QCOMPARE(rows[0], tables::byName(QStringLiteral("zjry")).allColumnNames());
            rows.clear();
            // Sheet 2 is zjtt, whose table is empty: not even the column names are written.
            QVERIFY(
                r.readRows(2, [&](int, const xlsx::Row &cells, int) { return rows << cells.toStringList(), true; }));
            QCOMPARE(rows.size(), 0);
        }

        // .xlsx -> import elsewhere -> .csv
        clearTables();
        QVERIFY(getDataFromXlsx(*f->db, book, progress).fileRead);
        // The sheet without rows is reported as 0 records imported, not as a missing table. The
        // export's own message is no longer in the list, because clearTables() removed it.
        QCOMPARE(f->prompts->texts(), QStringList{QStringLiteral("\r宗教教职人员信息采集表成功导入2条数据"
                                                                 "\r宗教活动场所信息采集表成功导入1条数据"
                                                                 "\r宗教团体信息采集表成功导入0条数据"
                                                                 "\r宗教院校信息采集表成功导入1条数据")});
        QCOMPARE(allRecords(), before);
        const QString csv = f->path(QStringLiteral("three.csv"));
        QVERIFY(ListExportCsv(*f->db, csv, progress));
        // The table's name goes in before the extension: three.csv becomes three_zjry.csv and so
        // on, and no file three.csv is left, since the pattern would match it. entryList() sorts
        // by name, hence zjcs before zjry here.
        QCOMPARE(QDir(f->dir->path()).entryList({QStringLiteral("three*")}),
                 QStringList({QStringLiteral("three_zjcs.csv"), QStringLiteral("three_zjry.csv"),
                              QStringLiteral("three_zjtt.csv"), QStringLiteral("three_zjyx.csv")}));

        // .csv -> import elsewhere -> .dat
        clearTables();
        // csvExportNames() gives back the names that the export made from the same path, so the
        // import takes all four files at once.
        QVERIFY(getDataFromCsv(*f->db, csvExportNames(csv), progress).fileRead);
        // After the lines for the tables comes one line for each file with its encoding and its
        // table, in exchange order. A file that holds a header alone is reported as having no
        // data, unlike the empty sheet of the workbook above.
        QCOMPARE(f->prompts->texts(),
                 QStringList{QStringLiteral("\r宗教教职人员信息采集表成功导入2条数据"
                                            "\r宗教活动场所信息采集表成功导入1条数据"
                                            "\r宗教团体信息采集表无数据"
                                            "\r宗教院校信息采集表成功导入1条数据"
                                            "\rthree_zjry.csv：UTF-8（带BOM）编码，宗教教职人员信息采集表（zjry）"
                                            "\rthree_zjcs.csv：UTF-8（带BOM）编码，宗教活动场所信息采集表（zjcs）"
                                            "\rthree_zjtt.csv：UTF-8（带BOM）编码，宗教团体信息采集表（zjtt）"
                                            "\rthree_zjyx.csv：UTF-8（带BOM）编码，宗教院校信息采集表（zjyx）")});
        QCOMPARE(allRecords(), before);
        const QString back = f->path(QStringLiteral("back.dat"));
        QVERIFY(ListExportTxt(*f->db, back, progress));
        // Compared as text, so the layout of the two data files has to agree as well as their
        // values.
        QCOMPARE(withoutIds(back), withoutIds(dat));
    }

    // Checks the exact bytes of two exported files: the mark, the separators, the quoting and the
    // line ends, the last one included.
    void csvIsWrittenAsSpreadsheetsReadIt()
    {
        f->insert(QStringLiteral("zjyx"), {{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
                                           {QStringLiteral("yxmc"), QStringLiteral("说\"佛\",学")},
                                           {QStringLiteral("dizhi"), QStringLiteral("一\r\n二")},
                                           {QStringLiteral("record_date"), QStringLiteral("2024-05-06")}});
        const QString name = f->path(QStringLiteral("out.csv"));
        QVERIFY(ListExportCsv(*f->db, name, progress));
        const TableDef &yx = tables::byName(QStringLiteral("zjyx"));
        // The id and jiaobie are put in beforehand and the loop skips jiaobie, which is right as
        // long as jiaobie is the first column after the id.
        QStringList fields{QStringLiteral("1"), QStringLiteral("佛教")};
        for (const ColumnDef &c : yx.columns) {
            // A value with a comma, a quote or a line break is set in quotes and its own quotes
            // are doubled: 说"佛",学 is written as "说""佛"",学". The date stays bare, and a column
            // without a value is an empty field without quotes.
            if (c.name == QLatin1String("yxmc"))
                fields << QStringLiteral("\"说\"\"佛\"\",学\"");
            else if (c.name == QLatin1String("dizhi"))
                fields << QStringLiteral("\"一\r\n二\"");
            else if (c.name == QLatin1String("record_date"))
                fields << QStringLiteral("2024-05-06");
            else if (c.name != QLatin1String("jiaobie"))
                fields << QString();
        }
        QCOMPARE(f->readBytes(f->path(QStringLiteral("out_zjyx.csv"))),
                 utf8Mark() + (yx.allColumnNames().join(QLatin1Char(',')) + QStringLiteral("\r\n") +
                               fields.join(QLatin1Char(',')) + QStringLiteral("\r\n"))
                                  .toUtf8());
        // A table without records: the mark and the header alone.
        const TableDef &tt = tables::byName(QStringLiteral("zjtt"));
        QCOMPARE(f->readBytes(f->path(QStringLiteral("out_zjtt.csv"))),
                 utf8Mark() + (tt.allColumnNames().join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8());
    }

    // The same text in three encodings. The header names some of the columns of zjcs, which is
    // enough for the file to be taken.
    void csvEncodingsAreToldApart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("named");
        // A quoted field with doubled quotes, a comma and a line break: the file is split into records in its
        // bytes, and each record decoded on its own.
        const QString text = QStringLiteral("id,jiaobie,paibie,sheng,shi,xian,csmc,dizhi\r\n"
                                            "7,佛教,汉传佛教,浙江省,杭州市,西湖区,灵隐寺,\"西湖\"\"边\"\",\r\n北山路\"\r\n");
        QStringEncoder gbk("GB18030");
        QTest::newRow("UTF-8 with a mark") << utf8Mark() + text.toUtf8() << QStringLiteral("UTF-8（带BOM）");
        QTest::newRow("UTF-8") << text.toUtf8() << QStringLiteral("UTF-8");
        // The Chinese characters of the text are common ones that GB18030 writes in the same two
        // bytes as GBK, so these bytes are valid in code page 936 too.
        QTest::newRow("code page 936") << QByteArray(gbk(text)) << QStringLiteral("GBK（代码页936）");
    }
    // The import has to name the encoding it found and also store the right characters; a wrong
    // guess would spoil the Chinese values compared below.
    void csvEncodingsAreToldApart()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, named);
        f->writeBytes(QStringLiteral("v.csv"), bytes);
        QVERIFY(getDataFromCsv(*f->db, {f->path(QStringLiteral("v.csv"))}, progress).fileRead);
        // The table is found from the header, not from the file name v.csv. The three tables
        // without a file are reported as absent.
        QCOMPARE(f->prompts->texts(),
                 QStringList{QStringLiteral("\r宗教教职人员信息采集表不存在\r宗教活动场所信息采集表成功导入1条数据"
                                            "\r宗教团体信息采集表不存在\r宗教院校信息采集表不存在\rv.csv：") +
                             named + QStringLiteral("编码，宗教活动场所信息采集表（zjcs）")});
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")), QStringList{QStringLiteral("灵隐寺")});
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("xian")), QStringList{QStringLiteral("西湖区")});
        // The quoted field comes back with its doubled quotes made single and its comma and line
        // break kept: "西湖""边"",↵北山路" is one value, not the start of another record.
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("dizhi")),
                 QStringList{QStringLiteral("西湖\"边\",\r\n北山路")});
    }

    void csvRefusalsImportNothing_data()
    {
        QTest::addColumn<QString>("second"); // the second file of the import; the first is a good venue file
        QTest::addColumn<QString>("reason");
        // Follows an id to make a row of seven fields, id to csmc.
        const QString rest = QStringLiteral(",佛教,汉传佛教,浙江省,杭州市,西湖区,灵隐寺\r\n");
        // id is column 1 and csmc column 7, so the unknown xyz is named as column 8.
        QTest::newRow("a column of no table")
            << QStringLiteral("id,jiaobie,paibie,sheng,shi,xian,csmc,xyz\r\n1") + rest + QStringLiteral(",x")
            << QStringLiteral("第8列“xyz”不是任何一个表的列名");
        // csmc belongs to zjcs and yxmc to zjyx; the column that breaks the match is the one
        // named.
        QTest::newRow("columns of two tables")
            << QStringLiteral("id,jiaobie,paibie,sheng,shi,xian,csmc,yxmc\r\n1") + rest
            << QStringLiteral("表头的列不属于同一个表（第8列“yxmc”）");
        // These names occur in all the tables, so they cannot tell which one is meant.
        QTest::newRow("columns every table has")
            << QStringLiteral("id,jiaobie,paibie,sheng,shi,xian\r\n1,a,b,c,d,e\r\n")
            << QStringLiteral("无法确定是哪个表");
        QTest::newRow("no id first") << QStringLiteral("jiaobie,paibie,sheng,shi,xian,csmc\r\n佛教,a,b,c,d,e\r\n")
                                     << QStringLiteral("第1列应当是id");
        QTest::newRow("a column without a name")
            << QStringLiteral("id,jiaobie,,sheng,shi,xian,csmc\r\n1") + rest << QStringLiteral("第3列没有列名");
        QTest::newRow("a quote left open") << QStringLiteral("id,jiaobie,paibie,sheng,shi,xian,csmc\r\n1,\"佛教,a")
                                           << QStringLiteral("第2行开始的引号没有结束");
        QTest::newRow("text after a closing quote")
            << QStringLiteral("id,jiaobie,paibie,sheng,shi,xian,csmc\r\n1,\"佛\"教,a,b,c,d,e\r\n")
            << QStringLiteral("第2行的引号后面");
        QTest::newRow("a row with one field more")
            << QStringLiteral("id,jiaobie,paibie,sheng,shi,xian,csmc\r\n1,a,b,c,d,e,f\r\n2,a,b,c,d,e,f,g\r\n")
            << QStringLiteral("第3行有8项，表头有7项");
        // A null QString turns into no bytes at all, so bad.csv exists but is empty.
        QTest::newRow("an empty file") << QString() << QStringLiteral("文件不存在、为空或无法读取");
    }
    // The sound file comes first in the list. If the files were checked and imported one by one,
    // its venue would already be stored when the second is refused; the count of 0 at the end
    // shows that both are checked beforehand.
    void csvRefusalsImportNothing()
    {
        QFETCH(QString, second);
        QFETCH(QString, reason);
        f->writeBytes(
            QStringLiteral("good.csv"),
            QStringLiteral("id,jiaobie,paibie,sheng,shi,xian,csmc\r\n1,佛教,汉传佛教,浙江省,杭州市,西湖区,净慈寺\r\n")
                .toUtf8());
        f->writeBytes(QStringLiteral("bad.csv"), second.toUtf8());
        const ImportReport report =
            getDataFromCsv(*f->db, {f->path(QStringLiteral("good.csv")), f->path(QStringLiteral("bad.csv"))}, progress);
        QVERIFY(!report.fileRead);
        const QStringList warnings = f->prompts->texts(ScriptedPrompts::Warning);
        // Guards the calls of last() below, which need a list that is not empty, and shows the
        // prompts that did come.
        QVERIFY2(!warnings.isEmpty(), qPrintable(f->prompts->texts().join(QLatin1Char('|'))));
        QVERIFY2(warnings.last().startsWith(QStringLiteral("无法导入CSV文件bad.csv：")), qPrintable(warnings.last()));
        QVERIFY2(warnings.last().contains(reason), qPrintable(warnings.last()));
        QVERIFY(warnings.last().endsWith(QStringLiteral("未导入任何数据。")));
        // A refused import gives no summary.
        QCOMPARE(f->prompts->texts(ScriptedPrompts::Information), QStringList());
        QCOMPARE(f->count(QStringLiteral("zjcs")), 0);
    }

    void csvHeaderTakesTheSharedRules()
    {
        // id named again past the first column: the import's own refusal of the header, no row in.
        f->writeBytes(
            QStringLiteral("twice.csv"),
            QStringLiteral(
                "id,jiaobie,paibie,sheng,shi,xian,csmc,id\r\n1,佛教,汉传佛教,浙江省,杭州市,西湖区,灵隐寺,5\r\n")
                .toUtf8());
        // The result is left aside here: the case rests on the single warning and on the empty
        // table.
        getDataFromCsv(*f->db, {f->path(QStringLiteral("twice.csv"))}, progress);
        const QStringList warnings = f->prompts->texts(ScriptedPrompts::Warning);
        QCOMPARE(warnings.size(), 1);
        // The warning has to name both the repeated column and the table.
        QVERIFY2(warnings[0].contains(QStringLiteral("id")) && warnings[0].contains(QStringLiteral("zjcs")),
                 qPrintable(warnings[0]));
        QCOMPARE(f->count(QStringLiteral("zjcs")), 0);
    }

    // Two files for the same table are counted together: four rows, three stored and one skipped.
    // The repeated venue has id 1 in the first file and id 3 in the second, so the id plays no
    // part in finding duplicates.
    void severalCsvFilesAreOneImport()
    {
        const QString header = QStringLiteral("id,jiaobie,paibie,sheng,shi,xian,csmc\r\n");
        const QString row = QStringLiteral(",佛教,汉传佛教,浙江省,杭州市,西湖区,%1\r\n");
        // QLatin1Char('1') is the id, put before a row that starts with its comma; arg() fills in
        // the venue's name.
        f->writeBytes(QStringLiteral("a.csv"), (header + QLatin1Char('1') + row.arg(QStringLiteral("灵隐寺")) +
                                                QLatin1Char('2') + row.arg(QStringLiteral("净慈寺")))
                                                   .toUtf8());
        // The same venue again in the second file: skipped as a duplicate and logged.
        f->writeBytes(QStringLiteral("b.csv"), (header + QLatin1Char('3') + row.arg(QStringLiteral("灵隐寺")) +
                                                QLatin1Char('4') + row.arg(QStringLiteral("永福寺")))
                                                   .toUtf8());
        QVERIFY(getDataFromCsv(*f->db, {f->path(QStringLiteral("a.csv")), f->path(QStringLiteral("b.csv"))}, progress)
                    .fileRead);
        // One line for zjcs covers both files, then each file has its own line. These files carry
        // no mark, so the encoding is given as plain UTF-8.
        QCOMPARE(f->prompts->texts(),
                 QStringList{QStringLiteral("\r宗教教职人员信息采集表不存在"
                                            "\r宗教活动场所信息采集表成功导入3条数据;有1条重复数据已忽略！"
                                            "\r宗教团体信息采集表不存在\r宗教院校信息采集表不存在"
                                            "\ra.csv：UTF-8编码，宗教活动场所信息采集表（zjcs）"
                                            "\rb.csv：UTF-8编码，宗教活动场所信息采集表（zjcs）")});
        // Stored in the order of the files and of the rows in them, without the second 灵隐寺.
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")),
                 QStringList({QStringLiteral("灵隐寺"), QStringLiteral("净慈寺"), QStringLiteral("永福寺")}));
        QVERIFY(f->importLog().contains(QStringLiteral("\"灵隐寺\",")));
    }

    // Two kinds of damage that differ in when they are found, and so in what is already stored by
    // then.
    void damagedWorkbookSaysWhatCameIn_data()
    {
        QTest::addColumn<QByteArray>("lastSheet"); // the rows of the sheet zjyx, read after the sound zjry
        QTest::addColumn<QByteArray>("strings");   // the shared strings
        QTest::addColumn<QString>("message");      // the start of what the operator is told
        QTest::addColumn<int>("clergy");           // records in zjry afterwards
        // The table holds one string, index 0, and the cell asks for index 7. This shows when zjyx
        // is read, after the record of zjry has been stored, so that record stays.
        QTest::newRow("a shared string out of range further on")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>") << QByteArray("<si><t>id</t></si>")
            << QStringLiteral("Excel工作簿（.xlsx）有误，导入已停止：工作表zjyx：单元格A1引用的共享字符串7超出范围")
            << 1;
        // The shared strings are read before the sheets, so the import stops with nothing stored,
        // although zjry is sound and zjyx has just an empty row.
        QTest::newRow("an entity in the shared strings, read first")
            << QByteArray("<row r=\"1\"/>") << QByteArray("<!DOCTYPE sst [<!ENTITY a \"x\">]><si><t>&a;</t></si>")
            << QStringLiteral("无法导入Excel工作簿（.xlsx）") << 0;
    }
    // Builds a sound zjry sheet and adds the damage of the data row. Exactly one message may reach
    // the operator, and its ending has to agree with the number of records really stored.
    void damagedWorkbookSaysWhatCameIn()
    {
        QFETCH(QByteArray, lastSheet);
        QFETCH(QByteArray, strings);
        QFETCH(QString, message);
        QFETCH(int, clergy);
        QByteArray header = "<row r=\"1\">";
        QByteArray row = "<row r=\"2\">";
        const QStringList names = tables::byName(QStringLiteral("zjry")).allColumnNames();
        // Inline strings keep zjry independent of the shared strings that the case damages. The
        // cells have no reference, so their order decides the column.
        for (int c = 0; c < names.size(); ++c) {
            header += "<c t=\"inlineStr\"><is><t>" + names[c].toUtf8() + "</t></is></c>";
            const ColumnDef *def = tables::byName(QStringLiteral("zjry")).column(names[c]);
            // The id is the number 1 and date columns stay empty, as a text like v5 would be no
            // date; any other column c holds "v" and its number.
            row += c == 0          ? QByteArray("<c><v>1</v></c>")
                   : def->isDate() ? QByteArray("<c/>")
                                   : "<c t=\"inlineStr\"><is><t>v" + QByteArray::number(c) + "</t></is></c>";
        }
        xlsxtest::Parts parts = xlsxtest::workbook(
            {{QStringLiteral("zjry"), header + "</row>" + row + "</row>"}, {QStringLiteral("zjyx"), lastSheet}},
            QByteArray());
        // A DOCTYPE has to stand before the root element, so strings that begin with one become
        // the whole part; others are wrapped in an sst element. Either way the part that
        // workbook() made is replaced.
        parts[QStringLiteral("xl/sharedStrings.xml")] =
            strings.startsWith("<!") ? strings : "<sst>" + strings + "</sst>";
        QVERIFY(xlsxtest::writeZip(f->path(QStringLiteral("bad.xlsx")), parts));
        QString thrown;
        // The failure may arrive as a prompt or as an AppError. Both are gathered in shown, so the
        // checks below hold for either route.
        try {
            QVERIFY(!getDataFromXlsx(*f->db, f->path(QStringLiteral("bad.xlsx")), progress).fileRead);
        } catch (const AppError &e) {
            thrown = e.text();
        }
        const QStringList shown = f->prompts->texts() + (thrown.isEmpty() ? QStringList() : QStringList{thrown});
        QCOMPARE(shown.size(), 1); // no summary
        QVERIFY2(shown[0].startsWith(message), qPrintable(shown[0]));
        // The ending follows the count: with clergy 1 it says that one record is in and saved,
        // with 0 that nothing was imported.
        QVERIFY2(shown[0].endsWith(clergy ? QStringLiteral("本次已导入1条数据（已保存），其后的数据未导入。")
                                          : QStringLiteral("未导入任何数据。")),
                 qPrintable(shown[0]));
        QCOMPARE(f->count(QStringLiteral("zjry")), clergy);
    }

    // An ID number typed into a spreadsheet as a number has kept 15 digits: the .xlsx import gives the one warning
    // the .xls import gives, counting the stored rows whose ID number came from a number cell.
    void xlsxIdNumbersFromNumberCellsAreCountedInOneWarning()
    {
        // This record matches row 2 of the workbook below. Its ID number is 1.1010519491231E+17
        // written out in full, 110105194912310000.
        f->insert(QStringLiteral("zjry"), {{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
                                           {QStringLiteral("paibie"), QStringLiteral("汉传佛教")},
                                           {QStringLiteral("sheng"), QStringLiteral("浙江省")},
                                           {QStringLiteral("shi"), QStringLiteral("杭州市")},
                                           {QStringLiteral("xian"), QStringLiteral("西湖区")},
                                           {QStringLiteral("sfzhm"), QStringLiteral("110105194912310000")}});
        f->prompts->clear();
        const QStringList columns = tables::byName(QStringLiteral("zjry")).allColumnNames();
        const auto text = [](const QString &t) { return "<c t=\"inlineStr\"><is><t>" + t.toUtf8() + "</t></is></c>"; };
        QByteArray header = "<row r=\"1\">";
        for (const QString &c : columns)
            header += text(c);
        header += "</row>";
        // The ID number's cell as the spreadsheet saved it.
        const auto row = [&](int r, const QString &county, const QByteArray &idCell) {
            const QMap<QString, QByteArray> cells{{QStringLiteral("id"), "<c><v>" + QByteArray::number(r) + "</v></c>"},
                                                  {QStringLiteral("jiaobie"), text(QStringLiteral("佛教"))},
                                                  {QStringLiteral("paibie"), text(QStringLiteral("汉传佛教"))},
                                                  {QStringLiteral("sheng"), text(QStringLiteral("浙江省"))},
                                                  {QStringLiteral("shi"), text(QStringLiteral("杭州市"))},
                                                  {QStringLiteral("xian"), text(county)},
                                                  {QStringLiteral("sfzhm"), idCell}};
            QByteArray xml = "<row r=\"" + QByteArray::number(r) + "\">";
            for (const QString &c : columns)
                xml += cells.value(c, "<c/>");
            return xml + "</row>";
        };
        const QByteArray number = "<c><v>1.1010519491231E+17</v></c>";
        // Row 2 repeats the stored record. Row 3 has the same ID number but another county, so it
        // is no duplicate. Row 4 is a second number cell, row 5 a text cell, and row 6 a number
        // shown as a date by style 1: 43831 is 2020-01-01.
        const QByteArray rows = header + row(2, QStringLiteral("西湖区"), number) +
                                row(3, QStringLiteral("上城区"), number) +
                                row(4, QStringLiteral("上城区"), "<c><v>3.30106198001011E+17</v></c>") +
                                row(5, QStringLiteral("上城区"), text(QStringLiteral("330106198001011234"))) +
                                row(6, QStringLiteral("滨江区"), "<c s=\"1\"><v>43831</v></c>");
        const QString book = f->path(QStringLiteral("ids.xlsx"));
        QVERIFY(xlsxtest::writeZip(book, xlsxtest::workbook({{QStringLiteral("zjry"), rows}}, QByteArray())));
        QVERIFY(getDataFromXlsx(*f->db, book, progress).fileRead);
        // The record from before, then rows 3 to 6. 3.30106198001011E+17 is stored written out
        // with three zeros at the end. The parentheses around the list keep its commas from
        // splitting the macro's arguments.
        QCOMPARE(f->column(QStringLiteral("zjry"), QStringLiteral("sfzhm")),
                 (QStringList{QStringLiteral("110105194912310000"), QStringLiteral("110105194912310000"),
                              QStringLiteral("330106198001011000"), QStringLiteral("330106198001011234"),
                              QStringLiteral("2020-01-01")}));
        // Row 2 is a duplicate and stored nothing; a date cell is no number cell.
        QCOMPARE(f->prompts->texts(ScriptedPrompts::Warning), QStringList{numericIdNumbersWarning(2)});
        // value(0) gives an empty string when there was no such prompt, so the check fails instead
        // of reading past the end of the list.
        QVERIFY(f->prompts->texts(ScriptedPrompts::Information)
                    .value(0)
                    .startsWith(QStringLiteral("\r宗教教职人员信息采集表成功导入4条数据;有1条重复数据已忽略！")));

        // A workbook of text ID numbers gives no warning.
        f->prompts->clear();
        const QByteArray textOnly =
            header + row(2, QStringLiteral("桐庐县"), text(QStringLiteral("330106198001019999")));
        // The same path is used again; writeZip() truncates the workbook that is there.
        QVERIFY(xlsxtest::writeZip(book, xlsxtest::workbook({{QStringLiteral("zjry"), textOnly}}, QByteArray())));
        QVERIFY(getDataFromXlsx(*f->db, book, progress).fileRead);
        QVERIFY(f->prompts->texts(ScriptedPrompts::Warning).isEmpty());
        // Five records from the first part and this one.
        QCOMPARE(f->count(QStringLiteral("zjry")), 6);
    }

    // An Excel cell holds at most 32767 characters, and dizhi is one longer. The export has to
    // refuse it without touching the file already at that path.
    void xlsxExportRefusesAValueACellCannotHold()
    {
        f->insert(QStringLiteral("zjcs"), {{QStringLiteral("csmc"), QStringLiteral("灵隐寺")},
                                           {QStringLiteral("dizhi"), QString(32768, QLatin1Char('a'))}});
        // Not a workbook, just bytes that would show any change.
        f->writeBytes(QStringLiteral("out.xlsx"), "an earlier export");
        QVERIFY(!ListExportXlsx(*f->db, f->path(QStringLiteral("out.xlsx")), progress));
        const QStringList shown = f->prompts->texts(ScriptedPrompts::Warning);
        QCOMPARE(shown.size(), 1);
        // The message leads to the value: record 1, column dizhi, 32768 characters.
        QVERIFY2(shown[0].contains(QStringLiteral("第1条数据的dizhi有32768个字符")) &&
                     shown[0].contains(QStringLiteral(".xlsx文件")),
                 qPrintable(shown[0]));
        QCOMPARE(f->readBytes(f->path(QStringLiteral("out.xlsx"))), QByteArray("an earlier export"));
        // Hidden files are listed too, so a temporary file left behind under a name starting with
        // "out" would be seen.
        QCOMPARE(QDir(f->dir->path()).entryList({QStringLiteral("out*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("out.xlsx")});
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc include below belongs to it: the
// class with Q_OBJECT is defined in this source file, and its meta-object code has to be compiled
// here.
QTEST_GUILESS_MAIN(TestXlsxCsvExchange)
#include "tst_xlsx_csv_exchange.moc"
