// The office server with real processes: two clerks saving the same record at once store it once, two imports
// of the same record at once store it once, two imports of overlapping files at once store their union once with counts that add up, an import whose
// server stops gives a clear message and keeps what it committed, and a hostile connection string reaches libpq
// alone.
#include "ExchangeFixture.h"
#include "ServerFixture.h"
#include "TestProgramDir.h"

#include "db/RecordTables.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

// A program folder for one process of the tool: files/ with the template database and a province office's
// settings.
struct ProgramFolder
{
    // QTemporaryDir deletes the folder when this object goes, so a test declares it before the
    // process that works in it; the process is then destroyed first.
    QTemporaryDir dir;
    QString files;
    ProgramFolder()
    {
        // The closing slash is needed, since file names are appended to this string as it stands.
        files = dir.path() + QStringLiteral("/files/");
        QDir().mkpath(files);
        QFile::copy(TestProgramDir::templateDatabase(), files + QStringLiteral("data.mdb"));
        // QFile::copy takes over the source's permissions, so a read-only template would give a
        // copy the tool could not write to.
        QFile(files + QStringLiteral("data.mdb")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        fixture::writeConfig(files, QStringLiteral("sheng"));
    }
    // Puts the file beside files/, not in it, and replaces an earlier one of that name. The bytes
    // are flushed and the file closed when f goes at the return, before a process started later
    // reads it.
    QString file(const QString &name, const QByteArray &bytes) const
    {
        QFile f(dir.path() + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return f.fileName();
    }
};

// corvessa-exchange started with args, its environment given the batch size.
std::unique_ptr<QProcess> startTool(const ProgramFolder &folder, const QStringList &args, int batchRows = 0)
{
    // The caller owns the process. QProcess kills a process still running when it is destroyed, so
    // a test that fails and returns early leaves no import behind.
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Zero sets nothing, and the tool then goes by its own batch size or one already in the
    // environment.
    if (batchRows > 0)
        env.insert(QStringLiteral("CORVESSA_IMPORT_BATCH_ROWS"), QString::number(batchRows));
    p->setProcessEnvironment(env);
    // Errors and summary arrive in one stream, so a single readAll() gives a test all that the
    // tool said. The mode only counts if set before start().
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(fixture::exchangeTool(), QStringList{QStringLiteral("--files"), folder.files} + args);
    // On return the process is normally running, so callers can use its state and process id at
    // once.
    p->waitForStarted(60000);
    return p;
}

struct Counts
{
    // Stays -1 when the output has no clergy line, which sets a missing summary apart from one
    // that reports 0 records.
    int imported = -1;
    int duplicates = 0;
};

// The clergy line of an import summary.
Counts clergyCounts(const QString &output)
{
    // The part about duplicates is optional. "成功导入2000条数据;有1000条重复数据已忽略！" gives 2000 and 1000;
    // without the second half only the first number is captured.
    static const QRegularExpression line(
        QStringLiteral("宗教教职人员信息采集表成功导入(\\d+)条数据(?:;有(\\d+)条重复数据已忽略！)?"));
    const QRegularExpressionMatch m = line.match(output);
    Counts c;
    if (m.hasMatch()) {
        c.imported = m.captured(1).toInt();
        // An absent second group is an empty string, which toInt() turns into 0.
        c.duplicates = m.captured(2).toInt();
    }
    return c;
}

} // namespace

// All tests share one PostgreSQL server, but those that store records each work in a database of
// their own from freshDatabase(), so their record and audit counts do not mix. The tool and the
// save program run as separate processes, and the test checks the result through an owner
// connection.
class TestServerProcesses : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgServer> m_server;
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<AppShared> m_shared;
    int m_databases = 0;

