// The three region pickers: the division lookups, the cascade as the operator types and picks, filling and enabling
// from the settings by user level, the display form of region values, and the same pickers on all five screens.
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"
#include "WidgetInput.h"

#include "app/TFormMain.h"
#include "db/JetDialect.h"
#include "db/Regions.h"
#include "platform/Codec.h"
#include "screens/RegionPickers.h"
#include "screens/TFrame.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <sqlite3.h>

namespace {

// The user level is the first parameter here but the last line of the file: the arguments are
// passed to arg() in the order of the markers, so sheng, shi and xian fill %1 to %3 and usertype
// fills %4.
QByteArray settingsFile(const QString &usertype, const QString &sheng, const QString &shi, const QString &xian)
{
    // The settings are written as GBK bytes, so the Chinese names take two bytes a character in
    // the file.
    return codec::toGbk(
        QStringLiteral("[client]\r\nID=0101\r\nName=测试办\r\n[xzqh]\r\nsheng=%1\r\nshi=%2\r\nxian=%3\r\n"
                       "usertype=%4\r\n")
            .arg(sheng, shi, xian, usertype));
}

// Names of the divisions under parent in the order of the division data the database was made from.
QStringList namesInDataOrder(const QString &parent)
{
    // Read straight from the CSV file, not through TPubDB, so the expected order does not depend
    // on the lookup being tested. When the file cannot be opened, the one-element list returned
    // fails the caller's size check instead of passing for an empty division.
    QFile csv(qEnvironmentVariable("CORVESSA_SOURCE_DIR") + QStringLiteral("/data/xzqh.csv"));
    if (!csv.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("<cannot read xzqh.csv>")};
    QStringList names;
    // The first line is dropped unread; it holds no division.
    csv.readLine();
    while (!csv.atEnd()) {
        const QStringList f = QString::fromUtf8(csv.readLine()).trimmed().split(',');
        // Field 0 is the name and field 2 the parent's code. A line that does not split into
        // exactly three fields is passed over.
        if (f.size() == 3 && f.at(2) == parent)
            names << f.at(0);
    }
    return names;
}

} // namespace

