// Schema versions on real files: a database of the first release (tests/data/first-release.mdb, made by the first
// release's corvessa-mkdb, with a few records) is upgraded on opening to exactly what a new file is, keeping every
// record and a copy of itself; an upgrade that fails midway, or a file of a later version, leaves the file as it
// was and says why.
#include "TestProgramDir.h"

#include "db/Migrations.h"
#include "db/Search.h"
#include "db/TPubDB.h"
#include "platform/AppError.h"

#include <QtTest>

#include <sqlite3.h>

namespace {

// A file's whole state as text: its version, its schema and every row of every table, read without the program.
QStringList snapshot(const QString &path, bool withRows = true)
{
    sqlite3 *db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open ") + path};
    }
    const auto rows = [&](const QByteArray &sql) {
        sqlite3_stmt *stmt = nullptr;
        QStringList lines;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return QStringList{QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db))};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                cells << (sqlite3_column_type(stmt, c) == SQLITE_NULL
                              ? QStringLiteral("<null>")
                              : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
            lines << cells.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        return lines;
    };
    out << QStringLiteral("version ") + rows("pragma user_version").join(QString());
    out << rows("select type, name, tbl_name, sql from sqlite_master order by type, name");
    if (withRows)
        for (const char *table : {"xzqh", "zjry", "zjcs", "zjtt", "zjyx"})
            out << rows(QByteArray("select '") + table + "', * from " + table + " order by rowid");
    sqlite3_close(db);
    return out;
}

QString firstReleaseFixture()
{
    return qEnvironmentVariable("CORVESSA_SOURCE_DIR") + QStringLiteral("/tests/data/first-release.mdb");
}

} // namespace

class TestMigrations : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;

    QString database() const { return m_dir->file(QStringLiteral("data.mdb")); }

    // files/data.mdb becomes a copy of the first release's fixture.
    void useFirstReleaseFile()
    {
        QFile::remove(database());
        QVERIFY(QFile::copy(firstReleaseFixture(), database()));
        QFile::setPermissions(database(), QFile::ReadOwner | QFile::WriteOwner);
    }

