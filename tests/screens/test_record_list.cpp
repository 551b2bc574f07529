// The record list of the four screens: paging and its buttons, row numbers, the entry-date and left-side
// conditions, and the text of the count and page statements. Every case runs on both engines.
#include "PgServer.h"
#include "PgTestDatabase.h"
#include "RecordScreenFixture.h"

#include "db/ShortDate.h"
#include "screens/ListQuery.h"
#include "screens/TDatePicker.h"

#include <QCheckBox>
#include <QToolButton>
#include <QtTest>

namespace {

// Enabled state of the four paging buttons. pagingButtons() fills it by position, so the order of
// the fields must stay the order of the lookups there.
struct Buttons
{
    bool first, prev, next, last;
};

Buttons pagingButtons(const RecordScreenFixture &f)
{
    return {f.find<QToolButton>(QStringLiteral("GoPageFirst"))->isEnabled(),
            f.find<QToolButton>(QStringLiteral("GoPagePrev"))->isEnabled(),
            f.find<QToolButton>(QStringLiteral("GoPageNext"))->isEnabled(),
            f.find<QToolButton>(QStringLiteral("GoPageLast"))->isEnabled()};
}

// Turns the state into a fixed four-place text, a letter for an enabled button and a dash for a
// disabled one. "--NL" is what a first page with more to follow gives, and a failed QCOMPARE shows
// at a glance which button differs.
QString buttonsText(const Buttons &b)
{
    return QStringLiteral("%1%2%3%4").arg(b.first ? "F" : "-", b.prev ? "P" : "-", b.next ? "N" : "-",
                                          b.last ? "L" : "-");
}

} // namespace

// QtTest runs each test function once per row of the global table filled by initTestCase_data(),
// combined with the rows of the function's own _data() slot if it has one. One PgServer serves the
// whole run, while each test builds its own RecordScreenFixture.
class TestRecordList : public QObject
{
    Q_OBJECT
    std::unique_ptr<PgServer> m_server;

private slots:
    void initTestCase_data() { pgtest::addEngines(); }
    void initTestCase()
    {
        // A failure in initTestCase() makes QtTest skip the test functions, so none of them has to
        // check m_server.
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    }
    void cleanupTestCase() { m_server.reset(); }
    // Runs before each data row, so the engine is chosen before the test body constructs its
    // fixture; cleanup() takes the choice back, so no row inherits the previous one's server.
    void init() { RecordScreenFixture::setDefaultServer(pgtest::engineOfRow(*m_server)); }
    void cleanup() { RecordScreenFixture::setDefaultServer(QString()); }
    void paging_data();
    void paging();
    void entryDateRestrictsToOneDay();
    void leftSideConditionMatchesTypedValuesAsLiterals_data();
    void leftSideConditionMatchesTypedValuesAsLiterals();
    void checkLeftTogglesTheEntryPickersAndResetTicksThem();
    void pagedSelectStatements_data();
    void pagedSelectStatements();
    void listCondition_data();
    void listCondition();
};

void TestRecordList::paging_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rows");
    // Page size 5: no rows, exactly one page, one row over, three pages.
    QTest::newRow("zjtt none") << "zjtt" << 0;
    QTest::newRow("zjyx one full page") << "zjyx" << 5;
    QTest::newRow("zjcs one over") << "zjcs" << 6;
    QTest::newRow("zjry three pages") << "zjry" << 13;
}

