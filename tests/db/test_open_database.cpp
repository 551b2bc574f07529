// Which database the program opens at start: the embedded file unless config.ini names an office server; the
// server's password from the pass file or a password box, never from config.ini and never in a message; a server
// that cannot be reached is named with the reason, and the operator goes on with the embedded file or exits.
#include "PgServer.h"
#include "PgTestDatabase.h"
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"

#include "db/OpenDatabase.h"
#include "db/TPubDB.h"

#include <QtTest>

class TestOpenDatabase : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgServer> m_server;
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;

    // Clerk 1 on the test's database, without the password in the text.
    QString clerk() const
    {
        return m_server->conninfo(QStringLiteral("office"))
            .replace(QLatin1String("user=postgres"), QLatin1String("user=clerk1"));
    }
    void configure(const QString &server)
    {
        m_dir->writeConfig(QStringLiteral("[database]\r\nserver=%1\r\n").arg(server).toLocal8Bit());
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
        QString why;
        QVERIFY2(pgtest::freshProgramDatabase(*m_server, QStringLiteral("office"), &why), qPrintable(why));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        m_prompts = std::make_unique<ScriptedPrompts>();
    }
    void cleanup()
    {
        m_prompts.reset();
        m_dir.reset();
        qunsetenv("PGPASSFILE");
    }

    void withoutServerTheEmbeddedFile_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("no section") << QByteArray("[client]\r\nID=1\r\n");
        QTest::newRow("empty server") << QByteArray("[database]\r\nserver=  \r\n");
    }
    void withoutServerTheEmbeddedFile()
    {
        QFETCH(QByteArray, config);
        m_dir->writeConfig(config);
        const std::unique_ptr<TPubDB> db = database::openConfigured();
        QVERIFY(db);
        QCOMPARE(db->engine(), jet::Engine::Sqlite);
        QCOMPARE(db->databasePath(), m_dir->file("data.mdb"));
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // The password comes from the pass file, or from the box when the pass file has none; what goes on after a
    // failure is the operator's choice.
    void serverConnection_data()
    {
        QTest::addColumn<bool>("passFile");
        QTest::addColumn<QString>("typed");        // null: the box is cancelled
        QTest::addColumn<bool>("goOnEmbedded");    // the answer to the failure's choice
        QTest::addColumn<QString>("engine");       // "postgres", "sqlite" or "" (exit)
        QTest::addColumn<QList<int>>("shown");     // kinds of the boxes shown, in order
        const QString good = PgServer::passwordOf(QStringLiteral("clerk1"));
        using P = ScriptedPrompts;
        QTest::newRow("pass file") << true << QString() << true << "postgres" << QList<int>{};
        QTest::newRow("typed") << false << good << true << "postgres" << QList<int>{P::Password};
        QTest::newRow("box cancelled, go on") << false << QString() << true << "sqlite"
                                              << QList<int>{P::Password, P::ConfirmWarning};
        QTest::newRow("wrong password, exit") << false << QStringLiteral("Wrong-pass-1") << false << ""
                                              << QList<int>{P::Password, P::ConfirmWarning};
    }
    void serverConnection()
    {
        QFETCH(bool, passFile);
        QFETCH(QString, typed);
        QFETCH(bool, goOnEmbedded);
        QFETCH(QString, engine);
        QFETCH(QList<int>, shown);
        QTemporaryFile pass;
        if (passFile) {
            QVERIFY(pass.open());
            pass.write(QStringLiteral("*:*:*:clerk1:%1\n").arg(PgServer::passwordOf("clerk1")).toUtf8());
            pass.close();
            qputenv("PGPASSFILE", QFile::encodeName(pass.fileName()));
        } else {
            // No pass file of the machine's own may answer for the box.
            qputenv("PGPASSFILE", QFile::encodeName(m_dir->file("no-pass-file")));
        }
        configure(clerk());
        m_prompts->answerPassword(typed);
        m_prompts->answerConfirm(goOnEmbedded);
        const std::unique_ptr<TPubDB> db = database::openConfigured();
        QList<int> kinds;
        for (const ScriptedPrompts::Shown &s : m_prompts->shown)
            kinds << s.kind;
        QCOMPARE(kinds, shown);
        for (const QString &text : m_prompts->texts()) {
            QVERIFY2(text.contains(QStringLiteral("clerk1@")), qPrintable(text));
            QVERIFY2(!text.contains(PgServer::passwordOf("clerk1")) && !text.contains("Wrong-pass"), qPrintable(text));
        }
        if (engine.isEmpty()) {
            QVERIFY(!db);
            return;
        }
        QVERIFY(db);
        QCOMPARE(db->engine(), engine == "postgres" ? jet::Engine::Postgres : jet::Engine::Sqlite);
        if (engine == "postgres") {
            db->Sql = QStringLiteral("select current_user as who");
            db->OpenSql(1);
            QCOMPARE(db->Query(1).AsString("who"), QStringLiteral("clerk1"));
            // The exchange command's own connection goes to the same server with the same password.
            const std::unique_ptr<TPubDB> other = TPubDB::open(db->location());
            QCOMPARE(other->engine(), jet::Engine::Postgres);
        }
    }

    void unreachableServerIsNamedWithTheReason()
    {
        configure(QStringLiteral("postgresql://clerk1:Secret-in-url@127.0.0.1:1/office?connect_timeout=5"));
        m_prompts->answerConfirm(true);
        const std::unique_ptr<TPubDB> db = database::openConfigured();
        QVERIFY(db);
        QCOMPARE(db->engine(), jet::Engine::Sqlite);
        const QStringList texts = m_prompts->texts(ScriptedPrompts::ConfirmWarning);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(QStringLiteral("clerk1@127.0.0.1:1/office")), qPrintable(texts.first()));
        // The reason follows the server's name (libpq's own words, in the machine's language).
        QVERIFY2(texts.first().section(QStringLiteral("office："), 1).contains(QStringLiteral("127.0.0.1")),
                 qPrintable(texts.first()));
        QVERIFY2(!texts.first().contains(QStringLiteral("Secret-in-url")), qPrintable(texts.first()));
        QVERIFY(texts.first().contains(QStringLiteral("files/data.mdb")));
    }
};

QTEST_GUILESS_MAIN(TestOpenDatabase)
#include "test_open_database.moc"
