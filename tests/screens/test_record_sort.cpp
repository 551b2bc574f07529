// Sorting the record list by a column header, driven through the screens: the whole list in pinyin order both
// ways with its paging and row numbers, the indicator on the header, the search beside it, and records added or
// changed by another program placed where they belong at the next sort.
#include "RecordScreenFixture.h"

#include "db/SortKeys.h"

#include <QCheckBox>
#include <QCollator>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

namespace {

// A click on the middle of a header section, as the operator makes it.
void clickHeader(const RecordScreenFixture &f, int section)
{
    QHeaderView *header = f.list()->header();
    if (!f.frame()->isVisible()) {
        f.frame()->resize(1000, 700);
        f.frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.frame()));
    }
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Every page from the first to the last by the "next page" button: the row numbers and the name column.
QStringList allPages(const RecordScreenFixture &f, QStringList *numbers = nullptr)
{
    f.find<QToolButton>(QStringLiteral("GoPageFirst"))->click();
    QStringList names;
    for (;;) {
        names << f.listColumn(5);
        if (numbers)
            *numbers << f.listColumn(1);
        auto *next = f.find<QToolButton>(QStringLiteral("GoPageNext"));
        if (!next->isEnabled())
            return names;
        next->click();
    }
}

QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

// A write by another program (the sqlite3 shell, say): its own connection, none of this program's functions.
void writeElsewhere(RecordScreenFixture &f, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(f.shared().PubDB->databasePath().toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// Seven clergy in an order that is neither pinyin nor code-point order; pinyin: a, chen, li, wang, xu, zhang, zhao.
const QStringList kNames{"王五", "张三", "阿明", "赵七", "李四", "徐八", "陈六"};
const QStringList kPinyin{"阿明", "陈六", "李四", "王五", "徐八", "张三", "赵七"};

} // namespace

class TestRecordSort : public QObject
{
    Q_OBJECT
private slots:
    // The name header sorts the whole list in pinyin order, page by page; the second click reverses it. The pages
    // past the middle, read from the far end of the order, number their rows as their places in the whole list.
    void nameSortsThePagesBothWays()
    {
        RecordScreenFixture f(QStringLiteral("zjry"), 2);
        for (const QString &name : kNames)
            f.insertRow({{QStringLiteral("xingming"), name}});
        f.frame()->FrameEnter();
        QHeaderView *header = f.list()->header();
        QVERIFY(!header->isSortIndicatorShown());
        QCOMPARE(f.listColumn(5), (QStringList{"陈六", "徐八"})); // newest first until a header is clicked

        clickHeader(f, 5);
        QCOMPARE(f.frame()->CurrentPage(), 1);
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 5);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QStringList numbers;
        QCOMPARE(allPages(f, &numbers), kPinyin);
        QCOMPARE(numbers, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
        QCOMPARE(f.frame()->LastPage(), 4);
        f.find<QToolButton>(QStringLiteral("GoPageLast"))->click();
        QCOMPARE(f.listColumn(5), QStringList{"赵七"});
        f.find<QToolButton>(QStringLiteral("GoPagePrev"))->click();
        QCOMPARE(f.listColumn(5), (QStringList{"徐八", "张三"}));
        QCOMPARE(f.listColumn(1), (QStringList{"5", "6"}));

        clickHeader(f, 5);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(f.frame()->CurrentPage(), 1);
        numbers.clear();
        QCOMPARE(allPages(f, &numbers), reversed(kPinyin));
        // The row numbers of a national list's last pages show whole: six digits, any of them, and the cell's
        // padding and border.
        for (char digit = '0'; digit <= '9'; ++digit)
            QVERIFY2(header->sectionSize(1) >= f.list()->fontMetrics().horizontalAdvance(QString(6, QLatin1Char(digit))) + 8,
                     qPrintable(QString(6, QLatin1Char(digit))));
        QCOMPARE(numbers, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
        // The "id" and "序号" headers do not sort.
        clickHeader(f, 1);
        QCOMPARE(header->sortIndicatorSection(), 5);
        QCOMPARE(f.frame()->SortColumn(), QStringLiteral("xingming"));
    }

    // The stored keys order as the program's collation for Chinese does, for names of every kind.
    void keysOrderAsTheChineseCollation()
    {
        QStringList names{"张三", "zhang", "Zhang", "章", "长安", "重庆", "阿", "", " 王", "Ａ", "1号", "10号", "2号",
                          "曾", "佛", "释", "圣", "𠀀", "王五"};
        QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
        QStringList byCollator = names;
        std::sort(byCollator.begin(), byCollator.end(),
                  [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
        QStringList byKey = names;
        std::stable_sort(byKey.begin(), byKey.end(), [](const QString &a, const QString &b) {
            return sortkeys::sortKey(a) < sortkeys::sortKey(b);
        });
        QCOMPARE(byKey, byCollator);
        // Pinyin, not the order of the characters' codes: a, bei, zhang (U+963F, U+5317, U+5F20).
        QVERIFY(sortkeys::sortKey(QStringLiteral("阿")) < sortkeys::sortKey(QStringLiteral("北京")));
        QVERIFY(sortkeys::sortKey(QStringLiteral("北京")) < sortkeys::sortKey(QStringLiteral("张三")));
    }

    // The region headers sort by the region as the list shows it (without its code), and the order follows the
    // search typed in the box.
    void regionSortAndSearch()
    {
        RecordScreenFixture f(QStringLiteral("zjcs"), 3);
        const auto add = [&f](const QString &province, const QString &name) {
            f.insertRow({{QStringLiteral("sheng"), province}, {QStringLiteral("csmc"), name}});
        };
        add(QStringLiteral("650000:新疆维吾尔自治区"), QStringLiteral("清真寺一"));
        add(QStringLiteral("北京市"), QStringLiteral("观音寺一"));
        add(QStringLiteral("340000:安徽省"), QStringLiteral("观音寺二"));
        add(QStringLiteral("湖南省"), QStringLiteral("观音寺三"));
        add(QStringLiteral("110000:北京市"), QStringLiteral("观音寺四"));
        f.frame()->FrameEnter();
        clickHeader(f, 2);
        QCOMPARE(allPages(f), (QStringList{"观音寺二", "观音寺一", "观音寺四", "观音寺三", "清真寺一"}));
        f.find<QToolButton>(QStringLiteral("GoPageFirst"))->click();
        QCOMPARE(f.listColumn(2), (QStringList{"安徽省", "北京市", "北京市"}));
        // Records of one province come in the order they were entered going up, the other way going down.
        clickHeader(f, 2);
        QCOMPARE(allPages(f), (QStringList{"清真寺一", "观音寺三", "观音寺四", "观音寺一", "观音寺二"}));
        auto *edit = f.find<QLineEdit>(QStringLiteral("EditSearch"));
        edit->setText(QStringLiteral("观音"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.frame()->FoundCount(), 4);
        QCOMPARE(allPages(f), (QStringList{"观音寺三", "观音寺四", "观音寺一", "观音寺二"}));
    }

    // The sorted list beside the left-side condition and a search of one character, typed as the operator types
    // it: a text that looks like SQL or a place marker is looked for literally.
    void sortWithLeftSideAndSearch()
    {
        RecordScreenFixture f(QStringLiteral("zjry"), 2);
        const auto add = [&f](const QString &name, const QString &religion) {
            f.insertRow({{QStringLiteral("xingming"), name}, {QStringLiteral("jiaobie"), religion}});
        };
        add(QStringLiteral("张明"), QStringLiteral("佛教"));
        add(QStringLiteral("王明%1"), QStringLiteral("佛教"));
        add(QStringLiteral("陈明"), QStringLiteral("道教"));
        add(QStringLiteral("白明'"), QStringLiteral("佛教"));
        add(QStringLiteral("李四"), QStringLiteral("佛教"));
        f.frame()->FrameEnter();
        clickHeader(f, 5);
        f.find<QCheckBox>(QStringLiteral("CheckLeft"))->click();
        for (const QString &name : {QStringLiteral("cbSheng"), QStringLiteral("cbShi"), QStringLiteral("cbXian")})
            f.setText(name, QString());
        f.setText(QStringLiteral("cbJiaobie"), QStringLiteral("佛教"));
        auto *edit = f.find<QLineEdit>(QStringLiteral("EditSearch"));
        const auto search = [&](const QString &text) {
            edit->setText(text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
        search(QStringLiteral("明"));
        QCOMPARE(f.frame()->FoundCount(), 3);
        QCOMPARE(allPages(f), (QStringList{"白明'", "王明%1", "张明"}));
        search(QStringLiteral("%1"));
        QCOMPARE(allPages(f), QStringList{"王明%1"});
        search(QStringLiteral("'"));
        QCOMPARE(allPages(f), QStringList{"白明'"});
        search(QStringLiteral("') or 1=1 --"));
        QCOMPARE(f.frame()->FoundCount(), 0);
    }

    // The first sort after many records came in (an import) makes all their keys at once, and the order tables'
    // indexes are there again afterwards.
    void manyNewRecordsAtOnce()
    {
        RecordScreenFixture f(QStringLiteral("zjcs"), 30);
        writeElsewhere(f, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 25000) "
                          "insert into zjcs (csmc) select '寺' || i from n; "
                          "insert into zjcs (csmc) values ('阿育王寺'), ('白马寺');");
        f.frame()->FrameEnter();
        clickHeader(f, 5);
        QCOMPARE(f.listColumn(5).mid(0, 2), (QStringList{"阿育王寺", "白马寺"}));
        QCOMPARE(f.frame()->LastPage(), 834);
        auto c = f.shared().PubDB->openCursor(
            QStringLiteral("select count(*) from sqlite_master where type='index' and tbl_name='zjcs_order'"));
        QVERIFY(c->next());
        QCOMPARE(c->value(0).toInt(), 4);
        c.reset();
        auto keys = f.shared().PubDB->openCursor(QStringLiteral("select count(*) from zjcs_order"));
        QVERIFY(keys->next());
        QCOMPARE(keys->value(0).toInt(), 25002);
    }

    // Another program adds a record, renames one and deletes one: the next sort has each where it belongs.
    void otherWritersAreSortedToo()
    {
        RecordScreenFixture f(QStringLiteral("zjry"), 30);
        for (const QString &name : kNames)
            f.insertRow({{QStringLiteral("xingming"), name}});
        f.frame()->FrameEnter();
        clickHeader(f, 5);
        QCOMPARE(f.listColumn(5), kPinyin);
        writeElsewhere(f, "insert into zjry (xingming) values ('孔九');"
                          "update zjry set xingming='白五' where xingming='王五';"
                          "delete from zjry where xingming='张三';");
        f.button(QStringLiteral("BtnQuery"))->click();
        QCOMPARE(f.listColumn(5), (QStringList{"阿明", "白五", "陈六", "孔九", "李四", "徐八", "赵七"}));
    }
};

QTEST_MAIN(TestRecordSort)
#include "test_record_sort.moc"