// init() builds a fresh program directory, database, settings and three bare combo boxes for each
// test and each data row, with RegionPickers working on them; cleanup() takes them down. Most
// tests drive the boxes through the input helpers and compare the lists with what LoadRegionNames
// gives for a division code. The last test drops this set-up and repeats the cascade in the real
// main window.
class TestRegionPickers : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<AppShared> m_shared;
    std::unique_ptr<QWidget> m_host;
    std::unique_ptr<RegionPickers> m_pickers;
    // The three boxes belong to m_host, their parent widget; these pointers dangle once cleanup()
    // has reset it, until the next init().
    QComboBox *m_province = nullptr;
    QComboBox *m_city = nullptr;
    QComboBox *m_county = nullptr;

    // Needs m_shared, so neither this nor the list helpers below may be called after cleanup();
    // the main window test uses the window's own database instead.
    TPubDB &db() { return *m_shared->PubDB; }
    // The expected lists of the cascade tests come from here, through the same lookup the pickers
    // depend on. namesComeInTheStoredOrder checks that lookup against the CSV file.
    QStringList childrenOf(const QString &code)
    {
        QStringList names;
        db().LoadRegionNames(code, names);
        return names;
    }
    QStringList provinces() { return childrenOf(QStringLiteral("0")); }
    QStringList guangdongCities() { return childrenOf(QStringLiteral("440000")); }
    QStringList guangzhouCounties() { return childrenOf(QStringLiteral("440100")); }
    // Puts enabling, text and list length into one string, so a failed comparison shows all three:
    // an enabled box with 天河区 chosen from 11 entries reads "on:天河区[11]", an enabled box with no
    // text and no entries "on:[0]".
    static QString state(const QComboBox *picker)
    {
        return QStringLiteral("%1:%2[%3]")
            .arg(picker->isEnabled() ? "on" : "off", picker->currentText())
            .arg(picker->count());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_shared = std::make_unique<AppShared>();
        m_shared->PubDB = std::make_unique<TPubDB>();
        m_shared->Settings = std::make_unique<TRSettings>();
        m_shared->NameList = std::make_unique<QStringList>();
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        // The object names are those the screens use for the same boxes. Nothing in init() makes
        // the boxes editable, though the tests type into them and reach for their line edit.
        for (const char *name : {"cbSheng", "cbShi", "cbXian"}) {
            auto *picker = new QComboBox(m_host.get());
            picker->setObjectName(QString::fromLatin1(name));
            layout->addWidget(picker);
        }
        m_province = m_host->findChild<QComboBox *>("cbSheng");
        m_city = m_host->findChild<QComboBox *>("cbShi");
        m_county = m_host->findChild<QComboBox *>("cbXian");
        // Comes after the shared objects and the boxes, since it is handed references and pointers
        // to them.
        m_pickers = std::make_unique<RegionPickers>(*m_shared, m_province, m_city, m_county);
        m_host->show();
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    }
    void cleanup()
    {
        // Taken down in the reverse of the order of creation: the pickers before the boxes and
        // shared objects they were given, the program directory last. Resetting an empty pointer
        // does nothing, so a test may call cleanup() itself and QTest may call it again
        // afterwards.
        m_pickers.reset();
        m_host.reset();
        m_shared.reset();
        m_prompts.reset();
        m_dir.reset();
    }

    void namesComeInTheStoredOrder_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::newRow("provinces") << "0";
        QTest::newRow("cities of 广东省") << "440000";
        QTest::newRow("counties of 广州市") << "440100";
        QTest::newRow("counties of 北京市/市辖区") << "110100";
    }
    void namesComeInTheStoredOrder()
    {
        QFETCH(QString, parent);
        const QStringList expected = namesInDataOrder(parent);
        // Guards against a hollow pass: two empty lists would compare equal, and an unreadable CSV
        // file gives a list of one.
        QVERIFY(expected.size() > 1);
        QCOMPARE(childrenOf(parent), expected);
        // An empty parent code stands for the top level.
        if (parent == QLatin1String("0"))
            QCOMPARE(childrenOf(QString()), expected);
    }

    void lookupsAreIndexed()
    {
        // Every keystroke runs these; with the whole division table they must stay index lookups.
        QStringList statements;
        // Run only for the statement it leaves in db().Sql; the names it loads are not looked at.
        // The text is copied before RegionCodeOf replaces it with its own.
        db().LoadRegionNames(QStringLiteral("440000"), *m_shared->NameList);
        statements << db().Sql;
        db().RegionCodeOf(QStringLiteral("广州市"), QStringLiteral("440000"));
        statements << db().Sql;
        for (const QString &jetSql : statements) {
            // db().Sql holds the statement in the Jet dialect, so it is translated before SQLite
            // is asked for its plan. "explain query plan" only describes the query and does not
            // run it.
            const QByteArray sql = "explain query plan " + jet::translate(jetSql).sql.toUtf8();
            sqlite3_stmt *stmt = nullptr;
            QCOMPARE(sqlite3_prepare_v2(db().handle(), sql.constData(), -1, &stmt, nullptr), SQLITE_OK);
            QStringList plan;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                plan << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
            // Finalized before the check, because a failing QVERIFY2 returns from the test at once
            // and would leave the statement open.
            sqlite3_finalize(stmt);
            // One plan row, and it must be the index search. A full scan starts with SCAN, and a
            // separate sorting step adds a second row, so either fails. The prefix is strict: a
            // plan worded "USING COVERING INDEX" would fail too.
            QVERIFY2(plan.size() == 1 && plan.first().startsWith("SEARCH xzqh USING INDEX"),
                     qPrintable(jetSql + " -> " + plan.join(" | ")));
        }
    }

    void aProvinceBeingTypedListsTheProvinces()
    {
        m_pickers->listProvinces();
        // 广东 is only the beginning of a division name, so it has no code and the city box falls
        // back to the top level, the provinces.
        input::type(m_province, QStringLiteral("广东"));
        QCOMPARE(m_province->currentText(), QStringLiteral("广东"));
        QCOMPARE(input::items(m_city), provinces());
        QCOMPARE(m_county->count(), 0);
        // The typed text is added to what is there: 广东 becomes 广东省, a known name, and the city
        // list changes to the divisions under 440000.
        input::type(m_province, QStringLiteral("省"));
        QCOMPARE(m_province->currentText(), QStringLiteral("广东省"));
        QCOMPARE(input::items(m_city), guangdongCities());
        // Deleting a character makes the name unknown again.
        QTest::keyClick(m_province->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(input::items(m_city), provinces());
        // Return keeps typed text out of the list.
        QTest::keyClick(m_province->lineEdit(), Qt::Key_Return);
        QCOMPARE(m_province->count(), provinces().size());
    }

    void pickingAProvinceEmptiesCityAndCounty()
    {
        // Starts from a full set of region values, so that the emptied city and county below are
        // the work of the pick and not their starting state.
        m_dir->writeConfig(settingsFile("quanguo", "广东省", "广州市", "天河区"));
        m_pickers->FillRegionPickers();
        QCOMPARE(state(m_city), QStringLiteral("on:广州市[%1]").arg(guangdongCities().size()));
        QCOMPARE(state(m_county), QStringLiteral("on:天河区[%1]").arg(guangzhouCounties().size()));
        input::choose(m_province, QStringLiteral("北京市"));
        QCOMPARE(m_city->currentText(), QString());
        QCOMPARE(input::items(m_city), childrenOf(QStringLiteral("110000")));
        // The county box stays enabled but loses both its text and its list, as no city is chosen
        // yet.
        QCOMPARE(state(m_county), QStringLiteral("on:[0]"));
    }

    void pickingACityListsItsCounties()
    {
        m_pickers->listProvinces();
        input::choose(m_province, QStringLiteral("广东省"));
        // Text is put in the county box first, so that finding it empty after the city is picked
        // proves the pick cleared it.
        input::type(m_county, QStringLiteral("天河区"));
        input::choose(m_city, QStringLiteral("广州市"));
        QCOMPARE(m_county->currentText(), QString());
        QCOMPARE(input::items(m_county), guangzhouCounties());
        // Typing a city that is not under the province: the county picker lists the provinces.
        input::type(m_city, QStringLiteral("X"));
        QCOMPARE(input::items(m_county), provinces());
        // The county picker has no change handler.
        const QStringList counties = input::items(m_county);
        input::type(m_county, QStringLiteral("天河区"));
        QCOMPARE(m_city->currentText(), QStringLiteral("广州市X"));
        QCOMPARE(input::items(m_county), counties);
        QCOMPARE(m_county->currentText(), QStringLiteral("天河区"));
    }

    void textSetByTheProgramRunsNoCascade()
    {
        m_pickers->listProvinces();
        input::choose(m_province, QStringLiteral("广东省"));
        const QStringList cities = input::items(m_city);
        // Three ways for a program to change the box. Qt emits editTextChanged for setEditText
        // just as for typing, so a cascade tied to that signal would run here and replace the city
        // list.
        setPickerText(m_province, QStringLiteral("北京市"));
        m_province->setEditText(QStringLiteral("天津市"));
        m_province->setCurrentIndex(0);
        setPickerText(m_city, QStringLiteral("广州市"));
        // Still the cities of 广东省, although the province box has since held other names; setting
        // the city has not filled the county list either.
        QCOMPARE(input::items(m_city), cities);
        QCOMPARE(m_county->count(), 0);
        QCOMPARE(m_city->currentText(), QStringLiteral("广州市"));
    }

    void fillingEnablesByUserLevel_data()
    {
        QTest::addColumn<QString>("usertype");
        QTest::addColumn<QString>("enabled"); // province, city, county
        // Each level opens the boxes below its own: a province office (sheng) gets "011", its
        // province fixed, city and county free. Only the exact lower-case words count; others
        // leave the three boxes disabled.
        QTest::newRow("quanguo") << "quanguo" << "111";
        QTest::newRow("sheng") << "sheng" << "011";
        QTest::newRow("shi") << "shi" << "001";
        QTest::newRow("xian") << "xian" << "000";
        QTest::newRow("empty") << "" << "000";
        QTest::newRow("letter case counts") << "SHI" << "000";
        QTest::newRow("unknown word") << "zhen" << "000";
    }
    void fillingEnablesByUserLevel()
    {
        QFETCH(QString, usertype);
        QFETCH(QString, enabled);
        m_dir->writeConfig(settingsFile(usertype, "广东省", "广州市", ""));
        m_pickers->FillRegionPickers();
        // QString::number turns each bool into 1 or 0, so the three states read as one word such
        // as "001" for shi.
        const QString shown = QString::number(m_province->isEnabled()) + QString::number(m_city->isEnabled()) +
                              QString::number(m_county->isEnabled());
        QCOMPARE(shown, enabled);
        // A city office sees its home province and city and picks among its city's counties.
        QCOMPARE(m_province->currentText(), QStringLiteral("广东省"));
        QCOMPARE(m_city->currentText(), QStringLiteral("广州市"));
        QCOMPARE(m_county->currentText(), QString());
        // The lists are filled whether or not the box is enabled; the level decides only what the
        // operator may change.
        QCOMPARE(input::items(m_province), provinces());
        QCOMPARE(input::items(m_city), guangdongCities());
        QCOMPARE(input::items(m_county), guangzhouCounties());
    }

    void fillingRereadsTheSettingsFile()
    {
        m_dir->writeConfig(settingsFile("quanguo", "广东省", "", ""));
        // The values in memory are made to contradict the file. Had they been used, the boxes
        // would be disabled and the city would read 广州市; instead the file's quanguo and empty city
        // win.
        m_shared->Settings->usertype = QStringLiteral("xian");
        m_shared->Settings->shi = QStringLiteral("广州市");
        m_pickers->FillRegionPickers();
        QCOMPARE(m_shared->Settings->usertype, QStringLiteral("quanguo"));
        QCOMPARE(state(m_city), QStringLiteral("on:[%1]").arg(guangdongCities().size()));
        QVERIFY(m_province->isEnabled());
    }

    void emptyProvinceWithACityListsTheProvincesForTheCounty()
    {
        // A left-over entry that no lookup would give, so an untouched list can be told from one
        // cleared or filled again.
        m_city->addItem(QStringLiteral("旧的城市"));
        m_dir->writeConfig(settingsFile("quanguo", "", "广州市", ""));
        m_pickers->FillRegionPickers();
        QCOMPARE(m_province->currentText(), QString());
        // The city list stays as it was; the county lookup under an empty parent finds nothing.
        QCOMPARE(input::items(m_city), QStringList{QStringLiteral("旧的城市")});
        QCOMPARE(m_city->currentText(), QStringLiteral("广州市"));
        // With no province, 广州市 is not found as a city, and the county box gets the top level as
        // it does for any unknown name.
        QCOMPARE(input::items(m_county), provinces());
    }

    void aNameOfNoDivisionListsTheProvinces()
    {
        // 广东 lacks its 省, so it matches no division, and 广州市 is then not found under it either.
        // Both lists fall back to the provinces, the county text from the file is kept though the
        // list does not hold it, and no prompt appears.
        m_dir->writeConfig(settingsFile("quanguo", "广东", "广州市", "天河区"));
        m_pickers->FillRegionPickers();
        QCOMPARE(input::items(m_city), provinces());
        QCOMPARE(input::items(m_county), provinces());
        QCOMPARE(m_county->currentText(), QStringLiteral("天河区"));
        QVERIFY(m_prompts->shown.isEmpty());
    }

    void displayFormDropsACodeOfSixBytes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // The code is dropped only when the first ASCII colon is the seventh byte, counting a
        // Chinese character as two. 44广州 is 2 + 4 = 6 bytes and goes; 44000 is five and stays. In
        // 4400:0:广东省 a colon does stand seventh, but the first is fifth, so the value is left
        // whole.
        QTest::newRow("code and colon") << "440000:广东省" << "广东省";
        QTest::newRow("three characters are six bytes") << "北京市:东城区" << "东城区";
        QTest::newRow("mixed six bytes") << "44广州:天河区" << "天河区";
        QTest::newRow("colon at the sixth byte") << "44000:广东省" << "44000:广东省";
        QTest::newRow("colon at the eighth byte") << "4400000:广东省" << "4400000:广东省";
        QTest::newRow("two characters are four bytes") << "广东:x" << "广东:x";
        QTest::newRow("only the first colon counts") << "4400:0:广东省" << "4400:0:广东省";
        QTest::newRow("later colons stay") << "440000:广东:省" << "广东:省";
        QTest::newRow("nothing after the colon") << "440000:" << "";
        QTest::newRow("full-width colon") << "440000：广东省" << "440000：广东省";
        QTest::newRow("no colon") << "广东省" << "广东省";
        QTest::newRow("empty") << "" << "";
    }
    void displayFormDropsACodeOfSixBytes()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(StripRegionCode(value), shown);
    }

    void allFiveScreensHaveTheirLabelsAndTheCascade_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("labelNames");
        QTest::addColumn<QString>("usertype"); // a level at which the screen's pickers are all enabled
        // The four record screens share these label names; the settings screen has its own. The
        // label texts are not uniform: the organisations' county label lacks 团, and the schools'
        // city and county labels lack 师 and 团.
        const QStringList recordLabels{"LabelcbSheng", "LabelcbShi", "LabelcbXian"};
        QTest::newRow("settings") << "FrameSetting1" << "TbSetting"
                                  << QStringList{"省（自治区、直辖市）", "市（地、州、盟、师）", "县（市、区、旗、团）"}
                                  << QStringList{"labSheng", "LabShi", "LabXian"} << "xian";
        QTest::newRow("venues") << "FrameZjcs1" << "TbZjcs"
                                << QStringList{"省（自治区、直辖市）", "市（地、州、盟、师）", "县（市、区、旗、团）"}
                                << recordLabels << "quanguo";
        QTest::newRow("clergy") << "FrameZjry1" << "TbZjry"
                                << QStringList{"省（自治区、直辖市）", "市（地、州、盟、师）", "县（市、区、旗、团）"}
                                << recordLabels << "quanguo";
        QTest::newRow("organisations") << "FrameZjtt1" << "TbZjtt"
                                       << QStringList{"省（自治区、直辖市）", "市（地、州、盟、师）", "县（市、区、旗）"}
                                       << recordLabels << "quanguo";
        QTest::newRow("schools") << "FrameZjyx1" << "TbZjyx"
                                 << QStringList{"省（自治区、直辖市）", "市（地、州、盟）", "县（市、区、旗）"}
                                 << recordLabels << "quanguo";
    }
    void allFiveScreensHaveTheirLabelsAndTheCascade()
    {
        QFETCH(QString, screen);
        QFETCH(QString, tool);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, labelNames);
        QFETCH(QString, usertype);
        // The main window brings its own shared objects, so those of init() go first. The new
        // directory and prompts are put in the same members and are released by the cleanup() that
        // QTest runs after the test.
        cleanup();
        m_dir = std::make_unique<TestProgramDir>();
        m_prompts = std::make_unique<ScriptedPrompts>();
        // Written before the window is constructed, so the program finds the user level in place
        // when it starts.
        m_dir->writeConfig(settingsFile(usertype, "", "", ""));
        TFormMain window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *settingsScreen = window.findChild<TFrame *>("FrameSetting1");
        // The settings screen may fill its boxes only once events are processed, so the test polls
        // for the provinces instead of checking once.
        QTRY_VERIFY(settingsScreen->findChild<QComboBox *>("cbSheng")->count() > 0);
        input::click(settingsScreen->findChild<QAbstractButton *>("BtnSave"));
        QTest::mouseClick(window.findChild<QToolButton *>(tool), Qt::LeftButton);
        // A screen is built when it is first entered.
        auto *frame = window.findChild<TFrame *>(screen);
        QVERIFY(frame);
        QTRY_VERIFY(frame->isVisible());
        for (int i = 0; i < 3; ++i) {
            auto *label = frame->findChild<QLabel *>(labelNames.at(i));
            QVERIFY2(label, qPrintable(labelNames.at(i)));
            QCOMPARE(label->text(), labels.at(i));
        }
        auto *province = frame->findChild<QComboBox *>("cbSheng");
        auto *city = frame->findChild<QComboBox *>("cbShi");
        auto *county = frame->findChild<QComboBox *>("cbXian");
        QVERIFY(province->isEnabled() && city->isEnabled() && county->isEnabled());
        TPubDB &db = *window.shared().PubDB;
        // Reused for each lookup below, which works only because LoadRegionNames replaces the
        // list's contents rather than adding to them.
        QStringList expected;
        input::type(province, QStringLiteral("广东"));
        db.LoadRegionNames(QString(), expected);
        QCOMPARE(input::items(city), expected);
        input::type(province, QStringLiteral("省"));
        db.LoadRegionNames(QStringLiteral("440000"), expected);
        QCOMPARE(input::items(city), expected);
        input::choose(city, QStringLiteral("广州市"));
        db.LoadRegionNames(QStringLiteral("440100"), expected);
        QCOMPARE(input::items(county), expected);
        // Picking another province must undo the whole cascade: the city text goes and the county
        // list, just filled for 广州市, is emptied.
        input::choose(province, QStringLiteral("北京市"));
        QCOMPARE(city->currentText(), QString());
        QCOMPARE(county->count(), 0);
    }
};

// Supplies a main() with a QApplication, which the widgets need.
QTEST_MAIN(TestRegionPickers)
#include "test_region_pickers.moc"
