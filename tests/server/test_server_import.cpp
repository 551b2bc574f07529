// An import into the office server gives what the same import gives in the embedded database: the summary, every
// message, the import log and the stored records, for files with duplicates inside and against the records
// already there, refused rows, hostile texts and bad headers. copy-to and copy-from move an office's records by
// the same rule.
#include "ServerFixture.h"
#include "TableRecords.h"
#include "TestProgramDir.h"

#include "exchange/DataFile.h"
#include "exchange/ExchangeProgress.h"
#include "platform/Codec.h"
#include "server/ServerImport.h"

#include <QFile>

namespace {

// Builds data files in memory, imports them through getDataFromTxt into the embedded database or
// an office server, and compares what is left. Rows come from record(), are grouped in Blocks and
// turned into bytes by dataFile(); importAll() runs a list of such files in order and returns an
// Outcome. Most cases hold no expected numbers: the embedded run is the measure, and the server
// run has to equal it. Cases where the server has its own rule state their figures, and the last
// test moves records with copyTo and copyFrom. Server databases are made with initDatabase()
// before a clerk connects.
QStringList record(const QString &table, const QString &county, const QString &key, const QString &date = "2020-05-06",
                   const QString &other = QString())
{
    return tableValues(table, county, key, date, other);
}

// One table section of a data file. Neither header nor rows hold the id, which dataFile() puts in
// front of both.
struct Block
{
    QString table;
    QStringList header; // from position 2 on; empty: the table's columns
    QList<QStringList> rows;
};

// A data file in code page 936; "\x01" in a value stands for a byte that is no code page 936 text.
QByteArray dataFile(const QList<Block> &blocks)
{
    QByteArray out;
    for (const Block &b : blocks) {
        QStringList header{QStringLiteral("id")};
        if (b.header.isEmpty())
            for (const ColumnDef &c : tables::byName(b.table).columns)
                header << c.name;
        else
            header << b.header;
        out += codec::toGbk(QStringLiteral("[table:%1]\r\n").arg(b.table) + header.join(QStringLiteral("||")) +
                            QStringLiteral("\r\n"));
        // Ids count from 1 in each section, so files imported one after another repeat them.
        int id = 1;
        for (const QStringList &row : b.rows) {
            QByteArray line = codec::toGbk(QString::number(id++) + QStringLiteral("||") + row.join(QStringLiteral("||")));
            // Replaced after the conversion, because no text converts to these two bytes: 0x81
            // opens a two-byte character, and 0x20 cannot be its second byte.
            line.replace('\x01', "\x81\x20");
            out += line + "\r\n";
        }
        out += codec::toGbk(QStringLiteral("[tableend:%1]\r\n").arg(b.table));
    }
    return out;
}

// What an import run left: the prompts' texts, the log and every table's records.
struct Outcome
{
    // The records stand in the order of tables::all(), so index 1 is zjcs in the tests below.
    QStringList shown;
    QString log;
    QList<QList<QStringList>> records;
};

// Returns void because QVERIFY and QCOMPARE leave the function with a plain return. A failure is
// recorded, but the caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A log that cannot be opened reads as empty text, so a run without a log differs from one that
// wrote lines.
QString readLog(const TestProgramDir &dir)
{
    QFile f(dir.file(QStringLiteral("importLog.txt")));
    return f.open(QIODevice::ReadOnly) ? codec::fromGbk(f.readAll()) : QString();
}

} // namespace

