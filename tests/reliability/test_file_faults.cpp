// File faults: a full disk, a settings file that cannot be written, an import file that is gone or cut short.
// Each gives a clear message, the database and the files that were there before stay as they were, and the
// program goes on.
#include "ExchangeFixture.h"
#include "FullDisk.h"
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"

#include "app/TFormMain.h"
#include "db/TPubDB.h"
#include "platform/Codec.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

// Most cases run the exchange tool as a child process through run() and then judge it from
// outside: exit code, printed text, and what is left in the files and the database. The last case
// works on the main window inside the test process instead. init() gives each test function and
// each data row a fresh program folder, so no case depends on what another left behind.
class TestFileFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;

    QString database() const { return m_dir->file(QStringLiteral("data.mdb")); }
    // The row count is part of the file name, so a second request for the same size within one
    // test returns the file already written: dataFile(40000) gives clergy-40000.dat both times.
    QString dataFile(int rows) const
    {
        const QString path = m_dir->path() + QStringLiteral("clergy-%1.dat").arg(rows);
        QFile f(path);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write(fixture::clergyDataFile(rows));
        return path;
    }

    // Runs the command-line tool with the files it writes limited to limitKiB (0: no limit).
    QString run(const QStringList &args, int limitKiB, int *exitCode)
    {
        QProcess p;
        QStringList command{QStringLiteral("--files"), m_dir->filesPath()};
        command += args;
        // By default a write past the size limit kills the process with SIGXFSZ. With the signal
        // ignored, which exec passes on to the tool, the write fails with an error instead, as it
        // would on a full disk, and the tool can report it.
        QString script = QStringLiteral("trap '' XFSZ; ");
        // Bash counts this limit in units of 1024 bytes, so 64 means 65536 bytes. It holds for
        // each file on its own, not for the sum of all files written.
        if (limitKiB > 0)
            script += QStringLiteral("ulimit -f %1; ").arg(limitKiB);
        // exec replaces the shell, so the exit status seen below is the tool's own. Bash takes the
        // first argument after the script as $0, here the tool's path, and the quoted "$@" keeps
        // paths with blanks in one piece.
        script += QStringLiteral("exec \"$0\" \"$@\"");
        p.start(QStringLiteral("/bin/bash"), QStringList{QStringLiteral("-c"), script, fixture::exchangeTool()} + command);
        p.waitForFinished(300000);
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        fixture::writeConfig(m_dir->filesPath(), QStringLiteral("quanguo"));
    }
    void cleanup() { m_dir.reset(); }

    void exportOnAFullDiskKeepsTheEarlierFile()
    {
        int exitCode = -1;
        // The import runs without a limit, so the export below is the only step that can hit one.
        run({QStringLiteral("import"), dataFile(3000)}, 0, &exitCode);
        QCOMPARE(exitCode, 0);
        const QString target = m_dir->path() + QStringLiteral("out.dat");
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export\r\n");
        // Closing flushes the text to disk before the tool looks at the file; the comparison at
        // the end relies on these exact bytes.
        earlier.close();

        // The limit must stay well below the size of an export of 3000 rows, otherwise the export
        // would succeed and the test would prove nothing.
        const QString out = run({QStringLiteral("--yes"), QStringLiteral("export"), target}, 64, &exitCode);
        QVERIFY2(exitCode != 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("输出文件出错！")), qPrintable(out));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier export\r\n"));
        // No half-written temporary file is left beside it.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("out.dat*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("out.dat")});
    }

    // The same on a real full file system. A small export is written in one buffered write that fails only when
    // the file is closed.
    void exportOntoAFullFileSystemKeepsTheEarlierFile_data()
    {
        // The row count decides where the error appears. With 20 rows everything fits in the
        // buffer and only closing reports the failure; with 3000 rows the buffer is written out
        // earlier, so a write in the middle fails.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::newRow(".dat, one small write") << "out.dat" << 20;
        QTest::newRow(".dat, many writes") << "out.dat" << 3000;
        QTest::newRow("HTML, one small write") << "out.html" << 20;
        QTest::newRow("HTML, many writes") << "out.html" << 3000;
        QTest::newRow(".xls") << "out.xls" << 3000;
        QTest::newRow(".xlsx") << "out.xlsx" << 3000;
    }
    void exportOntoAFullFileSystemKeepsTheEarlierFile()
    {
        QFETCH(QString, name);
        QFETCH(int, rows);
        int exitCode = -1;
        run({QStringLiteral("import"), dataFile(rows)}, 0, &exitCode);
        QCOMPARE(exitCode, 0);
        // Only the export target lies on the small file system. The database and the settings stay
        // in the program folder outside it, so the export's own writing is what fails.
        FullDisk disk(m_dir->path() + QStringLiteral("full"));
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString target = disk.folder() + '/' + name;
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export\r\n");
        earlier.close();
        // The disk is filled last, because the earlier file needs room to be written first.
        QVERIFY(disk.fill());

        const QString out = run({QStringLiteral("--yes"), QStringLiteral("export"), target}, 0, &exitCode);
        QVERIFY2(exitCode != 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("输出文件出错！")), qPrintable(out));
        // A tool that announced success before closing the file would print both messages, so the
        // error text alone is not enough.
        QVERIFY2(!out.contains(QStringLiteral("输出文件成功！")), qPrintable(out));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier export\r\n"));
        // Hidden files are listed too, so a leftover temporary file would show up beside the two
        // expected names.
        QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".filler"), name}));
    }

    void settingsOnAFullFileSystemKeepTheEarlierFileAndTheToolFails()
    {
        // files/ itself on the full file system; the test holds the database open so that its log files exist.
        FullDisk disk(m_dir->filesPath());
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNot()));
        // Mounting over files/ hides the settings that init() wrote there, so the database and the
        // settings are put onto the new file system while it still has room.
        QVERIFY(QFile::copy(TestProgramDir::templateDatabase(), database()));
        fixture::writeConfig(m_dir->filesPath(), QStringLiteral("quanguo"));
        const QByteArray config = m_dir->configBytes();
        // An empty result here would let the later comparison pass without showing anything.
        QVERIFY(!config.isEmpty());
        {
            // The holder has to outlive the tool's run. SQLite removes the log files when the last
            // connection closes, and on the full disk the tool could not create them again; it
            // would then fail at the database and not at the settings.
            TPubDB holder(database());
            QVERIFY(holder.openCursor(QStringLiteral("select count(*) from zjry"))->next());
            QVERIFY(QFileInfo::exists(database() + QStringLiteral("-shm")));
            QVERIFY(disk.fill());
            int exitCode = -1;
            const QString out = run({QStringLiteral("--yes"), QStringLiteral("export"),
                                     m_dir->path() + QStringLiteral("out.dat")},
                                    0, &exitCode);
            QVERIFY2(exitCode != 0, qPrintable(out));
            // The message has to name config.ini, which shows that the settings were the step that
            // failed.
            QVERIFY2(out.contains(QStringLiteral("config.ini")), qPrintable(out));
            QCOMPARE(m_dir->configBytes(), config);
            QCOMPARE(QDir(m_dir->filesPath()).entryList({QStringLiteral(".config.ini*")}, QDir::Files | QDir::Hidden),
                     QStringList());
        }
    }

    void clearingOnAFullFileSystemClearsNothingAndKeepsTheEarlierBackup()
    {
        // The size has to hold the database with 200 imported rows and the earlier backup;
        // fill(8192) later takes up the rest except for 8 KiB.
        FullDisk disk(m_dir->filesPath(), 4 * 1024 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNot()));
        QVERIFY(QFile::copy(TestProgramDir::templateDatabase(), database()));
        fixture::writeConfig(m_dir->filesPath(), QStringLiteral("quanguo"));
        int exitCode = -1;
        run({QStringLiteral("import"), dataFile(200)}, 0, &exitCode);
        QCOMPARE(exitCode, 0);
        const QString backup = m_dir->file(QStringLiteral("data.mdb.bak"));
        QFile earlier(backup);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier backup");
        earlier.close();
        {
            TPubDB holder(database());
            QVERIFY(holder.openCursor(QStringLiteral("select count(*) from zjry"))->next());
            // Room for config.ini, not for a copy of the database.
            QVERIFY(disk.fill(8192));
            const QString out = run({QStringLiteral("--yes"), QStringLiteral("clear")}, 0, &exitCode);
            QVERIFY2(exitCode != 0, qPrintable(out));
            QVERIFY2(out.contains(QStringLiteral("无法备份数据库，数据未清空")), qPrintable(out));
        }
        QCOMPARE(fixture::queryColumn(database(), "select count(*) from zjry"), QStringList{"200"});
        QFile f(backup);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier backup"));
        // No temporary left, and the earlier backup is back under its own name, not a dated one.
        QCOMPARE(QDir(m_dir->filesPath()).entryList({QStringLiteral(".data.mdb.bak*"), QStringLiteral("data.mdb.bak.*")},
                                                    QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void importOnAFullDiskStopsCleanlyAndCompletesLater()
    {
        const QString file = dataFile(40000);
        int exitCode = -1;
        // 2048 KiB is 2097152 bytes for each file, too little for the database of 40000 rows, so
        // the import starts normally and fails on the way.
        const QString out = run({QStringLiteral("import"), file}, 2048, &exitCode);
        QVERIFY2(exitCode != 0, qPrintable(out));
        QVERIFY(!out.isEmpty());
        QCOMPARE(fixture::queryColumn(database(), "pragma integrity_check"), QStringList{"ok"});
        // Zero is allowed here, since nothing promises that a batch was committed before the limit
        // was met. The count feeds the check of the second run: with 12000 rows kept, that run
        // must report 28000 imported.
        const int kept = fixture::queryColumn(database(), "select count(*) from zjry").value(0).toInt();
        QVERIFY2(kept < 40000, qPrintable(QString::number(kept)));

        const QString again = run({QStringLiteral("import"), file}, 0, &exitCode);
        QCOMPARE(exitCode, 0);
        QCOMPARE(fixture::queryColumn(database(), "select count(*) from zjry"), QStringList{"40000"});
        QVERIFY2(again.contains(QStringLiteral("宗教教职人员信息采集表成功导入%1条数据").arg(40000 - kept)),
                 qPrintable(again));
    }

    void importFileGoneOrCutShort()
    {
        int exitCode = -1;
        // run() stores the exit code in every case, so a variable is passed although this test
        // judges by the message alone.
        QString out = run({QStringLiteral("import"), m_dir->path() + QStringLiteral("gone.dat")}, 0, &exitCode);
        QVERIFY2(out.contains(QStringLiteral("宗教教职人员信息采集表不存在")), qPrintable(out));

        // A file cut off in the middle of the clergy block: the block has no end and brings no rows.
        QFile full(dataFile(50));
        QVERIFY(full.open(QIODevice::ReadOnly));
        const QByteArray bytes = full.readAll();
        const QString cut = m_dir->path() + QStringLiteral("cut.dat");
        QFile c(cut);
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write(bytes.left(bytes.size() / 2));
        c.close();
        out = run({QStringLiteral("import"), cut}, 0, &exitCode);
        QVERIFY2(out.contains(QStringLiteral("宗教教职人员信息采集表无数据")), qPrintable(out));
        QCOMPARE(fixture::queryColumn(database(), "select count(*) from zjry"), QStringList{"0"});
        QCOMPARE(fixture::queryColumn(database(), "pragma integrity_check"), QStringList{"ok"});
    }

    void settingsThatCannotBeWrittenAreReportedAndTheProgramGoesOn()
    {
        // The prompts object exists before the window, so messages shown during start-up are
        // caught as well; clear() below drops them, and the count then covers the save alone.
        ScriptedPrompts prompts;
        TFormMain window;
        QVERIFY(window.started());
        window.show();
        // config.ini taken by a folder: no user, root included, can write it.
        QFile::remove(m_dir->file(QStringLiteral("config.ini")));
        // The swap comes after the window has started with a normal settings file, so the failure
        // happens at the save and not at start-up.
        QVERIFY(QDir(m_dir->filesPath()).mkdir(QStringLiteral("config.ini")));
        prompts.clear();
        // The search goes through FrameSetting1 first, because the record screens use the name
        // BtnSave too. click() returns once the directly connected handlers have run, so the
        // prompts can be checked at once.
        window.findChild<QWidget *>(QStringLiteral("FrameSetting1"))
            ->findChild<QPushButton *>(QStringLiteral("BtnSave"))
            ->click();
        QCOMPARE(prompts.texts(ScriptedPrompts::Error).size(), 1);
        QVERIFY(prompts.texts(ScriptedPrompts::Error).first().contains(QStringLiteral("config.ini")));
        QVERIFY(window.isVisible());
        // The folder must still be there: the failed save may not remove or replace what stands in
        // its way.
        QVERIFY(QFileInfo(m_dir->file(QStringLiteral("config.ini"))).isDir());
        QCOMPARE(fixture::queryColumn(database(), "pragma integrity_check"), QStringList{"ok"});
    }
};

// This main creates a QApplication, which the window of the last test needs.
QTEST_MAIN(TestFileFaults)
#include "test_file_faults.moc"
