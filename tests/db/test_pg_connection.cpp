// The connection to a PostgreSQL server on a throw-away server: values only as parameters, errors with the
// server's state and never the password, transactions that roll back unless committed.
#include "PgServer.h"

#include "db/PgConnection.h"

#include <QtTest>

#include <memory>

class TestPgConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgServer> m_server;

    pg::Connection admin() { return pg::Connection(m_server->conninfo()); }
    // The role "clerk" that this test makes, without a password in the text.
    QString clerk() const
    {
        return m_server->conninfo().replace(QLatin1String("user=postgres"), QLatin1String("user=clerk"));
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
        pg::Connection db(m_server->conninfo());
        db.runScript(QStringLiteral("create table t (id serial primary key, name text unique, note text);"
                                    "create role clerk login password 'S3cret-pass';"
                                    "grant all on t, t_id_seq to clerk"));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init() { admin().exec(QStringLiteral("truncate t")); }

    void valuesTravelAsParameters_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote and statement") << QStringLiteral("x'); drop table t; --");
        QTest::newRow("chinese") << QStringLiteral("佛教协会");
        QTest::newRow("backslash and dollar") << QStringLiteral("a\\b $1 $$ %s");
        QTest::newRow("empty") << QString(QLatin1String(""));
    }
    void valuesTravelAsParameters()
    {
        QFETCH(QString, value);
        pg::Connection db = admin();
        QCOMPARE(db.exec(QStringLiteral("insert into t (name, note) values ($1, $2)"), {value, QString()})
                     .rowsAffected(),
                 1);
        const pg::Result r = db.exec(QStringLiteral("select name, note from t where name = $1"), {value});
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.columnName(0), QStringLiteral("name"));
        QCOMPARE(r.text(0, 0), value);
        QVERIFY(!r.isNull(0, 0));
        QVERIFY(r.isNull(0, 1));
        QCOMPARE(db.exec(QStringLiteral("select count(*) from t")).text(0, 0), QStringLiteral("1"));
    }

    void failedStatementsCarryTheServersState_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("state");
        QTest::newRow("unique") << QStringLiteral("insert into t (name) values ('a'), ('a')")
                                << QStringLiteral("23505");
        QTest::newRow("syntax") << QStringLiteral("selec 1") << QStringLiteral("42601");
        QTest::newRow("no table") << QStringLiteral("select * from nowhere") << QStringLiteral("42P01");
    }
    void failedStatementsCarryTheServersState()
    {
        QFETCH(QString, sql);
        QFETCH(QString, state);
        pg::Connection db = admin();
        try {
            db.exec(sql);
            QFAIL("the statement was not refused");
        } catch (const pg::Error &e) {
            QCOMPARE(e.sqlState(), state);
            QCOMPARE(e.isUniqueViolation(), state == QLatin1String("23505"));
            QVERIFY(!e.text().isEmpty());
        }
        // The connection goes on after a refused statement.
        QCOMPARE(db.exec(QStringLiteral("select 1")).text(0, 0), QStringLiteral("1"));
    }

    void transactionRollsBackUnlessCommitted()
    {
        pg::Connection db = admin();
        {
            pg::Transaction tx(db);
            db.exec(QStringLiteral("insert into t (name) values ('dropped')"));
            QVERIFY(db.inTransaction());
        }
        QVERIFY(!db.inTransaction());
        {
            pg::Transaction tx(db);
            db.exec(QStringLiteral("insert into t (name) values ('kept')"));
            tx.commit();
        }
        const pg::Result r = admin().exec(QStringLiteral("select name from t"));
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, 0), QStringLiteral("kept"));
    }

    void describeNamesTheServerWithoutPassword_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("name");
        QTest::newRow("url") << QStringLiteral("postgresql://clerk:S3cret-pass@db.office:5433/corvessa?sslmode=require")
                             << QStringLiteral("clerk@db.office:5433/corvessa");
        QTest::newRow("pairs") << QStringLiteral("host=db.office dbname=corvessa user=clerk password=S3cret-pass")
                               << QStringLiteral("clerk@db.office/corvessa");
        QTest::newRow("unparsable pairs") << QStringLiteral("host=db.office password=S3cret-pass oops")
                                          << QStringLiteral("host=db.office password=*** oops");
        QTest::newRow("unparsable url") << QStringLiteral("postgresql://clerk:S3cret-pass@db.office/x?bad%zz")
                                        << QStringLiteral("postgresql://clerk:***@db.office/x?bad%zz");
    }
    void describeNamesTheServerWithoutPassword()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, name);
        QCOMPARE(pg::Connection::describe(conninfo), name);
    }

    // What the operator is told when the connection fails: which server and why, never the password, and
    // whether a password prompt may help.
    void failedConnectionSaysWhichServerAndWhy_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("needsPassword");
        const QString socket = m_server->conninfo().section(' ', 0, 1);
        QTest::newRow("no password") << clerk() << QString()
                                     << QStringLiteral("clerk@") << true;
        QTest::newRow("wrong password given") << clerk()
                                              << QStringLiteral("Wrong-pass") << QStringLiteral("clerk@") << false;
        QTest::newRow("wrong password in text")
            << clerk() + QStringLiteral(" password=Wrong-pass") << QString()
            << QStringLiteral("clerk@") << false;
        QTest::newRow("no such database") << m_server->conninfo("nowhere") << QString()
                                          << QStringLiteral("/nowhere") << false;
        QTest::newRow("bad option") << socket + QStringLiteral(" password=Wrong-pass bogus=1") << QString()
                                    << QStringLiteral("password=***") << false;
    }
    void failedConnectionSaysWhichServerAndWhy()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QFETCH(bool, needsPassword);
        try {
            pg::Connection db(conninfo, password);
            QFAIL("connected");
        } catch (const pg::Error &e) {
            QVERIFY2(e.text().contains(server), qPrintable(e.text()));
            QVERIFY2(!e.text().contains(QLatin1String("Wrong-pass")), qPrintable(e.text()));
            QVERIFY2(!e.text().contains(QLatin1String("S3cret")), qPrintable(e.text()));
            QCOMPARE(e.needsPassword(), needsPassword);
        }
    }

    void passwordFromPromptOrPassFile()
    {
        pg::Connection prompted(clerk(), QStringLiteral("S3cret-pass"));
        QCOMPARE(prompted.exec(QStringLiteral("select current_user")).text(0, 0), QStringLiteral("clerk"));

        QTemporaryFile passFile;
        QVERIFY(passFile.open());
        passFile.write("*:*:*:clerk:S3cret-pass\n");
        passFile.close();
        QFile::setPermissions(passFile.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(passFile.fileName()));
        pg::Connection fromFile(clerk());
        qunsetenv("PGPASSFILE");
        QCOMPARE(fromFile.exec(QStringLiteral("select current_user")).text(0, 0), QStringLiteral("clerk"));
    }

    void serverGoneIsALostConnection()
    {
        pg::Connection db = admin();
        QVERIFY2(m_server->stop(), qPrintable(m_server->error()));
        try {
            db.exec(QStringLiteral("select 1"));
            QFAIL("the statement ran without a server");
        } catch (const pg::Error &e) {
            QVERIFY2(e.isConnectionLost(), qPrintable(e.sqlState() + ' ' + e.text()));
        }
        QVERIFY(!db.isOpen());
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        QCOMPARE(admin().exec(QStringLiteral("select 1")).text(0, 0), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestPgConnection)
#include "test_pg_connection.moc"
