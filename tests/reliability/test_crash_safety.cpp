// A command-line import, export or clearing killed with SIGKILL in the middle loses nothing: the database stays
// sound with whole rows only, the next run completes, an earlier export file stays intact and a backup is complete
// or absent.
#include "ExchangeFixture.h"
#include "TestProgramDir.h"

#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "platform/Codec.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

class TestCrashSafety : public QObject
{
    Q_OBJECT

    static constexpr int kRows = 120000;
    std::unique_ptr<TestProgramDir> m_dir;
    QString m_dataFile;

    QString database() const { return m_dir->file(QStringLiteral("data.mdb")); }

    int clergyCount() const
    {
        const QStringList n = fixture::queryColumn(database(), QStringLiteral("select count(*) from zjry"));
        return n.isEmpty() ? -1 : n.first().toInt();
    }

    QProcess *start(const QStringList &args)
    {
        auto *p = new QProcess(this);
        p->setProgram(fixture::exchangeTool());
        p->setArguments(QStringList{QStringLiteral("--files"), m_dir->filesPath()} + args);
        p->start();
        if (!p->waitForStarted())
            qWarning("cannot start %s", qPrintable(fixture::exchangeTool()));
        return p;
    }

    // Runs the tool to its end; returns its standard output.
    QString run(const QStringList &args, int *exitCode = nullptr)
    {
        QProcess *p = start(args);
        p->waitForFinished(300000);
        if (exitCode)
            *exitCode = p->exitCode();
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        delete p;
        return out;
    }

    void kill(QProcess *p)
    {
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished(10000);
    }

private slots:
    void initTestCase()
    {
        // Imports commit every tenth of a second here, so that the kill below always meets one with commits behind
        // it and rows still to come, however fast the machine is.
        qputenv("CORVESSA_IMPORT_BATCH_MS", "100");
    }
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        fixture::writeConfig(m_dir->filesPath(), QStringLiteral("quanguo"));
        m_dataFile = m_dir->path() + QStringLiteral("clergy.dat");
        QFile f(m_dataFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fixture::clergyDataFile(kRows));
    }
    void cleanup() { m_dir.reset(); }

    void importKilledMidwayKeepsWholeRowsAndCompletesOnTheNextRun()
    {
        QProcess *p = start({QStringLiteral("import"), m_dataFile});
        QElapsedTimer timer;
        timer.start();
        int seen = 0;
        while (seen <= 0 && p->state() == QProcess::Running && timer.elapsed() < 60000) {
            QTest::qWait(2);
            seen = clergyCount();
        }
        QVERIFY2(p->state() == QProcess::Running, "the import ended before it could be stopped; use more rows");
        kill(p);
        delete p;

        QCOMPARE(fixture::queryColumn(database(), "pragma integrity_check"), QStringList{"ok"});
        const int kept = clergyCount();
        QVERIFY2(kept > 0 && kept < kRows, qPrintable(QString::number(kept)));
        // The import indexes each batch's rows in the batch's own transaction: the kill left none unindexed.
        QCOMPARE(fixture::searchIndexGap(database(), QStringLiteral("zjry")), QStringLiteral("missing 0, stale 0, twice 0"));
        // Every row there is whole: its values are exactly those of the file's row with the same ID number.
        {
            TPubDB db(database());
            db.Sql = QStringLiteral("select * from zjry");
            db.OpenSql(1);
            TQuery &q = db.Query(1);
            const QStringList columns = tables::byName(QStringLiteral("zjry")).allColumnNames().mid(1);
            for (q.First(); !q.Eof(); q.Next()) {
                const int i = q.AsString(QStringLiteral("sfzhm")).mid(8).toInt();
                const QStringList expected = fixture::clergyValues(i);
                for (int c = 0; c < columns.size(); ++c)
                    QCOMPARE(q.AsString(columns.at(c)), expected.at(c));
            }
            q.Close();
        }

        int exitCode = -1;
        const QString out = run({QStringLiteral("import"), m_dataFile}, &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY2(out.contains(QStringLiteral("宗教教职人员信息采集表成功导入%1条数据;有%2条重复数据已忽略！")
                                  .arg(kRows - kept)
                                  .arg(kept)),
                 qPrintable(out));
        QCOMPARE(clergyCount(), kRows);
        QCOMPARE(fixture::searchIndexGap(database(), QStringLiteral("zjry")), QStringLiteral("missing 0, stale 0, twice 0"));
    }

    void exportKilledMidwayLeavesTheEarlierFileIntact()
    {
        int exitCode = -1;
        run({QStringLiteral("import"), m_dataFile}, &exitCode);
        QCOMPARE(exitCode, 0);
        const QString exported = m_dir->path() + QStringLiteral("out.dat");
        QFile earlier(exported);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier export\r\n");
        earlier.close();

        for (int delay : {20, 150, 400}) {
            QProcess *p = start({QStringLiteral("--yes"), QStringLiteral("export"), exported});
            QTest::qWait(delay);
            const bool stopped = p->state() == QProcess::Running;
            kill(p);
            delete p;
            QFile f(exported);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            // Either the earlier file, or a complete new one: never a part.
            if (bytes != "an earlier export\r\n") {
                QVERIFY2(!stopped || bytes.endsWith("[tableend:zjyx]\r\n"), "a half-written export replaced the file");
                QVERIFY(bytes.endsWith("[tableend:zjyx]\r\n"));
                QCOMPARE(codec::fromGbk(bytes).count(QStringLiteral("\r\n")), kRows + 9);
            }
        }
        // A run left alone writes the whole file.
        run({QStringLiteral("--yes"), QStringLiteral("export"), exported}, &exitCode);
        QCOMPARE(exitCode, 0);
        QFile f(exported);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(codec::fromGbk(f.readAll()).count(QStringLiteral("\r\n")), kRows + 9);
    }

    void clearingKilledMidwayLeavesACompleteBackupOrNone()
    {
        int exitCode = -1;
        run({QStringLiteral("import"), m_dataFile}, &exitCode);
        QCOMPARE(exitCode, 0);
        const QString backup = m_dir->file(QStringLiteral("data.mdb.bak"));
        for (int delay : {5, 40, 120}) {
            QFile::remove(backup);
            // A venue too: the four tables are cleared together or not at all.
            {
                TPubDB db(database());
                db.execOrThrow(QStringLiteral("delete * from zjcs"));
                db.execOrThrow(QStringLiteral("insert into zjcs (csmc) values ('寺')"));
            }
            QProcess *p = start({QStringLiteral("clear"), QStringLiteral("--yes")});
            QTest::qWait(delay);
            kill(p);
            delete p;
            QCOMPARE(fixture::queryColumn(database(), "pragma integrity_check"), QStringList{"ok"});
            if (QFile::exists(backup)) {
                QCOMPARE(fixture::queryColumn(backup, "pragma integrity_check"), QStringList{"ok"});
                QCOMPARE(fixture::queryColumn(backup, "select count(*) from zjry"), QStringList{QString::number(kRows)});
            }
            // A clearing that did not finish leaves every record or none of a table.
            const int left = clergyCount();
            QVERIFY2(left == 0 || left == kRows, qPrintable(QString::number(left)));
            const QStringList venues = fixture::queryColumn(database(), "select count(*) from zjcs");
            QCOMPARE(venues, QStringList{left == 0 ? QStringLiteral("0") : QStringLiteral("1")});
            if (left == 0) {
                run({QStringLiteral("import"), m_dataFile}, &exitCode);
                QCOMPARE(exitCode, 0);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crash_safety.moc"
