// The settings screen on the real main window: its controls and where they sit, what entering it shows, the four
// level buttons, and what "确认设置" writes to files/config.ini (read back as code-page-936 bytes).
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"
#include "WidgetInput.h"

#include "app/TFormMain.h"
#include "platform/Codec.h"
#include "screens/TFrame.h"
#include "settings/ExchangeCommands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// These three names form one chain of province, city and county. homeConfig writes the same names
// as literals, so a change here has to be made there too, or the expected lists no longer belong
// to the configured region.
const QString kGuangdong = QStringLiteral("广东省");
const QString kGuangzhou = QStringLiteral("广州市");
const QString kTianhe = QStringLiteral("天河区");

// A settings file of an office in 广东省/广州市/天河区 at the given level.
QByteArray homeConfig(const QString &usertype)
{
    // The bytes are code page 936 with CRLF line ends, the form in which config() reads the file
    // back. An empty usertype still writes the key, as "usertype=" with nothing after it, which is
    // the case of the "empty" row further down.
    return codec::toGbk(QStringLiteral("[client]\r\nID=0101\r\nName=天河区民宗局\r\npagesize=30\r\n"
                                       "[xzqh]\r\nsheng=广东省\r\nshi=广州市\r\nxian=天河区\r\nusertype=%1\r\n")
                            .arg(usertype));
}

} // namespace

