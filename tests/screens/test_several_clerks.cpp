// Several clerks on one database: a record that another clerk deleted, when loaded or saved, is named as such and
// nothing is stored; on an office server, the second of two saves of the same record at the same moment gets the
// screen's duplicate message from the server's unique index, never an error box with a statement in it; and the
// list shows what other clerks saved at its next refresh. Each case runs on both engines and every record screen.
#include "PgServer.h"
#include "PgTestDatabase.h"
#include "RecordScreenFixture.h"

#include "db/TPubDB.h"
#include "exchange/Commands.h"
#include "exchange/ExchangeProgress.h"
#include "screens/TFrameStat.h"
#include "settings/TRSettings.h"

#include <QDir>
#include <QtTest>

class TestSeveralClerks : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgServer> m_server;

    static void addScreens(bool withEmbedded)
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("onServer");
        for (const bool onServer : {false, true}) {
            if (!onServer && !withEmbedded)
                continue;
            for (const char *t : {"zjtt", "zjyx", "zjcs", "zjry"})
                QTest::addRow("%s:%s", onServer ? "postgres" : "sqlite", t) << QString::fromLatin1(t) << onServer;
        }
    }
    // The server database of a case, fresh; empty for the embedded database.
    QString serverFor(bool onServer)
    {
        if (!onServer)
            return QString();
        QString why;
        if (!pgtest::freshProgramDatabase(*m_server, QStringLiteral("office"), &why))
            qWarning("%s", qPrintable(why));
        return m_server->conninfo(QStringLiteral("office"));
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    }
    void cleanupTestCase() { m_server.reset(); }

    void recordDeletedByAnotherClerk_data() { addScreens(true); }
    void recordDeletedByAnotherClerk()
    {
        QFETCH(QString, table);
        QFETCH(bool, onServer);
        RecordScreenFixture f(table, 30, serverFor(onServer));
        f.insertRows(2);
        f.button(QStringLiteral("BtnQuery"))->click();
        QCOMPARE(f.list()->topLevelItemCount(), 2);
        const std::unique_ptr<TPubDB> other = TPubDB::open(f.shared().PubDB->location());

        // Loading a record that is gone: told so, and the list is read anew.
        other->execOrThrow(QStringLiteral("delete from %1 where id=%2").arg(table, f.list()->topLevelItem(0)->text(0)));
        f.prompts().clear();
        f.selectRow(0);
        QCOMPARE(f.prompts().texts(), QStringList{TRecordFrame::deletedRecordText(QStringLiteral("不能读出"))});
        QTRY_COMPARE(f.list()->topLevelItemCount(), 1);

        // Saving changes to a record deleted after it was loaded: told so, and nothing is stored.
        f.selectRow(0);
        f.fillValid(f.key(1)); // the stored rows hold only a few columns; the field test wants all
        QVERIFY(!f.text(QStringLiteral("EditId")).isEmpty());
        other->execOrThrow(QStringLiteral("delete from ") + table);
        f.prompts().clear();
        f.button(QStringLiteral("BtnUpdate"))->click();
        QCOMPARE(f.prompts().texts(), QStringList{TRecordFrame::deletedRecordText(QStringLiteral("修改没有保存"))});
        QVERIFY(f.rows({QStringLiteral("id")}).isEmpty());
        QVERIFY(f.text(QStringLiteral("EditId")).isEmpty());
    }

    // Two clerks pass the screen's duplicate test at the same moment and both insert: the second insert meets the
    // server's unique index. Here the second insert is the same save run again past the screen's test.
    void secondOfTwoSimultaneousSavesGetsTheDuplicateMessage_data() { addScreens(false); }
    void secondOfTwoSimultaneousSavesGetsTheDuplicateMessage()
    {
        QFETCH(QString, table);
        QFETCH(bool, onServer);
        RecordScreenFixture f(table, 30, serverFor(onServer));
        f.fillValid(f.key(1));
        f.prompts().clear();
        f.button(QStringLiteral("BtnSave"))->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("保存成功！")});
        f.prompts().clear();
        f.frame()->Saveinfo();
        QCOMPARE(f.prompts().texts(), QStringList{f.def().duplicateMessage});
        QCOMPARE(f.rows({QStringLiteral("id")}).size(), 1);
        QCOMPARE(f.list()->topLevelItemCount(), 1);
    }

    // The statistics screen works on the embedded database's own connections: on a server it says so and counts
    // nothing, rather than showing the program folder's file as the office's figures.
    void statisticsOnAServerSayTheyAreNotShown()
    {
        TestProgramDir dir;
        ScriptedPrompts prompts;
        AppShared shared;
        shared.PubDB = TPubDB::onServer(serverFor(true));
        shared.Settings = std::make_unique<TRSettings>();
        shared.NameList = std::make_unique<QStringList>();
        TFrameStat frame(shared, nullptr);
        frame.FrameEnter();
        QCOMPARE(prompts.texts(), QStringList{TFrameStat::onServerText()});
        QVERIFY(!frame.busy());
    }

    // Clearing on a server: the records go into files/data.mdb.bak (an embedded database of the program, an
    // earlier one kept under a dated name) and then off the server; when the copy cannot be made nothing is
    // deleted.
    void clearingOnAServerCopiesTheRecordsFirst_data()
    {
        QTest::addColumn<bool>("copyBlocked");
        QTest::newRow("copied, then cleared") << false;
        QTest::newRow("copy cannot be made") << true;
    }
    void clearingOnAServerCopiesTheRecordsFirst()
    {
        QFETCH(bool, copyBlocked);
        RecordScreenFixture f(QStringLiteral("zjtt"), 30, serverFor(true));
        f.insertRows(3);
        const QString backup = f.dir().file(QStringLiteral("data.mdb.bak"));
        QFile earlier(backup);
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
        earlier.close();
        if (copyBlocked)
            QVERIFY(QDir().mkpath(backup + QStringLiteral(".part/x")));
        f.prompts().clear();
        ExchangeProgress progress;
        const exchange::Outcome outcome = exchange::clearRecords(f.shared(), progress);
        const QStringList texts = f.prompts().texts();
        QVERIFY2(texts.size() == 2 && texts.first().startsWith(QStringLiteral("确认清空数据库吗？")),
                 qPrintable(texts.join(QLatin1Char('\n'))));
        if (copyBlocked) {
            QCOMPARE(outcome, exchange::Outcome::Failed);
            QVERIFY2(texts.last().startsWith(QStringLiteral("无法备份数据库，数据未清空：")), qPrintable(texts.last()));
            QCOMPARE(f.rows({QStringLiteral("id")}).size(), 3);
            QFile same(backup);
            QVERIFY(same.open(QIODevice::ReadOnly));
            QCOMPARE(same.readAll(), QByteArray("earlier"));
            return;
        }
        QCOMPARE(outcome, exchange::Outcome::Done);
        QVERIFY2(texts.last().startsWith(QStringLiteral("清除数据成功！")), qPrintable(texts.last()));
        QCOMPARE(f.rows({QStringLiteral("id")}).size(), 0);
        TPubDB copy(backup);
        auto names = copy.openCursor(QStringLiteral("select mingcheng from zjtt order by id"));
        QStringList copied;
        while (names->next())
            copied << names->text(0);
        QCOMPARE(copied.size(), 3);
        QVERIFY2(copied.first().startsWith(QStringLiteral("记录")), qPrintable(copied.first()));
        const QStringList kept = QDir(f.dir().filesPath()).entryList({QStringLiteral("data.mdb.bak.*")});
        QCOMPARE(kept.size(), 1);
        QVERIFY2(texts.last().contains(kept.first()), qPrintable(texts.last()));
    }

    // What another clerk saves is in the list at its next refresh: nothing of an earlier result is kept.
    void listShowsOtherClerksSavesOnRefresh_data() { addScreens(true); }
    void listShowsOtherClerksSavesOnRefresh()
    {
        QFETCH(QString, table);
        QFETCH(bool, onServer);
        RecordScreenFixture f(table, 30, serverFor(onServer));
        f.insertRows(1);
        f.button(QStringLiteral("BtnQuery"))->click();
        QCOMPARE(f.list()->topLevelItemCount(), 1);
        const std::unique_ptr<TPubDB> other = TPubDB::open(f.shared().PubDB->location());
        other->execOrThrow(QStringLiteral("insert into %1 (jiaobie,sheng,shi,xian,%2) values "
                                          "('佛教','北京市','市辖区','东城区','另一位录入人员的')")
                               .arg(table, f.def().nameColumn));
        f.button(QStringLiteral("BtnQuery"))->click();
        QCOMPARE(f.list()->topLevelItemCount(), 2);
        // The search works on the embedded database's own text index only; on a server it is not offered.
        QCOMPARE(f.find(QStringLiteral("PanelSearch"))->isVisible(), !onServer);
    }
};

QTEST_MAIN(TestSeveralClerks)
#include "test_several_clerks.moc"