    // Makes and sets up a database no other test uses. It returns an empty name on failure,
    // because QVERIFY can only stop a function that returns nothing; callers must check the name
    // themselves.
    QString freshDatabase()
    {
        // The counter rises before use, giving office1, office2 and so on. A number is spent even
        // when the set-up fails, so a half-made database is never met again.
        const QString name = QStringLiteral("office%1").arg(++m_databases);
        return initDatabase(*m_server, *m_shared, name) ? name : QString();
    }

    // Another clerk's unfinished save of the record that row 1001 of fixture::clergyDataFile brings: an import
    // reaching that row waits for the lock on it until the save ends.
    static void holdRow1001(pg::Connection &other)
    {
        // The transaction is left open on purpose. Its row is already in the unique index, so
        // another insert of the same identity must wait to learn whether it commits. The hold ends
        // with a commit, a rollback or the loss of this connection.
        other.exec(QStringLiteral("begin"));
        // Records are numbered from 0, so number 1000 is row 1001 of a file that starts at 0.
        const QStringList v = fixture::clergyValues(1000);
        QStringList columns, marks;
        // The columns come in the order of the table definition, and clergyValues must give its
        // values in that same order and number.
        for (const ColumnDef &c : tables::byName(QStringLiteral("zjry")).columns)
            columns << c.name;
        // Placeholders count from 1: three values would give $1,$2,$3.
        for (int i = 1; i <= v.size(); ++i)
            marks << QStringLiteral("$%1").arg(i);
        other.exec(QStringLiteral("insert into zjry (%1) values (%2)").arg(columns.join(','), marks.join(',')), v);
    }

    // Waits (up to a minute) until clerk1's import waits for a lock or ends. Only a superuser sees what other
    // roles' sessions wait for. Whether it waits.
    bool importWaitsForLock(const QString &database, QProcess &import)
    {
        // One connection serves all the polls. No transaction is opened on it, so each select sees
        // the sessions as they are then, not an earlier snapshot.
        pg::Connection watch(m_server->conninfo(database));
        QElapsedTimer waited;
        waited.start();
        while (import.state() == QProcess::Running && waited.elapsed() < 60000) {
            // The view lists the sessions of every database on the server, so the role picks out
            // the import. Tests that use this import as clerk1 and hold the row as clerk2.
            if (watch.exec(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = 'Lock' "
                                          "and usename = 'clerk1'"))
                    .text(0, 0) != QLatin1String("0"))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
        m_dir = std::make_unique<TestProgramDir>();
        m_shared = openShared();
        ScriptedPrompts prompts;
        // Sets up the default database of ownerConninfo(). The connection string test looks there
        // afterwards to see that the tables still stand.
        QCOMPARE(servercmd::init(*m_shared, m_server->ownerConninfo()), exchange::Outcome::Done);
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of the set-up, with the server last.
        m_shared.reset();
        m_dir.reset();
        m_server.reset();
    }

