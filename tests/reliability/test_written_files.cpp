// The files the program writes beside the records: exports, the backup, the log. Each is written as itself (a
// symlink at the name is replaced, never written through), with the mode of the database or of the file it
// replaces, never over the database's own files, without leftovers of a killed run, and synced with its folder.
// A backup can be put back, also after a crash left the database's log behind. Run through the command-line tool.
#include "ExchangeFixture.h"
#include "TestProgramDir.h"

#include "db/TPubDB.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

uint modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? uint(st.st_mode & 0777) : 0xffff;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

class TestWrittenFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;

    QString database() const { return m_dir->file(QStringLiteral("data.mdb")); }
    int clergyCount() const
    {
        const QStringList n = fixture::queryColumn(database(), QStringLiteral("select count(*) from zjry"));
        return n.isEmpty() ? -1 : n.first().toInt();
    }

    struct Run
    {
        int exitCode = -1;
        QString out;
    };
    Run run(const QStringList &args, const QStringList &wrapper = {})
    {
        QProcess p;
        const QStringList command = QStringList{fixture::exchangeTool(), QStringLiteral("--files"), m_dir->filesPath()} + args;
        if (wrapper.isEmpty()) {
            p.start(command.first(), command.mid(1));
        } else {
            p.start(wrapper.first(), wrapper.mid(1) + command);
        }
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
    }
    void importClergy(int rows)
    {
        const QString file = m_dir->path() + QStringLiteral("clergy-%1.dat").arg(rows);
        writeBytes(file, fixture::clergyDataFile(rows));
        const Run r = run({QStringLiteral("import"), file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    }

    // A program that changed the database and died without closing it: its log stays beside the file.
    void crashWithChangesInTheLog(const char *sql, bool anotherDatabase = false)
    {
        const QByteArray path = QFile::encodeName(database());
        const pid_t child = ::fork();
        if (child == 0) {
            if (anotherDatabase) {
                // Another database under the name, with pages of another size.
                ::unlink(path.constData());
                sqlite3 *other = nullptr;
                sqlite3_open_v2(path.constData(), &other, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
                sqlite3_exec(other, "pragma page_size=8192; pragma journal_mode=wal; create table z(x)", nullptr,
                             nullptr, nullptr);
                sqlite3_close(other);
            }
            sqlite3 *db = nullptr;
            sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_exec(db, "pragma journal_mode=wal; pragma wal_autocheckpoint=0", nullptr, nullptr, nullptr);
            const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
            ::_exit(rc == SQLITE_OK ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFileInfo(database() + QStringLiteral("-wal")).size() > 0);
    }

    static void formats()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow(".dat") << "out.dat";
        QTest::newRow("HTML") << "out.html";
        QTest::newRow(".xls") << "out.xls";
        QTest::newRow(".xlsx") << "out.xlsx";
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        fixture::writeConfig(m_dir->filesPath(), QStringLiteral("quanguo"));
    }
    void cleanup() { m_dir.reset(); }

    // The export replaces a symlink at its name; the file the link points at stays as it was. A dangling link is
    // an existing file: without --yes it is left alone, and nothing is created where it points.
    void symlinkAtTheTargetIsReplaced_data() { formats(); }
    void symlinkAtTheTargetIsReplaced()
    {
        QFETCH(QString, name);
        importClergy(5);
        const QString elsewhere = m_dir->path() + QStringLiteral("elsewhere");
        writeBytes(elsewhere, "someone else's file");
        const QString target = m_dir->path() + name;
        QVERIFY(QFile::link(elsewhere, target));

        Run r = run({QStringLiteral("export"), target});
        QCOMPARE(r.exitCode, 2); // the overwrite question, refused without --yes
        r = run({QStringLiteral("--yes"), QStringLiteral("export"), target});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QCOMPARE(bytesOf(elsewhere), QByteArray("someone else's file"));
        QVERIFY(!QFileInfo(target).isSymLink());
        QVERIFY(QFileInfo(target).size() > 100);

        const QString dangling = m_dir->path() + QStringLiteral("dangling-") + name;
        const QString nowhere = m_dir->path() + QStringLiteral("nowhere");
        QVERIFY(QFile::link(nowhere, dangling));
        r = run({QStringLiteral("export"), dangling});
        QVERIFY2(r.exitCode == 2 && r.out.contains(QStringLiteral("文件已经存在，是否覆盖？")), qPrintable(r.out));
        QVERIFY(QFileInfo(dangling).isSymLink());
        QVERIFY(!QFileInfo::exists(nowhere));
        r = run({QStringLiteral("--yes"), QStringLiteral("export"), dangling});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QVERIFY(!QFileInfo(dangling).isSymLink());
        QVERIFY(!QFileInfo::exists(nowhere));
    }

    // New files take the database's mode (they hold the same ID numbers and addresses); a replaced file keeps its own.
    void modesFollowTheDatabaseOrTheReplacedFile_data() { formats(); }
    void modesFollowTheDatabaseOrTheReplacedFile()
    {
        QFETCH(QString, name);
        QVERIFY(QFile::setPermissions(database(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        importClergy(5);
        importClergy(5); // the second run logs its duplicates
        QCOMPARE(modeOf(m_dir->file(QStringLiteral("importLog.txt"))), 0600u);
        const QString target = m_dir->path() + name;
        Run r = run({QStringLiteral("export"), target});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QCOMPARE(modeOf(target), 0600u);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        r = run({QStringLiteral("--yes"), QStringLiteral("export"), target});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QCOMPARE(modeOf(target), 0640u);

        r = run({QStringLiteral("--yes"), QStringLiteral("clear")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QCOMPARE(modeOf(m_dir->file(QStringLiteral("data.mdb.bak"))), 0600u);
    }

    // Temporaries of the program's own naming left by a killed export or clearing go at the next run of the same
    // command; files that only look alike stay.
    void leftoversOfAKilledRunAreRemoved()
    {
        const QString folder = m_dir->path();
        const QStringList leftovers{folder + QStringLiteral(".out.xls.Ab12Cd"), folder + QStringLiteral(".out.dat.x9Y8z7"),
                                    m_dir->file(QStringLiteral(".data.mdb.bak.Qw3Er4")),
                                    m_dir->file(QStringLiteral(".data.mdb.bak.Qw3Er4-journal")),
                                    m_dir->file(QStringLiteral("data.mdb.bak.part"))};
        const QStringList strangers{folder + QStringLiteral(".out.xls.keep"), folder + QStringLiteral(".out.xls.Live12"), folder + QStringLiteral(".other.xls.Ab12Cd"),
                                    folder + QStringLiteral("out.xls.Ab12Cd")};
        for (const QString &path : leftovers + strangers)
            writeBytes(path, "left");
        // The temporary of an export still running in another program is locked, and stays.
        const QString live = folder + QStringLiteral(".out.xls.Live12");
        writeBytes(live, "running");
        const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(liveFd >= 0 && ::flock(liveFd, LOCK_EX) == 0);
        QVERIFY(run({QStringLiteral("export"), folder + QStringLiteral("out.xls")}).exitCode == 0);
        QVERIFY(QFileInfo::exists(live));
        ::close(liveFd);
        QVERIFY(run({QStringLiteral("export"), folder + QStringLiteral("out.dat")}).exitCode == 0);
        QVERIFY(run({QStringLiteral("--yes"), QStringLiteral("clear")}).exitCode == 0);
        for (const QString &path : leftovers)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString &path : strangers)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(QDir(m_dir->filesPath()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // An export never replaces the database, its log or journal, or a backup: the name is a typo away.
    void exportOverTheDatabaseIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("database") << "data.mdb";
        QTest::newRow("its log") << "data.mdb-wal";
        QTest::newRow("its index of the log") << "data.mdb-shm";
        QTest::newRow("its journal") << "data.mdb-journal";
        QTest::newRow("its backup") << "data.mdb.bak";
        QTest::newRow("a kept backup") << "data.mdb.bak.20260101-120000";
        QTest::newRow("through a link to the database") << "../link-to-data.mdb";
        QTest::newRow("through another path to the folder") << "../files/./data.mdb";
    }
    void exportOverTheDatabaseIsRefused()
    {
        QFETCH(QString, name);
        importClergy(5);
        QVERIFY(run({QStringLiteral("--yes"), QStringLiteral("clear")}).exitCode == 0);
        importClergy(5);
        writeBytes(m_dir->file(QStringLiteral("data.mdb.bak.20260101-120000")), "kept");
        QVERIFY(QFile::link(database(), m_dir->path() + QStringLiteral("link-to-data.mdb")));
        const QString target = m_dir->filesPath() + name;
        const bool existed = QFileInfo::exists(target);
        const QByteArray before = bytesOf(target);
        const QByteArray backup = bytesOf(m_dir->file(QStringLiteral("data.mdb.bak")));
        const Run r = run({QStringLiteral("--yes"), QStringLiteral("export"), target});
        QVERIFY2(r.exitCode != 0, qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("不能导出到数据库文件")), qPrintable(r.out));
        QCOMPARE(QFileInfo::exists(target), existed);
        if (existed && !name.endsWith(QLatin1String("-shm")))
            QCOMPARE(bytesOf(target), before);
        QCOMPARE(bytesOf(m_dir->file(QStringLiteral("data.mdb.bak"))), backup);
        QCOMPARE(fixture::queryColumn(database(), "pragma integrity_check"), QStringList{"ok"});
        QCOMPARE(clergyCount(), 5);
    }

    // After each rename the folder is synced, so that the new name survives a power cut; the database syncs its
    // log at every commit.
    void renamesAreFollowedByASyncOfTheFolder()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed (Debian package strace); the folder sync cannot be watched");
        const QString trace = m_dir->path() + QStringLiteral("trace.txt");
        const QString target = m_dir->path() + QStringLiteral("out.dat");
        const Run r = run({QStringLiteral("export"), target},
                          {strace, QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), trace,
                           QStringLiteral("-e"), QStringLiteral("trace=rename,renameat,renameat2,fsync,fdatasync")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        const QStringList lines = QString::fromUtf8(bytesOf(trace)).split('\n');
        const auto renameOf = [&](const QString &name) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains(QStringLiteral("rename")) && lines[i].contains('"' + name + '"') &&
                    !lines[i].contains(QStringLiteral("= -1")))
                    return i;
            return -1;
        };
        const QString folder = QDir(m_dir->path()).canonicalPath();
        const QString files = QDir(m_dir->filesPath()).canonicalPath();
        for (const auto &[name, dir] : {std::pair{target, folder}, std::pair{m_dir->file(QStringLiteral("config.ini")), files}}) {
            const int renamed = renameOf(QFileInfo(name).absoluteFilePath());
            QVERIFY2(renamed >= 0, qPrintable(name + '\n' + lines.join('\n')));
            bool synced = false;
            for (int i = renamed + 1; i < lines.size() && !synced; ++i)
                synced = lines[i].contains(QStringLiteral("fsync(")) && lines[i].contains('<' + dir + '>');
            QVERIFY2(synced, qPrintable(name + '\n' + lines.join('\n')));
        }

        TPubDB db(database());
        auto c = db.openCursor(QStringLiteral("pragma synchronous"));
        QVERIFY(c->next());
        QCOMPARE(c->value(0).toInt(), 2); // full
    }

    // "restore" puts the backup back: after a clearing, after a crash left the database's log, and after the backup
    // was copied over the database beside a log that belongs to the earlier file.
    void restorePutsTheBackupBack_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("after the clearing") << "plain";
        QTest::newRow("a crash left the log") << "crash";
        QTest::newRow("backup copied over the database beside a log") << "copied";
    }
    void restorePutsTheBackupBack()
    {
        QFETCH(QString, situation);
        importClergy(50);
        Run r = run({QStringLiteral("--yes"), QStringLiteral("clear")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QCOMPARE(clergyCount(), 0);
        const QString backup = m_dir->file(QStringLiteral("data.mdb.bak"));
        if (situation == QLatin1String("crash"))
            crashWithChangesInTheLog("create table other(x); insert into other values (randomblob(200000));"
                                     "update xzqh set name = name || 'x'");
        if (situation == QLatin1String("copied"))
            crashWithChangesInTheLog("create table other(x); insert into other values (randomblob(200000))", true);
        if (situation == QLatin1String("copied")) {
            QFile::remove(database());
            QVERIFY(QFile::copy(backup, database()));
        }

        r = run({QStringLiteral("restore")});
        QCOMPARE(r.exitCode, 2); // asks first
        r = run({QStringLiteral("--yes"), QStringLiteral("restore")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("已从备份")), qPrintable(r.out));
        QCOMPARE(fixture::queryColumn(database(), "pragma integrity_check"), QStringList{"ok"});
        QCOMPARE(clergyCount(), 50);
        QCOMPARE(fixture::queryColumn(database(), "select count(*) from sqlite_master where name = 'other'"),
                 QStringList{"0"});
        QCOMPARE(bytesOf(database()), bytesOf(backup));
        // The log, whichever file it belonged to, is kept aside.
        if (situation != QLatin1String("plain"))
            QCOMPARE(QDir(m_dir->filesPath()).entryList({QStringLiteral("data.mdb-wal.*")}).size(), 1);
        // The program opens it and goes on.
        r = run({QStringLiteral("export"), m_dir->path() + QStringLiteral("after.dat")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    }

    void restoreRefusesAMissingOrDamagedBackupOrADatabaseInUse()
    {
        importClergy(5);
        const QString backup = m_dir->file(QStringLiteral("data.mdb.bak"));
        Run r = run({QStringLiteral("--yes"), QStringLiteral("restore")});
        QVERIFY2(r.exitCode == 1 && r.out.contains(QStringLiteral("没有备份文件")), qPrintable(r.out));
        writeBytes(backup, QByteArray(8192, 'x'));
        r = run({QStringLiteral("--yes"), QStringLiteral("restore")});
        QVERIFY2(r.exitCode == 1 && r.out.contains(QStringLiteral("不能使用")), qPrintable(r.out));
        QCOMPARE(clergyCount(), 5);

        // A sound backup, but the database is open in another program (here: this one).
        QFile::remove(backup);
        QVERIFY(run({QStringLiteral("--yes"), QStringLiteral("clear")}).exitCode == 0);
        importClergy(7);
        {
            TPubDB open(database());
            QVERIFY(open.openCursor(QStringLiteral("select count(*) from zjry"))->next());
            r = run({QStringLiteral("--yes"), QStringLiteral("restore")});
            QVERIFY2(r.exitCode == 1 && r.out.contains(QStringLiteral("正被另一个程序使用")), qPrintable(r.out));
        }
        QCOMPARE(clergyCount(), 7);
        QCOMPARE(fixture::queryColumn(database(), "pragma integrity_check"), QStringList{"ok"});
    }
};

QTEST_GUILESS_MAIN(TestWrittenFiles)
#include "test_written_files.moc"
