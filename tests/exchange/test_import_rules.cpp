// The rules every reader shares: the duplicate test by position, the insert with its column check, the counts,
// the log of skipped rows, the summary lines, and reading the whole import file.
#include "BothEnginesTest.h"

#include "db/ShortDate.h"
#include "exchange/ImportRules.h"
#include "exchange/ImportText.h"

#include <QDate>
#include <QDir>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

const TableDef &clergy()
{
    return tables::byName(QStringLiteral("zjry"));
}
const TableDef &venues()
{
    return tables::byName(QStringLiteral("zjcs"));
}

// A clergy row from position 2 on: identity, name, the ID number at position 15, dates in the stored form.
QStringList clergyValues(const QString &county, const QString &id, const QString &name = QStringLiteral("张三"))
{
    QStringList v;
    for (const ColumnDef &c : clergy().columns) {
        if (c.name == QLatin1String("jiaobie"))
            v << QStringLiteral("道教");
        else if (c.name == QLatin1String("paibie"))
            v << QStringLiteral("全真派");
        else if (c.name == QLatin1String("sheng"))
            v << QStringLiteral("四川省");
        else if (c.name == QLatin1String("shi"))
            v << QStringLiteral("成都市");
        else if (c.name == QLatin1String("xian"))
            v << county;
        else if (c.name == QLatin1String("sfzhm"))
            v << id;
        else if (c.name == QLatin1String("xingming"))
            v << name;
        else if (c.isDate())
            v << QStringLiteral("1980-01-02");
        else
            v << QStringLiteral("项");
    }
    return v;
}

QStringList columnsOf(const TableDef &t)
{
    QStringList names;
    for (const ColumnDef &c : t.columns)
        names << c.name;
    return names;
}

} // namespace

// Every case runs on both engines (BothEnginesTest).
class TestImportRules : public BothEnginesTest
{
    Q_OBJECT

    // Imports rows into one table as one block; returns the counts.
    ImportCounts importRows(const TableDef &t, const QStringList &columns, const QList<QStringList> &rows,
                            LogForm form = LogForm::WithDate, int usedColumns = -1)
    {
        ImportCounts counts;
        ImportSession session(*f->db);
        const ImportHeader header = importHeader(*f->db, t, columns, usedColumns);
        for (const QStringList &row : rows)
            ImportRow(session, t, header, row, counts, form);
        session.finish();
        return counts;
    }

private slots:

    void tenRowsOfWhichThreeArePresent()
    {
        QList<QStringList> rows;
        for (int i = 0; i < 10; ++i)
            rows << clergyValues(QStringLiteral("武侯区"), QStringLiteral("51010719800102%1").arg(i, 4, 10, QChar('0')));
        QCOMPARE(importRows(clergy(), columnsOf(clergy()), rows.mid(0, 3)).imported, 3);
        QVERIFY(!QFile::exists(f->dir->file(QStringLiteral("importLog.txt"))));

        const ImportCounts counts = importRows(clergy(), columnsOf(clergy()), rows);
        QCOMPARE(counts.imported, 7);
        QCOMPARE(counts.duplicates, 3);
        QCOMPARE(counts.result, int(ResultWithDuplicates));
        QCOMPARE(ImportResultLine(clergy().summaryTitle, counts.result, counts.imported, counts.duplicates),
                 QStringLiteral("宗教教职人员信息采集表成功导入7条数据;有3条重复数据已忽略！"));
        QCOMPARE(f->count(QStringLiteral("zjry")), 10);

        // One line per skipped row: table, date, every value from position 2 on quoted and followed by a comma.
        const QStringList lines = f->importLog().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.last().isEmpty());
        QString expected = QStringLiteral("zjry:") + shortdate::format(QDate::currentDate()) + QLatin1Char(':');
        for (const QString &v : rows.at(0))
            expected += QLatin1Char('"') + v + QStringLiteral("\",");
        QCOMPARE(lines.at(0), expected);
        QVERIFY(f->prompts->shown.isEmpty());