    // Both save programs are started and connected first and only then told to go, so that their
    // saves overlap as closely as possible.
    void sameRecordSavedAtOnceIsStoredOnce()
    {
        // Two clerks press "新增并保存" on the same venue at the same moment, 200 times over: one record is stored,
        // the other clerk is told it is there, by the duplicate test or by the unique index behind it.
        const QString name = freshDatabase();
        QVERIFY(!name.isEmpty());
        pg::Connection owner(m_server->ownerConninfo(name));
        const QString saver = QCoreApplication::applicationDirPath() + QStringLiteral("/save_venue");
        // The expected message is read from the table definition, so a change of its wording needs
        // no change here.
        const QString duplicate = tables::byName(QStringLiteral("zjcs")).duplicateMessage;
        int byIndex = 0;
        for (int round = 0; round < 200; ++round) {
            // Without this the record of the round before would make both clerks' saves
            // duplicates.
            owner.exec(QStringLiteral("delete from zjcs"));
            QProcess clerks[2];
            for (int c = 0; c < 2; ++c) {
                // Clerks are numbered from 1, so the two processes run as clerk 1 and clerk 2.
                clerks[c].start(saver, {m_server->clerkConninfo(c + 1, name)});
                QVERIFY(clerks[c].waitForStarted(60000));
            }
            // Both must report ready before either hears "go". Otherwise one could have saved
            // before the other had started up, and the race would hardly occur.
            for (QProcess &p : clerks)
                QVERIFY2(p.waitForReadyRead(60000) && p.readLine().trimmed() == "ready", qPrintable(p.readAll()));
            for (QProcess &p : clerks)
                p.write("go\n");
            // No event loop runs here, so the written line could stay in QProcess's buffer; this
            // wait pushes it out.
            for (QProcess &p : clerks)
                QVERIFY(p.waitForBytesWritten(60000));
            QStringList said;
            for (QProcess &p : clerks) {
                QVERIFY(p.waitForFinished(60000));
                QCOMPARE(p.exitCode(), 0);
                // The "ready" line was read above, so what is left on standard output is the
                // message the clerk would see. The channels are kept apart here, as the next line
                // looks at standard error alone.
                said << QString::fromUtf8(p.readAll()).trimmed();
                byIndex += p.readAllStandardError().contains("unique index");
            }
            // Either clerk may win, so the answers are sorted before the comparison. The expected
            // list is in sorted order too, which needs the duplicate message to sort after the
            // success message.
            said.sort();
            QCOMPARE(said, QStringList({QStringLiteral("保存成功！"), duplicate}));
            QCOMPARE(serverCount(owner, QStringLiteral("zjcs")), 1);
        }
        // Only reported, not checked: how often both saves get past the duplicate test depends on
        // timing, and any number is a correct result.
        qInfo("of 200 rounds, %d met both duplicate tests passing and the unique index refusing one insert", byIndex);
    }

    // Unlike the save test there is no signal to start together; the two tools are simply launched
    // one right after the other, 200 times.
    void sameRecordImportedAtOnceIsStoredOnce()
    {
        const QString name = freshDatabase();
        QVERIFY(!name.isEmpty());
        // Each process gets its own files/ and data.mdb, so the two imports can meet only on the
        // server.
        ProgramFolder a, b;
        const QByteArray one = fixture::clergyDataFile(1);
        const QString fileA = a.file(QStringLiteral("one.dat"), one);
        const QString fileB = b.file(QStringLiteral("one.dat"), one);
        pg::Connection owner(m_server->ownerConninfo(name));
        for (int round = 0; round < 200; ++round) {
            owner.exec(QStringLiteral("delete from zjry"));
            auto first = startTool(a, {QStringLiteral("server"), QStringLiteral("import"), m_server->clerkConninfo(1, name), fileA});
            auto second = startTool(b, {QStringLiteral("server"), QStringLiteral("import"), m_server->clerkConninfo(2, name), fileB});
            QVERIFY(first->waitForFinished(60000) && second->waitForFinished(60000));
            const QString outA = QString::fromUtf8(first->readAll());
            const QString outB = QString::fromUtf8(second->readAll());
            QCOMPARE(first->exitCode(), 0);
            QCOMPARE(second->exitCode(), 0);
            const Counts ca = clergyCounts(outA), cb = clergyCounts(outB);
            // Whichever import wins, the sums are 1 and 1. If one summary is missing, its -1
            // brings the imported sum to 0 at most and the round fails.
            QVERIFY2(ca.imported + cb.imported == 1 && ca.duplicates + cb.duplicates == 1,
                     qPrintable(QStringLiteral("round %1:\n%2\n%3").arg(round).arg(outA, outB)));
            QCOMPARE(serverCount(owner, QStringLiteral("zjry")), 1);
        }
    }