void TestRecordList::paging()
{
    QFETCH(QString, table);
    QFETCH(int, rows);
    const int pageSize = 5;
    RecordScreenFixture f(table, pageSize);
    f.insertRows(rows);
    f.button(QStringLiteral("BtnQuery"))->click();
    // Division rounded up: 13 rows give (13+4)/5 = 3 pages, 6 give 2, 5 give 1 and 0 give 0. An
    // empty list therefore has last page 0 while its current page is still 1.
    const int pages = (rows + pageSize - 1) / pageSize;
    QCOMPARE(f.frame()->LastPage(), pages);
    QCOMPARE(f.frame()->CurrentPage(), 1);
    QCOMPARE(buttonsText(pagingButtons(f)), pages > 1 ? QStringLiteral("--NL") : QStringLiteral("----"));

    // Walk forward with ">" and check every page: newest first, numbered through the whole list.
    QStringList seen;
    // qMax keeps one pass for the empty list, so its page number and its zero items are checked
    // too.
    for (int page = 1; page <= qMax(1, pages); ++page) {
        if (page > 1)
            f.find<QToolButton>(QStringLiteral("GoPageNext"))->click();
        QCOMPARE(f.frame()->CurrentPage(), page);
        // The last page holds the remainder: with 13 rows, page 3 expects min(5, 13-10) = 3 items.
        const int onPage = qMin(pageSize, rows - (page - 1) * pageSize);
        QCOMPARE(f.list()->topLevelItemCount(), qMax(0, onPage));
        for (int i = 0; i < onPage; ++i) {
            // Column 1 is the running number over all pages, not within the page: the first item
            // of page 2 is number 6.
            QCOMPARE(f.list()->topLevelItem(i)->text(1), QString::number((page - 1) * pageSize + i + 1));
            // The suffix counts down as the row number counts up. With 13 rows the first item is
            // 记录13, and the third item of page 3 is 13-10-2 = 1, the oldest.
            QCOMPARE(f.list()->topLevelItem(i)->text(5),
                     QStringLiteral("记录") + QString::number(rows - (page - 1) * pageSize - i));
            QCOMPARE(f.list()->topLevelItem(i)->text(2), QStringLiteral("北京市"));
        }
        seen << f.listColumn(0);
    }
    // The total and the number of distinct values in column 0 must both equal the rows inserted.
    // Together they show that no record is repeated or lost where one page ends and the next
    // begins.
    QCOMPARE(seen.size(), rows);
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), rows);
    // With fewer than two pages the buttons were already seen to be all disabled, so there is
    // nothing to jump to.
    if (pages < 2)
        return;
    QCOMPARE(buttonsText(pagingButtons(f)), QStringLiteral("FP--"));
    f.find<QToolButton>(QStringLiteral("GoPageFirst"))->click();
    QCOMPARE(f.frame()->CurrentPage(), 1);
    f.find<QToolButton>(QStringLiteral("GoPageLast"))->click();
    QCOMPARE(f.frame()->CurrentPage(), pages);
    QCOMPARE(f.list()->topLevelItem(0)->text(1), QString::number((pages - 1) * pageSize + 1));
    f.find<QToolButton>(QStringLiteral("GoPagePrev"))->click();
    QCOMPARE(f.frame()->CurrentPage(), pages - 1);
    // Going back from the last of three pages lands in the middle, where all four buttons work;
    // with two pages it lands on page 1, where only the forward ones do.
    QCOMPARE(buttonsText(pagingButtons(f)), pages > 2 ? QStringLiteral("FPNL") : QStringLiteral("--NL"));
}

void TestRecordList::entryDateRestrictsToOneDay()
{
    RecordScreenFixture f(QStringLiteral("zjtt"));
    f.insertRows(2, QStringLiteral("早"), QStringLiteral("2026-03-04"));
    f.insertRows(3, QStringLiteral("晚"), QStringLiteral("2026-03-05"));
    // A record inserted without a date still counts among the six, as the clear picker adds no
    // condition.
    f.insertRows(1, QStringLiteral("无日期"));
    f.button(QStringLiteral("BtnQuery"))->click();
    QCOMPARE(f.list()->topLevelItemCount(), 6);
    auto *day = f.find<TDatePicker>(QStringLiteral("RecordDate"));
    QVERIFY(!day->checked());
    // Setting the day ticks the picker; the entry panel does not count while CheckLeft is clear.
    day->setDate(QDate(2026, 3, 4));
    QVERIFY(day->checked());
    // No record of 4 March has this name, so the list would come out empty if the panel were taken
    // into account.
    f.setText(QStringLiteral("EditMingcheng"), QStringLiteral("晚1"));
    f.button(QStringLiteral("BtnQuery"))->click();
    QCOMPARE(f.listColumn(5), (QStringList{QStringLiteral("早2"), QStringLiteral("早1")}));
    // Entering the screen sets the picker to today and clears it.
    f.frame()->FrameEnter();
    QCOMPARE(day->date(), QDate::currentDate());
    QVERIFY(!day->checked());
    // BtnQuery is not clicked here: FrameEnter() itself brings the list back to all six records.
    QCOMPARE(f.list()->topLevelItemCount(), 6);
}

