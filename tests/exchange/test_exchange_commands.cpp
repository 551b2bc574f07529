// The exchange commands of the settings screen: the proposed name, the format by the name's ending, the
// overwrite question, the elapsed-time text, the clearing with its backup, and a command on its own thread: its
// messages on the window thread, its progress, the window that cannot close under it unasked.
#include "ExchangeFixture.h"
#include "OrdinaryUser.h"

#include "db/AppShared.h"
#include "db/Search.h"
#include "db/SortKeys.h"
#include "exchange/Commands.h"
#include "exchange/ExchangeProgress.h"
#include "platform/AppError.h"
#include "settings/ExchangeCommands.h"
#include "settings/TRSettings.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace {

// Notes, at each message, whether the window's controls were locked.
class WatchingPrompts : public ScriptedPrompts
{
public:
    // Called after the message has been recorded. It stays empty until a case sets it, and calling
    // an empty std::function would throw, hence the test before the call.
    std::function<void()> onInformation;
    void information(const QString &text) override
    {
        // The message is recorded first, so the hook already finds it in the texts and may add or
        // remove entries behind it.
        ScriptedPrompts::information(text);
        if (onInformation)
            onInformation();
    }
};

} // namespace

// The cases call the exchange functions directly on the test's own thread, with prompts answered
// by script; the last case goes through ExchangeCommands and real widgets as well. State passes
// between the helpers and the cases through m_shared, which init() fills anew before a case and
// cleanup() empties after it, so the cases do not depend on their order.
class TestExchangeCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;
    // Handed to the commands by reference. Its database lives in the folder of m_dir, so it has to
    // be let go before that folder is.
    AppShared m_shared;

    // Sets nothing but the name; the other columns keep their defaults. A refused insert throws
    // and ends the case instead of leaving a count that is wrong for another reason.
    void insertVenue(const QString &name)
    {
        m_shared.PubDB->execOrThrow(QStringLiteral("insert into zjcs (csmc) values (%1)").arg(jet::quoted(name)));
    }
    // Gives -1 when the query yields no row, so a failed reading cannot pass for the empty table
    // that the clearing cases expect as 0.
    int venues()
    {
        auto c = m_shared.PubDB->openCursor(QStringLiteral("select count(*) from zjcs"));
        return c->next() ? c->value(0).toInt() : -1;
    }