private slots:
    void init() { m_dir = std::make_unique<TestProgramDir>(); }
    void cleanup() { m_dir.reset(); }

    void aFirstReleaseFileBecomesWhatANewFileIs()
    {
        useFirstReleaseFile();
        const QStringList before = snapshot(database());
        QCOMPARE(before.first(), QStringLiteral("version 0"));
        QVERIFY(before.join(QLatin1Char('\n')).contains(QStringLiteral("观音寺")));

        { TPubDB db(database()); }

        const QStringList after = snapshot(database());
        QCOMPARE(after.first(), QStringLiteral("version %1").arg(migrations::latestVersion()));
        // The schema is the new file's, index for index.
        QCOMPARE(snapshot(database(), false).mid(1), snapshot(TestProgramDir::templateDatabase(), false).mid(1));
        // Every record is kept as it was.
        const auto records = [](const QStringList &s) {
            return s.mid(s.indexOf(QRegularExpression(QStringLiteral("^xzqh\\|.*"))));
        };
        QCOMPARE(records(after), records(before));
        // The copy kept beside it is the file as it was.
        const QString copy = migrations::backupPath(database(), 0);
        QCOMPARE(snapshot(copy), before);

        // Opened again, the file is up to date: nothing is copied or changed.
        QVERIFY(QFile::remove(copy));
        { TPubDB db(database()); }
        QVERIFY(!QFile::exists(copy));
        QCOMPARE(snapshot(database()), after);
    }

    // The program's statements keep working on the upgraded file: the list, the screens' duplicate test, an insert.
    void anUpgradedFileIsUsedAsBefore()
    {
        useFirstReleaseFile();
        TPubDB db(database());
        db.Sql = QStringLiteral("select count(*) as n from zjcs where csmc='观音寺' and xian='西城区'");
        db.OpenSql(1);
        QCOMPARE(db.Query(1).AsString(QStringLiteral("n")), QStringLiteral("1"));
        db.Query(1).Close();
        db.Sql = QStringLiteral("insert into zjcs (jiaobie,paibie,sheng,shi,xian,csmc) values "
                                "('佛教','汉传佛教','天津市','天津市','和平区','观音寺')");
        QVERIFY(db.ExecSql());
        db.Sql = QStringLiteral("select count(*) as n from zjcs where csmc='观音寺'");
        db.OpenSql(1);
        QCOMPARE(db.Query(1).AsString(QStringLiteral("n")), QStringLiteral("4"));
        db.Query(1).Close();
    }

    // The records of an upgraded file are in the search index, and so is a record saved after the upgrade.
    void anUpgradedFileIsSearched()
    {
        useFirstReleaseFile();
        TPubDB db(database());
        const auto count = [&db](const QString &table, const QString &text) {
            db.Sql = QStringLiteral("select count(*) as n from %1 where 1=1%2").arg(table, search::listCondition(table, text));
            db.OpenSql(1);
            const int n = db.Query(1).AsString(QStringLiteral("n")).toInt();
            db.Query(1).Close();
            return n;
        };
        QCOMPARE(count(QStringLiteral("zjry"), QStringLiteral("0301001")), 2);
        QCOMPARE(count(QStringLiteral("zjry"), QStringLiteral("o'neil")), 1);
        QCOMPARE(count(QStringLiteral("zjcs"), QStringLiteral("西城")), 1);
        QCOMPARE(count(QStringLiteral("zjcs"), QStringLiteral("观音寺 号")), 3);
        db.Sql = QStringLiteral("insert into zjcs (csmc, dizhi) values ('广济寺','西城区阜成门')");
        QVERIFY(db.ExecSql());
        QCOMPARE(count(QStringLiteral("zjcs"), QStringLiteral("西城")), 2);
    }

    // A version whose second statement fails, after its first has changed the schema, and a version after it.
    void anUpgradeThatFailsMidwayLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<bool>("firstRelease");
        QTest::newRow("first release file") << true;
        QTest::newRow("file of the present version") << false;
    }
    void anUpgradeThatFailsMidwayLeavesTheFileAsItWas()
    {
        QFETCH(bool, firstRelease);
        if (firstRelease)
            useFirstReleaseFile();
        std::vector<migrations::Step> versions = migrations::steps();
        const int broken = migrations::latestVersion() + 1;
        versions.push_back({broken,
                            QStringLiteral("一个会失败的版本"),
                            {QStringLiteral("create index zjry_minzu on zjry(minzu)"),
                             QStringLiteral("delete from zjcs"),
                             QStringLiteral("create index zjry_nothing on zjry(no_such_column)")}});
        versions.push_back({broken + 1, QStringLiteral("其后的版本"), {QStringLiteral("drop index zjry_id")}});
        const QStringList before = snapshot(database());

        QString message;
        try {
            TPubDB db(database(), &versions);
        } catch (const AppError &e) {
            message = e.text();
        }

        QVERIFY2(message.contains(QDir::toNativeSeparators(QFileInfo(database()).absoluteFilePath())), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("升级到第%1版").arg(broken + 1)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("no_such_column")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("数据库文件未作任何改动")), qPrintable(message));
        QCOMPARE(snapshot(database()), before);
        // The program's own versions still open the file afterwards.
        { TPubDB db(database()); }
        QCOMPARE(snapshot(database()).first(), QStringLiteral("version %1").arg(migrations::latestVersion()));
    }

    void aFileOfALaterVersionIsRefused()
    {
        {
            sqlite3 *raw = nullptr;
            QCOMPARE(sqlite3_open(database().toUtf8().constData(), &raw), SQLITE_OK);
            sqlite3_exec(raw, "pragma user_version=99", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        }
        const QStringList before = snapshot(database());
        QString message;
        try {
            TPubDB db(database());
        } catch (const AppError &e) {
            message = e.text();
        }
        QVERIFY2(message.contains(QStringLiteral("第99版")), qPrintable(message));
        QCOMPARE(snapshot(database()), before);
    }
};

QTEST_GUILESS_MAIN(TestMigrations)
#include "test_migrations.moc"
