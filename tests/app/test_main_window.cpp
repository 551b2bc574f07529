// The main window as the operator meets it: toolbar captions by width, switching screens with the caption, the
// record buttons locked until the settings are confirmed, exit and help.
#include "OrdinaryUser.h"
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"

#include "app/TFormMain.h"
#include "screens/TFrame.h"

#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<TFormMain> m_window;

    QToolButton *button(const char *name) { return m_window->findChild<QToolButton *>(QString::fromLatin1(name)); }
    QWidget *front() { return m_window->findChild<QStackedWidget *>()->currentWidget(); }
    void confirmSettings()
    {
        auto *save = m_window->findChild<TFrame *>("FrameSetting1")->findChild<QPushButton *>("BtnSave");
        QVERIFY(save);
        save->click();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_shell = std::make_unique<RecordingShell>();
        m_window = std::make_unique<TFormMain>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        m_shell.reset();
        m_prompts.reset();
        m_dir.reset();
    }

    void startsOnTheSettingsScreenWithRecordButtonsLocked()
    {
        QVERIFY(m_window->started());
        QCOMPARE(front()->objectName(), QStringLiteral("FrameSetting1"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvessa--采集系统设置"));
        QVERIFY(button("TbSetting")->isChecked());
        for (const char *name : {"TbZjry", "TbZjcs", "TbZjtt", "TbZjyx"})
            QVERIFY2(!button(name)->isEnabled(), name);
        QVERIFY(button("TbSetting")->isEnabled() && button("TbExit")->isEnabled());
        const QStringList separators{"ToolButton6", "ToolButton5", "ToolButton4", "ToolButton3", "ToolButton1",
                                     "ToolButton7"};
        for (const QString &name : separators)
            QVERIFY2(m_window->findChild<QWidget *>(name), qPrintable(name));
    }

    void confirmingUnlocksAndOpensTheClergyScreen()
    {
        // Complete settings from an earlier run do not unlock anything by themselves.
        confirmSettings();
        for (const char *name : {"TbZjry", "TbZjcs", "TbZjtt", "TbZjyx"})
            QVERIFY2(button(name)->isEnabled(), name);
        QCOMPARE(front()->objectName(), QStringLiteral("FrameZjry1"));
        QVERIFY(button("TbZjry")->isChecked());
        QVERIFY(!button("TbSetting")->isChecked());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvessa--宗教教职人员信息采集"));
        QVERIFY(QFile::exists(m_dir->file("config.ini")));

        button("TbZjtt")->click();
        QCOMPARE(front()->objectName(), QStringLiteral("FrameZjtt1"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvessa--宗教团体信息采集"));
    }

    void captionsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("clergy");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("exit");
        QTest::newRow("599") << 599 << "人员" << "设置" << "退出";
        QTest::newRow("600") << 600 << "教职人员" << "系统设置" << "退出";
        QTest::newRow("899") << 899 << "教职人员" << "系统设置" << "退出";
        QTest::newRow("900") << 900 << "宗教教职人员信息采集" << "采集系统设置" << "退出采集系统";
    }
    void captionsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, clergy);
        QFETCH(QString, setting);
        QFETCH(QString, exit);
        m_window->setMinimumSize(0, 0);
        // The bands are of the outer width, frame included.
        const int frame = m_window->frameGeometry().width() - m_window->width();
        m_window->resize(width - frame, 600);
        QTRY_COMPARE(m_window->frameGeometry().width(), width);
        QCOMPARE(button("TbZjry")->text(), clergy);
        QCOMPARE(button("TbSetting")->text(), setting);
        QCOMPARE(button("TbExit")->text(), exit);
        // A resize changes the buttons, not the window caption.
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvessa--采集系统设置"));
        // A switch uses the caption in force.
        button("TbSetting")->click();
        QCOMPARE(m_window->windowTitle(), "Corvessa--" + setting);
    }

    void exitAsksFirst()
    {
        m_prompts->answerConfirm(false);
        button("TbExit")->click();
        QCOMPARE(m_prompts->texts(ScriptedPrompts::Confirm), QStringList{QStringLiteral("确实要退出系统吗？")});
        QVERIFY(m_window->isVisible());
        m_prompts->answerConfirm(true);
        button("TbExit")->click();
        QVERIFY(!m_window->isVisible());
    }

    void helpOpensTheDocumentsOrSaysWhatIsMissing()
    {
        auto *softHelp = m_window->findChild<QAction *>("ActGoSoftHelp");
        auto *fillHelp = m_window->findChild<QAction *>("ActGoHelpFillForm");
        softHelp->trigger();
        fillHelp->trigger();
        QCOMPARE(m_prompts->texts(), (QStringList{QStringLiteral("帮助件不存在，请检查系统是否完整"),
                                                  QStringLiteral("填表说明文件不存在，请检查系统是否完整")}));
        QVERIFY(m_shell->opened.isEmpty());

        for (const char *name : {"help.html", "fillIntro.html"}) {
            QFile f(m_dir->file(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        m_prompts->clear();
        softHelp->trigger();
        fillHelp->trigger();
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(m_shell->opened, (QStringList{m_dir->file("help.html"), m_dir->file("fillIntro.html")}));
    }

    void settingsFaultsAreShownAndTheWindowStillOpens_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unreadable config.ini") << "unreadable";
        QTest::newRow("config.ini is a folder") << "folder";
    }
    void settingsFaultsAreShownAndTheWindowStillOpens()
    {
        CORVESSA_AS_ORDINARY_USER();
        QFETCH(QString, fault);
        m_window.reset();
        if (fault == QLatin1String("unreadable")) {
            m_dir->writeConfig("[xzqh]\r\nusertype=sheng\r\n");
            QFile::setPermissions(m_dir->file("config.ini"), QFileDevice::WriteOwner);
        } else {
            QFile::remove(m_dir->file("config.ini"));
            QVERIFY(QDir(m_dir->filesPath()).mkdir(QStringLiteral("config.ini")));
        }
        m_prompts->clear();
        TFormMain window;
        QVERIFY(window.started());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList errors = m_prompts->texts(ScriptedPrompts::Error);
        QVERIFY(!errors.isEmpty());
        QVERIFY2(errors.first().contains(QStringLiteral("config.ini")), qPrintable(errors.join('|')));
        QCOMPARE(window.findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("FrameSetting1"));
        // The window holds the repair values of a file that could not be read, not its level "sheng".
        QCOMPARE(window.shared().Settings->usertype, QStringLiteral("xian"));
        QCOMPARE(window.shared().Settings->sheng, QStringLiteral("-"));
        QCOMPARE(window.shared().PubDB->PageSize, 30);
    }

    void missingDatabaseIsNamedAndTheProgramDoesNotStart()
    {
        m_window.reset();
        QFile::remove(m_dir->file("data.mdb"));
        m_prompts->clear();
        TFormMain window;
        QVERIFY(!window.started());
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown.first().kind, ScriptedPrompts::Error);
        QVERIFY(m_prompts->shown.first().text.contains(m_dir->file("data.mdb")));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