        // A later import appends below.
        importRows(clergy(), columnsOf(clergy()), rows.mid(9, 1));
        QCOMPARE(f->importLog().count(QStringLiteral("\r\n")), 4);
    }

    void identityIsReligionSectRegionAndKey()
    {
        const QString id = QStringLiteral("510107198001020011");
        importRows(clergy(), columnsOf(clergy()), {clergyValues(QStringLiteral("武侯区"), id, QStringLiteral("原名"))});
        const ImportCounts counts = importRows(
            clergy(), columnsOf(clergy()),
            {clergyValues(QStringLiteral("武侯区"), id, QStringLiteral("改名")), // same identity: skipped
             clergyValues(QStringLiteral("青羊区"), id),                       // another county: imported
             clergyValues(QStringLiteral("金牛区"), id),                       // first of two equal rows
             clergyValues(QStringLiteral("金牛区"), id)});                     // the second is a duplicate
        QCOMPARE(counts.imported, 2);
        QCOMPARE(counts.duplicates, 2);
        QCOMPARE(f->column(QStringLiteral("zjry"), QStringLiteral("xingming")),
                 (QStringList{QStringLiteral("原名"), QStringLiteral("张三"), QStringLiteral("张三")}));
        // Texts compare as the database compares them: Latin letters without regard to case.
        QStringList upper = clergyValues(QStringLiteral("武侯区"), QStringLiteral("51010719800102001X"));
        importRows(clergy(), columnsOf(clergy()), {upper});
        upper[13] = QStringLiteral("51010719800102001x");
        QCOMPARE(importRows(clergy(), columnsOf(clergy()), {upper}).duplicates, 1);
    }

    void refusedInsertIsReportedAndNotCounted()
    {
        QList<QStringList> rows;
        for (int i = 0; i < 10; ++i)
            rows << clergyValues(QStringLiteral("武侯区"), QStringLiteral("51010719800102%1").arg(i, 4, 10, QChar('0')));
        rows[4][7] = QStringLiteral("不是日期"); // csny, a date column
        rows[6].removeLast();                    // one value short of the header
        const ImportCounts counts = importRows(clergy(), columnsOf(clergy()), rows);
        QCOMPARE(counts.imported, 8);
        QCOMPARE(counts.duplicates, 0);
        QCOMPARE(counts.result, int(ResultImported));
        QCOMPARE(ImportResultLine(clergy().summaryTitle, counts.result, counts.imported, counts.duplicates),
                 QStringLiteral("宗教教职人员信息采集表成功导入8条数据"));
        const QStringList shown = f->prompts->texts(ScriptedPrompts::Information);
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.at(0).startsWith(QStringLiteral("insert into zjry (jiaobie,paibie,")));
        QVERIFY(shown.at(0).contains(QStringLiteral("'不是日期'")));
        QCOMPARE(f->count(QStringLiteral("zjry")), 8);
    }

    void headerNamesMustBeColumns_data()
    {
        QTest::addColumn<QString>("badName");
        QTest::newRow("unknown") << QStringLiteral("bogus");
        QTest::newRow("empty") << QString();
        QTest::newRow("statement") << QStringLiteral("csmc) values ('x');delete from zjcs;--");
        QTest::newRow("look-alike") << QStringLiteral("ｃsmc");
    }
    void headerNamesMustBeColumns()
    {
        QFETCH(QString, badName);
        f->insert(QStringLiteral("zjcs"), {{QStringLiteral("csmc"), QStringLiteral("已有")}});
        QStringList columns = venueColumns();
        columns[5] = badName;
        const ImportCounts counts = importRows(
            venues(), columns, {venueValues(QStringLiteral("西湖区"), QStringLiteral("灵隐寺")),
                                venueValues(QStringLiteral("西湖区"), QStringLiteral("净慈寺"))});
        QCOMPARE(counts.imported, 0);
        QCOMPARE(counts.rejected, 2);
        QCOMPARE(f->count(QStringLiteral("zjcs")), 1);
        const QStringList shown = f->prompts->texts(ScriptedPrompts::Information);
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.at(0).startsWith(QStringLiteral("insert into zjcs (")));
    }

    // A column named twice would keep one of its two values; id would take the record's id from the file (one
    // row with the largest id and no insert into the table succeeds any more). Either header is refused before
    // its first row, with one warning that names the table and the column.
    void headerNamingAColumnTwiceOrIdIsRefused_data()
    {
        QTest::addColumn<int>("at");        // place in the column list (position - 2)
        QTest::addColumn<QString>("name");  // what the header says there
        QTest::addColumn<QString>("named"); // what the warning must name
        QTest::newRow("twice") << 7 << QStringLiteral("csmc") << QStringLiteral("两次列出csmc（第7列和第9列）");
        QTest::newRow("twice, other case") << 7 << QStringLiteral(" CsMc") << QStringLiteral("两次列出csmc");
        QTest::newRow("id") << 7 << QStringLiteral("id") << QStringLiteral("在第9列列出了id");
        QTest::newRow("ID first") << 0 << QStringLiteral("ID") << QStringLiteral("在第2列列出了id");
    }
    void headerNamingAColumnTwiceOrIdIsRefused()
    {
        QFETCH(int, at);
        QFETCH(QString, name);
        QFETCH(QString, named);
        QStringList columns = venueColumns();
        QList<QStringList> rows{venueValues(QStringLiteral("西湖区"), QStringLiteral("灵隐寺")),
                                venueValues(QStringLiteral("西湖区"), QStringLiteral("净慈寺"))};
        columns.insert(at, name);
        for (QStringList &row : rows)
            row.insert(at, QStringLiteral("9223372036854775807"));
        const ImportCounts counts = importRows(venues(), columns, rows);
        QCOMPARE(counts.imported, 0);
        QCOMPARE(counts.duplicates, 0);
        QCOMPARE(counts.rejected, 2);
        QCOMPARE(f->count(QStringLiteral("zjcs")), 0);
        const QStringList warnings = f->prompts->texts(ScriptedPrompts::Warning);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.at(0).startsWith(QStringLiteral("宗教活动场所信息采集表（zjcs）的表头")), qPrintable(warnings.at(0)));
        QVERIFY2(warnings.at(0).contains(named), qPrintable(warnings.at(0)));
        QCOMPARE(f->prompts->shown.size(), 1);
        QVERIFY(!QFile::exists(f->dir->file(QStringLiteral("importLog.txt"))));
        // The table still takes records with ids of its own.
        f->insert(QStringLiteral("zjcs"), {{QStringLiteral("csmc"), QStringLiteral("新建")}});
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("id")), QStringList{QStringLiteral("1")});
    }

    void headerNamesIgnoreLetterCaseAndBlanks()
    {
        QStringList columns = venueColumns();
        columns[5] = QStringLiteral(" CSMC ");
        QCOMPARE(importRows(venues(), columns, {venueValues(QStringLiteral("西湖区"), QStringLiteral("灵隐寺"))}).imported,
                 1);
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")), QStringList{QStringLiteral("灵隐寺")});
    }

    void quoteInValueIsKept()
    {
        const QStringList row = venueValues(QStringLiteral("西湖区"), QStringLiteral("O'Neil's 堂"));
        QCOMPARE(importRows(venues(), venueColumns(), {row}).imported, 1);
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")), QStringList{QStringLiteral("O'Neil's 堂")});
        QCOMPARE(importRows(venues(), venueColumns(), {row}).duplicates, 1);
    }

    void workbookRowsTestOnlyTheirColumnsAndLogWithoutDate()
    {
        // A clergy sheet of ten columns: no ID number, so the identity columns alone decide.
        const QStringList columns = columnsOf(clergy()).mid(0, 9);
        const QStringList row = clergyValues(QStringLiteral("武侯区"), QString()).mid(0, 9);
        QCOMPARE(importRows(clergy(), columns, {row}, LogForm::WithoutDate, 10).imported, 1);
        QStringList other = row;
        other[5] = QStringLiteral("别名");
        const ImportCounts counts = importRows(clergy(), columns, {other}, LogForm::WithoutDate, 10);
        QCOMPARE(counts.duplicates, 1);
        QVERIFY(f->importLog().startsWith(QStringLiteral("zjry：\"道教\",\"全真派\",")));
    }

    void resultLines_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("line");
        QTest::newRow("imported") << 0 << QStringLiteral("宗教团体信息采集表成功导入10条数据");
        QTest::newRow("absent") << 1 << QStringLiteral("宗教团体信息采集表不存在");
        QTest::newRow("no data") << 2 << QStringLiteral("宗教团体信息采集表无数据");
        QTest::newRow("duplicates") << 3 << QStringLiteral("宗教团体信息采集表成功导入10条数据;有4条重复数据已忽略！");
        QTest::newRow("other") << 7 << QString();
    }
    void resultLines()
    {
        QFETCH(int, result);
        QFETCH(QString, line);
        QCOMPARE(ImportResultLine(QStringLiteral("宗教团体信息采集表"), result, 10, 4), line);
    }

    void summaryHasACarriageReturnBeforeEachTable()
    {
        ImportCounts counts[4];
        for (ImportCounts &c : counts)
            c.result = ResultAbsent;
        counts[1] = {ResultImported, 5, 0, 0};
        QCOMPARE(importSummary(counts), QStringLiteral("\r宗教教职人员信息采集表不存在\r宗教活动场所信息采集表成功导入5条数据"
                                                       "\r宗教团体信息采集表不存在\r宗教院校信息采集表不存在"));
    }

    void appendImportLogCreatesThenAppends()
    {
        AppendImportLog(QStringLiteral("zjtt:第一行"));
        AppendImportLog(QStringLiteral("zjtt:𠀾"));
        QCOMPARE(f->readBytes(f->dir->file(QStringLiteral("importLog.txt"))),
                 codec::toGbk(QStringLiteral("zjtt:第一行\r\nzjtt:𠀾\r\n")));
    }

    void readWholeFileGivesEveryByteOrAWarning_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // written first unless null
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing") << QStringLiteral("none.dat") << QByteArray() << QString();
        QTest::newRow("no name") << QString() << QByteArray() << QString();
        QTest::newRow("empty") << QStringLiteral("empty.dat") << QByteArray("") << QStringLiteral("Unable to create file mapping. Invalid argument");
        QTest::newRow("folder") << QStringLiteral("files") << QByteArray()
                                << QStringLiteral("无法导入%1：这是一个文件夹，不是文件。请选择要导入的数据文件。");
        QTest::newRow("bytes") << QStringLiteral("b.dat") << QByteArray("a\0|\x81\x7c\r\n\xff", 8) << QString();
    }
    void readWholeFileGivesEveryByteOrAWarning()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        if (!content.isNull())
            f->writeBytes(name, content);
        bool ok = true;
        const QString file = name.isEmpty() ? QString() : f->path(name);
        QCOMPARE(ReadWholeFile(file, &ok), content.isNull() ? QByteArray() : content);
        QCOMPARE(ok, !content.isEmpty());
        QCOMPARE(f->prompts->texts(ScriptedPrompts::Warning),
                 warning.isEmpty() ? QStringList() : QStringList{warning.replace(QStringLiteral("%1"), file)});
    }

    void wholeTextDecodesAcrossItsPieces()
    {
        // A four-byte character across the boundary of the pieces the text is decoded in, and a cut one at the end,
        // which is a byte the code page cannot read.
        QByteArray bytes((4 << 20) - 2, 'a');
        bytes += codec::toGbk(QStringLiteral("𠀾||亅||乕"));
        f->writeBytes(QStringLiteral("big.dat"), bytes + '\x95');
        bool ok = false;
        const QString text = readWholeText(f->path(QStringLiteral("big.dat")), &ok);
        QVERIFY(ok);
        QCOMPARE(text, codec::fromGbk(bytes) + importtext::undecodableMark(0x95));
        QVERIFY(text.contains(QStringLiteral("𠀾||亅||乕")));
        // Without the cut character the text is decoded in one reading, and the same.
        f->writeBytes(QStringLiteral("big.dat"), bytes);
        QCOMPARE(readWholeText(f->path(QStringLiteral("big.dat")), &ok), codec::fromGbk(bytes));
    }

    // Another program cuts the file short while the import reads it (a copy still running, a peer rewriting
    // it): the import says so, naming the file, and takes nothing from it; it never dies of a vanished page.
    void fileCutShortWhileReadGivesAMessage()
    {
        const QString name = f->path(QStringLiteral("big.dat"));
        const QByteArray piece = codec::toGbk(QString(1 << 19, QChar(0x6559))); // 1 MiB of 教
        const QString cutShort = QStringLiteral("导入文件%1在读取时变短了").arg(name);
        bool seen = false;
        for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
            {
                QFile out(name);
                QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                for (int i = 0; i < 96; ++i)
                    QCOMPARE(out.write(piece), piece.size());
            }
            f->prompts->clear();
            // Cut the file once the reader has it open and has had a moment to start.
            std::atomic<bool> finished{false};
            std::thread cutter([&] {
                const QByteArray target = QFile::encodeName(QFileInfo(name).canonicalFilePath());
                while (!finished) {
                    for (int fd = 3; fd < 64; ++fd) {
                        char link[4096];
                        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
                        const ssize_t n = ::readlink(proc.constData(), link, sizeof link);
                        if (n > 0 && QByteArray(link, int(n)) == target) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                            QVERIFY(::truncate(target.constData(), 4096) == 0);
                            return;
                        }
                    }
                }
            });
            bool ok = true;
            const QString text = readWholeText(name, &ok);
            finished = true;
            cutter.join();
            const QStringList warnings = f->prompts->texts(ScriptedPrompts::Warning);
            if (ok) { // the cut came before the reading: a short file, read whole
                QVERIFY(warnings.isEmpty());
                continue;
            }
            QVERIFY(text.isEmpty());
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.at(0).startsWith(cutShort), qPrintable(warnings.at(0)));
            seen = true;
        }
        QVERIFY2(seen, "the file was never cut while it was read");
    }

    // What the import reads a file's bytes as: code page 936 with the euro sign at 0x80 and a mark for every byte
    // it cannot read; a leading UTF-8 byte-order mark skipped; valid UTF-8 beyond ASCII read as UTF-8.
    void importTextDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString line = QStringLiteral("[table:zjry]\r\n佛教||€𠀾");
        const QChar ff = importtext::undecodableMark(0xFF);
        QTest::newRow("936") << codec::toGbk(line) << line;
        QTest::newRow("936 after a UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + codec::toGbk(line) << line;
        QTest::newRow("UTF-8") << line.toUtf8() << line;
        QTest::newRow("UTF-8 after its mark") << QByteArray("\xEF\xBB\xBF") + line.toUtf8() << line;
        QTest::newRow("ASCII after a mark") << QByteArray("\xEF\xBB\xBF[table:zjry]") << QStringLiteral("[table:zjry]");
        QTest::newRow("0x80 is the euro sign") << QByteArray("\xB7\xF0\x80") << QStringLiteral("佛€");
        QTest::newRow("0xFF") << QByteArray("\xB7\xF0\xFF|") << QStringLiteral("佛") + ff + QLatin1Char('|');
        QTest::newRow("lead without trail") << QByteArray("a\x81 b") << QStringLiteral("a") + importtext::undecodableMark(0x81) + QStringLiteral(" b");
        QTest::newRow("unassigned four bytes") << QByteArray("\x84\x31\xA5\x30z") << QString(importtext::undecodableMark(0x84)) + QLatin1Char('z');
        QTest::newRow("replacement character itself") << QByteArray("\x84\x31\xA4\x37\xFF") << QString(QChar(0xFFFD)) + ff;
        QTest::newRow("cut at the end") << QByteArray("\xB7\xF0\xB7") << QStringLiteral("佛") + importtext::undecodableMark(0xB7);
    }
    void importTextDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(importtext::decode(bytes), text);
        f->writeBytes(QStringLiteral("in.dat"), bytes);
        QCOMPARE(readWholeText(f->path(QStringLiteral("in.dat"))), text);
    }
};

QTEST_GUILESS_MAIN(TestImportRules)
#include "test_import_rules.moc"
