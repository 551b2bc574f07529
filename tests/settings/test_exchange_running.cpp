// An import on the real main window while it runs: the window thread stays free and shows the progress, "取消" and
// closing the window stop the import after its current row and keep the rows before it, no second command starts,
// and the record screens read but do not write meanwhile.
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"
#include "VenueDataFile.h"
#include "WidgetInput.h"

#include "app/TFormMain.h"
#include "db/Search.h"
#include "screens/TRecordFrame.h"
#include "settings/ExchangeCommands.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <sqlite3.h>

#include <functional>

namespace {

// Runs a hook at each message; the messages of a running import arrive while it waits for them.
class HookedPrompts : public ScriptedPrompts
{
public:
    std::function<void(const QString &)> onInformation;
    QList<bool> onWindowThread;
    void information(const QString &text) override
    {
        ScriptedPrompts::information(text);
        onWindowThread << (QThread::currentThread() == qApp->thread());
        if (auto hook = onInformation) {
            onInformation = nullptr; // once
            hook(text);
        }
    }
};

const QString kImportedPattern = QStringLiteral("^导入已取消：已导入(\\d+)条数据，均已保存。$");

} // namespace

class TestExchangeRunning : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<HookedPrompts> m_prompts;
    std::unique_ptr<TFormMain> m_window;

    // A control of the settings screen, or a screen or toolbar button of the window.
    template <typename T = QWidget> T *find(const char *name) const
    {
        QObject *scope = m_window->findChild<QWidget *>(QStringLiteral("FrameSetting1"));
        T *found = scope->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    ExchangeCommands *commands() const { return m_window->findChild<ExchangeCommands *>(); }
    int venues() const
    {
        auto c = m_window->shared().PubDB->openCursor(QStringLiteral("select count(*) from zjcs"));
        return c->next() ? c->value(0).toInt() : -1;
    }
    qint64 count(const QString &statement) const
    {
        auto c = m_window->shared().PubDB->openCursor(statement);
        return c->next() ? c->value(0).toLongLong() : -1;
    }
    QString front() const { return m_window->findChild<QStackedWidget *>()->currentWidget()->objectName(); }

    // The program of a city office, confirmed once so that the record screens can be reached, back on the
    // settings screen.
    void start()
    {
        m_dir->writeConfig(QByteArray("[xzqh]\r\nusertype=shi\r\n"));
        m_window = std::make_unique<TFormMain>();
        QVERIFY(m_window->started());
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        input::click(find<QPushButton>("BtnSave"));
        QTest::mouseClick(find<QToolButton>("TbSetting"), Qt::LeftButton);
        QCOMPARE(front(), QStringLiteral("FrameSetting1"));
    }
    QString writeFile(int rows, int refusedRow)
    {
        const QString path = m_dir->path() + QStringLiteral("venues.dat");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(venueDataFile(rows, refusedRow)) < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    void import(const QString &file)
    {
        m_prompts->answerFileName(file);
        input::click(find<QPushButton>("BtnImport"));
    }
    static int importedIn(const QString &message)
    {
        const QRegularExpressionMatch m = QRegularExpression(kImportedPattern).match(message);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        m_prompts = std::make_unique<HookedPrompts>();
    }
    void cleanup()
    {
        m_window.reset();
        m_prompts.reset();
        m_dir.reset();
    }

    // The import runs while the window thread handles its events: a 10 ms timer keeps ticking, the bar moves.
    // "取消" then stops it; the message's count is what the database holds.
    void cancelKeepsTheRowsBeforeTheStop()
    {
        start();
        const int rows = 60000;
        const QString file = writeFile(rows, 0);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] {
            if (commands()->running())
                ++ticks;
        });
        tick.start(10);
        import(file);
        // The click returned with the command still running: it did not run on the window thread.
        QVERIFY(commands()->running());
        auto *cancel = find<QPushButton>("BtnCancel");
        QVERIFY(cancel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(find<QProgressBar>("ProgressBar1")->value() > 0, 30000);
        QVERIFY(commands()->running());
        QCOMPARE(find<QLabel>("StaticTextP")->text(), QStringLiteral("宗教活动场所"));
        QVERIFY(find<QLabel>("StaticText")->text().endsWith(QStringLiteral("/%1]").arg(rows)));
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));

        input::click(cancel);
        QTRY_VERIFY_WITH_TIMEOUT(!commands()->running(), 30000);
        const QStringList shown = m_prompts->texts(ScriptedPrompts::Information);
        QCOMPARE(shown.size(), 1); // no summary
        const int imported = importedIn(shown.first());
        QVERIFY2(imported > 0 && imported < rows, qPrintable(shown.first()));
        QCOMPARE(venues(), imported);
        QVERIFY(!cancel->isVisible());
        QCOMPARE(
            find<QLabel>("StaticTextRate")->text().section(QLatin1Char(','), 0, 0).section(QStringLiteral("，"), 0, 0),
            QStringLiteral("共%1条").arg(imported));
        QVERIFY(!commands()->Timer1->isActive());
        QVERIFY(!m_window->shared().exchangeRunning);

        // The rest comes with the next import of the same file; the rows kept are its duplicates.
        m_prompts->clear();
        import(file);
        QTRY_VERIFY_WITH_TIMEOUT(!commands()->running(), 60000);
        QCOMPARE(venues(), rows);
        QVERIFY(m_prompts->texts().last().contains(
            QStringLiteral("宗教活动场所信息采集表成功导入%1条数据;有%2条重复数据已忽略！")
                .arg(rows - imported)
                .arg(imported)));
    }

    // At a refused row the import waits for the operator on the window thread. Meanwhile: a second command is
    // refused with a message, the record screens list records but do not save, and "取消" stops the import right
    // after that row.
    void whileTheImportWaitsForTheOperator()
    {
        start();
        const int refusedRow = 7;
        const QString file = writeFile(50, refusedRow);
        QStringList duringImport;
        m_prompts->onInformation = [&](const QString &) {
            QVERIFY(commands()->running());
            // The progress reached stands beside the message.
            QCOMPARE(find<QLabel>("StaticTextP")->text(), QStringLiteral("宗教活动场所"));
            for (const char *name : {"BtnImport", "BtnExport", "Button1"})
                input::click(find<QPushButton>(name));
            // Reading: the venue screen shows the rows committed so far (none, or the six before).
            QTest::mouseClick(find<QToolButton>("TbZjcs"), Qt::LeftButton);
            QCOMPARE(front(), QStringLiteral("FrameZjcs1"));
            auto *venueScreen = find<TRecordFrame>("FrameZjcs1");
            venueScreen->BtnSaveClick();
            venueScreen->Saveinfo();
            venueScreen->N1Click();
            QTest::mouseClick(find<QToolButton>("TbSetting"), Qt::LeftButton);
            duringImport = m_prompts->texts(ScriptedPrompts::Information).mid(1);
            input::click(find<QPushButton>("BtnCancel"));
        };
        import(file);
        QTRY_VERIFY_WITH_TIMEOUT(!commands()->running(), 30000);
        QCOMPARE(duringImport,
                 (QStringList{ExchangeCommands::busyText(), ExchangeCommands::busyText(), ExchangeCommands::busyText(),
                              TRecordFrame::savingWhileExchangingText(), TRecordFrame::savingWhileExchangingText(),
                              TRecordFrame::savingWhileExchangingText()}));
        // No file dialog but the first: no second command began.
        QCOMPARE(m_prompts->dialogs.size(), 1);
        const QStringList shown = m_prompts->texts(ScriptedPrompts::Information);
        QVERIFY(shown.first().contains(QStringLiteral("zjcs")));
        QCOMPARE(shown.last(), QStringLiteral("导入已取消：已导入%1条数据，均已保存。").arg(refusedRow - 1));
        QCOMPARE(venues(), refusedRow - 1);
        QVERIFY(!m_prompts->onWindowThread.contains(false));

        // Once it has ended, the screens write again.
        m_prompts->clear();
        find<TRecordFrame>("FrameZjcs1")->N1Click();
        QCOMPARE(m_prompts->texts(ScriptedPrompts::Confirm), QStringList{QStringLiteral("确认删除吗")});
    }

    // Closing the window under the import asks first; Cancel keeps it running, OK stops it after the current row
    // and closes the window once the import has said what it kept.
    void closingTheWindowStopsTheImportAfterAQuestion()
    {
        start();
        const int refusedRow = 5;
        m_prompts->onInformation = [&](const QString &) {
            m_prompts->answerConfirm(false);
            QVERIFY(!m_window->close());
            QVERIFY(commands()->running());
            m_prompts->answerConfirm(true);
            QVERIFY(!m_window->close());
            QVERIFY(m_window->isVisible());
        };
        import(writeFile(50, refusedRow));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 30000);
        QVERIFY(!commands()->running());
        QCOMPARE(m_prompts->texts(ScriptedPrompts::Confirm),
                 (QStringList{ExchangeCommands::closeQuestion(), ExchangeCommands::closeQuestion()}));
        QCOMPARE(m_prompts->texts(ScriptedPrompts::Information).last(),
                 QStringLiteral("导入已取消：已导入%1条数据，均已保存。").arg(refusedRow - 1));
        QCOMPARE(venues(), refusedRow - 1);
    }

    // A stopped export writes nothing: the earlier file stays as it was.
    void cancelledExportLeavesTheEarlierFile()
    {
        start();
        m_prompts->answerFileName(writeFile(3, 0));
        input::click(find<QPushButton>("BtnImport"));
        QTRY_VERIFY_WITH_TIMEOUT(!commands()->running(), 30000);
        QCOMPARE(venues(), 3);

        const QString target = m_dir->path() + QStringLiteral("earlier.dat");
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        m_prompts->clear();
        m_prompts->answerFileName(target);
        m_prompts->answerConfirm(true); // overwrite
        // The overwrite question arrives on the window thread; the export is stopped before its first row.
        commands()->BtnExportClick();
        QVERIFY(commands()->running());
        input::click(find<QPushButton>("BtnCancel"));
        QTRY_VERIFY_WITH_TIMEOUT(!commands()->running(), 30000);
        QCOMPARE(m_prompts->texts(ScriptedPrompts::ConfirmWarning),
                 QStringList{QStringLiteral("文件已经存在，是否覆盖？")});
        QCOMPARE(m_prompts->texts(ScriptedPrompts::Information),
                 QStringList{QStringLiteral("导出已取消，未写出文件，原有同名文件保持不变。")});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        // No temporary file of the export is left beside it.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*earlier*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("earlier.dat")});
    }

    // An import's rows wait for the search index, are found meanwhile, and are indexed once it ends, more than one
    // batch of them, on a thread of their own; rows that wait when the window opens are indexed too.
    void importedRowsAreIndexedOnceTheImportEnds()
    {
        start();
        // With nothing waiting, the window starts no indexing of its own.
        QTest::qWait(2000);
        QVERIFY(!commands()->searchCatchUp());
        const int rows = 25000;
        import(writeFile(rows, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!commands()->running(), 60000);
        QCOMPARE(venues(), rows);
        const QString last = QStringLiteral("select count(*) from zjcs where 1=1") +
                             search::listCondition(QStringLiteral("zjcs"), QStringLiteral("灵隐寺24999"));
        QCOMPARE(count(last), 1);
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("select count(*) from zjcs_search_pending")), 0, 60000);
        QCOMPARE(count(QStringLiteral("select count(*) from zjcs_search")), rows);
        QCOMPARE(count(last), 1);
        QTRY_VERIFY(!commands()->searchCatchUp()->running());

        // As another program's import leaves them: waiting, the index without them.
        sqlite3 *db = m_window->shared().PubDB->handle();
        QCOMPARE(sqlite3_exec(db,
                              "begin; delete from zjcs_search where rowid > 15000; "
                              "insert into zjcs_search_pending select id from zjcs where id > 15000; commit",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        m_window.reset();
        start();
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("select count(*) from zjcs_search_pending")), 0, 60000);
        QCOMPARE(count(QStringLiteral("select count(*) from zjcs_search")), rows);
        QCOMPARE(count(last), 1);
    }
};

QTEST_MAIN(TestExchangeRunning)
#include "test_exchange_running.moc"