void TestRecordList::leftSideConditionMatchesTypedValuesAsLiterals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("quote") << QStringLiteral("O'Brien堂") << QStringList{QStringLiteral("O'Brien堂")};
    // Read as SQL, this text would add a condition that is true for every record, and the list
    // would hold more than the one name.
    QTest::newRow("quote that closes the literal")
        << QStringLiteral("x' or '1'='1") << QStringList{QStringLiteral("x' or '1'='1")};
    // The percent sign would be a wildcard in a LIKE pattern, and %1 would be replaced if the text
    // went through a later QString::arg().
    QTest::newRow("percent sign and placeholder") << QStringLiteral("%1 50%") << QStringList{QStringLiteral("%1 50%")};
    QTest::newRow("blanks are not trimmed") << QStringLiteral("O'Brien堂 ") << QStringList();
    QTest::newRow("no such name") << QStringLiteral("没有") << QStringList();
}

void TestRecordList::leftSideConditionMatchesTypedValuesAsLiterals()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    RecordScreenFixture f(QStringLiteral("zjyx"));
    for (const QString &name : {QStringLiteral("O'Brien堂"), QStringLiteral("x' or '1'='1"), QStringLiteral("%1 50%"),
                                QStringLiteral("其他")})
        f.insertRow({{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
                     {QStringLiteral("sheng"), QStringLiteral("北京市")},
                     {QStringLiteral("yxmc"), name}});
    // A fifth record with the very name typed, but another jiaobie and no sheng. It must stay out
    // while the panel counts, which shows that the terms are joined with "and".
    f.insertRow({{QStringLiteral("jiaobie"), QStringLiteral("道教")}, {QStringLiteral("yxmc"), typed}});
    f.find<QCheckBox>(QStringLiteral("CheckLeft"))->click();
    // Empty panel but the home region: the region pickers hold it, so only records there are listed.
    for (const QString &name : {QStringLiteral("cbShi"), QStringLiteral("cbXian")})
        f.setText(name, QString());
    f.button(QStringLiteral("BtnQuery"))->click();
    QCOMPARE(f.list()->topLevelItemCount(), 4);
    f.setText(QStringLiteral("cbJiaobie"), QStringLiteral("佛教"));
    f.setText(QStringLiteral("EditYxmc"), typed);
    f.button(QStringLiteral("BtnQuery"))->click();
    QCOMPARE(f.listColumn(5), expected.isEmpty() ? QStringList() : QStringList{expected.first().trimmed()});
    // Neither the quotes nor an empty result may raise a prompt.
    QVERIFY(f.prompts().texts().isEmpty());
    // Cleared, the box restricts nothing any more.
    f.find<QCheckBox>(QStringLiteral("CheckLeft"))->click();
    f.button(QStringLiteral("BtnQuery"))->click();
    // The name and 佛教 are still in the panel, yet all five records are listed, including the one
    // from 道教.
    QCOMPARE(f.list()->topLevelItemCount(), 5);
}