private slots:
    // Qt Test runs this before each test function, and again for each data row. The folder comes
    // first because the database and the settings are constructed without a path and have to find
    // it in place.
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        m_shared.PubDB = std::make_unique<TPubDB>();
        m_shared.Settings = std::make_unique<TRSettings>();
        m_shared.Settings->usertype = QStringLiteral("shi");
        m_shared.NameList = std::make_unique<QStringList>();
    }
    void cleanup()
    {
        // Assigning an empty AppShared destroys the database object while its folder still exists.
        // With the two steps swapped, the folder would be removed under an open database.
        m_shared = AppShared();
        m_dir.reset();
    }

    void proposedName_data()
    {
        QTest::addColumn<QString>("usertype");
        QTest::addColumn<QString>("sheng");
        QTest::addColumn<QString>("shi");
        QTest::addColumn<QString>("xian");
        QTest::addColumn<QString>("name");
        QTest::newRow("national") << "quanguo" << "北京市" << "" << "" << QStringLiteral("全国性宗教团体");
        // Three parts are joined by two underscores even when parts are empty: 河北省, nothing and
        // nothing give 河北省 followed by both underscores.
        QTest::newRow("province") << "sheng" << "河北省" << "" << "" << QStringLiteral("河北省__");
        // A place stored with its code loses the code and the colon: 130102:长安区 contributes 长安区.
        QTest::newRow("county with codes") << "xian" << "130000:河北省" << "130100:石家庄市" << "130102:长安区"
                                           << QStringLiteral("河北省_石家庄市_长安区");
        // A level the program does not know gets the joined name too, and places without a colon
        // pass unchanged.
        QTest::newRow("unknown level") << "other" << "河北省" << "石家庄市" << "长安区" << QStringLiteral("河北省_石家庄市_长安区");
    }
    void proposedName()
    {
        QFETCH(QString, usertype);
        QFETCH(QString, sheng);
        QFETCH(QString, shi);
        QFETCH(QString, xian);
        QFETCH(QString, name);
        // A settings object of its own, so the row's places do not mix with those in m_shared.
        TRSettings s;
        s.usertype = usertype;
        s.sheng = sheng;
        s.shi = shi;
        s.xian = xian;
        QCOMPARE(exchange::proposedExportName(s), name);
    }

    // The endings do not share one rule for letter case: xls must be in lower case, while .xlsx
    // and .csv match in either case. A name that matches nothing is a data file, so a wrong ending
    // is no error.
    void formatByExactEnding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::newRow("dat") << "a.dat" << int(exchange::Format::DataFile);
        QTest::newRow("xls") << "a.xls" << int(exchange::Format::Workbook);
        // Upper case misses the workbook rule and falls through to the data file. The overwrite
        // case below relies on this to reach the data-file writer with a.XLS.
        QTest::newRow("XLS") << "a.XLS" << int(exchange::Format::DataFile);
        QTest::newRow("html") << "a.html" << int(exchange::Format::Html);
        QTest::newRow("htm") << "a.htm" << int(exchange::Format::DataFile);
        // The xls rule looks at the last three letters without asking for a dot, so a bare axls is
        // a workbook.
        QTest::newRow("bare") << "axls" << int(exchange::Format::Workbook);
        QTest::newRow("xlsx") << "a.xlsx" << int(exchange::Format::Xlsx);
        QTest::newRow("XLSX") << "a.XLSX" << int(exchange::Format::Xlsx);
        // Here the dot is required, so axlsx is no .xlsx; its last three letters are lsx, so the
        // xls rule does not take it either and the data file remains.
        QTest::newRow("bare xlsx") << "axlsx" << int(exchange::Format::DataFile);
        QTest::newRow("csv") << "a.csv" << int(exchange::Format::Csv);
        QTest::newRow("CSV") << "a.CSV" << int(exchange::Format::Csv);
        QTest::newRow("csv inside") << "a.csv.dat" << int(exchange::Format::DataFile);
    }
    void formatByExactEnding()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QCOMPARE(int(exchange::formatOf(name)), format);
    }

    // The number is set to the right in three places: 7 gets two blanks in front. A longer number
    // widens the text instead of being cut, as 1234 shows.
    void elapsedText()
    {
        QCOMPARE(exchange::elapsedText(7), QStringLiteral("耗时:  7秒"));
        QCOMPARE(exchange::elapsedText(1234), QStringLiteral("耗时:1234秒"));
    }

    // An existing file is put to the user before the writer touches it. The case refuses once,
    // then lets the export go on over the same file, and repeats the refusal with another format.
    void overwriteQuestion()
    {
        ScriptedPrompts prompts;
        ExchangeProgress progress;
        insertVenue(QStringLiteral("寺"));
        const QString upper = m_dir->path() + QStringLiteral("a.XLS");
        // Leaves an empty file behind: the temporary QFile closes it at the end of the statement.
        // Zero bytes make a later write visible in the size.
        QFile(upper).open(QIODevice::WriteOnly);
        prompts.answerConfirm(false);
        QCOMPARE(exchange::exportTo(m_shared, upper, progress), exchange::Outcome::Declined);
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("文件已经存在，是否覆盖？")});
        QCOMPARE(QFileInfo(upper).size(), 0);
        // Forgets the messages so far. No refusal is scripted after this, and the same export runs
        // through to Done.
        prompts.clear();
        QCOMPARE(exchange::exportTo(m_shared, upper, progress), exchange::Outcome::Done);
        QVERIFY(QFileInfo(upper).size() > 0); // the data-file writer wrote it

        // The same question for a name ending in xls: one rule for every format.
        prompts.clear();
        const QString xls = m_dir->path() + QStringLiteral("a.xls");
        QFile(xls).open(QIODevice::WriteOnly);
        prompts.answerConfirm(false);
        QCOMPARE(exchange::exportTo(m_shared, xls, progress), exchange::Outcome::Declined);
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("文件已经存在，是否覆盖？")});
        QCOMPARE(QFileInfo(xls).size(), 0);

        prompts.clear();
        // An empty name is an error with its own message, and the outcome is Failed, not Declined.
        QCOMPARE(exchange::exportTo(m_shared, QString(), progress), exchange::Outcome::Failed);
        QCOMPARE(prompts.texts(ScriptedPrompts::Error), QStringList{QStringLiteral("请输入文件名！")});
    }

    // The question comes before the copy is made, so a refusal leaves neither a changed table nor
    // a backup file.
    void clearingCancelledTouchesNothing()
    {
        ScriptedPrompts prompts;
        ExchangeProgress progress;
        insertVenue(QStringLiteral("寺"));
        prompts.answerConfirm(false);
        QCOMPARE(exchange::clearRecords(m_shared, progress), exchange::Outcome::Declined);
        QCOMPARE(prompts.texts(ScriptedPrompts::Confirm),
                 QStringList{QStringLiteral("确认清空数据库吗？\r清空数据库后数据不能回复,请使用前先用导出数据备份！")});
        // A backup here would mean that the copying had started before the answer was known.
        QVERIFY(!QFile::exists(m_dir->file(QStringLiteral("data.mdb.bak"))));
        QCOMPARE(venues(), 1);
    }

    // Follows the backup through three clearings. The first copies one venue. The second finds the
    // table empty, so its copy has 0 venues and the older copy with 1 moves to a dated name. The
    // third copies the new venue over the copy that has 0, and no further dated file appears.
    void clearingConfirmedTwiceKeepsTheLastCopy()
    {
        ScriptedPrompts prompts;
        ExchangeProgress progress;
        insertVenue(QStringLiteral("寺"));
        // Reads the copy through SQLite itself and not through m_shared, which has the live
        // database open. The copy is opened for reading, so counting cannot change it. If opening
        // or preparing fails, the statement stays null, the step returns an error and the result
        // is -1, which matches no expected count.
        const auto venuesIn = [](const QString &file) {
            sqlite3 *db = nullptr;
            sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(db, "select count(*) from zjcs", -1, &s, nullptr);
            const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
            sqlite3_finalize(s);
            sqlite3_close(db);
            return n;
        };
        const QString bak = m_dir->file(QStringLiteral("data.mdb.bak"));
        QCOMPARE(exchange::clearRecords(m_shared, progress), exchange::Outcome::Done);
        QCOMPARE(prompts.texts().last(), QStringLiteral("清除数据成功！"));
        QCOMPARE(venues(), 0);
        // The copy holds the committed row although it may still be in the engine's log beside the file.
        QCOMPARE(venuesIn(bak), 1);
        // The first copy holds a record the database no longer has: it is kept under a dated name, not replaced.
        const QStringList kept{QStringLiteral("data.mdb.bak.*")};
        // The first clearing met no older copy, so there was nothing to keep under a dated name.
        QVERIFY(QDir(m_dir->filesPath()).entryList(kept).isEmpty());
        QCOMPARE(exchange::clearRecords(m_shared, progress), exchange::Outcome::Done);
        QCOMPARE(venuesIn(bak), 0);
        const QStringList dated = QDir(m_dir->filesPath()).entryList(kept);
        QCOMPARE(dated.size(), 1);
        // The ending is eight digits, a dash and six digits; the anchors refuse anything before or
        // after.
        QVERIFY(QRegularExpression(QStringLiteral("^data\\.mdb\\.bak\\.\\d{8}-\\d{6}$")).match(dated.first()).hasMatch());
        QCOMPARE(venuesIn(m_dir->file(dated.first())), 1);
        // When an older copy was kept, the success message also names that file, so the user
        // learns where the earlier records are.
        QVERIFY2(prompts.texts().last().startsWith(QStringLiteral("清除数据成功！")) &&
                     prompts.texts().last().contains(dated.first()),
                 qPrintable(prompts.texts().last()));
        // A copy holding nothing the database lacks is simply replaced.
        insertVenue(QStringLiteral("庙"));
        QCOMPARE(exchange::clearRecords(m_shared, progress), exchange::Outcome::Done);
        QCOMPARE(venuesIn(bak), 1);
        // Still the one dated file of the second clearing, under the same name.
        QCOMPARE(QDir(m_dir->filesPath()).entryList(kept), dated);
        // Compared as a whole this time: with nothing kept, the message carries no file name.
        QCOMPARE(prompts.texts().last(), QStringLiteral("清除数据成功！"));
    }

    // The search index and the sort keys go with the records, and keep the records saved afterwards.
    void clearingEmptiesTheSearchIndexAndTheSortKeys()
    {
        ScriptedPrompts prompts;
        ExchangeProgress progress;
        TPubDB &db = *m_shared.PubDB;
        insertVenue(QStringLiteral("观音寺"));
        db.execOrThrow(QStringLiteral("insert into zjry (xingming, sfzhm) values ('张三', '110101199001011234')"));
        // An insert does not write the sort key by itself. Without this call zjry_order would be
        // empty from the start, and finding it empty after the clearing would prove nothing.
        sortkeys::fillMissing(db, QStringLiteral("zjry"));
        // A venue an import left waiting for the index.
        insertVenue(QStringLiteral("灵隐寺"));
        // The largest id is that of the venue just inserted. The waiting entry is written by hand,
        // so no import has to run here.
        db.execOrThrow(QStringLiteral("insert into zjcs_search_pending (id) select max(id) from zjcs"));
        QCOMPARE(exchange::clearRecords(m_shared, progress), exchange::Outcome::Done);
        const auto count = [&db](const QString &sql) {
            auto c = db.openCursor(sql);
            return c->next() ? c->value(0).toInt() : -1;
        };
        // Tables that hang on the records: the two search indexes, the waiting list and the sort
        // keys. A row left in one of them would point to a record that is gone.
        for (const QString &table : {QStringLiteral("zjry_search"), QStringLiteral("zjcs_search"),
                                     QStringLiteral("zjcs_search_pending"), QStringLiteral("zjry_order")})
            QVERIFY2(count(QStringLiteral("select count(*) from ") + table) == 0, qPrintable(table));
        // A record saved after the clearing must be found again: 0101567 lies inside
        // 110101199001015678. The next search uses 0101123, which lies inside the number of the
        // cleared record, so an old index entry attached to the new record would show up as a hit.
        db.execOrThrow(QStringLiteral("insert into zjry (xingming, sfzhm) values ('李四', '110101199001015678')"));
        QCOMPARE(count(QStringLiteral("select count(*) from zjry where 1=1") +
                       search::listCondition(QStringLiteral("zjry"), QStringLiteral("0101567"))),
                 1);
        QCOMPARE(count(QStringLiteral("select count(*) from zjry where 1=1") +
                       search::listCondition(QStringLiteral("zjry"), QStringLiteral("0101123"))),
                 0);
        // The result is the number of keys filled in. Exactly 1 means that the new record had none
        // yet, and that no key of the cleared one was taken for it.
        QCOMPARE(sortkeys::fillMissing(db, QStringLiteral("zjry")), 1);
        // SQLite does not know the form "delete *", so this also goes through the translation of
        // Access statements. An ordinary delete has to take the sort key and the index entry with
        // it, just as the clearing does.
        db.execOrThrow(QStringLiteral("delete * from zjry"));
        QCOMPARE(count(QStringLiteral("select count(*) from zjry_order")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from zjry_search")), 0);
    }

    // The deletes stand or fall together. One venue, one clergy record, one organisation and one
    // college are stored, the third delete is made to fail, and each table must still have its one
    // row afterwards.
    void clearingThatFailsMidwayClearsNoTable()
    {
        ScriptedPrompts prompts;
        ExchangeProgress progress;
        insertVenue(QStringLiteral("寺"));
        m_shared.PubDB->execOrThrow(QStringLiteral("insert into zjry (xingming) values ('张三')"));
        m_shared.PubDB->execOrThrow(QStringLiteral("insert into zjyx (yxmc) values ('学院')"));
        // The third of the four deletes fails, after the clergy and the venues are gone.
        QCOMPARE(sqlite3_exec(m_shared.PubDB->handle(),
                              "create trigger keep_zjtt before delete on zjtt begin select raise(abort, 'kept'); end;"
                              "insert into zjtt (mingcheng) values ('协会')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // The trigger runs per deleted row, which is why zjtt was given a record: with an empty
        // table the delete would succeed and the clearing would report Done.
        QCOMPARE(exchange::clearRecords(m_shared, progress), exchange::Outcome::Failed);
        QVERIFY(!prompts.texts().contains(QStringLiteral("清除数据成功！")));
        QCOMPARE(venues(), 1);
        // zjry was emptied before the failure and has to come back, zjtt refused, and the turn of
        // zjyx had not come.
        for (const char *table : {"zjry", "zjtt", "zjyx"}) {
            auto c = m_shared.PubDB->openCursor(QStringLiteral("select count(*) from ") + QLatin1String(table));
            QVERIFY(c->next());
            QVERIFY2(c->value(0).toInt() == 1, table);
        }
        // The database is usable at once: nothing is left open.
        insertVenue(QStringLiteral("庙"));
        // The venue that came back and the new one.
        QCOMPARE(venues(), 2);
    }

    // No copy, no clearing: when the backup cannot be written, the command stops before its first
    // delete.
    void clearingWithoutACopyClearsNothing()
    {
        ScriptedPrompts prompts;
        ExchangeProgress progress;
        insertVenue(QStringLiteral("寺"));
        // A folder where the copy belongs cannot be replaced.
        QDir(m_dir->filesPath()).mkpath(QStringLiteral("data.mdb.bak/keep"));
        QCOMPARE(exchange::clearRecords(m_shared, progress), exchange::Outcome::Failed);
        // value(0) gives an empty text when no error was shown, so the check fails cleanly instead
        // of reading past the end of the list.
        QVERIFY(prompts.texts(ScriptedPrompts::Error).value(0).startsWith(QStringLiteral("无法备份数据库，数据未清空")));
        QVERIFY(!prompts.texts().contains(QStringLiteral("清除数据成功！")));
        QCOMPARE(venues(), 1);
    }

    // A data.mdb the office may only read: an import or a clearing says so once, naming the file, before it
    // asks or changes anything, instead of refusing every row one by one without a reason.
    void readOnlyDatabaseIsFoundBeforeAnImportOrAClearing()
    {
        // Permission bits do not hold back root, so the case means something only when it runs as
        // an ordinary user.
        CORVESSA_AS_ORDINARY_USER();
        // Stored while the file can still be written. It is the row both refused commands must
        // leave alone.
        insertVenue(QStringLiteral("已有"));
        const QString dat = m_dir->path() + QStringLiteral("in.dat");
        QFile in(dat);
        QVERIFY(in.open(QIODevice::WriteOnly));
        // A well-formed file with two venues the database does not have. Were the import to go
        // ahead, the count would rise from 1 to 3, and refused rows would give a message of their
        // own.
        in.write(codec::toGbk(QStringLiteral("[table:zjcs]\r\nid||jiaobie||paibie||sheng||shi||xian||csmc\r\n"
                                             "1||佛教||汉传佛教||浙江省||杭州市||西湖区||灵隐寺\r\n"
                                             "2||佛教||汉传佛教||浙江省||杭州市||西湖区||净慈寺\r\n[tableend:zjcs]\r\n")));
        in.close();
        const QString database = m_dir->file(QStringLiteral("data.mdb"));
        // The system checks permissions when a file is opened, so a connection from before the
        // change would still be able to write. The database is therefore closed first and opened
        // again after the change.
        m_shared.PubDB.reset();
        QVERIFY(QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        m_shared.PubDB = std::make_unique<TPubDB>();

        ScriptedPrompts prompts;
        ExchangeProgress progress;
        // The part both messages share, with the full path of the database; the command adds what
        // did not happen.
        const QString unwritable = QStringLiteral("数据库文件%1不能写入（文件只读，或没有写入它及其文件夹的权限），")
                                       .arg(QFileInfo(database).absoluteFilePath());
        QCOMPARE(exchange::importFrom(m_shared, dat, progress), exchange::Outcome::Failed);
        // The list is compared whole: one message for the file, and none for its two rows.
        QCOMPARE(prompts.texts(), QStringList{unwritable + QStringLiteral("未导入任何数据。请检查权限后重试。")});
        QCOMPARE(prompts.texts(ScriptedPrompts::Warning).size(), 1);
        QCOMPARE(venues(), 1);

        prompts.clear();
        QCOMPARE(exchange::clearRecords(m_shared, progress), exchange::Outcome::Failed);
        // No question is in the list either: the user is not asked to confirm a clearing that
        // cannot be done.
        QCOMPARE(prompts.texts(), QStringList{unwritable + QStringLiteral("数据未清空。请检查权限后重试。")});
        QCOMPARE(venues(), 1);
        QVERIFY(!QFile::exists(m_dir->file(QStringLiteral("data.mdb.bak"))));
    }

    // Drives the commands by their buttons. A click takes the scripted file name and starts the
    // command on its thread; the command's message comes back to this thread, where the hook looks
    // at the window; QTRY_VERIFY keeps handling events until the command has ended. The same
    // window then serves an export, a cancelled dialog, an import and an import of two CSV files.
    void screenCommandsRunOffTheWindowThread()
    {
        QMainWindow window;
        auto *toolBar = window.addToolBar(QStringLiteral("tools"));
        toolBar->setObjectName(QStringLiteral("ToolBar1"));
        auto *frame = new QWidget;
        auto *layout = new QVBoxLayout(frame);
        // Gives the control its object name and hands it to the layout, which makes the frame its
        // parent and owner. ExchangeCommands receives just the frame, so the names are what tells
        // the controls apart.
        const auto add = [&](QWidget *w, const char *name) {
            w->setObjectName(QString::fromLatin1(name));
            layout->addWidget(w);
            return w;
        };
        auto *btnImport = static_cast<QPushButton *>(add(new QPushButton, "BtnImport"));
        auto *btnExport = static_cast<QPushButton *>(add(new QPushButton, "BtnExport"));
        auto *button1 = static_cast<QPushButton *>(add(new QPushButton, "Button1"));
        auto *btnSave = static_cast<QPushButton *>(add(new QPushButton, "BtnSave"));
        auto *label = static_cast<QLabel *>(add(new QLabel, "StaticTextP"));
        auto *bar = static_cast<QProgressBar *>(add(new QProgressBar, "ProgressBar1"));
        auto *figure = static_cast<QLabel *>(add(new QLabel, "StaticText"));
        auto *elapsed = static_cast<QLabel *>(add(new QLabel, "StaticText1"));
        // Hidden at first, so that seeing it after the export shows that the command brought it
        // up.
        elapsed->hide();
        btnImport->setEnabled(false); // a county office: stays disabled after the command
        window.setCentralWidget(frame);
        window.show();
        // Built after the controls it works on, and declared after the window so that it is
        // destroyed before them.
        ExchangeCommands commands(frame, m_shared);
        for (int i = 0; i < 3; ++i)
            insertVenue(QStringLiteral("寺%1").arg(i));

        WatchingPrompts prompts;
        // Gains an entry when a message finds the window as it should be. Comparing it with
        // exactly one entry checks both the number of messages and the conditions.
        QStringList whileRunning;
        prompts.onInformation = [&] {
            // The message of the command reaches the window's thread while the command waits for it; the window
            // stays open for reading and does not close unasked.
            if (QThread::currentThread() == qApp->thread() && commands.running() && m_shared.exchangeRunning &&
                btnExport->isEnabled() && btnSave->isEnabled() && toolBar->isEnabled())
                whileRunning << QStringLiteral("running");
            // The scripted answer to the question that closing the window will raise. A refusal
            // makes close() return false and the command goes on.
            prompts.answerConfirm(false);
            QVERIFY(!window.close());
            QCOMPARE(prompts.texts(ScriptedPrompts::Confirm), QStringList{ExchangeCommands::closeQuestion()});
            // Takes the question off the record again, so the list is as the command alone would
            // have left it.
            prompts.shown.removeLast();
        };
        const QString file = m_dir->path() + QStringLiteral("out.dat");
        prompts.answerFileName(file);
        // A leftover from an earlier run, which the start of the command has to set back to 0.
        commands.ElapsedSeconds = 41;
        btnExport->click();
        // Events must be handled while waiting: the message needs this thread, and the command
        // waits for the message, so a blocking wait would hold up both.
        QTRY_VERIFY(!commands.running());
        QCOMPARE(prompts.dialogs.size(), 1);
        QCOMPARE(prompts.dialogs.at(0).filter, QStringLiteral("数据文件(.dat)|*.dat|Excel2000-2003（.xls）|*.xls|所有文件（*.*）|*.*|"
                                                                     "Excel工作簿（.xlsx）|*.xlsx|CSV（逗号分隔）|*.csv"));
        QCOMPARE(prompts.dialogs.at(0).defaultExtension, QStringLiteral(".html"));
        QCOMPARE(prompts.texts(ScriptedPrompts::Information), QStringList{QStringLiteral("输出文件成功！")});
        QCOMPARE(whileRunning, QStringList{QStringLiteral("running")});
        QVERIFY(!m_shared.exchangeRunning);
        QCOMPARE(commands.ElapsedSeconds, 0);
        QVERIFY(!commands.Timer1->isActive());
        QVERIFY(elapsed->isVisible());
        // The label has moved on to the last table, while the figure still shows the three venues
        // of zjcs: the empty tables after it do not write a figure.
        QCOMPARE(label->text(), QStringLiteral("宗教院校"));
        QCOMPARE(figure->text(), QStringLiteral("100%[3/3]"));
        QCOMPARE(bar->value(), 0); // zjyx, the last table, has no rows
        QVERIFY(btnExport->isEnabled() && button1->isEnabled() && btnSave->isEnabled() && toolBar->isEnabled());
        // The command gives the controls back as it found them and does not simply enable them.
        QVERIFY(!btnImport->isEnabled());

        // Called directly instead of waiting for the timer: one tick takes the counter from 0 to 1
        // and writes the text.
        commands.Timer1Timer();
        QCOMPARE(elapsed->text(), QStringLiteral("耗时:  1秒"));

        // A cancelled dialog starts nothing: the counter keeps its value.
        prompts.clear();
        // A started command would set this to 0. No file name is scripted after clear(), so the
        // dialog counts as cancelled.
        commands.ElapsedSeconds = 5;
        btnExport->click();
        QCOMPARE(commands.ElapsedSeconds, 5);
        QVERIFY(prompts.texts(ScriptedPrompts::Information).isEmpty());

        // Import from a city office's screen.
        btnImport->setEnabled(true);
        // The exported venues have to go first, or the import would skip them as duplicates.
        m_shared.PubDB->execOrThrow(QStringLiteral("delete from zjcs"));
        prompts.clear();
        whileRunning.clear();
        prompts.answerFileName(file);
        btnImport->click();
        QTRY_VERIFY(!commands.running());
        QCOMPARE(venues(), 3);
        QCOMPARE(whileRunning, QStringList{QStringLiteral("running")});
        QVERIFY(prompts.texts(ScriptedPrompts::Information).last().startsWith(QStringLiteral("\r宗教教职人员信息采集表无数据")));
        QVERIFY(btnImport->isEnabled() && toolBar->isEnabled());

        // Several CSV files picked in the dialog are one import with one summary.
        ExchangeProgress quiet;
        const QString csv = m_dir->path() + QStringLiteral("out.csv");
        // The hook expects a running command and a window that refuses to close. The export below
        // runs without the window's commands, so the hook is set aside for it.
        const std::function<void()> watching = prompts.onInformation;
        prompts.onInformation = [] {}; // written outside the window's commands
        QCOMPARE(exchange::exportTo(m_shared, csv, quiet), exchange::Outcome::Done);
        prompts.onInformation = watching;
        m_shared.PubDB->execOrThrow(QStringLiteral("delete from zjcs"));
        prompts.clear();
        // Two picked files arrive as one text with a line break between the paths. The venue file
        // is named first, yet the summary starts with the clergy; the lines about the files at its
        // end keep the order of picking.
        prompts.answerFileName(m_dir->path() + QStringLiteral("out_zjcs.csv\n") + m_dir->path() +
                               QStringLiteral("out_zjry.csv"));
        btnImport->click();
        QTRY_VERIFY(!commands.running());
        QCOMPARE(venues(), 3);
        const QStringList summaries = prompts.texts(ScriptedPrompts::Information);
        QCOMPARE(summaries.size(), 1);
        QVERIFY2(summaries[0].startsWith(QStringLiteral("\r宗教教职人员信息采集表无数据\r宗教活动场所信息采集表成功导入3条数据")) &&
                     summaries[0].endsWith(QStringLiteral("\rout_zjcs.csv：UTF-8（带BOM）编码，宗教活动场所信息采集表（zjcs）"
                                                          "\rout_zjry.csv：UTF-8（带BOM）编码，宗教教职人员信息采集表（zjry）")),
                 qPrintable(summaries[0]));
        // With no command running, the same call closes the window.
        QVERIFY(window.close());
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestExchangeCommands)
#include "test_exchange_commands.moc"
