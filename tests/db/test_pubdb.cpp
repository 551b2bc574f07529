// The database object on both engines, the embedded database file and an office server: the Jet statements the
// program writes, ExecSql and OpenSql with their paging, the statement builder, and the typing of dates. Every
// case runs once per engine (the rows "sqlite" and "postgres" of the global table).
#include "PgTestDatabase.h"
#include "PgServer.h"
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"

#include "db/JetDialect.h"
#include "db/TPubDB.h"
#include "platform/AppError.h"

#include <QtTest>

class TestPubDB : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgServer> m_server;
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TPubDB> m_db;
    bool m_onServer = false;

    void insertClergy(int count)
    {
        m_db->beginBatch();
        for (int i = 1; i <= count; ++i) {
            m_db->Sql = QStringLiteral("insert into zjry (jiaobie,xingming,sfzhm,record_date) values "
                                       "('佛教','人员%1','%2','2026-12-%3')")
                            .arg(i)
                            .arg(i, 18, 10, QChar('0'))
                            .arg(1 + i % 28, 2, 10, QChar('0'));
            QVERIFY(m_db->ExecSql());
        }
        m_db->commitBatch();
    }

    QStringList column(const QString &sql, const QString &name)
    {
        m_db->Sql = sql;
        m_db->OpenSql(1);
        QStringList out;
        TQuery &q = m_db->Query(1);
        for (q.First(); !q.Eof(); q.Next())
            out << q.AsString(name);
        q.Close();
        return out;
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }
    void initTestCase()
    {
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init()
    {
        QFETCH_GLOBAL(bool, onServer);
        m_onServer = onServer;
        m_dir = std::make_unique<TestProgramDir>();
        m_prompts = std::make_unique<ScriptedPrompts>();
        if (onServer) {
            QString why;
            QVERIFY2(pgtest::freshProgramDatabase(*m_server, QStringLiteral("office"), &why), qPrintable(why));
            m_db = TPubDB::onServer(m_server->conninfo(QStringLiteral("office")));
        } else {
            m_db = std::make_unique<TPubDB>();
        }
    }
    void cleanup()
    {
        m_db.reset();
        m_prompts.reset();
        m_dir.reset();
    }

    void opensTheProgramsDatabaseOnlyWhenItIsThere()
    {
        m_db.reset();
        if (m_onServer) {
            // A server database without the program's tables is refused with the server's name; nothing is made.
            try {
                TPubDB::onServer(m_server->conninfo(QStringLiteral("postgres")));
                QFAIL("a database without the program's tables was taken");
            } catch (const AppError &e) {
                QVERIFY2(e.text().contains(QStringLiteral("postgres@")), qPrintable(e.text()));
                QVERIFY2(e.text().contains(QStringLiteral("server init")), qPrintable(e.text()));
            }
            return;
        }
        QFile::remove(m_dir->file("data.mdb"));
        try {
            TPubDB db;
            QFAIL("a missing database file must not be created");
        } catch (const AppError &e) {
            QVERIFY(e.text().contains(QStringLiteral("data.mdb")));
        }
        QVERIFY(!QFile::exists(m_dir->file("data.mdb")));

        QFile junk(m_dir->file("data.mdb"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY_THROWS_EXCEPTION(AppError, TPubDB());
    }

    void jetStatementsRun_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("top") << "select top 2 xingming from zjry order by id desc" << "xingming"
                             << QStringList{"ALICE", "人员5"};
        QTest::newRow("top in derived table")
            << "select min(tmpcol) as m from (select top 3 id as tmpcol from zjry where 1=1 order by id desc)" << "m"
            << QStringList{"4"};
        QTest::newRow("paged select, page 2")
            << "select top 2 id,xingming from zjry where id < (select min(tmpcol) from (select top 2 id as tmpcol "
               "from zjry where 1=1 order by id desc)) and 1=1 order by id desc"
            << "xingming" << QStringList{"人员4", "人员3"};
        QTest::newRow("count as num") << "select count(id) as num from zjry where 1=1 and jiaobie='佛教'" << "num"
                                      << QStringList{"5"};
        QTest::newRow("datediff on stored dates")
            << "select xingming from zjry where datediff('d',record_date,'2026-12-3')=0" << "xingming"
            << QStringList{"人员2"};
        QTest::newRow("datediff with slashes and time")
            << "select xingming from zjry where datediff('d',record_date,'2026/12/04 13:05:00')=0" << "xingming"
            << QStringList{"人员3"};
        QTest::newRow("text equality ignores Latin case")
            << "select xingming from zjry where sfzhm='00000000000000000X'" << "xingming" << QStringList{"ALICE"};
        QTest::newRow("literal keeps Jet syntax inside")
            << "select xingming from zjry where xingming='select top 1 delete * from + datediff(' " << "xingming"
            << QStringList{};
    }
    void jetStatementsRun()
    {
        QFETCH(QString, sql);
        QFETCH(QString, column);
        QFETCH(QStringList, expected);
        insertClergy(5);
        m_db->Sql = "insert into zjry (xingming,sfzhm) values ('ALICE','00000000000000000x')";
        QVERIFY(m_db->ExecSql());
        QCOMPARE(this->column(sql, column), expected);
        QCOMPARE(m_db->Sql, sql); // the Jet text stays as the caller wrote it
    }

    void deleteStarAndTextJoin()
    {
        insertClergy(3);
        m_db->UpdateInit("zjry");
        m_db->UpdateAdd("xingming", "·甲", "string_append");
        m_db->UpdateWhere("id=1");
        int rows = -1;
        QVERIFY(m_db->ExecSql(rows));
        QCOMPARE(rows, 1);
        QCOMPARE(column("select xingming from zjry where id=1", "xingming"), QStringList{"人员1·甲"});
        m_db->Sql = "delete * from zjry where id>1";
        QVERIFY(m_db->ExecSql(rows));
        QCOMPARE(rows, 2);
    }

    void execSqlFailureShowsTheStatement()
    {
        int rows = 77;
        m_db->Sql = "insert into zjry (nosuchcolumn) values ('x')";
        QVERIFY(!m_db->ExecSql(rows));
        QCOMPARE(rows, 77);
        QCOMPARE(m_prompts->texts(), QStringList{m_db->Sql});

        m_prompts->clear();
        m_db->Sql = "update zjry set xingming='x' where id=12345";
        QVERIFY(m_db->ExecSql(rows));
        QCOMPARE(rows, 0);
        QVERIFY(m_prompts->shown.isEmpty());
    }

    void oneStatementAtATime()
    {
        insertClergy(2);
        m_db->Sql = "delete from zjry where id=1; delete from zjry";
        QVERIFY(!m_db->ExecSql());
        QCOMPARE(column("select count(id) as num from zjry", "num"), QStringList{"2"});
    }

    void openSqlPaging_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("startPage");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("recNo"); // 0: at the end
        QTest::newRow("empty") << 0 << 1 << 0 << 0;
        QTest::newRow("one full page") << 30 << 1 << 1 << 1;
        QTest::newRow("one more row") << 31 << 1 << 2 << 1;
        QTest::newRow("page 3 of 70") << 70 << 3 << 3 << 61;
        QTest::newRow("page 3 of 50") << 50 << 3 << 2 << 0;
    }
    void openSqlPaging()
    {
        QFETCH(int, rows);
        QFETCH(int, startPage);
        QFETCH(int, pageCount);
        QFETCH(int, recNo);
        insertClergy(rows);
        m_db->PageSize = 30;
        m_db->StartPage = startPage;
        m_db->Sql = "select * from zjry order by id";
        m_db->OpenSql(1);
        TQuery &q = m_db->Query(1);
        QCOMPARE(q.RecordCount(), rows);
        QCOMPARE(m_db->PageCount, pageCount);
        QCOMPARE(m_db->StartPage, 1);
        if (recNo == 0) {
            QVERIFY(q.Eof());
        } else {
            QVERIFY(!q.Eof());
            QCOMPARE(q.FieldByName("ID").toInt(), recNo);
        }
    }

    void openSqlReplacesTheOpenResultAndReportsErrors()
    {
        insertClergy(3);
        m_db->Sql = "select * from zjry";
        m_db->OpenSql(1);
        m_db->Sql = "select * from zjry where id=2";
        m_db->OpenSql(1);
        QCOMPARE(m_db->Query(1).RecordCount(), 1);
        QVERIFY(m_db->Query(1).IsNull("minzu"));

        m_db->StartPage = 4;
        m_db->Sql = "select * from nosuchtable";
        QVERIFY_THROWS_EXCEPTION(AppError, m_db->OpenSql(1));
        QCOMPARE(m_db->StartPage, 4);
    }

    void builderStatements()
    {
        m_db->InsertInit("zjtt");
        m_db->InsertAdd("jiaobie", "  佛教 ", "string");
        m_db->InsertAdd("mingcheng", "O'Brien [FieldValue] [FieldName]", "string");
        m_db->InsertAdd("dizhi", "ignored", "null");
        m_db->InsertEnd();
        QCOMPARE(m_db->Sql, QStringLiteral("insert into zjtt (jiaobie,mingcheng,dizhi) values "
                                           "('佛教','O''Brien [FieldValue] [FieldName]',null)"));
        QVERIFY(m_db->ExecSql());

        m_db->UpdateInit("zjtt");
        m_db->UpdateAdd("jiaobie", "  佛教 ", "string");
        m_db->UpdateAdd("leibie", "'全国'", "string_quoted");
        m_db->UpdateWhere("id=1");
        QCOMPARE(m_db->Sql, QStringLiteral("update zjtt set jiaobie='  佛教 ',leibie='全国' where id=1"));
        QVERIFY(m_db->ExecSql());
        QCOMPARE(column("select * from zjtt", "jiaobie"), QStringList{"  佛教 "});
        QCOMPARE(column("select * from zjtt", "mingcheng"), QStringList{"O'Brien [FieldValue] [FieldName]"});
        QCOMPARE(column("select * from zjtt", "dizhi"), QStringList{QString()});

        m_db->InsertInit("zjtt");
        m_db->InsertEnd();
        QCOMPARE(m_db->Sql, QStringLiteral("insert into zjtt () values ()"));
        QVERIFY(!m_db->ExecSql());
    }

    void builderRejectsUnknownTags()
    {
        m_db->InsertInit("zjtt");
        try {
            m_db->InsertAdd("jiaobie", "x", "string_append");
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("InsertAdd:不能识别的类型标记：string_append"));
        }
        m_db->UpdateInit("zjtt");
        try {
            m_db->UpdateAdd("jiaobie", "x", "null");
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("UpdateAdd:不能识别的类型标记：null"));
        }
    }

    void dateColumns_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored"); // null: NULL
        QTest::newRow("program form") << "2026-12-21" << true << "2026-12-21";
        QTest::newRow("short month and day") << "2026-1-2" << true << "2026-01-02";
        QTest::newRow("slashes") << "1999/9/9" << true << "1999-09-09";
        QTest::newRow("with time") << "2001/2/3 4:05:06" << true << "2001-02-03 04:05:06";
        QTest::newRow("midnight time") << "2001-02-03 0:00:00" << true << "2001-02-03";
        QTest::newRow("empty is no date") << "" << true << QString();
        QTest::newRow("not a date") << "明天" << false << QString();
        QTest::newRow("impossible day") << "2023-02-29" << false << QString();
    }
    void dateColumns()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);
        m_db->InsertInit("zjry");
        m_db->InsertAdd("xingming", "甲", "string");
        m_db->InsertAdd("csny", typed, "string");
        m_db->InsertAdd("txdz", "", "string");
        m_db->InsertEnd();
        QCOMPARE(m_db->ExecSql(), accepted);
        if (!accepted)
            return;
        m_db->Sql = "select * from zjry";
        m_db->OpenSql(1);
        TQuery &q = m_db->Query(1);
        QCOMPARE(q.IsNull("csny"), stored.isNull());
        QCOMPARE(q.AsString("csny"), stored.isNull() ? QString() : stored);
        QVERIFY(!q.IsNull("txdz")); // an empty text stays a text
        QCOMPARE(q.AsString("txdz"), QString());

        // An update is typed the same way.
        m_db->UpdateInit("zjry");
        m_db->UpdateAdd("csny", "1984/2/29", "string");
        m_db->UpdateWhere("id=1");
        QVERIFY(m_db->ExecSql());
        QCOMPARE(column("select csny from zjry", "csny"), QStringList{"1984-02-29"});
    }

    void idsAreNeverReused()
    {
        insertClergy(3);
        m_db->Sql = "delete * from zjry where id=3";
        QVERIFY(m_db->ExecSql());
        insertClergy(1);
        QCOMPARE(column("select id from zjry order by id", "id"), (QStringList{"1", "2", "4"}));
    }

    void regionLookups()
    {
        QStringList names;
        m_db->LoadRegionNames(QString(), names);
        QCOMPARE(names.size(), 31);
        QCOMPARE(names.first(), QStringLiteral("北京市"));
        const QString guangdong = m_db->RegionCodeOf(QStringLiteral("广东省"), "0");
        QCOMPARE(guangdong, QStringLiteral("440000"));
        const QString dongguan = m_db->RegionCodeOf(QStringLiteral("东莞市"), guangdong);
        m_db->LoadRegionNames(dongguan, names);
        QCOMPARE(names, QStringList{QStringLiteral("东莞市")});
        QCOMPARE(m_db->RegionCodeOf(QStringLiteral("广东"), "0"), QString());
        QCOMPARE(m_db->RegionCodeOf(QStringLiteral("O'Hare"), "0"), QString());
    }

    void backupIsACompleteDatabase()
    {
        insertClergy(10);
        const QString copy = m_dir->file("data.mdb.bak");
        if (m_onServer) {
            // The server's records are backed up on the server; no file pretends to be a copy of them.
            QVERIFY_THROWS_EXCEPTION(AppError, m_db->backupTo(copy));
            QVERIFY(!QFile::exists(copy));
            return;
        }
        m_db->backupTo(copy);
        TPubDB other(copy);
        other.Sql = "select count(id) as num from zjry";
        other.OpenSql(1);
        QCOMPARE(other.Query(1).AsString("num"), QStringLiteral("10"));
        QVERIFY(!QFile::exists(copy + ".part"));
    }
};

QTEST_GUILESS_MAIN(TestPubDB)
#include "test_pubdb.moc"
