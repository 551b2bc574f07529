// The office server's schema as `server init` makes it: it refuses a database that holds other tables, clerks
// may read and write records but not the schema or the audit, every change is audited under the clerk's role,
// the identity indexes ignore ASCII letter case and nothing else, and datediff reckons as the embedded
// database's.
#include "ServerFixture.h"
#include "TestProgramDir.h"

#include "db/TPubDB.h"

// Apart from the refusal test, which creates databases of its own, all tests share the database
// "corvessa", and init() empties its records and audit before each of them. Statements under test
// run as a clerk, while preparation and checks go through psql.
class TestServerSchema : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgServer> m_server;
    std::unique_ptr<TestProgramDir> m_dir;
    // Also gives access to the embedded database, whose datediff is the yardstick for the
    // server's.
    std::unique_ptr<AppShared> m_shared;

    // Only sect, county and name vary, so two calls that agree in these make the same venue. The
    // values are pasted into the statement unescaped and must not contain a single quote.
    static QString insertVenue(const QString &name, const QString &county = QStringLiteral("西湖区"),
                               const QString &sect = QStringLiteral("汉传佛教"))
    {
        return QStringLiteral("insert into zjcs (jiaobie, paibie, sheng, shi, xian, csmc, djsj) values "
                              "('佛教', '%1', '浙江省', '杭州市', '%2', '%3', '2020-01-02')")
            .arg(sect, county, name);
    }

    // The SQLSTATE of a statement as clerk 1 in the database "corvessa", empty when it ran.
    QString asClerk(const QString &sql)
    {
        // Connects outside the try block, so a failed login is not taken for a refused statement.
        // Each call has a connection of its own, and nothing carries over from the statement
        // before.
        pg::Connection clerk(m_server->clerkConninfo(1));
        try {
            clerk.exec(sql);
        } catch (const pg::Error &e) {
            // The code is compared and not the message, whose wording can change with the server's
            // language.
            return e.sqlState();
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
        m_dir = std::make_unique<TestProgramDir>();
        m_shared = openShared();
        // Collects what servercmd::init tells the user, so it must exist before the call.
        ScriptedPrompts prompts;
        QCOMPARE(servercmd::init(*m_shared, m_server->ownerConninfo()), exchange::Outcome::Done);
        // value(0) is an empty string when nothing was said, so the check then fails cleanly
        // instead of reading past the list.
        QVERIFY2(prompts.texts().value(0).contains(QStringLiteral("3351条行政区划")), qPrintable(prompts.texts().join('\n')));
    }
    void cleanupTestCase()
    {
        m_shared.reset();
        m_dir.reset();
        m_server.reset();
    }
    // Qt Test calls init() before every test function and again for each data row. Truncating does
    // not restart the id numbering, so tests read an id back instead of expecting 1.
    void init() { QVERIFY(m_server->psql(QStringLiteral("truncate zjcs, zjry, audit"))); }

    void initRefusesADatabaseThatHoldsTables_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("told");
        QTest::newRow("a table of another program") << "create table orders (id int)" << "已有其他表（orders）";
        // A table outside the public schema counts as well, and is named with its schema.
        QTest::newRow("a table in a schema of its own")
            << "create schema acc; create table acc.ledger (id int)" << "已有其他表（acc.ledger）";
        // An empty "before" tells the test to run the set-up itself once, so that the second run
        // meets its own tables.
        QTest::newRow("set up already") << "" << "已经建好";
    }
    void initRefusesADatabaseThatHoldsTables()
    {
        QFETCH(QString, before);
        QFETCH(QString, told);
        // Each row needs a database name of its own on the shared server: taken1 for the row set
        // up already, otherwise the length of its SQL, here taken28 and taken51. A new row whose
        // SQL has one of these lengths would clash.
        const QString name = QStringLiteral("taken%1").arg(QTest::currentDataTag()[0] == 's' ? 1 : before.size());
        QVERIFY(m_server->createDatabase(name));
        ScriptedPrompts prompts;
        if (before.isEmpty())
            QCOMPARE(servercmd::init(*m_shared, m_server->ownerConninfo(name)), exchange::Outcome::Done);
        else
            QVERIFY(m_server->psql(before, name));
        // Drops the messages of a first set-up, so that the first text below is from the run that
        // must decline.
        prompts.clear();
        QCOMPARE(servercmd::init(*m_shared, m_server->ownerConninfo(name)), exchange::Outcome::Declined);
        QVERIFY2(prompts.texts().value(0).contains(told), qPrintable(prompts.texts().join('\n')));
        QString tables;
        QVERIFY(m_server->psql(QStringLiteral("select count(*) from pg_tables where schemaname = 'public'"), name,
                               &tables));
        // Declining must leave the database as it was: the 7 tables of the earlier set-up, none in
        // public when the table lies in schema acc, or just orders.
        QCOMPARE(tables, before.isEmpty() ? QStringLiteral("7") : before.startsWith("create schema") ? "0" : "1");
    }

    void clerksWriteRecordsButNotTheSchemaOrTheAudit_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("state");
        // The SQLSTATE for insufficient privilege. An empty state in a row means that the
        // statement must succeed.
        const QString denied = QStringLiteral("42501");
        QTest::newRow("insert") << insertVenue("寺") << "";
        QTest::newRow("read divisions") << "select count(*) from xzqh" << "";
        QTest::newRow("update") << "update zjcs set dizhi = 'x'" << "";
        QTest::newRow("delete") << "delete from zjcs" << "";
        // This is not a matter of rights: PostgreSQL gives 428C9 when a value is supplied for an
        // id column that it always generates itself.
        QTest::newRow("an id of its own") << "insert into zjcs (id, csmc) values (7, 'x')" << "428C9";
        QTest::newRow("read the audit") << "select * from audit" << denied;
        QTest::newRow("change the audit") << "delete from audit" << denied;
        // A clerk's changes do reach the audit, as the next test shows, yet the clerk may not
        // write an entry directly and so cannot make one up.
        QTest::newRow("write the audit")
            << "insert into audit (role_name, changed_at, table_name, record_id, action, changes) "
               "values ('x', now(), 'zjcs', 1, 'insert', '{}')"
            << denied;
        // TRUNCATE does not fire row triggers, so it could empty the table without one audit entry
        // per record.
        QTest::newRow("empty a table past the audit") << "truncate zjcs" << denied;
        QTest::newRow("switch off the audit") << "alter table zjcs disable trigger all" << denied;
        QTest::newRow("drop an index") << "drop index zjcs_identity" << denied;
        QTest::newRow("add a column") << "alter table zjcs add column x text" << denied;
        QTest::newRow("create a table") << "create table mine (x int)" << denied;
        QTest::newRow("change the divisions") << "update xzqh set name = 'x'" << denied;
        // The identity indexes are built on fold_case, so whoever could replace it could change
        // what counts as the same record.
        QTest::newRow("replace a function")
            << "create or replace function fold_case(t text) returns text language sql immutable return t" << denied;
    }
    void clerksWriteRecordsButNotTheSchemaOrTheAudit()
    {
        QFETCH(QString, sql);
        QFETCH(QString, state);
        // Gives update and delete a row to work on. Its name differs from the one in the insert
        // row, which would otherwise be refused as a duplicate.
        QVERIFY(m_server->psql(insertVenue("已有")));
        QCOMPARE(asClerk(sql), state);
    }

    void everyChangeIsAuditedUnderTheClerksRole()
    {
        pg::Connection clerk1(m_server->clerkConninfo(1));
        pg::Connection clerk2(m_server->clerkConninfo(2));
        clerk1.exec(insertVenue("寺"));
        // The server assigns the id, and this is the only row in the table.
        const QString id = clerk1.exec(QStringLiteral("select id from zjcs")).text(0, 0);
        // Parameters are passed as text, so the id is cast back to a number in the statement.
        clerk2.exec(QStringLiteral("update zjcs set dizhi = $1 where id = $2::int"), {QStringLiteral("新地址"), id});
        clerk2.exec(QStringLiteral("update zjcs set dizhi = dizhi")); // changes nothing
        clerk1.exec(QStringLiteral("delete from zjcs"));
        QString rows;
        QVERIFY(m_server->psql(QStringLiteral("select role_name, table_name, record_id = %1, action, "
                                              "changes->>'csmc', changes->'dizhi' from audit order by id")
                                   .arg(id),
                               QStringLiteral("corvessa"), &rows));
        // Four statements but three entries, since the update that changed nothing is not audited.
        // An insert or delete records plain values; an update records only the changed column, as
        // a pair of old and new, so csmc is blank there.
        QCOMPARE(rows.split('\n'), QStringList({QStringLiteral("clerk1|zjcs|t|insert|寺|null"),
                                                QStringLiteral("clerk2|zjcs|t|update||[null, \"新地址\"]"),
                                                QStringLiteral("clerk1|zjcs|t|delete|寺|\"新地址\"")}));

        // server audit prints them, from a day on; the day reaches the server as a parameter only.
        const struct
        {
            QString since;
            exchange::Outcome outcome;
            int lines;
        } cases[] = {{QString(), exchange::Outcome::Done, 3},
                     {QStringLiteral("2000-01-01"), exchange::Outcome::Done, 3},
                     {QStringLiteral("2999/1/1"), exchange::Outcome::Done, 0},
                     {QStringLiteral("2000-01-01'; delete from audit; --"), exchange::Outcome::Declined, 0}};
        for (const auto &c : cases) {
            ScriptedPrompts prompts;
            QCOMPARE(servercmd::audit(m_server->ownerConninfo(), c.since), c.outcome);
            // Splitting an empty text would still give one element, so cases without lines get an
            // empty list directly.
            const QStringList lines = c.outcome == exchange::Outcome::Done && c.lines
                                          ? prompts.texts().value(0).split('\n')
                                          : QStringList();
            QCOMPARE(lines.size(), c.lines);
            // The entries come oldest first, so the second line is clerk 2's update.
            if (c.lines)
                QVERIFY2(lines.at(1).contains(QStringLiteral("\tclerk2\tzjcs\t%1\tupdate\t").arg(id)), qPrintable(lines.at(1)));
        }
        QVERIFY(m_server->psql(QStringLiteral("select count(*) from audit"), QStringLiteral("corvessa"), &rows));
        // The day with a delete statement in it was declined, and all three entries are still
        // there.
        QCOMPARE(rows, QStringLiteral("3"));
        // A clerk may not read it.
        ScriptedPrompts prompts;
        QCOMPARE(servercmd::audit(m_server->clerkConninfo(1), QString()), exchange::Outcome::Failed);
    }

    void identityIgnoresAsciiCaseOnly_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("secondCounty");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same") << "灵隐寺" << "灵隐寺" << "西湖区" << true;
        QTest::newRow("ASCII case") << "Temple" << "tEMPLE" << "西湖区" << true;
        // Here the names are equal and only the county differs in case: the first venue is stored
        // under "xihu".
        QTest::newRow("county in ASCII case") << "寺" << "寺" << "XIHU" << true;
        QTest::newRow("Latin-1 case") << "Ä" << "ä" << "西湖区" << false;
        QTest::newRow("full-width case") << "Ａ" << "ａ" << "西湖区" << false;
        QTest::newRow("another county") << "寺" << "寺" << "上城区" << false;
        QTest::newRow("blank after") << "寺" << "寺 " << "西湖区" << false;
    }
    void identityIgnoresAsciiCaseOnly()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, secondCounty);
        QFETCH(bool, refused);
        QVERIFY(m_server->psql(insertVenue(first, secondCounty == "XIHU" ? "xihu" : "西湖区")));
        // 23505 is the SQLSTATE for a unique violation, so the refusal comes from the index and
        // not from a missing right.
        QCOMPARE(asClerk(insertVenue(second, secondCounty)), refused ? QStringLiteral("23505") : QString());
        // Another sect is another record.
        QCOMPARE(asClerk(insertVenue(second, secondCounty, QStringLiteral("藏传佛教"))), QString());
    }

    // An index on expressions is used only if a query repeats those expressions, so this fails
    // when the index and the duplicate test's conditions drift apart. Sequential scans are
    // switched off because the planner would prefer one on an empty table whatever the indexes.
    void identityIndexServesTheDuplicateTest()
    {
        QString plan;
        QVERIFY(m_server->psql(QStringLiteral("set enable_seqscan = off; explain select 1 from zjry where "
                                              "fold_case(sfzhm) = fold_case('x') and fold_case(xian) = 'a' and "
                                              "fold_case(shi) = 'a' and fold_case(sheng) = 'a' and "
                                              "fold_case(jiaobie) = 'a' and fold_case(paibie) = 'a'"),
                               QStringLiteral("corvessa"), &plan));
        QVERIFY2(plan.contains(QStringLiteral("zjry_identity")), qPrintable(plan));
    }

    // No results are listed, as the embedded database supplies them when the test runs. The later
    // rows hold malformed or unusual dates, where the two are most likely to part ways.
    void datediffReckonsAsTheEmbeddedDatabase_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("days") << "d" << "2026-12-03" << "2026-12-21";
        QTest::newRow("days backwards, slashes, time") << "d" << "2026/12/04 13:05:00" << "2026-12-03";
        QTest::newRow("leap day") << "d" << "2024-02-28" << "2024-3-1";
        QTest::newRow("upper-case interval") << "D" << "2026-1-1" << "2027-1-1";
        QTest::newRow("weeks") << "ww" << "2026-01-01" << "2026-01-20";
        QTest::newRow("weeks backwards") << "ww" << "2026-01-20" << "2026-01-01";
        QTest::newRow("months") << "m" << "2025-11-30" << "2026-02-01";
        QTest::newRow("quarters") << "q" << "2025-03-31" << "2025-04-01";
        QTest::newRow("years") << "yyyy" << "2025-12-31" << "2026-01-01";
        QTest::newRow("not a date") << "d" << "2026-02-30" << "2026-03-01";
        QTest::newRow("mixed separators") << "d" << "2026-02/03" << "2026-03-01";
        QTest::newRow("bad time") << "d" << "2026-02-03 25:00" << "2026-03-01";
        QTest::newRow("blanks around") << "d" << " 2026-02-03 " << "2026-03-01";
        QTest::newRow("empty") << "d" << "" << "2026-03-01";
    }
    void datediffReckonsAsTheEmbeddedDatabase()
    {
        QFETCH(QString, interval);
        QFETCH(QString, a);
        QFETCH(QString, b);
        // The embedded database gets the values inside the statement, so the data rows must not
        // contain single quotes; the server gets them as parameters.
        auto embedded = m_shared->PubDB->openCursor(
            QStringLiteral("select datediff('%1', '%2', '%3')").arg(interval, a, b));
        QVERIFY(embedded->next());
        // A null becomes the word "null" on both sides, so that it matches another null but not an
        // empty text.
        const QString expected = embedded->isNull(0) ? QStringLiteral("null") : embedded->text(0);
        // Asked as a clerk, which also shows that clerks may call the function.
        pg::Connection clerk(m_server->clerkConninfo(1));
        const pg::Result r = clerk.exec(QStringLiteral("select datediff($1, $2, $3)"), {interval, a, b});
        QCOMPARE(r.isNull(0, 0) ? QStringLiteral("null") : r.text(0, 0), expected);
    }
};

QTEST_GUILESS_MAIN(TestServerSchema)
#include "test_server_schema.moc"
