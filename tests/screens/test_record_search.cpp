// The search line of the four record screens, driven through their controls: what a search lists, its paging and
// row numbers, how it combines with the entry-date and left-side conditions, the status bar's count, a change of
// the table seen by the next search, and the highlight of the found words.
#include "RecordScreenFixture.h"

#include "db/Search.h"
#include "screens/RecordSearchBar.h"
#include "screens/TDatePicker.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

namespace {

void typeSearch(const RecordScreenFixture &f, const QString &text)
{
    auto *edit = f.find<QLineEdit>(QStringLiteral("EditSearch"));
    edit->clear();
    edit->insert(text);
}

// Searches by Enter in the box.
void searchByEnter(const RecordScreenFixture &f, const QString &text)
{
    typeSearch(f, text);
    QTest::keyClick(f.find<QLineEdit>(QStringLiteral("EditSearch")), Qt::Key_Return);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestRecordSearch : public QObject
{
    Q_OBJECT
private slots:
    // Each screen has its own pair; a name part and a part of another searched column each find the record.
    void eachScreenSearches_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::newRow("zjtt address") << "zjtt" << "dizhi" << "东城区ＡＢ胡同１２号";
        QTest::newRow("zjyx telephone") << "zjyx" << "lxdh" << "010-66001234";
        QTest::newRow("zjcs registration number") << "zjcs" << "djzh" << "京宗证字第0042号";
        QTest::newRow("zjry ID number") << "zjry" << "sfzhm" << "11010119800101123X";
    }
    void eachScreenSearches()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, value);
        RecordScreenFixture f(table);
        auto *edit = f.find<QLineEdit>(QStringLiteral("EditSearch"));
        QVERIFY(edit);
        QCOMPARE(edit->placeholderText(), QStringLiteral("搜索姓名、名称、身份证号、地址、电话…"));
        QCOMPARE(f.button(QStringLiteral("BtnSearch"))->text(), QStringLiteral("搜索"));
        // Inside its own frame's list panel.
        QVERIFY(f.find<QWidget>(QStringLiteral("ConditionGroup"))->isAncestorOf(edit));
        f.insertRow({{f.def().nameColumn, QStringLiteral("甲乙丙丁")}, {column, value}});
        f.insertRow({{f.def().nameColumn, QStringLiteral("戊己庚")}});
        f.frame()->FrameEnter();
        QCOMPARE(f.list()->topLevelItemCount(), 2);