void TestRecordList::checkLeftTogglesTheEntryPickersAndResetTicksThem()
{
    RecordScreenFixture f(QStringLiteral("zjcs"));
    const QDate today = QDate::currentDate();
    // Both records have today's pzslsj and differ only in djsj, so the djsj condition alone must
    // tell them apart after the reset.
    f.insertRow({{QStringLiteral("csmc"), QStringLiteral("今天登记")}, {QStringLiteral("djsj"), shortdate::format(today)},
                 {QStringLiteral("pzslsj"), shortdate::format(today)}});
    f.insertRow({{QStringLiteral("csmc"), QStringLiteral("早年登记")}, {QStringLiteral("djsj"), QStringLiteral("1990-01-01")},
                 {QStringLiteral("pzslsj"), shortdate::format(today)}});
    auto *check = f.find<QCheckBox>(QStringLiteral("CheckLeft"));
    QList<TDatePicker *> pickers;
    for (const QString &name : f.def().entryDatePickers)
        pickers << f.find<TDatePicker>(name);
    // While CheckLeft is clear the pickers show no checkbox and report themselves as checked.
    for (TDatePicker *p : pickers)
        QVERIFY(!p->showCheckbox() && p->checked());

    // Ticking CheckLeft gives the pickers a checkbox and clears it, so no entry date restricts the
    // query until one is set.
    check->click();
    for (TDatePicker *p : pickers)
        QVERIFY(p->showCheckbox() && !p->checked());
    // The records have no region, so any value left in these boxes would exclude both.
    for (const QString &name : {QStringLiteral("cbSheng"), QStringLiteral("cbShi"), QStringLiteral("cbXian")})
        f.setText(name, QString());
    f.button(QStringLiteral("BtnQuery"))->click();
    QCOMPARE(f.list()->topLevelItemCount(), 2);
    // A reset sets the entry pickers to today, which ticks them: the list holds what was registered today.
    f.button(QStringLiteral("BtnReset"))->click();
    for (TDatePicker *p : pickers)
        QVERIFY(p->checked());
    // Emptied again so that no region present after the reset can hide the records.
    for (const QString &name : {QStringLiteral("cbSheng"), QStringLiteral("cbShi"), QStringLiteral("cbXian")})
        f.setText(name, QString());
    f.button(QStringLiteral("BtnQuery"))->click();
    QCOMPARE(f.listColumn(5), QStringList{QStringLiteral("今天登记")});

    check->click();
    for (TDatePicker *p : pickers)
        QVERIFY(!p->showCheckbox());
}

void TestRecordList::pagedSelectStatements_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("expected");
    // A condition starts with " and" because it is appended to "where 1=1"; an empty one then
    // still leaves a valid statement.
    const QString cond = QStringLiteral(" and datediff('d',record_date,'2026-12-21')=0 and jiaobie='佛教'");
    QTest::newRow("page 1") << 1 << cond
                            << QStringLiteral("select top 30 id,sheng,shi,xian,mingcheng from zjtt where 1=1") + cond +
                                   QStringLiteral(" order by id desc");
    // Page 3 skips (3-1)*30 = 60 records: the inner select takes the 60 newest ids, and the page
    // starts below the smallest of them. The condition stands in both selects, inside so that only
    // matching records are skipped, outside so that only matching ones are listed.
    QTest::newRow("page 3") << 3 << cond
                            << QStringLiteral("select top 30 id,sheng,shi,xian,mingcheng from zjtt where id<(select "
                                              "min(tmpcol) from (select top 60 id as tmpcol from zjtt where 1=1") +
                                   cond + QStringLiteral(" order by id desc))") + cond +
                                   QStringLiteral(" order by id desc");
    QTest::newRow("page 3 unrestricted")
        << 3 << QString()
        << QStringLiteral("select top 30 id,sheng,shi,xian,mingcheng from zjtt where id<(select min(tmpcol) from "
                          "(select top 60 id as tmpcol from zjtt where 1=1 order by id desc)) order by id desc");
}

