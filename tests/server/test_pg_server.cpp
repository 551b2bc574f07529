// The throw-away server of the tests: it runs as the ordinary user, its roles log in with their passwords and no
// other, it comes back after a stop, and it does not outlive a test program that dies.
#include "PgServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <unistd.h>

// Each test starts a PgServer of its own, so stopping or losing one cannot disturb another test.
// The checks go through the server's psql() helper where a statement's result matters, through a
// separate psql process where a login must succeed or fail, and through the helper program
// pg_server_orphan where the server's owner has to die. Most checks carry the server's error text,
// so a failure tells its cause.
class TestPgServer : public QObject
{
    Q_OBJECT

private slots:
    void rolesLogInWithTheirPasswordsOnly()
    {
        PgServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        QString out;
        QVERIFY2(server.psql(QStringLiteral("select current_setting('is_superuser'), "
                                            "(select rolname from pg_roles r join pg_stat_activity a "
                                            "on a.usesysid = r.oid where a.pid = pg_backend_pid())"),
                             QStringLiteral("corvessa"), &out),
                 qPrintable(server.error()));
        QCOMPARE(out, QStringLiteral("on|postgres"));
        // The server process runs as the ordinary user, never as root.
        QVERIFY2(server.psql(QStringLiteral("select pg_read_file('postmaster.pid')"), QStringLiteral("postgres"),
                             &out),
                 qPrintable(server.error()));
        // The first line of postmaster.pid is the server's process id. The owner of its folder
        // under /proc is the user the process runs as, and 0 would be root.
        const QString pid = out.section(QLatin1Char('\n'), 0, 0).trimmed();
        QFileInfo proc(QStringLiteral("/proc/") + pid);
        QVERIFY(proc.exists());
        QVERIFY(proc.ownerId() != 0);

        // The last two must be refused: clerk1 with a wrong password, and the role corvessa_clerk.
        const struct
        {
            QString info;
            bool opens;
        } cases[] = {
            {server.ownerConninfo(), true},
            {server.clerkConninfo(1), true},
            {server.clerkConninfo(2), true},
            {QStringLiteral("host=%1 port=5432 dbname=corvessa user=clerk1 password=wrong").arg(server.socketDir()),
             false},
            {QStringLiteral("host=%1 port=5432 dbname=corvessa user=corvessa_clerk password=x").arg(server.socketDir()),
             false},
        };
        for (const auto &c : cases) {
            QProcess p;
            // With -w psql does not ask for a password, so a refused login ends with an error code
            // instead of waiting for input; -X keeps a user's psqlrc out.
            p.start(QStringLiteral("/usr/bin/psql"),
                    {QStringLiteral("-X"), QStringLiteral("-w"), QStringLiteral("-d"), c.info, QStringLiteral("-c"),
                     QStringLiteral("select 1")});
            QVERIFY(p.waitForFinished(60000));
            QVERIFY2((p.exitCode() == 0) == c.opens, qPrintable(c.info + QLatin1Char(' ') + p.readAllStandardError()));
        }
    }

    void comesBackAfterAStop()
    {
        PgServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        QVERIFY(server.psql(QStringLiteral("create table kept (v text); insert into kept values ('x')")));
        QVERIFY2(server.stop(), qPrintable(server.error()));
        // Without this failure, reading the row later would not prove that the server had been
        // down.
        QVERIFY(!server.psql(QStringLiteral("select 1")));
        QVERIFY2(server.start(), qPrintable(server.error()));
        QString out;
        QVERIFY2(server.psql(QStringLiteral("select v from kept"), QStringLiteral("corvessa"), &out),
                 qPrintable(server.error()));
        QCOMPARE(out, QStringLiteral("x"));
    }

    void doesNotOutliveADeadTestProgram()
    {
        QProcess orphan;
        orphan.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pg_server_orphan"), QStringList());
        QVERIFY(orphan.waitForFinished(120000));
        const QString socketDir = QString::fromLocal8Bit(orphan.readAllStandardOutput()).trimmed();
        // The helper leaves with 3 after printing the folder; 1 would mean that its server did not
        // start.
        QCOMPARE(orphan.exitCode(), 3);
        // An empty path does not exist either, so without this check the wait below would end at
        // once and the test would pass with nothing tested.
        QVERIFY2(socketDir.startsWith(QLatin1Char('/')), qPrintable(socketDir));
        // The watchdog looks once a second; a stop and the removal of the folder take a few more.
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo::exists(socketDir) && waited.elapsed() < 60000)
            QThread::msleep(100);
        QVERIFY2(!QFileInfo::exists(socketDir), qPrintable(socketDir + QStringLiteral(" is still there")));
    }
};

QTEST_GUILESS_MAIN(TestPgServer)
#include "test_pg_server.moc"