    // Each round takes a new database instead of emptying the old one, because the audit is
    // counted as well and would still hold the entries of earlier rounds.
    void overlappingImportsAtOnceStoreTheUnionOnce()
    {
        for (int round = 0; round < 3; ++round) {
            const QString name = freshDatabase();
            QVERIFY(!name.isEmpty());
            ProgramFolder a, b;
            // 0..2999 and 1500..4499, in batches small enough that the two interleave.
            const QString fileA = a.file(QStringLiteral("a.dat"), fixture::clergyDataFile(3000, 0));
            const QString fileB = b.file(QStringLiteral("b.dat"), fixture::clergyDataFile(3000, 1500));
            // With 100 rows to a batch each import commits some 30 times, which gives the two many
            // chances to meet in the shared range.
            auto first = startTool(a, {QStringLiteral("server"), QStringLiteral("import"), m_server->clerkConninfo(1, name), fileA}, 100);
            auto second = startTool(b, {QStringLiteral("server"), QStringLiteral("import"), m_server->clerkConninfo(2, name), fileB}, 100);
            QVERIFY(first->waitForFinished(120000) && second->waitForFinished(120000));
            const QString outA = QString::fromUtf8(first->readAll());
            const QString outB = QString::fromUtf8(second->readAll());
            QVERIFY2(first->exitCode() == 0 && second->exitCode() == 0, qPrintable(outA + outB));
            const Counts ca = clergyCounts(outA), cb = clergyCounts(outB);
            // The files hold 6000 rows together and share 1500, so 4500 are stored and 1500
            // ignored. How the two imports split these numbers varies from run to run.
            QVERIFY2(ca.imported + cb.imported == 4500 && ca.duplicates + cb.duplicates == 1500,
                     qPrintable(outA + QLatin1Char('\n') + outB));
            pg::Connection owner(m_server->ownerConninfo(name));
            QCOMPARE(serverCount(owner, QStringLiteral("zjry")), 4500);
            // Together with the total of 4500 this shows that no sfzhm was stored twice.
            QCOMPARE(owner.exec(QStringLiteral("select count(distinct sfzhm) from zjry")).text(0, 0), QStringLiteral("4500"));
            // Each stored record is audited once, under the clerk whose import stored it.
            QCOMPARE(owner.exec(QStringLiteral("select count(*) from audit where role_name = 'clerk1'")).text(0, 0).toInt(),
                     ca.imported);
            QCOMPARE(owner.exec(QStringLiteral("select count(*) from audit where role_name = 'clerk2'")).text(0, 0).toInt(),
                     cb.imported);
        }
    }

    // Rows 1 to 1000 fill ten batches of 100, which are committed. Row 1001 opens the eleventh,
    // which hangs on the other clerk's lock, so the stop comes at a known point.
    void serverStoppedDuringAnImport()
    {
        const QString name = freshDatabase();
        QVERIFY(!name.isEmpty());
        ProgramFolder folder;
        const QString file = folder.file(QStringLiteral("in.dat"), fixture::clergyDataFile(3000));
        {
            // Another clerk is saving row 1001's record and has not committed yet: the import's batch with it
            // waits there, its batches before are committed. Then the server stops.
            pg::Connection other(m_server->clerkConninfo(2, name));
            // The row must be held before the import starts, or the import could already be past
            // it.
            holdRow1001(other);
            auto import = startTool(folder, {QStringLiteral("server"), QStringLiteral("import"), m_server->clerkConninfo(1, name), file}, 100);
            QVERIFY2(importWaitsForLock(name, *import), "the import never waited for the other clerk's record");
            QVERIFY2(import->state() == QProcess::Running, qPrintable(QString::fromUtf8(import->readAll())));
            // The stop also ends the other clerk's session, so its uncommitted record is gone and
            // does not count below.
            QVERIFY(m_server->stop());
            QVERIFY(import->waitForFinished(60000));
            const QString out = QString::fromUtf8(import->readAll());
            QCOMPARE(import->exitCode(), 1);
            // The user must be told both that the connection broke and that the data imported
            // before is kept.
            QVERIFY2(out.contains(QStringLiteral("连接中断")) && out.contains(QStringLiteral("此前导入的数据都已保存")),
                     qPrintable(out));
            QVERIFY(m_server->start());
        }
        pg::Connection owner(m_server->ownerConninfo(name));
        // Exactly the ten full batches; nothing of the eleventh may remain.
        QCOMPARE(serverCount(owner, QStringLiteral("zjry")), 1000);
        // The same file again, now with the tool's own batch size. The 1000 kept rows count as
        // duplicates and the other 2000 are added, so simply repeating the import completes it.
        auto again = startTool(folder, {QStringLiteral("server"), QStringLiteral("import"), m_server->clerkConninfo(1, name), file});
        QVERIFY(again->waitForFinished(60000));
        const QString out = QString::fromUtf8(again->readAll());
        QCOMPARE(again->exitCode(), 0);
        const Counts c = clergyCounts(out);
        QVERIFY2(c.imported == 2000 && c.duplicates == 1000, qPrintable(out));
        QCOMPARE(serverCount(owner, QStringLiteral("zjry")), 3000);
    }