        searchByEnter(f, QStringLiteral("乙丙"));
        QCOMPARE(f.listColumn(5), QStringList{QStringLiteral("甲乙丙丁")});
        // By the button, a part of the other column written in the other width and case.
        typeSearch(f, search::fold(value).right(4).toUpper());
        f.button(QStringLiteral("BtnSearch"))->click();
        QCOMPARE(f.listColumn(5), QStringList{QStringLiteral("甲乙丙丁")});
        QCOMPARE(f.frame()->FoundCount(), 1);
        searchByEnter(f, QStringLiteral("乙丙 没有"));
        QCOMPARE(f.list()->topLevelItemCount(), 0);
        QCOMPARE(f.frame()->LastPage(), 0);
        // An emptied box lists everything again.
        searchByEnter(f, QString());
        QCOMPARE(f.list()->topLevelItemCount(), 2);
    }

    // The found records page as the whole list does, numbered through the pages, in both directions.
    void resultsPageWithTheirRowNumbers()
    {
        RecordScreenFixture f(QStringLiteral("zjcs"), 5);
        f.insertRows(12, QStringLiteral("观音寺"));
        f.insertRows(9, QStringLiteral("清真寺"));
        f.frame()->FrameEnter();
        searchByEnter(f, QStringLiteral("观音"));
        QCOMPARE(f.frame()->FoundCount(), 12);
        QCOMPARE(f.frame()->LastPage(), 3);
        QCOMPARE(f.listColumn(1), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(f.listColumn(5), (QStringList{"观音寺12", "观音寺11", "观音寺10", "观音寺9", "观音寺8"}));
        f.find<QToolButton>(QStringLiteral("GoPageLast"))->click();
        QCOMPARE(f.listColumn(1), (QStringList{"11", "12"}));
        QCOMPARE(f.listColumn(5), (QStringList{"观音寺2", "观音寺1"}));
        QVERIFY(!f.find<QToolButton>(QStringLiteral("GoPageNext"))->isEnabled());
        f.find<QToolButton>(QStringLiteral("GoPagePrev"))->click();
        QCOMPARE(f.listColumn(1), (QStringList{"6", "7", "8", "9", "10"}));
        QCOMPARE(f.listColumn(5), (QStringList{"观音寺7", "观音寺6", "观音寺5", "观音寺4", "观音寺3"}));
    }

    // All must hold: the search, the entry day and the entry panel's values.
    void combinesWithEntryDateAndLeftSide()
    {
        RecordScreenFixture f(QStringLiteral("zjry"));
        const auto add = [&f](const QString &name, const QString &religion, const QString &day) {
            f.insertRow({{QStringLiteral("xingming"), name}, {QStringLiteral("jiaobie"), religion},
                         {QStringLiteral("record_date"), day}});
        };
        add(QStringLiteral("释明心"), QStringLiteral("佛教"), QStringLiteral("2026-03-04"));
        add(QStringLiteral("释明德"), QStringLiteral("佛教"), QStringLiteral("2026-03-05"));
        add(QStringLiteral("张明"), QStringLiteral("道教"), QStringLiteral("2026-03-04"));
        add(QStringLiteral("李四"), QStringLiteral("佛教"), QStringLiteral("2026-03-04"));
        f.frame()->FrameEnter();
        searchByEnter(f, QStringLiteral("明"));
        QCOMPARE(sorted(f.listColumn(5)), sorted({"释明心", "释明德", "张明"}));
        f.find<TDatePicker>(QStringLiteral("RecordDate"))->setDate(QDate(2026, 3, 4));
        searchByEnter(f, QStringLiteral("明"));
        QCOMPARE(sorted(f.listColumn(5)), sorted({"释明心", "张明"}));
        f.find<QCheckBox>(QStringLiteral("CheckLeft"))->click();
        for (const QString &name : {QStringLiteral("cbSheng"), QStringLiteral("cbShi"), QStringLiteral("cbXian")})
            f.setText(name, QString());
        f.setText(QStringLiteral("cbJiaobie"), QStringLiteral("佛教"));
        // The paging buttons and "查询" keep the search typed in the box.
        f.button(QStringLiteral("BtnQuery"))->click();
        QCOMPARE(f.listColumn(5), QStringList{QStringLiteral("释明心")});
    }

    // The count goes to the window's status bar; a record deleted or added is seen by the next search.
    void statusBarAndChangesSeenAtOnce()
    {
        RecordScreenFixture f(QStringLiteral("zjtt"));
        QMainWindow window;
        window.setCentralWidget(f.frame());
        f.insertRows(3, QStringLiteral("佛教协会"));
        searchByEnter(f, QStringLiteral("协会"));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("找到 3 条记录"));
        f.shared().PubDB->execOrThrow(QStringLiteral("delete * from zjtt where mingcheng='佛教协会2'"));
        f.insertRow({{QStringLiteral("mingcheng"), QStringLiteral("道教协会")}});
        searchByEnter(f, QStringLiteral("协会"));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("找到 3 条记录"));
        QCOMPARE(f.listColumn(5), (QStringList{"道教协会", "佛教协会3", "佛教协会1"}));
        window.takeCentralWidget();
    }

    // The runs of the name that the found words cover, found as the search finds them.
    void highlightedRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("marked");
        QTest::newRow("one word") << "释明心" << "明" << "释[明]心";
        QTest::newRow("two words, overlapping and apart") << "观音寺观音" << "音寺 观音" << "[观音寺观音]";
        QTest::newRow("case and width") << "ＡＢ路Ab" << "ab" << "[ＡＢ]路[Ab]";
        QTest::newRow("not found") << "李四" << "明" << "李四";
        QTest::newRow("quote") << "O'Neil" << "'n" << "O['N]eil";
    }
    void highlightedRuns()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QString, marked);
        QString out = text;
        const auto runs = SearchHighlight::foundRuns(text, search);
        for (auto it = runs.crbegin(); it != runs.crend(); ++it)
            out.insert(it->first + it->second, QLatin1Char(']')).insert(it->first, QLatin1Char('['));
        QCOMPARE(out, marked);
    }
};

QTEST_MAIN(TestRecordSearch)
#include "test_record_search.moc"
