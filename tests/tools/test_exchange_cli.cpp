// corvessa-exchange as an office runs it: what it prints, its exit status, and that it refuses where the program
// would ask and where the settings forbid.
#include "TestProgramDir.h"
#include "VenueDataFile.h"

#include "platform/Codec.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

// Starts the corvessa-exchange executable as a child process and compares its output, exit status
// and effect on the database with fixed expectations. Before a test, init() builds a new
// TestProgramDir and sets usertype "shi", under which imports are accepted. Tests seed and inspect
// data.mdb directly through SQLite with sql() and count(), and run the tool through cli(), which
// points it at the same directory with --files. The statuses expected here are 0 for success, 1
// for failure or a warning, 2 for a refusal or unusable arguments, and 130 after an interrupt.
class TestExchangeCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;

    struct Run
    {
        // The exit code, or -1 when the tool crashed, did not start or ran past the time limit, so
        // that no expected status can match.
        int status;
        QString out;
        QString err;
    };
    // Runs the tool to its end and returns what it printed. inChild is executed in the forked
    // child before the program is loaded, so a limit set there binds the tool and not the test
    // process.
    Run cli(const QStringList &args, const std::function<void()> &inChild = {})
    {
        QProcess p;
        if (inChild)
            p.setChildProcessModifier(inChild);
        p.setProgram(qEnvironmentVariable("CORVESSA_PROGRAM_DIR") + QStringLiteral("/corvessa-exchange"));
        p.setArguments(QStringList{QStringLiteral("--files"), m_dir->filesPath()} + args);
        p.start();
        // Also reached when the executable cannot be started, for instance with a wrong
        // CORVESSA_PROGRAM_DIR.
        if (!p.waitForFinished(60000))
            return {-1, QString(), QStringLiteral("did not finish")};
        // exitCode() has a meaning only after a normal exit; a process ended by a signal is turned
        // into -1.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    void sql(const QString &statement)
    {
        sqlite3 *db = nullptr;
        // Despite its ending, data.mdb is opened as an SQLite database.
        QCOMPARE(sqlite3_open(m_dir->file(QStringLiteral("data.mdb")).toUtf8().constData(), &db), SQLITE_OK);
        char *error = nullptr;
        const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &error);
        sqlite3_free(error);
        sqlite3_close(db);
        // Compared after the close, because a failing QCOMPARE returns at once and would leave the
        // connection open while the tool runs.
        QCOMPARE(rc, SQLITE_OK);
    }
    // Returns the number of rows, or -1 when the query yields none, for instance because the table
    // is missing; -1 differs from any real count. The table name is joined into the text since SQL
    // parameters cannot stand for identifiers.
    int count(const QString &table)
    {
        sqlite3 *db = nullptr;
        sqlite3_open(m_dir->file(QStringLiteral("data.mdb")).toUtf8().constData(), &db);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, ("select count(*) from " + table).toUtf8().constData(), -1, &s, nullptr);
        const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    }
    // Writes the office level into the configuration. The tests use "shi", which may import, and
    // "xian", which may not.
    void setLevel(const char *usertype)
    {
        m_dir->writeConfig(QByteArray("[xzqh]\r\nusertype=") + usertype + "\r\n");
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so rows of a
    // data-driven test do not see one another's records.
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        setLevel("shi");
    }
    // Runs after a failed test too, so the directory object does not live on into the next init().
    void cleanup() { m_dir.reset(); }

    // One record is exported as .dat and as .html, the table is emptied, and both files are
    // imported in one run. The first file brings the record back and the second finds it already
    // there, hence one row at the end.
    void exportThenImportSeveralFiles()
    {
        // The name begins with a character beyond the Basic Multilingual Plane, which takes two
        // QChar units.
        sql(QStringLiteral("insert into zjtt (jiaobie, mingcheng) values ('佛教', '𠀾协会')"));
        const QString dat = m_dir->path() + QStringLiteral("out.dat");
        const QString html = m_dir->path() + QStringLiteral("out.html");
        Run r = cli({QStringLiteral("export"), dat});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("输出文件成功！\n"));
        QVERIFY(r.err.isEmpty()); // no progress when standard error is not a terminal
        QCOMPARE(cli({QStringLiteral("export"), html}).status, 0);

        sql(QStringLiteral("delete from zjtt"));
        r = cli({QStringLiteral("import"), dat, html});
        QCOMPARE(r.status, 0);
        // Separate files give separate summaries, each opened by an empty line: one record
        // imported from the first, none imported and one duplicate from the second.
        QCOMPARE(r.out, QStringLiteral("\n宗教教职人员信息采集表无数据\n宗教活动场所信息采集表无数据\n宗教团体信息采集表成功导入1条数据\n"
                                       "宗教院校信息采集表无数据\n"
                                       "\n宗教教职人员信息采集表无数据\n宗教活动场所信息采集表无数据\n"
                                       "宗教团体信息采集表成功导入0条数据;有1条重复数据已忽略！\n宗教院校信息采集表无数据\n"));
        QCOMPARE(count(QStringLiteral("zjtt")), 1);
    }

    // CSV export writes one file per table, named after the target with the table added. Given
    // together to import, these files yield a single summary followed by one line per file, unlike
    // the two summaries of the test above.
    void csvFilesGivenTogetherAreOneImport()
    {
        sql(QStringLiteral("insert into zjtt (jiaobie, mingcheng) values ('佛教', '𠀾协会')"));
        sql(QStringLiteral("insert into zjcs (jiaobie, csmc) values ('道教', '白云观')"));
        const QString csv = m_dir->path() + QStringLiteral("out.csv");
        const QString xlsx = m_dir->path() + QStringLiteral("out.XLSX");
        QCOMPARE(cli({QStringLiteral("export"), csv}).out, QStringLiteral("输出文件成功！\n"));
        QCOMPARE(cli({QStringLiteral("export"), xlsx}).out, QStringLiteral("输出文件成功！\n"));
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("out_zjtt.csv")));
        // out.csv serves only as the pattern for the four names and is not created itself.
        QVERIFY(!QFile::exists(csv));

        // Emptied after both exports, since the workbook is needed at the end with the same
        // records.
        sql(QStringLiteral("delete from zjtt"));
        sql(QStringLiteral("delete from zjcs"));
        QStringList files;
        // The same order as the per-file lines expected below.
        for (const char *t : {"zjry", "zjcs", "zjtt", "zjyx"})
            files << m_dir->path() + QStringLiteral("out_%1.csv").arg(QLatin1String(t));
        Run r = cli(QStringList{QStringLiteral("import")} + files);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("\n宗教教职人员信息采集表无数据\n宗教活动场所信息采集表成功导入1条数据\n"
                                       "宗教团体信息采集表成功导入1条数据\n宗教院校信息采集表无数据\n"
                                       "out_zjry.csv：UTF-8（带BOM）编码，宗教教职人员信息采集表（zjry）\n"
                                       "out_zjcs.csv：UTF-8（带BOM）编码，宗教活动场所信息采集表（zjcs）\n"
                                       "out_zjtt.csv：UTF-8（带BOM）编码，宗教团体信息采集表（zjtt）\n"
                                       "out_zjyx.csv：UTF-8（带BOM）编码，宗教院校信息采集表（zjyx）\n"));
        // The workbook, an ending in capitals, holds the same records: all of them are duplicates now.
        r = cli({QStringLiteral("import"), xlsx});
        QCOMPARE(r.status, 0);
        // Tables without records read "0 imported" here, whereas the CSV files above gave "no
        // data" for them.
        QCOMPARE(r.out, QStringLiteral("\n宗教教职人员信息采集表成功导入0条数据\n"
                                       "宗教活动场所信息采集表成功导入0条数据;有1条重复数据已忽略！\n"
                                       "宗教团体信息采集表成功导入0条数据;有1条重复数据已忽略！\n宗教院校信息采集表成功导入0条数据\n"));
        QCOMPARE(count(QStringLiteral("zjtt")), 1);
    }

    // Without --yes a question counts as refused: status 2 and no change to files or records. With
    // --yes the same command goes through.
    void refusesWhereTheProgramWouldAsk()
    {
        const QString dat = m_dir->path() + QStringLiteral("out.dat");
        // The temporary QFile closes at the end of the statement and leaves an empty file, so a
        // size of 0 later shows that the refused export wrote nothing.
        QFile(dat).open(QIODevice::WriteOnly);
        Run r = cli({QStringLiteral("export"), dat});
        QCOMPARE(r.status, 2);
        QCOMPARE(r.out, QStringLiteral("文件已经存在，是否覆盖？\n"));
        QCOMPARE(QFileInfo(dat).size(), 0);
        QCOMPARE(cli({QStringLiteral("export"), dat, QStringLiteral("--yes")}).status, 0);
        QVERIFY(QFileInfo(dat).size() > 0);

        sql(QStringLiteral("insert into zjyx (yxmc) values ('学院')"));
        r = cli({QStringLiteral("clear")});
        QCOMPARE(r.status, 2);
        QCOMPARE(count(QStringLiteral("zjyx")), 1);
        // The refusal comes before the backup step; data.mdb.bak appears only after the confirmed
        // run below.
        QVERIFY(!QFile::exists(m_dir->file(QStringLiteral("data.mdb.bak"))));
        r = cli({QStringLiteral("clear"), QStringLiteral("--yes")});
        QCOMPARE(r.status, 0);
        // With --yes the question is still printed, followed by the result.
        QCOMPARE(r.out, QStringLiteral("确认清空数据库吗？\n清空数据库后数据不能回复,请使用前先用导出数据备份！\n清除数据成功！\n"));
        QCOMPARE(count(QStringLiteral("zjyx")), 0);
        QVERIFY(QFile::exists(m_dir->file(QStringLiteral("data.mdb.bak"))));
    }

    void countyOfficeCannotImport()
    {
        setLevel("xian");
        const QString dat = m_dir->path() + QStringLiteral("in.dat");
        QFile f(dat);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A complete table with its end marker, so the refusal can come only from the office level
        // and not from the file's content.
        f.write(codec::toGbk(QStringLiteral("[table:zjyx]\r\nid||yxmc\r\n1||学院\r\n[tableend:zjyx]\r\n")));
        f.close();
        const Run r = cli({QStringLiteral("import"), dat});
        QCOMPARE(r.status, 2);
        // The refusal goes to standard error and leaves standard output empty, unlike the
        // questions above.
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(m_dir->file(QStringLiteral("config.ini"))), qPrintable(r.err)); // where to change it
        QCOMPARE(count(QStringLiteral("zjyx")), 0);
    }

    // Status 2 stands for arguments the tool cannot act on, 1 for a command that was tried and
    // failed. An empty "out" means that the output is not compared.
    void failuresExitNonZero_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::newRow("no command") << QStringList() << 2 << QString();
        QTest::newRow("unknown command") << QStringList{QStringLiteral("merge")} << 2 << QString();
        QTest::newRow("export without file") << QStringList{QStringLiteral("export")} << 2 << QString();
        QTest::newRow("missing import file") << QStringList{QStringLiteral("import"), QStringLiteral("/nonexistent/x.dat")} << 1
                                             << QStringLiteral("\n宗教教职人员信息采集表不存在\n宗教活动场所信息采集表不存在\n"
                                                               "宗教团体信息采集表不存在\n宗教院校信息采集表不存在\n");
        QTest::newRow("unwritable export") << QStringList{QStringLiteral("export"), QStringLiteral("/nonexistent/x.dat")} << 1
                                           << QString();
    }
    void failuresExitNonZero()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        const Run r = cli(args);
        QCOMPARE(r.status, status);
        if (!out.isEmpty())
            QCOMPARE(r.out, out);
        // Only the beginning of this message is fixed, so it is matched by prefix instead of
        // through the "out" column.
        if (QByteArray(QTest::currentDataTag()) == "unwritable export")
            QVERIFY(r.out.startsWith(QStringLiteral("输出文件出错！")));
    }

    // Whatever the window would have shown a warning for is no success, even where the import went on: a file
    // cut short before a table's end, a header that names id.
    void exitsNonZeroWheneverTheWindowWouldWarn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");
        // Complete but for the [tableend:zjcs] line, which is exactly what the warning must name.
        const QString venues = QStringLiteral("[table:zjcs]\r\nid||jiaobie||csmc\r\n1||佛教||灵隐寺\r\n");
        QTest::newRow("data file cut short") << QStringLiteral("cut.dat") << venues
                                             << QStringLiteral("宗教活动场所信息采集表（zjcs）没有结束标记[tableend:zjcs]");
        QTest::newRow("page cut short") << QStringLiteral("cut.html")
                                        << QStringLiteral("<table id=\"zjtt\">\r\n<tr><td>id</td><td>mingcheng</td></tr>\r\n"
                                                          "<tr><td>1</td><td>协会</td></tr>\r\n")
                                        << QStringLiteral("宗教团体信息采集表（zjtt）没有结束标记</table>");
        QTest::newRow("header naming id") << QStringLiteral("id.dat")
                                          << QStringLiteral("[table:zjcs]\r\nid||id||csmc\r\n1||99||灵隐寺\r\n[tableend:zjcs]\r\n")
                                          << QStringLiteral("宗教活动场所信息采集表（zjcs）的表头在第2列列出了id");
    }
    void exitsNonZeroWheneverTheWindowWouldWarn()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, warning);
        const QString file = m_dir->path() + name;
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(codec::toGbk(text));
        f.close();
        const Run r = cli({QStringLiteral("import"), file});
        // Checked before the status, so that a failure shows what the tool printed.
        QVERIFY2(r.out.contains(warning), qPrintable(r.out));
        QCOMPARE(r.status, 1);
    }

    // A pathological file (one line of twenty million separators) under a memory limit: a Chinese message that
    // names the file, not "std::bad_alloc".
    void outOfMemoryNamesTheFile()
    {
        const QString file = m_dir->path() + QStringLiteral("huge.dat");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[table:zjry]\r\nid||jiaobie\r\n1");
        // 40 blocks of 1,048,576 bars make 41,943,040 characters, that is 20,971,520 separators of
        // two bars each.
        const QByteArray separators(1 << 20, '|');
        for (int i = 0; i < 40; ++i)
            f.write(separators);
        f.write("\r\n[tableend:zjry]\r\n");
        f.close();
        const Run r = cli({QStringLiteral("import"), file}, [] {
            // 600 << 20 is 629,145,600 bytes, or 600 MiB of address space, set as both the soft
            // and the hard limit.
            const rlimit limit{rlim_t(600) << 20, rlim_t(600) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.startsWith(QStringLiteral("内存不足：导入文件%1").arg(file)), qPrintable(r.out));
        QVERIFY(!r.out.contains(QStringLiteral("bad_alloc")));
    }

    // Ctrl+C in the middle of an import: the row in hand is finished, the rows before it stay, and the tool says
    // how many it imported. A refused first row makes the tool print while it imports, so the signal comes mid-run.
    void interruptKeepsTheRowsBeforeIt()
    {
        const int rows = 100000;
        const QString dat = m_dir->path() + QStringLiteral("venues.dat");
        QFile f(dat);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(venueDataFile(rows, 1));
        f.close();
        // Started by hand because cli() returns only after the tool has ended, too late to send a
        // signal.
        QProcess p;
        p.setProgram(qEnvironmentVariable("CORVESSA_PROGRAM_DIR") + QStringLiteral("/corvessa-exchange"));
        p.setArguments({QStringLiteral("--files"), m_dir->filesPath(), QStringLiteral("import"), dat, dat});
        p.start();
        // The first output is the sign that the import is running; a signal sent earlier could
        // arrive before the tool is ready for it.
        QVERIFY(p.waitForReadyRead(30000));
        QVERIFY(::kill(pid_t(p.processId()), SIGINT) == 0);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // 128 plus 2, the number of SIGINT: the usual shell status for an interrupted program,
        // here returned by a normal exit.
        QCOMPARE(p.exitCode(), 130);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^导入已取消：已导入(\\d+)条数据，均已保存。$")).match(lines.last());
        QVERIFY2(m.hasMatch(), qPrintable(lines.last()));
        const int imported = m.captured(1).toInt();
        // The refused row leaves at most 99,999 to import. Reaching that number would mean the
        // signal came too late to interrupt anything.
        QVERIFY2(imported < rows - 1, qPrintable(lines.last()));
        // The number reported must equal the rows really stored.
        QCOMPARE(count(QStringLiteral("zjcs")), imported);
        // The second file is not begun: no summary of either.
        QVERIFY(!lines.join('\n').contains(QStringLiteral("信息采集表")));
    }

    void missingDatabaseIsReported()
    {
        QFile::remove(m_dir->file(QStringLiteral("data.mdb")));
        const Run r = cli({QStringLiteral("export"), m_dir->path() + QStringLiteral("x.dat")});
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.contains(QStringLiteral("data.mdb")));
    }
};

// Creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestExchangeCli)
#include "test_exchange_cli.moc"
