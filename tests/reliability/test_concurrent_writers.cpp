// A second program on the same database, with real processes: two command-line imports at once, saves as a record
// screen makes them while an import runs, and a program that keeps the write lock longer than an import waits.
// Every row ends up stored or the operator is told that the import stopped for the lock; no row is ever counted
// as refused because another program was writing.
#include "ExchangeFixture.h"
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"

#include "db/TPubDB.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <sqlite3.h>

class TestConcurrentWriters : public QObject
{
    Q_OBJECT

    static constexpr int kRows = 60000;
    std::unique_ptr<TestProgramDir> m_dir;

    QString database() const { return m_dir->file(QStringLiteral("data.mdb")); }

    int clergyCount() const
    {
        const QStringList n = fixture::queryColumn(database(), QStringLiteral("select count(*) from zjry"));
        return n.isEmpty() ? -1 : n.first().toInt();
    }

    QString writeDataFile(const QString &name, int rows, int first)
    {
        const QString path = m_dir->path() + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(fixture::clergyDataFile(rows, first)) < 0)
            qWarning("cannot write %s", qPrintable(path));
        return path;
    }

    std::unique_ptr<QProcess> startImport(const QString &file)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(fixture::exchangeTool(), {QStringLiteral("--files"), m_dir->filesPath(), QStringLiteral("import"), file});
        if (!p->waitForStarted())
            qWarning("cannot start %s", qPrintable(fixture::exchangeTool()));
        return p;
    }

    // Waits for the tool's end; its whole output.
    static QString finish(QProcess &p)
    {
        p.waitForFinished(300000);
        return QString::fromUtf8(p.readAll());
    }

    static QString imported(int rows)
    {
        return QStringLiteral("宗教教职人员信息采集表成功导入%1条数据").arg(rows);
    }

private slots:
    // Short batches, so that a save meets the import between two of its commits even on a slow machine where the
    // whole import lasts only a few of the usual two-second batches.
    void initTestCase() { qputenv("CORVESSA_IMPORT_BATCH_MS", "50"); }

    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        fixture::writeConfig(m_dir->filesPath(), QStringLiteral("quanguo"));
    }
    void cleanup() { m_dir.reset(); }

    void twoImportsAtOnceStoreEveryRow()
    {
        const QString a = writeDataFile(QStringLiteral("a.dat"), kRows, 0);
        const QString b = writeDataFile(QStringLiteral("b.dat"), kRows, kRows);
        auto first = startImport(a);
        auto second = startImport(b);
        const QString outFirst = finish(*first);
        const QString outSecond = finish(*second);
        for (const auto &[p, out] : {std::pair{first.get(), outFirst}, std::pair{second.get(), outSecond}}) {
            QVERIFY2(out.contains(imported(kRows) + QLatin1Char('\n')), qPrintable(out.left(2000)));
            QVERIFY2(!out.contains(QLatin1String("insert into")), qPrintable(out.left(2000)));
            QCOMPARE(p->exitCode(), 0);
        }
        QCOMPARE(clergyCount(), 2 * kRows);
    }

    // A record screen saves through its own connection, one statement at a time, while the import writes.
    void savesDuringAnImportLoseNothing()
    {
        const QString file = writeDataFile(QStringLiteral("a.dat"), 2 * kRows, 0);
        auto import = startImport(file);
        ScriptedPrompts prompts;
        TPubDB screen(database());
        int saves = 0, savesWhileImporting = 0;
        QElapsedTimer timer;
        timer.start();
        while ((import->state() == QProcess::Running || saves < 5) && timer.elapsed() < 120000) {
            const QStringList v = fixture::clergyValues(10 * kRows + saves);
            screen.Sql = QStringLiteral("insert into zjry (jiaobie,xian,xingming,sfzhm) values ('%1','%2','%3','%4')")
                             .arg(v.at(0), v.at(4), v.at(5), v.at(13));
            const bool running = import->state() == QProcess::Running;
            QVERIFY2(screen.ExecSql(), qPrintable(prompts.texts().join(QLatin1Char('\n'))));
            ++saves;
            if (running && import->state() == QProcess::Running)
                ++savesWhileImporting;
            QTest::qWait(20);
        }
        const QString out = finish(*import);
        QVERIFY2(savesWhileImporting >= 5, "the import ended too soon; use more rows");
        QVERIFY2(out.contains(imported(2 * kRows) + QLatin1Char('\n')), qPrintable(out.left(2000)));
        QCOMPARE(import->exitCode(), 0);
        QCOMPARE(clergyCount(), 2 * kRows + saves);
        // The saves were indexed by their triggers, the import's rows by the import: each once.
        QCOMPARE(fixture::searchIndexGap(database(), QStringLiteral("zjry")), QStringLiteral("missing 0, stale 0, twice 0"));
    }

    // Another program keeps its transaction open past the wait: the import stops and says why, counts nothing as
    // refused, and the next run, once the lock is gone, imports every row.
    void aLockHeldPastTheWaitStopsTheImportWithAMessage()
    {
        const QString file = writeDataFile(QStringLiteral("a.dat"), kRows, 0);
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(database().toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
        QElapsedTimer waited;
        waited.start();
        auto blocked = startImport(file);
        const QString out = finish(*blocked);
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        QVERIFY2(out.contains(QStringLiteral("数据库正被另一个程序使用")), qPrintable(out.left(2000)));
        QVERIFY2(out.contains(QStringLiteral("再次导入同一文件")), qPrintable(out.left(2000)));
        QVERIFY2(!out.contains(QLatin1String("insert into")), qPrintable(out.left(2000)));
        QVERIFY(blocked->exitCode() != 0);
        QVERIFY2(waited.elapsed() >= TPubDB::kBusyTimeoutMs, "the import gave up without waiting");
        QCOMPARE(clergyCount(), 0);

        auto again = startImport(file);
        const QString outAgain = finish(*again);
        QVERIFY2(outAgain.contains(imported(kRows) + QLatin1Char('\n')), qPrintable(outAgain.left(2000)));
        QCOMPARE(again->exitCode(), 0);
        QCOMPARE(clergyCount(), kRows);
    }
};

QTEST_GUILESS_MAIN(TestConcurrentWriters)
#include "test_concurrent_writers.moc"
