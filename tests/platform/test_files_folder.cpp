// Where the programs keep files/: a writable program folder keeps its own, a read-only one sends each user to their
// own data folder, laid out from the program folder without ever replacing the user's database or settings.
// (tests/packaging checks the same with the installed package.)
#include "OrdinaryUser.h"
#include "TestProgramDir.h"

#include "platform/Paths.h"

#include <QtTest>

namespace {
// QVERIFY leaves only this helper when the open fails: the test is marked failed, but the caller
// goes on to its next line.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as "(missing)", so a comparison tells it from an empty file
// and shows it in the failure text.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}
} // namespace

class TestFilesFolder : public QObject
{
    Q_OBJECT

private slots:
    // The rule goes by file name: an existing data.mdb or config.ini keeps the user's bytes, while
    // an existing document takes the program's. The zjry.HTML row adds a suffix in capitals.
    void layOutKeepsTheUsersOwn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("before"); // the user's folder before; empty: no such file
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("database laid out when missing") << "data.mdb" << QByteArray() << QByteArray("program");
        QTest::newRow("the user's database kept") << "data.mdb" << QByteArray("records") << QByteArray("records");
        QTest::newRow("the user's settings kept") << "config.ini" << QByteArray("[xzqh]") << QByteArray("[xzqh]");
        QTest::newRow("document laid out when missing") << "help.html" << QByteArray() << QByteArray("program");
        QTest::newRow("older document replaced") << "help.html" << QByteArray("old help") << QByteArray("program");
        QTest::newRow("blank form replaced") << "zjry.HTML" << QByteArray("old form") << QByteArray("program");
    }
    void layOutKeepsTheUsersOwn()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir program, user;
        write(program.filePath(name), "program");
        if (!before.isEmpty())
            write(user.filePath(name), before);

        // An empty string is the result for success. QTemporaryDir gives its path without a
        // closing slash, so one is added to both folders.
        QCOMPARE(paths::layOutFiles(program.path() + '/', user.path() + '/'), QString());
        QCOMPARE(read(user.filePath(name)), after);
        QCOMPARE(read(program.filePath(name)), QByteArray("program"));
    }

    void layOutMakesTheFolderAndWritableCopies()
    {
        // The installed files are root's and may be read-only; the user's copies must take records.
        QTemporaryDir program, home;
        write(program.filePath("data.mdb"), "template");
        // QFile::copy carries the source's permissions over, so a plain copy of this file would
        // fail the WriteOwner check at the end.
        QFile::setPermissions(program.filePath("data.mdb"), QFileDevice::ReadOwner | QFileDevice::ReadOther);
        const QString user = home.path() + QStringLiteral("/corvessa/files/");

        QCOMPARE(paths::layOutFiles(program.path() + '/', user), QString());
        QCOMPARE(read(user + "data.mdb"), QByteArray("template"));
        QVERIFY(QFile::permissions(user + "data.mdb") & QFileDevice::WriteOwner);
    }

    void userFolderFollowsXdgDataHome()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        QCOMPARE(paths::userFilesDir(), data.path() + QStringLiteral("/corvessa/files/"));
        // With the variable unset the path falls back to .local/share under the home folder, the
        // default of the XDG base directory rules.
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(paths::userFilesDir(), QDir::homePath() + QStringLiteral("/.local/share/corvessa/files/"));
    }

    void writableProgramFolderKeepsItsFiles()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        TestProgramDir dir;
        paths::setFilesDir(data.path()); // left over from an earlier choice

        QCOMPARE(paths::chooseFilesDir(), QString());
        QCOMPARE(paths::filesDir(), dir.filesPath());
        // Choosing the program folder must leave no trace in the user's data folder, not even an
        // empty directory.
        QVERIFY(!QFileInfo::exists(data.path() + QStringLiteral("/corvessa")));
        qunsetenv("XDG_DATA_HOME");
    }

    void readOnlyProgramFolderUsesTheUsersFolder()
    {
        // Root is not held back by permission bits, so the folder made read-only below would still
        // be writable to it.
        CORVESSA_AS_ORDINARY_USER();
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        TestProgramDir dir;
        write(dir.file("help.html"), "help");
        // Read and execute without write lets the files be listed and opened but none created, so
        // help.html has to be written before this line.
        QVERIFY(QFile::setPermissions(dir.filesPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        QCOMPARE(paths::chooseFilesDir(), QString());
        const QString user = data.path() + QStringLiteral("/corvessa/files/");
        QCOMPARE(paths::filesDir(), user);
        QCOMPARE(read(user + "data.mdb"), read(dir.file("data.mdb")));
        QCOMPARE(read(user + "help.html"), QByteArray("help"));
        qunsetenv("XDG_DATA_HOME");
        // The choice lasts for the process and now names a folder that is deleted together with
        // data, so it is cleared.
        paths::setFilesDir(QString());
    }
};

QTEST_GUILESS_MAIN(TestFilesFolder)
#include "test_files_folder.moc"
