// The clergy screen's choice tables and prompt rules, without widgets.
#include "db/RecordTables.h"
#include "screens/ClergyRules.h"

#include <QTest>

// Each test takes its rows from the _data slot of the same name and compares one rule's result
// with a fixed expectation. The rules are plain functions of their text arguments, so the rows do
// not depend on each other or on their order.
class TestClergyRules : public QObject
{
    Q_OBJECT
private slots:
    void sects_data();
    void sects();
    void titles_data();
    void titles();
    void religiousNameAfterReligionChange_data();
    void religiousNameAfterReligionChange();
    void promptTests_data();
    void promptTests();
};

void TestClergyRules::sects_data()
{
    QTest::addColumn<QString>("religion");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("佛教") << "佛教" << QStringList{"汉传佛教", "藏传佛教", "南传佛教"};
    QTest::newRow("道教") << "道教" << QStringList{"正一派", "全真派"};
    // No sects are expected for the other three religions, nor for near misses: the shortened 佛
    // and 佛教 with a trailing blank show that the text must match exactly, without trimming.
    for (const char *r : {"伊斯兰教", "天主教", "基督教", "佛", "佛教 ", ""})
        QTest::newRow(r) << QString::fromUtf8(r) << QStringList();
}

void TestClergyRules::sects()
{
    QFETCH(QString, religion);
    QFETCH(QStringList, expected);
    // List comparison includes the order, so rearranging the choices fails here as well as adding
    // or dropping one.
    QCOMPARE(tables::sectsOf(religion), expected);
}

// The sect comes first in the rows, as in the call to titlesOf. 佛教 alone gives no titles, because
// they depend on its sect, and a partly typed sect such as 藏传 counts as none.
void TestClergyRules::titles_data()
{
    QTest::addColumn<QString>("sect");
    QTest::addColumn<QString>("religion");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("汉传佛教") << "汉传佛教" << "佛教" << QStringList{"比丘", "比丘尼"};
    QTest::newRow("藏传佛教") << "藏传佛教" << "佛教" << QStringList{"僧人", "活佛"};
    QTest::newRow("南传佛教") << "南传佛教" << "佛教"
                              << QStringList{"比库（都、法、召、章）", "帕希提（吴巴赛）", "帕萨米", "帕祜巴", "帕松列",
                                             "帕松列尚卡拉扎"};
    QTest::newRow("佛教 without sect") << "" << "佛教" << QStringList();
    QTest::newRow("佛教 with a typed sect") << "藏传" << "佛教" << QStringList();
    // The sect decides before the religion, whatever the religion text says.
    QTest::newRow("Buddhist sect under 道教") << "藏传佛教" << "道教" << QStringList{"僧人", "活佛"};
    QTest::newRow("道教 without sect") << "" << "道教" << QStringList{"道士"};
    // For 道教 the sect makes no difference: both sects and the empty one lead to the same single
    // title.
    QTest::newRow("道教 正一派") << "正一派" << "道教" << QStringList{"道士"};
    QTest::newRow("道教 全真派") << "全真派" << "道教" << QStringList{"道士"};
    QTest::newRow("伊斯兰教") << "" << "伊斯兰教" << QStringList{"阿訇", "毛拉"};
    QTest::newRow("天主教") << "" << "天主教"
                            << QStringList{"主教", "助理主教", "辅理主教", "司铎（神甫）", "执事", "修女"};
    QTest::newRow("基督教") << "" << "基督教"
                            << QStringList{"主教（监督）", "牧师", "教师（副牧师）", "长老", "传道员（教士）"};
    QTest::newRow("other text") << "" << "道" << QStringList();
}

void TestClergyRules::titles()
{
    QFETCH(QString, sect);
    QFETCH(QString, religion);
    QFETCH(QStringList, expected);
    QCOMPARE(clergy::titlesOf(sect, religion), expected);
}

// Three outcomes are covered: an empty field receives the new religion's prompt, an old prompt is
// replaced or removed, and typed text stays. Going from 填写法号 to 基督教 gives an empty text, since
// that religion has no prompt of its own.
void TestClergyRules::religiousNameAfterReligionChange_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("religion");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty, 佛教") << "" << "佛教" << "填写法号";
    QTest::newRow("empty, 道教") << "" << "道教" << "填写道号";
    QTest::newRow("empty, 伊斯兰教") << "" << "伊斯兰教" << "填写经名";
    QTest::newRow("empty, 天主教") << "" << "天主教" << "填写圣名";
    QTest::newRow("empty, 基督教") << "" << "基督教" << "";
    QTest::newRow("prompt replaced") << "填写法号" << "道教" << "填写道号";
    QTest::newRow("prompt removed by 基督教") << "填写法号" << "基督教" << "";
    QTest::newRow("prompt removed by typed text") << "填写经名" << "天主" << "";
    QTest::newRow("typed name stays") << "明心" << "道教" << "明心";
    QTest::newRow("typed name stays under 基督教") << "约翰" << "基督教" << "约翰";
    // Only a text beginning with the prompt word counts as a prompt here.
    QTest::newRow("填写 later in a typed name") << "我填写" << "道教" << "我填写";
    // One blank is not an empty text, so it is kept like a typed name; trimming the field first
    // would break this row.
    QTest::newRow("blank is typed text") << " " << "佛教" << " ";
}

void TestClergyRules::religiousNameAfterReligionChange()
{
    QFETCH(QString, current);
    QFETCH(QString, religion);
    QFETCH(QString, expected);
    QCOMPARE(clergy::religiousNameAfterReligionChange(current, religion), expected);
}

// The two rules are independent, and the rows cover all four combinations. 身份证用名 stays on entering
// the field yet adds no list term, while 我填写 is cleared but does add one.
void TestClergyRules::promptTests_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("clearsOnEnter");
    QTest::addColumn<bool>("addsNoListTerm");
    QTest::newRow("prompt") << "填写法号" << true << true;
    // Clearing looks for 填写 beyond the start of the text, unlike the religion change, which leaves
    // this same text alone.
    QTest::newRow("填写 after the first char") << "我填写" << true << false;
    QTest::newRow("placeholder") << "身份证用名" << false << true;
    QTest::newRow("begins with 身份证") << "身份证" << false << true;
    QTest::newRow("typed name") << "张三" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestClergyRules::promptTests()
{
    QFETCH(QString, text);
    QFETCH(bool, clearsOnEnter);
    QFETCH(bool, addsNoListTerm);
    QCOMPARE(clergy::clearsOnEnter(text), clearsOnEnter);
    QCOMPARE(clergy::addsNoListTerm(text), addsNoListTerm);
}

// Runs without creating an application object, which is enough as long as no test here needs
// widgets or an event loop.
QTEST_APPLESS_MAIN(TestClergyRules)
#include "test_clergy_rules.moc"