    void stoppedServerImportSaysWhatItKept()
    {
        // Ctrl+C during a server import: it stops after the current row and says how many records it stored,
        // counted on the server. The import is held at row 1001 by another clerk's unfinished save until the
        // signal has come.
        const QString name = freshDatabase();
        QVERIFY(!name.isEmpty());
        ProgramFolder folder;
        const QString file = folder.file(QStringLiteral("in.dat"), fixture::clergyDataFile(3000));
        auto other = std::make_unique<pg::Connection>(m_server->clerkConninfo(2, name));
        holdRow1001(*other);
        auto import = startTool(folder, {QStringLiteral("server"), QStringLiteral("import"), m_server->clerkConninfo(1, name), file}, 100);
        importWaitsForLock(name, *import);
        QVERIFY(import->state() == QProcess::Running);
        ::kill(pid_t(import->processId()), SIGINT);
        // Gives the signal time to arrive while the import is still held; released earlier, it
        // could run on for many more rows.
        QThread::msleep(200);
        // A rollback, not a commit: the held record vanishes, so row 1001 goes in as new and not
        // as a duplicate.
        other->exec(QStringLiteral("rollback"));
        QVERIFY(import->waitForFinished(60000));
        const QString out = QString::fromUtf8(import->readAll());
        // 130 is the shell's usual code for a program ended by Ctrl+C, 128 plus signal number 2.
        QCOMPARE(import->exitCode(), 130);
        pg::Connection owner(m_server->ownerConninfo(name));
        const int stored = serverCount(owner, QStringLiteral("zjry"));
        // The ten batches before the lock and the one that waited make at least 1100. Fewer than
        // 3000 shows that the import did stop early; the exact number depends on timing.
        QVERIFY2(stored >= 1100 && stored < 3000, qPrintable(QString::number(stored)));
        QVERIFY2(out.contains(QStringLiteral("导入已取消：已导入%1条数据，均已保存。").arg(stored)), qPrintable(out));
    }