// A test runs in three steps: init() makes an empty program directory, the test optionally writes
// a config.ini into it, and start() then opens the window on it. Checks look at three places that
// may differ on purpose: the controls, the settings in memory and the bytes of the file.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;
    // Declared before m_window, so that the window is also destroyed first when the members go
    // down in reverse order.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // Null until start() is called. The helpers below that reach through it need a started window,
    // while config() and savedRegion() read only the directory.
    std::unique_ptr<TFormMain> m_window;

    // Gives null when the window has no such screen; callers use the result unchecked.
    TFrame *screen(const char *name) const { return m_window->findChild<TFrame *>(QString::fromLatin1(name)); }
    TFrame *settingsScreen() const { return screen("FrameSetting1"); }
    // The search stays below the settings screen because the record screens have pickers with the
    // same names, cbSheng, cbShi and cbXian. A search from the window could return one of theirs.
    // A missing control ends the whole test program through qFatal, so callers need no null check.
    template <typename T = QWidget> T *find(const char *name) const
    {
        T *found = settingsScreen()->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QComboBox *picker(const char *name) const { return find<QComboBox>(name); }
    QRadioButton *radio(const char *name) const { return find<QRadioButton>(name); }
    QPushButton *button(const char *name) const { return find<QPushButton>(name); }
    QString front() const { return m_window->findChild<QStackedWidget *>()->currentWidget()->objectName(); }
    // The reference belongs to the current window. After restart() it has to be fetched again.
    TRSettings &settings() { return *m_window->shared().Settings; }
    QStringList provinces()
    {
        // The empty code stands for the top of the region tree, so the names that come back are
        // the provinces.
        QStringList names;
        m_window->shared().PubDB->LoadRegionNames(QString(), names);
        return names;
    }
    QStringList childrenOf(const QString &name, const QString &parent)
    {
        // A name is resolved together with the code of the division above it, then the names below
        // the code found are loaded. A province takes "0" as parent; for 广州市 the caller first
        // looks up the code of 广东省 and passes that.
        TPubDB &db = *m_window->shared().PubDB;
        QStringList names;
        db.LoadRegionNames(db.RegionCodeOf(name, parent), names);
        return names;
    }

    // Starts the program; the settings screen is entered when the window is first activated.
    void start()
    {
        // The order matters: a settings file has to be written before this point, and the window
        // has to be shown and active before the screen is entered. The last line waits for the
        // province list, the sign that entering has filled the pickers.
        m_window = std::make_unique<TFormMain>();
        QVERIFY(m_window->started());
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY(picker("cbSheng")->count() > 0);
    }
    void restart()
    {
        // The old window is destroyed before the new one is built. Assigning the new one directly
        // would construct it while the old one still had the same directory open.
        m_window.reset();
        start();
    }
    // The button has to be enabled already. Tests that go to a record screen call confirm() first.
    void goTo(const char *toolButton)
    {
        auto *tool = m_window->findChild<QToolButton *>(QString::fromLatin1(toolButton));
        QVERIFY(tool->isEnabled());
        QTest::mouseClick(tool, Qt::LeftButton);
    }
    // Saving also leaves the settings screen for FrameZjry1. A test that wants to look at the
    // settings again has to return with goTo("TbSetting").
    void confirm()
    {
        input::click(button("BtnSave"));
        QCOMPARE(front(), QStringLiteral("FrameZjry1"));
    }

    // files/config.ini decoded from code page 936, as "section/key" -> value.
    QHash<QString, QString> config() const
    {
        // Section names are lowered but keys keep their letter case, so lookups read
        // "client/UniqueID" and not "client/uniqueid". If a key occurs twice in a section, the
        // later value replaces the earlier one.
        QHash<QString, QString> values;
        QString section;
        for (QString line : codec::fromGbk(m_dir->configBytes()).split('\n')) {
            // Trimming removes the carriage return that splitting at the line feed leaves behind.
            // Without it "[xzqh]\r" would not end in a bracket and would not be taken as a
            // section.
            line = line.trimmed();
            // The first equals sign divides key and value, so a value may contain more of them.
            // For example "sheng=广东省" under [xzqh] becomes "xzqh/sheng" with the value 广东省. Lines
            // without a key, blank ones included, are skipped.
            if (line.startsWith('[') && line.endsWith(']'))
                section = line.mid(1, line.size() - 2).toLower();
            else if (const int eq = line.indexOf('='); eq > 0)
                values.insert(section + '/' + line.left(eq), line.mid(eq + 1));
        }
        return values;
    }
    QStringList savedRegion() const
    {
        const auto c = config();
        return {c.value("xzqh/sheng", "<none>"), c.value("xzqh/shi", "<none>"), c.value("xzqh/xian", "<none>")};
    }
    QString pickerStates()
    {
        // Puts the enabled state and text of the three pickers into one string, so that a single
        // comparison covers all six facts. At the province level it reads "on:广东省 off: off:",
        // where the bare "off:" is a disabled picker with no text.
        QStringList out;
        for (const char *name : {"cbSheng", "cbShi", "cbXian"})
            out << QStringLiteral("%1:%2").arg(picker(name)->isEnabled() ? "on" : "off", picker(name)->currentText());
        return out.join(' ');
    }

private slots:
    void init()
    {
        // The window is not made here, because each test first decides whether a config.ini exists
        // and what it holds.
        m_dir = std::make_unique<TestProgramDir>();
        m_prompts = std::make_unique<ScriptedPrompts>();
    }
    void cleanup()
    {
        // The window goes first, while the prompts and the program directory it works with still
        // exist.
        m_window.reset();
        m_prompts.reset();
        m_dir.reset();
    }

    void controlsSitWhereTheScreenPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry"); // width or height -1: not fixed
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<bool>("visible");
        // The control's name doubles as the row's name, so a failure report says which control is
        // off. The defaults cover the common case of a visible control in a 19 pixel font.
        auto row = [](const char *name, const char *caption, QRect geometry, int font = 19, bool visible = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption) << geometry << font
                                << visible;
        };
        row("RadioUtypeQuanguo", "全国性宗教团体", {406, 81, -1, -1});
        row("labSheng", "省（自治区、直辖市）", {114, 114, -1, -1});
        row("cbSheng", "", {323, 111, 222, -1});
        row("RadioUtypeSheng", "", {563, 118, -1, -1});
        row("LabShi", "市（地、州、盟、师）", {114, 151, -1, -1});
        row("cbShi", "", {323, 144, -1, -1});
        row("RadioUtypeShi", "", {563, 149, -1, -1});
        row("LabXian", "县（市、区、旗、团）", {114, 190, -1, -1});
        row("cbXian", "", {323, 177, -1, -1});
        row("RadioUtypeXian", "", {563, 182, -1, -1});
        row("BtnSave", "确认设置", {269, 234, 113, 33});
        // An x of -1 switches off the position check for both coordinates. These four controls
        // only have to exist in the panel, hidden, with the right caption and font.
        row("LabID", "用户ID", {-1, -1, -1, -1}, 19, false);
        row("EditClientID", "", {-1, -1, -1, -1}, 19, false);
        row("LabClientName", "用户名称", {-1, -1, -1, -1}, 19, false);
        row("EditClientName", "", {-1, -1, -1, -1}, 19, false);
        row("BtnImport", "导入数据", {181, 309, 114, 33});
        row("BtnExport", "导出数据", {351, 309, 114, 33});
        row("Button1", "清空数据（慎用）", {512, 309, 128, 33}, 14);
        row("StaticTextP", "导入导出进度", {19, 391, -1, -1});
        row("ProgressBar1", "", {149, 384, 426, 33});
        row("StaticText", "0%", {581, 392, -1, -1}, 14);
        row("StaticText1", "耗时：  0秒", {581, 423, -1, -1}, 14, false);
    }
    void controlsSitWhereTheScreenPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(int, fontPixels);
        QFETCH(bool, visible);
        // No config.ini is written, so each row sees the screen as a first start shows it, on a
        // window of its own.
        start();
        QWidget *control = find(qPrintable(name));
        // This check comes before the coordinates because pos() is relative to the parent. The
        // numbers in the table hold only for children of Panel1.
        QCOMPARE(control->parentWidget()->objectName(), QStringLiteral("Panel1"));
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(control))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(control))
            text = l->text();
        // Only buttons and labels have their text read. For pickers, edits and the bar it stays
        // empty, which is why their rows carry an empty caption.
        QCOMPARE(text, caption);
        // A value of -1 skips its comparison. The row of cbSheng, {323, 111, 222, -1}, checks the
        // position and a width of 222 but leaves the height open.
        if (geometry.x() >= 0)
            QCOMPARE(control->pos(), geometry.topLeft());
        if (geometry.width() >= 0)
            QCOMPARE(control->width(), geometry.width());
        if (geometry.height() >= 0)
            QCOMPARE(control->height(), geometry.height());
        // Qt reports a pixel size of -1 for a font set in points, so this also requires the size
        // to be given in pixels.
        QCOMPARE(control->font().pixelSize(), fontPixels);
        QCOMPARE(control->font().family(), QStringLiteral("宋体"));
        QCOMPARE(control->isVisible(), visible);
    }

    void panelTitleAndExchangeDisplay()
    {
        start();
        auto *panel = find("Panel1");
        QCOMPARE(panel->size(), QSize(722, 473));
        QCOMPARE(panel->parentWidget()->objectName(), QStringLiteral("PanelEntry"));
        QCOMPARE(panel->parentWidget()->parentWidget(), settingsScreen());
        QCOMPARE(find("PanelEntry")->size(), settingsScreen()->size());
        auto *title = find<QLabel>("LabelframeTitle");
        QCOMPARE(title->text(), QStringLiteral("宗教信息采集设置"));
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pixelSize(), 21);
        // The title is as wide as Panel1, so text centred in the label is centred in the panel.
        QCOMPARE(title->width(), 722);
        QVERIFY(title->alignment() & Qt::AlignHCenter);
        QVERIFY(find<QLabel>("StaticTextP")->alignment() & Qt::AlignRight);
        // The national office's caption stands to the left of its button.
        QCOMPARE(radio("RadioUtypeQuanguo")->layoutDirection(), Qt::RightToLeft);
        auto *bar = find<QProgressBar>("ProgressBar1");
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        for (const char *name : {"cbSheng", "cbShi", "cbXian"})
            QVERIFY2(picker(name)->isEditable(), name);
    }

    void firstStartWithoutSettingsFile()
    {
        QVERIFY(!QFile::exists(m_dir->file("config.ini")));
        start();
        QCOMPARE(input::items(picker("cbSheng")), provinces());
        QCOMPARE(provinces().size(), 31);
        // Without a saved level the screen falls back to the county level, at which all three
        // pickers are enabled. There is no region to show, so they are empty.
        QCOMPARE(pickerStates(), QStringLiteral("on: on: on:"));
        // The city and county lists depend on the division chosen above them, and none is chosen
        // yet.
        QCOMPARE(picker("cbShi")->count(), 0);
        QCOMPARE(picker("cbXian")->count(), 0);
        QVERIFY(radio("RadioUtypeXian")->isChecked());
        QVERIFY(!button("BtnImport")->isEnabled());
        QVERIFY(button("BtnExport")->isEnabled() && button("Button1")->isEnabled());
        QCOMPARE(find<QLineEdit>("EditClientID")->text(), QString());
        // Entering read the settings, which writes only the machine identifier.
        QCOMPARE(config().keys(), QStringList{"client/UniqueID"});
    }

    void enteringSelectsTheSavedLevel_data()
    {
        QTest::addColumn<QString>("usertype");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("import");
        QTest::addColumn<QString>("pickers");
        QTest::addColumn<QString>("levelInMemory");
        QTest::newRow("quanguo") << "quanguo" << "RadioUtypeQuanguo" << true << "off: off: off:" << "quanguo";
        QTest::newRow("sheng") << "sheng" << "RadioUtypeSheng" << true << "on:广东省 off: off:" << "sheng";
        QTest::newRow("shi") << "shi" << "RadioUtypeShi" << true << "on:广东省 on:广州市 off:" << "shi";
        QTest::newRow("xian") << "xian" << "RadioUtypeXian" << false << "on:广东省 on:广州市 on:天河区" << "xian";
        // This row and the next are levels the screen does not recognise. Both select the county
        // button, and the level in memory becomes "xian" instead of the text from the file.
        QTest::newRow("empty") << "" << "RadioUtypeXian" << false << "on:广东省 on:广州市 on:天河区" << "xian";
        QTest::newRow("letter case counts") << "Sheng" << "RadioUtypeXian" << false
                                            << "on:广东省 on:广州市 on:天河区" << "xian";
    }
    void enteringSelectsTheSavedLevel()
    {
        QFETCH(QString, usertype);
        QFETCH(QString, selected);
        QFETCH(bool, import);
        QFETCH(QString, pickers);
        QFETCH(QString, levelInMemory);
        m_dir->writeConfig(homeConfig(usertype));
        start();
        // All four buttons are compared, so the row also proves that no second one is checked.
        for (const char *name : {"RadioUtypeQuanguo", "RadioUtypeSheng", "RadioUtypeShi", "RadioUtypeXian"})
            QCOMPARE(radio(name)->isChecked(), selected == QLatin1String(name));
        QCOMPARE(button("BtnImport")->isEnabled(), import);
        QCOMPARE(pickerStates(), pickers);
        QCOMPARE(settings().usertype, levelInMemory);
        // The lists of the home region, whatever the level.
        QCOMPARE(input::items(picker("cbShi")), childrenOf(kGuangdong, "0"));
        // The code of 广东省 is looked up first, because a city is resolved under its province.
        QCOMPARE(input::items(picker("cbXian")),
                 childrenOf(kGuangzhou, m_window->shared().PubDB->RegionCodeOf(kGuangdong, "0")));
        QCOMPARE(find<QLineEdit>("EditClientID")->text(), QStringLiteral("0101"));
        QCOMPARE(find<QLineEdit>("EditClientName")->text(), QStringLiteral("天河区民宗局"));
    }

    void levelButtonsSetPickersAndImport_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("pickers");
        QTest::addColumn<QString>("usertype");
        QTest::addColumn<bool>("import");
        QTest::newRow("national") << "RadioUtypeQuanguo" << "off: off: off:" << "quanguo" << true;
        QTest::newRow("province") << "RadioUtypeSheng" << "on:广东省 off: off:" << "sheng" << true;
        QTest::newRow("city") << "RadioUtypeShi" << "on:广东省 on:广州市 off:" << "shi" << true;
    }
    void levelButtonsSetPickersAndImport()
    {
        QFETCH(QString, level);
        QFETCH(QString, pickers);
        QFETCH(QString, usertype);
        QFETCH(bool, import);
        // Starting at the county level fills all three pickers, so that any emptying by the
        // clicked level can be seen.
        m_dir->writeConfig(homeConfig("xian"));
        start();
        // The list lengths are taken before the click, for comparison once the pickers' texts have
        // been emptied.
        const int cities = picker("cbShi")->count();
        const int counties = picker("cbXian")->count();
        input::click(radio(qPrintable(level)));
        QVERIFY(radio(qPrintable(level))->isChecked());
        QVERIFY(!radio("RadioUtypeXian")->isChecked());
        QCOMPARE(pickerStates(), pickers);
        QCOMPARE(button("BtnImport")->isEnabled(), import);
        QVERIFY(button("BtnExport")->isEnabled() && button("Button1")->isEnabled());
        // Emptied pickers keep their lists.
        QCOMPARE(picker("cbShi")->count(), cities);
        QCOMPARE(picker("cbXian")->count(), counties);
        // The level changes in memory at once and reaches the file only on confirm.
        QCOMPARE(settings().usertype, usertype);
        QCOMPARE(config().value("xzqh/usertype"), QStringLiteral("xian"));

        // Going back to the county level has to bring back the texts that the other level emptied,
        // and to disable importing again.
        input::click(radio("RadioUtypeXian"));
        QCOMPARE(pickerStates(), QStringLiteral("on:广东省 on:广州市 on:天河区"));
        QVERIFY(!button("BtnImport")->isEnabled());
        QCOMPARE(settings().usertype, QStringLiteral("xian"));
    }

    void nationalLevelSavesEmptyRegion()
    {
        m_dir->writeConfig(homeConfig("xian"));
        start();
        input::click(radio("RadioUtypeQuanguo"));
        confirm();
        QCOMPARE(savedRegion(), (QStringList{"", "", ""}));
        QCOMPARE(config().value("xzqh/usertype"), QStringLiteral("quanguo"));
        // The record screens then let a national office record any region.
        for (const char *name : {"cbSheng", "cbShi", "cbXian"})
            QVERIFY2(screen("FrameZjry1")->findChild<QComboBox *>(name)->isEnabled(), name);
    }

    void provinceLevelAfterCountyEmptiesCityAndCounty()
    {
        m_dir->writeConfig(homeConfig("xian"));
        start();
        input::click(radio("RadioUtypeSheng"));
        QCOMPARE(pickerStates(), QStringLiteral("on:广东省 off: off:"));
        confirm();
        QCOMPARE(savedRegion(), (QStringList{kGuangdong, "", ""}));
        QCOMPARE(config().value("xzqh/usertype"), QStringLiteral("sheng"));
    }

    void countyLevelAgainRefillsEmptyPickersFromSettings()
    {
        m_dir->writeConfig(homeConfig("xian"));
        start();
        // The operator changes the province; the cascade empties city and county.
        input::choose(picker("cbSheng"), QStringLiteral("北京市"));
        QCOMPARE(pickerStates(), QStringLiteral("on:北京市 on: on:"));
        // Emptying all three pickers is what makes the next click refill them. It also removes
        // 北京市, the unconfirmed choice, so that the province can come only from the settings.
        input::click(radio("RadioUtypeQuanguo"));
        QCOMPARE(pickerStates(), QStringLiteral("off: off: off:"));
        input::click(radio("RadioUtypeXian"));
        // Settings still holds the home region; the change of province was never confirmed.
        QCOMPARE(pickerStates(), QStringLiteral("on:广东省 on:广州市 on:天河区"));

        // A text the picker shows is left alone.
        input::choose(picker("cbSheng"), QStringLiteral("北京市"));
        // The province picker has a text this time, so 北京市 stays although the settings still hold
        // 广东省. Only the two levels below it are emptied.
        input::click(radio("RadioUtypeSheng"));
        QCOMPARE(pickerStates(), QStringLiteral("on:北京市 off: off:"));
    }

    void confirmingEmptyPickersSavesThemWithoutAMessage()
    {
        m_dir->writeConfig(homeConfig("xian"));
        start();
        // Working from the county upwards, each field is emptied by its own erase and not by the
        // cascade that follows a change of the division above it.
        for (const char *name : {"cbXian", "cbShi", "cbSheng"})
            input::erase(picker(name));
        QCOMPARE(pickerStates(), QStringLiteral("on: on: on:"));
        confirm();
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(savedRegion(), (QStringList{"", "", ""}));
        const auto c = config();
        QCOMPARE(c.value("xzqh/usertype"), QStringLiteral("xian"));
        // ID and Name pass through the screen unchanged; every key is written.
        QCOMPARE(c.value("client/ID"), QStringLiteral("0101"));
        QCOMPARE(c.value("client/Name"), QStringLiteral("天河区民宗局"));
        QCOMPARE(c.value("client/pagesize"), QStringLiteral("30"));
        QVERIFY(!c.value("client/UniqueID").isEmpty());
        // Confirming opens the way to the record screens even when no region was given.
        for (const char *name : {"TbZjry", "TbZjcs", "TbZjtt", "TbZjyx"})
            QVERIFY2(m_window->findChild<QToolButton *>(name)->isEnabled(), name);
    }

    void firstStartConfirmedAtOnce()
    {
        start();
        confirm();
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(savedRegion(), (QStringList{"", "", ""}));
        const auto c = config();
        QCOMPARE(c.value("xzqh/usertype"), QStringLiteral("xian"));
        QCOMPARE(c.value("client/ID", "<none>"), QString());
        QCOMPARE(c.value("client/Name", "<none>"), QString());
    }

    void pickedRegionIsSavedInCodePage936AndShownOnTheNextStart()
    {
        start();
        // The city level disables the county picker, yet choosing a city still has to load its
        // county list, as the check for 天河区 shows.
        input::click(radio("RadioUtypeShi"));
        input::choose(picker("cbSheng"), kGuangdong);
        QCOMPARE(input::items(picker("cbShi")), childrenOf(kGuangdong, "0"));
        input::choose(picker("cbShi"), kGuangzhou);
        QVERIFY(input::items(picker("cbXian")).contains(kTianhe));
        confirm();
        // The raw bytes are searched for the encoded text, which ties the check to the file's
        // encoding without going through the decoding in config().
        QVERIFY(m_dir->configBytes().contains(codec::toGbk(QStringLiteral("sheng=广东省"))));
        QVERIFY(m_dir->configBytes().contains(codec::toGbk(QStringLiteral("shi=广州市"))));
        QCOMPARE(savedRegion(), (QStringList{kGuangdong, kGuangzhou, ""}));
        QCOMPARE(config().value("xzqh/usertype"), QStringLiteral("shi"));

        // The second window has only the file to go by, so what it shows must have been read back
        // from there.
        restart();
        QVERIFY(radio("RadioUtypeShi")->isChecked());
        QCOMPARE(pickerStates(), QStringLiteral("on:广东省 on:广州市 off:"));
        QVERIFY(input::items(picker("cbXian")).contains(kTianhe));
    }

    void typedRegionIsSavedCutToThirtyBytes()
    {
        start();
        // A first start is at the county level with all pickers enabled. Province and county can
        // therefore be typed while the city between them stays empty.
        input::type(picker("cbSheng"), QStringLiteral("新区"));
        input::type(picker("cbXian"), QStringLiteral("一二三四五六七八九十一二三四五六"));
        confirm();
        // A name that matches no division is saved as typed; 16 characters are 32 bytes, cut at the 15th.
        QCOMPARE(savedRegion(), (QStringList{"新区", "", "一二三四五六七八九十一二三四五"}));
    }

    void reenteringWithAnUnchangedLevelRunsNoLevelSwitch()
    {
        m_dir->writeConfig(homeConfig("sheng"));
        start();
        confirm();
        QCOMPARE(savedRegion(), (QStringList{kGuangdong, "", ""}));
        // Meanwhile the file gets a city: entering shows it, and the city picker, disabled at the province level,
        // stays as it was. Switching the level anew would have emptied it.
        m_dir->writeConfig(homeConfig("sheng"));
        // The level in the file equals the one already in force, so entering only fills the
        // pickers. A real switch to this level would give "on:广东省 off: off:", as the level button
        // test expects.
        goTo("TbSetting");
        QCOMPARE(front(), QStringLiteral("FrameSetting1"));
        QVERIFY(radio("RadioUtypeSheng")->isChecked());
        QCOMPARE(pickerStates(), QStringLiteral("on:广东省 off:广州市 off:天河区"));
        QVERIFY(button("BtnImport")->isEnabled());
    }

    void leavingWithoutConfirmingDropsTheLevelChange()
    {
        m_dir->writeConfig(homeConfig("xian"));
        start();
        // Confirming first enables the record screens' buttons, so that the settings screen can
        // later be left without confirming.
        confirm();
        goTo("TbSetting");
        input::click(radio("RadioUtypeQuanguo"));
        QCOMPARE(settings().usertype, QStringLiteral("quanguo"));
        goTo("TbZjcs");
        QCOMPARE(front(), QStringLiteral("FrameZjcs1"));
        // The venue screen re-read the settings: still a county office, held to its county.
        QCOMPARE(settings().usertype, QStringLiteral("xian"));
        for (const char *name : {"cbSheng", "cbShi", "cbXian"})
            QVERIFY2(!screen("FrameZjcs1")->findChild<QComboBox *>(name)->isEnabled(), name);
        QCOMPARE(config().value("xzqh/usertype"), QStringLiteral("xian"));

        // Coming back takes the level from the file again, so the button, the pickers and the
        // import button are all as they were before the dropped change.
        goTo("TbSetting");
        QVERIFY(radio("RadioUtypeXian")->isChecked());
        QCOMPARE(pickerStates(), QStringLiteral("on:广东省 on:广州市 on:天河区"));
        QVERIFY(!button("BtnImport")->isEnabled());
    }

    // Choices not yet confirmed survive what is no leaving of the screen: a Tab cycle, and a command with its box
    // (which runs on a thread of its own while the window stays usable), followed by a click back into the screen.
    // The focus stays on the command's button.
    void unconfirmedChoicesSurviveTabAndCommands_data()
    {
        QTest::addColumn<QString>("command"); // empty: a Tab cycle
        QTest::addColumn<QString>("file");
        QTest::newRow("Tab cycle") << "" << "";
        QTest::newRow("clearing cancelled") << "Button1" << "";
        QTest::newRow("export") << "BtnExport" << "out.dat";
        QTest::newRow("import of a missing file") << "BtnImport" << "missing.dat";
    }
    void unconfirmedChoicesSurviveTabAndCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        m_dir->writeConfig(homeConfig("xian"));
        start();
        // The region chosen differs from the saved one at each level. If anything read the
        // settings anew, 广东省 or 广州市 would reappear and the check below would fail.
        input::choose(picker("cbSheng"), QStringLiteral("浙江省"));
        input::choose(picker("cbShi"), QStringLiteral("杭州市"));
        input::choose(picker("cbXian"), QStringLiteral("西湖区"));
        input::click(radio("RadioUtypeShi"));
        QCOMPARE(pickerStates(), QStringLiteral("on:浙江省 on:杭州市 off:"));
        if (command.isEmpty()) {
            // The focus has to stay inside the settings screen after each press, since moving to
            // another part of the window could count as leaving it.
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QVERIFY(settingsScreen()->isAncestorOf(QApplication::focusWidget()));
            }
        } else {
            // The answers are queued before the click because the command asks for them while it
            // starts. The refusal makes the clearing command stop without clearing anything.
            m_prompts->answerConfirm(false);
            if (!file.isEmpty())
                m_prompts->answerFileName(m_dir->path() + file);
            input::click(button(qPrintable(command)));
            // The click can return with the command still at work, so the test waits for its end
            // before looking at messages and focus.
            QTRY_VERIFY(!m_window->findChild<ExchangeCommands *>()->running());
            QVERIFY(!m_prompts->shown.isEmpty());
            QCOMPARE(QApplication::focusWidget(), button(qPrintable(command)));
        }
        // Moves the focus from the command's button back to a picker, as a click there would. This
        // must not count as entering the screen, which would reload the saved region.
        picker("cbSheng")->setFocus(Qt::MouseFocusReason);
        QCOMPARE(pickerStates(), QStringLiteral("on:浙江省 on:杭州市 off:"));
        QCOMPARE(settings().usertype, QStringLiteral("shi"));
        confirm();
        QCOMPARE(savedRegion(), (QStringList{QStringLiteral("浙江省"), QStringLiteral("杭州市"), ""}));
        QCOMPARE(config().value("xzqh/usertype"), QStringLiteral("shi"));
    }

    // The progress figure at its widest, after an export of a few records, shows whole.
    void progressFigureShowsWhole()
    {
        start();
        TPubDB &db = *m_window->shared().PubDB;
        for (int i = 0; i < 12; ++i)
            db.execOrThrow(QStringLiteral("insert into zjtt (jiaobie, mingcheng) values ('佛教', '寺%1')").arg(i));
        m_prompts->answerFileName(m_dir->path() + QStringLiteral("out.dat"));
        input::click(button("BtnExport"));
        auto *figure = find<QLabel>("StaticText");
        // The wait is for the final figure, because shorter texts appear on the way and would pass
        // the width check too easily.
        QTRY_VERIFY2(figure->text().startsWith(QLatin1String("100%[")), qPrintable(figure->text()));
        // The label must be at least as wide as its text needs, or the end of the figure would be
        // cut off.
        QVERIFY(figure->width() >= figure->sizeHint().width());
        // The right edge must also stay inside the panel. The label starts at x 581 in a panel 722
        // wide, which leaves it at most 141 pixels.
        QVERIFY(figure->geometry().right() < find("Panel1")->width());
    }

    void clickingTheSelectedLevelRunsNothing()
    {
        m_dir->writeConfig(homeConfig("sheng"));
        start();
        // A marker that no level button would write. Had the click run the level switch, it would
        // have been overwritten with "sheng".
        settings().usertype = QStringLiteral("changed");
        input::click(radio("RadioUtypeSheng"));
        QVERIFY(radio("RadioUtypeSheng")->isChecked());
        QCOMPARE(settings().usertype, QStringLiteral("changed"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"