void TestRecordList::pagedSelectStatements()
{
    QFETCH(int, page);
    QFETCH(QString, condition);
    QFETCH(QString, expected);
    RecordScreenFixture f(QStringLiteral("zjtt"));
    // 61 records at 30 a page make 30+30+1, the smallest number that needs a third page.
    f.insertRows(61, QStringLiteral("记录"), QStringLiteral("2026-12-21"));
    TPubDB &db = *f.shared().PubDB;
    // Starts at a value no count can give, so the check below fails if BuildPagedSelect() leaves
    // it unset.
    int pageCount = -1;
    const QString statement =
        BuildPagedSelect(db, QStringLiteral("zjtt"), QStringLiteral("id"), 30, page, QStringLiteral("desc"), condition,
                         {QStringLiteral("id"), QStringLiteral("sheng"), QStringLiteral("shi"), QStringLiteral("xian"),
                          QStringLiteral("mingcheng")},
                         pageCount);
    QCOMPARE(statement, expected);
    // BuildPagedSelect() leaves its count statement in db.Sql while returning the page statement.
    // This check must come before db.Sql is overwritten below.
    QCOMPARE(db.Sql, QStringLiteral("select count(id) as num from zjtt where 1=1") + condition);
    QCOMPARE(pageCount, 3);
    // The statement pages: page 3 holds the oldest record alone.
    db.Sql = statement;
    db.OpenSql(1);
    QCOMPARE(db.Query(1).RecordCount(), page == 3 ? 1 : 30);
    db.Query(1).Close();
}

void TestRecordList::listCondition_data()
{
    QTest::addColumn<bool>("byDate");
    QTest::addColumn<bool>("byLeft");
    QTest::addColumn<QString>("expected");
    const QString today = shortdate::format(QDate::currentDate());
    // Xian, Sheng and Shi are not typed by the test; they come from what the panel already holds.
    // The quote in the typed name is doubled.
    const QString panel = QStringLiteral(" and Xian='东城区' and Mingcheng='王''家' and Sheng='北京市' and Shi='市辖区'"
                                         " and Jiaobie='道教'");
    QTest::newRow("nothing") << false << false << QString();
    const QString tomorrow = shortdate::format(QDate::currentDate().addDays(1));
    // A day is written as a half-open range, from the day itself up to but not including the next,
    // followed by a datediff term for the same day.
    const QString byDate = QStringLiteral(" and record_date>='2001-02-03' and record_date<'2001-02-04' and "
                                          "datediff('d',record_date,'2001-02-03')=0");
    // The two-argument arg() fills both places of %1 with today and %2 with tomorrow in one pass.
    const QString byPicker =
        QStringLiteral(" and Djsj>='%1' and Djsj<'%2' and datediff('d',Djsj,'%1')=0").arg(today, tomorrow);
    QTest::newRow("date") << true << false << byDate;
    // The panel's terms come in its order; the entry picker is ticked, EditId never counts.
    QTest::newRow("panel") << false << true << panel + byPicker;
    QTest::newRow("both") << true << true << byDate + panel + byPicker;
}

void TestRecordList::listCondition()
{
    QFETCH(bool, byDate);
    QFETCH(bool, byLeft);
    QFETCH(QString, expected);
    RecordScreenFixture f(QStringLiteral("zjtt"));
    auto *day = f.find<TDatePicker>(QStringLiteral("RecordDate"));
    day->setDate(QDate(2001, 2, 3));
    // Must follow setDate(), which ticks the picker by itself; the other way round, the rows
    // without a date would get a date term.
    day->setChecked(byDate);
    auto *check = f.find<QCheckBox>(QStringLiteral("CheckLeft"));
    // Unlike click(), setChecked() emits no clicked signal. The expected Djsj term needs the entry
    // picker to be still ticked at this point, whereas a click() on CheckLeft clears the pickers
    // in the zjcs test.
    check->setChecked(byLeft);
    f.setText(QStringLiteral("EditMingcheng"), QStringLiteral("王'家"));
    f.setText(QStringLiteral("cbJiaobie"), QStringLiteral("道教"));
    f.setText(QStringLiteral("EditId"), QStringLiteral("7"));
    // The panel is filled in for every row, so the "nothing" and "date" rows also show that its
    // values are ignored while CheckLeft is clear.
    QCOMPARE(BuildListCondition(day, check, f.panelEntry()), expected);
}

QTEST_MAIN(TestRecordList)
#include "test_record_list.moc"