    void importOnAProgramSetToTheServer()
    {
        // config.ini names the server without a password; libpq takes it from the pass file.
        const QString name = freshDatabase();
        QVERIFY(!name.isEmpty());
        ProgramFolder folder;
        // Appended, so the settings that ProgramFolder wrote stay in force.
        QFile config(folder.files + QStringLiteral("config.ini"));
        QVERIFY(config.open(QIODevice::Append));
        // The host is a directory, which libpq takes as the place of the server's Unix socket.
        config.write(QStringLiteral("[database]\r\nserver=host=%1 port=5432 dbname=%2 user=clerk1\r\n")
                         .arg(m_server->socketDir(), name)
                         .toUtf8());
        config.close();
        // A pass file line reads host:port:database:user:password, and an asterisk matches
        // anything, so only the user has to fit.
        const QString passFile = folder.file(QStringLiteral("pgpass"), QStringLiteral("*:*:*:clerk1:%1\n")
                                                                           .arg(PgServer::passwordOf("clerk1"))
                                                                           .toUtf8());
        // On Unix libpq ignores a pass file that group or others can read, and the login would
        // then fail for want of a password.
        QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner);
        const QString file = folder.file(QStringLiteral("in.dat"), fixture::clergyDataFile(40));
        // The first run stores all 40 records; the second brings the same file and must find all
        // 40 there already.
        for (const Counts expected : {Counts{40, 0}, Counts{0, 40}}) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PGPASSFILE"), passFile);
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::MergedChannels);
            // The plain import command without a connection string: only config.ini sends it to
            // the server.
            p.start(fixture::exchangeTool(), {QStringLiteral("--files"), folder.files, QStringLiteral("import"), file});
            QVERIFY(p.waitForFinished(60000));
            const QString out = QString::fromUtf8(p.readAll());
            QCOMPARE(p.exitCode(), 0);
            const Counts c = clergyCounts(out);
            QVERIFY2(c.imported == expected.imported && c.duplicates == expected.duplicates, qPrintable(out));
        }
        pg::Connection owner(m_server->ownerConninfo(name));
        QCOMPARE(serverCount(owner, QStringLiteral("zjry")), 40);
        // Still 40 after two runs, so ignored duplicates leave no trace in the audit.
        QCOMPARE(owner.exec(QStringLiteral("select count(*) from audit where role_name = 'clerk1'")).text(0, 0),
                 QStringLiteral("40"));
        // The office's own database was left alone.
        QCOMPARE(fixture::queryColumn(folder.files + QStringLiteral("data.mdb"), QStringLiteral("select count(*) from zjry")),
                 QStringList{QStringLiteral("0")});
    }

    // The rows leave out host, port and password, which the test adds, so the strings do point at
    // the running server.
    void hostileConnectionStringReachesLibpqAlone_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("database name with a statement") << "dbname='corvessa; drop table zjry; --' user=clerk1";
        QTest::newRow("user name with a quote") << "dbname=corvessa user='clerk1'' or ''1''=''1'";
        // The %3B and %20 stand for a semicolon and blanks, so the decoded database name holds a
        // statement as in the first row.
        QTest::newRow("URL with a statement")
            << "postgresql:///corvessa%3B%20drop%20table%20zjry?user=clerk1";
    }
    void hostileConnectionStringReachesLibpqAlone()
    {
        QFETCH(QString, url);
        const QString password = PgServer::passwordOf(QStringLiteral("clerk1"));
        const QString info = QStringLiteral("host=%1 port=5432 password=%2 ").arg(m_server->socketDir(), password);
        // The URL already has its ?user= part, so the rest is joined on with &. The other rows are
        // in keyword form and simply follow the common settings.
        const QString full = url.startsWith(QLatin1String("postgresql:"))
                                 ? url + QStringLiteral("&host=%1&port=5432&password=%2").arg(m_server->socketDir(), password)
                                 : info + url;
        ProgramFolder folder;
        // Each of these commands must fail on the string, and none may repeat the password in its
        // message.
        for (const char *sub : {"copy-to", "audit", "init"}) {
            auto p = startTool(folder, {QStringLiteral("server"), QLatin1String(sub), full});
            QVERIFY(p->waitForFinished(60000));
            const QString out = QString::fromUtf8(p->readAll());
            QVERIFY2(p->exitCode() != 0, qPrintable(out));
            QVERIFY2(!out.contains(password), qPrintable(out));
        }
        pg::Connection owner(m_server->ownerConninfo());
        // to_regclass gives null for a missing table instead of an error, so a dropped table would
        // show up as "f" in the comparison.
        QCOMPARE(owner.exec(QStringLiteral("select to_regclass('public.zjry') is not null")).text(0, 0), QStringLiteral("t"));
        QCOMPARE(owner.exec(QStringLiteral("select count(*) from pg_tables where schemaname = 'public'")).text(0, 0),
                 QStringLiteral("7"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestServerProcesses)
#include "test_server_processes.moc"