// The tests share one server, started once, and keep apart by using a new database for each server
// import.
class TestServerImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgServer> m_server;
    // Counted up before use and not set back, so the names on the shared server are import1,
    // import2 and so on without a repeat.
    int m_databases = 0;

    QString newDatabaseName() { return QStringLiteral("import%1").arg(++m_databases); }

    // Imports the files one after another into the embedded database (server false) or into a new server
    // database as clerk 1, and gathers what came of it.
    Outcome importAll(const QList<QByteArray> &files, bool server)
    {
        Outcome out;
        TestProgramDir dir;
        // Needs the program folder made just before. Locals are destroyed in reverse order, so the
        // clerk's connection and these objects go before the folder does.
        auto shared = openShared();
        std::unique_ptr<pg::Connection> clerk;
        const QString name = newDatabaseName();
        if (server) {
            if (!initDatabase(*m_server, *shared, name)) {
                // Reported as a shown text, since a function that returns a value cannot use
                // QVERIFY; the caller's comparison then fails with these words in it.
                out.shown << QStringLiteral("init failed");
                return out;
            }
            clerk = std::make_unique<pg::Connection>(m_server->clerkConninfo(1, name));
        }
        // Made after initDatabase(), which has prompts of its own, so that messages from the setup
        // do not count as messages of the import.
        ScriptedPrompts prompts;
        ExchangeProgress progress;
        for (int i = 0; i < files.size(); ++i) {
            const QString path = dir.path() + QStringLiteral("in%1.dat").arg(i);
            writeFile(path, files.at(i));
            if (clerk) {
                // The import call is the same in both branches; the Target alive around it is what
                // makes the difference. Its scope is one file, so the next file starts with a new
                // one.
                serverimport::Target target(*clerk);
                getDataFromTxt(*shared->PubDB, path, progress);
            } else {
                getDataFromTxt(*shared->PubDB, path, progress);
            }
        }
        out.shown = prompts.texts();
        out.log = readLog(dir);
        for (const TableDef &t : tables::all())
            out.records << (clerk ? serverRecords(*clerk, t.name) : tableRecords(*shared->PubDB, t.name));
        return out;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    }
    void cleanupTestCase() { m_server.reset(); }

    void importGivesTheEmbeddedResult_data()
    {
        QTest::addColumn<QList<QByteArray>>("files");
        const QString zjcs = QStringLiteral("zjcs");
        // In the first file the second row differs from the first in ASCII case only and the third
        // in the county only. The second file brings the same key in capitals against the stored
        // record, then one new key twice.
        QTest::newRow("duplicates in the file and against stored records, ASCII case aside")
            << QList<QByteArray>{
                   dataFile({{zjcs, {}, {record(zjcs, "西湖区", "Temple A"), record(zjcs, "西湖区", "temple a"),
                                         record(zjcs, "上城区", "Temple A"), record(zjcs, "西湖区", "灵隐寺")}}}),
                   dataFile({{zjcs, {}, {record(zjcs, "西湖区", "TEMPLE A"), record(zjcs, "西湖区", "新寺"),
                                         record(zjcs, "西湖区", "新寺")}}})};
        // Full-width Ａ and ａ are not ASCII, so an engine folding case by the full Unicode rules
        // would call the second a duplicate and the two results would differ.
        QTest::newRow("letters beyond ASCII keep their case")
            << QList<QByteArray>{dataFile({{zjcs, {}, {record(zjcs, "西湖区", "Ä寺"), record(zjcs, "西湖区", "ä寺"),
                                                       record(zjcs, "西湖区", "Ａ寺"), record(zjcs, "西湖区", "ａ寺")}}})};
        // Rows one to three share an identity, and the first has no readable date. If it were
        // remembered as seen, the second row would be ignored as a duplicate instead of stored.
        // The date 2021-02-30 is well formed but no day of the calendar.
        QTest::newRow("a refused row makes no later equal row a duplicate")
            << QList<QByteArray>{dataFile(
                   {{zjcs, {}, {record(zjcs, "西湖区", "寺", "不是日期"), record(zjcs, "西湖区", "寺", "2021/3/4 5:06"),
                                record(zjcs, "西湖区", "寺"), record(zjcs, "西湖区", "空日期", ""),
                                record(zjcs, "西湖区", "寺二", "2021-02-30")}}})};
        QStringList shortRow = record(zjcs, "西湖区", "短");
        shortRow.removeLast();
        QStringList longRow = record(zjcs, "西湖区", "长");
        longRow << QStringLiteral("多余");
        // The second file's row is too short and also has the key of a full row in the first file,
        // so the engines must agree on which test comes first.
        QTest::newRow("rows too short or too long")
            << QList<QByteArray>{dataFile({{zjcs, {}, {shortRow, longRow, record(zjcs, "西湖区", "短")}}}),
                                 dataFile({{zjcs, {}, {shortRow}}})};
        // A tab, \N and \. have a meaning in PostgreSQL's COPY text format, and the quote would
        // end an SQL literal. The third key differs from the first only in n against N, so it
        // tests ASCII case as well.
        QTest::newRow("hostile texts are stored as they are")
            << QList<QByteArray>{dataFile(
                   {{zjcs, {}, {record(zjcs, "西湖区", "a\tb\\N\\.", "2020-01-01", "x'); drop table zjcs; --"),
                                record(zjcs, "西湖区", "\\", "2020-01-01", "第一行<br>第二行 $1 %s \\t"),
                                record(zjcs, "西湖区", "a\tb\\n\\.", "2020-01-01", "\\N")}}})};
        // mid(1) drops the id, because dataFile() writes that name itself.
        QStringList unknown = tables::byName(zjcs).allColumnNames().mid(1);
        unknown[9] = QStringLiteral("bushilie");
        QStringList twice = tables::byName(zjcs).allColumnNames().mid(1);
        twice[9] = QStringLiteral("csmc");
        // An empty zjtt section follows the bad one in the same file, so the comparison also
        // covers how reading goes on after a refused header.
        QTest::newRow("a header with a name that is no column, and one that names a column twice")
            << QList<QByteArray>{dataFile({{zjcs, {}, {record(zjcs, "西湖区", "有")}}}),
                                 dataFile({{zjcs, unknown, {record(zjcs, "西湖区", "有"), record(zjcs, "西湖区", "无")}},
                                           {QStringLiteral("zjtt"), {}, {}}}),
                                 dataFile({{zjcs, twice, {record(zjcs, "西湖区", "有")}}})};
        QStringList swapped = tables::byName(zjcs).allColumnNames().mid(1);
        swapped.swapItemsAt(0, 1);
        // Values swapped along with the header, so that each one still stands under its own column
        // name. The plain row under the swapped header does not: it equals the stored record by
        // position but not by name.
        QStringList sectFirst = record(zjcs, "西湖区", "寺二");
        sectFirst.swapItemsAt(0, 1);
        // The duplicate test takes religion and sect by position, whatever the header calls them.
        QTest::newRow("a header with religion and sect the other way round")
            << QList<QByteArray>{dataFile({{zjcs, {}, {record(zjcs, "西湖区", "寺")}}}),
                                 dataFile({{zjcs, swapped, {record(zjcs, "西湖区", "寺"), sectFirst}}})};
        QTest::newRow("a byte that is no text")
            << QList<QByteArray>{dataFile({{zjcs, {}, {record(zjcs, "西湖区", "好"), record(zjcs, "西湖区", "坏\x01"),
                                                       record(zjcs, "西湖区", "好")}}})};
        // Within a file the third row of each table repeats the first; the second import then
        // meets records that are already stored.
        QList<Block> all;
        for (const TableDef &t : tables::all())
            all << Block{t.name, {}, {record(t.name, "西湖区", "甲"), record(t.name, "西湖区", "乙"), record(t.name, "西湖区", "甲")}};
        QTest::newRow("all four tables, twice") << QList<QByteArray>{dataFile(all), dataFile(all)};
    }
    void importGivesTheEmbeddedResult()
    {
        QFETCH(QList<QByteArray>, files);
        const Outcome embedded = importAll(files, false);
        const Outcome server = importAll(files, true);
        QCOMPARE(server.shown, embedded.shown);
        QCOMPARE(server.log, embedded.log);
        QCOMPARE(server.records, embedded.records);
    }

    void swappedHeaderNeverStoresTheSameRecordTwice()
    {
        // The embedded import tests religion and sect by position but stores them by the header's names, so a
        // header that swaps them can store a second, equal record. The server's unique index does not let it:
        // the rows are duplicates of the record there.
        const QString zjcs = QStringLiteral("zjcs");
        QStringList swapped = tables::byName(zjcs).allColumnNames().mid(1);
        swapped.swapItemsAt(0, 1);
        // Swapped like the header, so by column name both rows equal the record of the first file.
        QStringList sectFirst = record(zjcs, "西湖区", "寺");
        sectFirst.swapItemsAt(0, 1);
        const Outcome server = importAll({dataFile({{zjcs, {}, {record(zjcs, "西湖区", "寺")}}}),
                                          dataFile({{zjcs, swapped, {sectFirst, sectFirst}}})},
                                         true);
        QCOMPARE(server.records.at(1).size(), 1);
        // With one summary a file, index 1 is the second file's. value() gives an empty text when
        // there is none, so the check fails with the texts printed instead of stopping the
        // program.
        QVERIFY2(server.shown.value(1).contains(QStringLiteral("宗教活动场所信息采集表成功导入0条数据;有2条重复数据已忽略！")),
                 qPrintable(server.shown.join('\n')));
        QCOMPARE(server.log.count(QStringLiteral("\r\n")), 2);
    }

    void overlongIdentityIsRefusedAlone()
    {
        // The server's identity index cannot hold an entry of kilobytes: that row is refused, the others stored.
        const QString zjcs = QStringLiteral("zjcs");
        const QString huge = QString(1400, QChar(0x5BFA)); // 4,200 bytes of UTF-8
        const Outcome server = importAll({dataFile({{zjcs, {}, {record(zjcs, "西湖区", "甲"), record(zjcs, "西湖区", huge),
                                                               record(zjcs, "西湖区", "乙")}}})},
                                         true);
        QCOMPARE(server.records.at(1).size(), 2);
        // First the refused statement with its values, then the summary. In the summary the line
        // ends right after the count of 2, so no duplicates were reported.
        QCOMPARE(server.shown.size(), 2);
        QVERIFY(server.shown.at(0).startsWith(QStringLiteral("insert into zjcs (")));
        QVERIFY(server.shown.at(0).contains(huge));
        QVERIFY2(server.shown.at(1).contains(QStringLiteral("宗教活动场所信息采集表成功导入2条数据\r")),
                 qPrintable(server.shown.join('\n')));
    }

    void batchesGiveTheResultOfOne()
    {
        // Rows of one identity spread over several batches: the first stored still wins, in file order.
        qputenv("CORVESSA_IMPORT_BATCH_ROWS", "3");
        // Twenty rows share seven identities, seven rows apart, so equal ones do not meet in a
        // batch of three. Rows 0, 5, 10 and 15 have a bad date: for identity 0 (rows 0, 7 and 14)
        // row 7 is therefore the first that can be stored, and row 14 its duplicate.
        QList<QStringList> rows;
        for (int i = 0; i < 20; ++i)
            rows << record(QStringLiteral("zjry"), "西湖区", QStringLiteral("1101051990%1").arg(i % 7, 8, 10, QChar('0')),
                           i % 5 == 0 ? QStringLiteral("坏") : QStringLiteral("2020-05-06"));
        const QList<QByteArray> files{dataFile({{QStringLiteral("zjry"), {}, rows}})};
        const Outcome server = importAll(files, true);
        // No check stands between setting and unsetting, because a failing one would return and
        // leave the small batches to later tests.
        qunsetenv("CORVESSA_IMPORT_BATCH_ROWS");
        const Outcome embedded = importAll(files, false);
        QCOMPARE(server.shown, embedded.shown);
        QCOMPARE(server.log, embedded.log);
        QCOMPARE(server.records, embedded.records);
    }

    void copyToAndBackKeepsTheRecords()
    {
        TestProgramDir first;
        auto shared = openShared();
        const QString name = newDatabaseName();
        QVERIFY(initDatabase(*m_server, *shared, name));
        QList<Block> all;
        // The rows cover an empty date, a date with a time, and a quote in the key.
        for (const TableDef &t : tables::all())
            all << Block{t.name, {}, {record(t.name, "西湖区", "甲", ""), record(t.name, "西湖区", "乙'", "2020-01-02 03:04:05")}};
        const QString path = first.path() + QStringLiteral("in.dat");
        writeFile(path, dataFile(all));
        ExchangeProgress progress;
        ScriptedPrompts prompts;
        getDataFromTxt(*shared->PubDB, path, progress);
        // Taken once from the first office's database; both directions of the copy are measured
        // against it.
        QList<QList<QStringList>> office;
        for (const TableDef &t : tables::all())
            office << tableRecords(*shared->PubDB, t.name);

        prompts.clear();
        QCOMPARE(servercmd::copyTo(*shared, m_server->clerkConninfo(1, name), progress), exchange::Outcome::Done);
        // Compared whole, so a duplicates clause after any of the four counts would fail here.
        QCOMPARE(prompts.texts().value(0), QStringLiteral("\r宗教教职人员信息采集表成功导入2条数据\r宗教活动场所信息采集表成功导入2条数据"
                                                          "\r宗教团体信息采集表成功导入2条数据\r宗教院校信息采集表成功导入2条数据"));
        pg::Connection clerk(m_server->clerkConninfo(1, name));
        for (size_t i = 0; i < tables::all().size(); ++i)
            QCOMPARE(serverRecords(clerk, tables::all()[i].name), office.at(qsizetype(i)));
        // Again: every record is there already.
        prompts.clear();
        QCOMPARE(servercmd::copyTo(*shared, m_server->clerkConninfo(1, name), progress), exchange::Outcome::Done);
        QVERIFY2(prompts.texts().value(0).startsWith(QStringLiteral("\r宗教教职人员信息采集表成功导入0条数据;有2条重复数据已忽略！")),
                 qPrintable(prompts.texts().join('\n')));

        // Into another office's empty database, and back to the same records.
        shared.reset();
        TestProgramDir second;
        auto other = openShared();
        prompts.clear();
        // Clerk 2 fetches what clerk 1 stored, so the records must be readable across clerks.
        QCOMPARE(servercmd::copyFrom(*other, m_server->clerkConninfo(2, name), progress), exchange::Outcome::Done);
        for (size_t i = 0; i < tables::all().size(); ++i)
            QCOMPARE(tableRecords(*other->PubDB, tables::all()[i].name), office.at(qsizetype(i)));
    }
};

QTEST_GUILESS_MAIN(TestServerImport)
#include "test_server_import.moc"
