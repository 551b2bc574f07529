// The record list's search on a real database file: what each table's index finds, how the search text is read
// (several words, letter case and width, hostile texts taken literally), and that every way a record changes
// (insert, update, delete, import) is in the index at once.
#include "../exchange/ExchangeFixture.h"

#include "db/RecordTables.h"
#include "db/Search.h"
#include "exchange/DataFile.h"
#include "exchange/ExchangeProgress.h"

#include <QtTest>

namespace {

// The names (sorted) of the records of table that a search for text finds, through the list's own condition; the
// form used beside other conditions must find the same, and so must the form without the waiting rows while none
// waits.
QStringList found(TPubDB &db, const QString &table, const QString &text)
{
    const QString name = tables::byName(table).nameColumn;
    const bool waiting = search::hasWaiting(db.handle(), table);
    QStringList out[3];
    for (int form = 0; form < (waiting ? 2 : 3); ++form) {
        const bool narrowed = form == 1;
        auto c = db.openCursor(QStringLiteral("select %1 from %2 where 1=1%3%4 order by %1")
                                   .arg(name, table, narrowed ? QStringLiteral(" and id>0") : QString(),
                                        search::listCondition(table, text, narrowed, form < 2)));
        while (c->next())
            out[form] << c->text(0);
    }
    for (int form = 1; form < (waiting ? 2 : 3); ++form)
        if (out[form] != out[0]) {
            qWarning() << "form" << form << "of the search found" << out[form] << "instead of" << out[0];
            return {QStringLiteral("<the forms differ>")};
        }
    return out[0];
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<ExchangeFixture> f;

    void insertNamed(const QString &table, const QString &name, const QString &column, const QString &value)
    {
        const QString nameColumn = tables::byName(table).nameColumn;
        if (column == nameColumn)
            f->insert(table, {{nameColumn, value}});
        else
            f->insert(table, {{nameColumn, name}, {column, value}});
    }

    // The records go out to a data file, are deleted and come back by the import.
    void reimport()
    {
        ExchangeProgress quiet;
        QVERIFY(ListExportTxt(*f->db, f->path(QStringLiteral("out.dat")), quiet));
        for (const TableDef &table : tables::all())
            f->db->execOrThrow(QStringLiteral("delete * from ") + table.name);
        QVERIFY(getDataFromTxt(*f->db, f->path(QStringLiteral("out.dat")), quiet).fileRead);
    }

private slots:
    void init() { f = std::make_unique<ExchangeFixture>(); }
    void cleanup() { f.reset(); }

    // A part of the value of any searched column finds the record, whether the part has three characters or more
    // (from the index) or fewer (by the scan); a text of another column, or one that spans two columns, does not.
    void eachSearchedColumnOfEachTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        for (const TableDef &table : tables::all())
            for (const QString &column : search::searchedColumns(table.name))
                QTest::addRow("%s.%s", qPrintable(table.name), qPrintable(column)) << table.name << column;
    }
    void eachSearchedColumnOfEachTable()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QVERIFY(!search::searchedColumns(table).isEmpty());
        insertNamed(table, QStringLiteral("甲记录"), column, QStringLiteral("乙丙丁戊己庚"));
        insertNamed(table, QStringLiteral("另一条"), column, QStringLiteral("辛壬癸"));
        const QString name = column == tables::byName(table).nameColumn ? QStringLiteral("乙丙丁戊己庚")
                                                                          : QStringLiteral("甲记录");
        for (const QString &part : {QStringLiteral("丁戊己"), QStringLiteral("丙丁戊己庚"), QStringLiteral("乙丙丁戊己庚"),
                                    QStringLiteral("戊"), QStringLiteral("己庚")})
            QCOMPARE(found(*f->db, table, part), QStringList{name});
        QCOMPARE(found(*f->db, table, QStringLiteral("丁戊己庚辛")), QStringList{});
        QCOMPARE(found(*f->db, table, QStringLiteral("乙丁")), QStringList{});
        // Every piece of three is in the index, but the word is not in the record.
        QCOMPARE(found(*f->db, table, QStringLiteral("丁戊己丁戊己")), QStringList{});
        if (column != tables::byName(table).nameColumn)
            QCOMPARE(found(*f->db, table, QStringLiteral("记录乙")), QStringList{});
    }

    // A column that is not searched (religion, memo) is not found; the list of searched columns is what each table
    // has of names, ID number, addresses, telephones and certificate or registration numbers.
    void otherColumnsAreNotSearched()
    {
        f->insert(QStringLiteral("zjry"), {{"xingming", "张三"}, {"zjttrzqk", "省佛教协会理事"}, {"jiaobie", "佛教"}});
        QCOMPARE(found(*f->db, QStringLiteral("zjry"), QStringLiteral("协会理事")), QStringList{});
        QCOMPARE(found(*f->db, QStringLiteral("zjry"), QStringLiteral("佛教")), QStringList{});
        QCOMPARE(found(*f->db, QStringLiteral("zjry"), QStringLiteral("张三")), QStringList{QStringLiteral("张三")});
    }

    void searchTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        const QStringList a{QStringLiteral("释明心")}, b{QStringLiteral("王明")}, ab{QStringLiteral("王明"), QStringLiteral("释明心")},
            none;
        // Several words: each must be found, in any column of the record.
        QTest::newRow("two words, two columns") << QStringLiteral("明心 1234") << a;
        QTest::newRow("two words, one column") << QStringLiteral("释明 明心") << a;
        QTest::newRow("common word") << QStringLiteral("明") << ab;
        QTest::newRow("one word missing") << QStringLiteral("明心 5678") << none;
        QTest::newRow("blanks around and between") << QStringLiteral("  明心\t  西城区 ") << a;
        QTest::newRow("ideographic space") << QStringLiteral("明心　西城区") << a;
        QTest::newRow("only blanks: no restriction") << QStringLiteral("   ") << ab;
        // Letter case and the width of digits and letters, in the text and in the record.
        QTest::newRow("lower case finds upper") << QStringLiteral("road") << b;
        QTest::newRow("upper case finds lower") << QStringLiteral("ZHANG") << b;
        QTest::newRow("full-width digits find half-width") << QStringLiteral("１２３４") << a;
        QTest::newRow("half-width finds full-width record") << QStringLiteral("5566") << b;
        QTest::newRow("full-width letters, any case") << QStringLiteral("ｒｏａＤ") << b;
        QTest::newRow("x of an ID number") << QStringLiteral("123X") << a;
        QTest::newRow("two characters across width") << QStringLiteral("5５") << b;
    }
    void searchTexts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        f->insert(QStringLiteral("zjry"), {{"xingming", "释明心"}, {"sfzhm", "11010219801234123x"}, {"txdz", "北京市西城区"}});
        f->insert(QStringLiteral("zjry"),
                  {{"xingming", "王明"}, {"txdz", "Zhangzizhong Road 9"}, {"dianhua", "０１０－５５６６７７"}});
        f->insert(QStringLiteral("zjry"), {{"xingming", "李四"}, {"txdz", "上海市"}});
        if (text.trimmed().isEmpty())
            names << QStringLiteral("李四");
        names.sort();
        QCOMPARE(found(*f->db, QStringLiteral("zjry"), text), names);
    }

    // The fold of the search text, the fold of the triggers (a saved record) and the import's own fold agree on
    // every character they change.
    void theIndexFoldsAsTheTextIsFolded_data()
    {
        QTest::addColumn<bool>("imported");
        QTest::newRow("saved") << false;
        QTest::newRow("imported") << true;
    }
    void theIndexFoldsAsTheTextIsFolded()
    {
        QFETCH(bool, imported);
        QString all;
        for (char16_t c = 0xff01; c <= 0xff5e; ++c)
            all += QChar(c);
        all += QStringLiteral("ABCXYZabc019ÀÉ明");
        f->insert(QStringLiteral("zjyx"), {{"yxmc", all}, {"jiaobie", "佛教"}});
        if (imported) {
            reimport();
            QCOMPARE(search::indexPending(f->db->handle(), QStringLiteral("zjyx"), 1000), 1);
        }
        auto c = f->db->openCursor(QStringLiteral("select folded from zjyx_search"));
        QVERIFY(c->next());
        // The other columns follow, each after the separator.
        QCOMPARE(c->text(0), search::fold(all) + QString(3, QChar(0x1f)));
        QVERIFY(!c->next());
        QVERIFY(search::fold(all).contains(QStringLiteral("0123456789")));
        QVERIFY(search::fold(all).contains(QStringLiteral("abcdefghijklmnopqrstuvwxyz")));
    }

    // Quotes, LIKE wildcards and the index's own query syntax are looked for as they are typed.
    void hostileTextsAreLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        const QString quoteName = QStringLiteral("O'Neil \"Jr\" 100%_x");
        QTest::newRow("single quote") << QStringLiteral("O'Neil") << QStringList{quoteName};
        QTest::newRow("lone single quote") << QStringLiteral("'") << QStringList{quoteName};
        QTest::newRow("double quotes") << QStringLiteral("\"Jr\"") << QStringList{quoteName};
        QTest::newRow("lone double quote") << QStringLiteral("\"") << QStringList{quoteName};
        QTest::newRow("percent") << QStringLiteral("%") << QStringList{quoteName};
        QTest::newRow("percent underscore") << QStringLiteral("0%_") << QStringList{quoteName};
        QTest::newRow("underscore is no wildcard") << QStringLiteral("a_b") << QStringList{};
        QTest::newRow("star") << QStringLiteral("明*") << QStringList{QStringLiteral("明* NEAR OR")};
        QTest::newRow("prefix star finds nothing more") << QStringLiteral("明心*") << QStringList{};
        QTest::newRow("NEAR and OR") << QStringLiteral("NEAR OR") << QStringList{QStringLiteral("明* NEAR OR")};
        QTest::newRow("OR alone is a word") << QStringLiteral("OR") << QStringList{QStringLiteral("明* NEAR OR")};
        QTest::newRow("query syntax") << QStringLiteral("folded:明 AND (x)") << QStringList{};
        QTest::newRow("statement text") << QStringLiteral("') or 1=1 --") << QStringList{};
        QTest::newRow("place markers") << QStringLiteral("%1") << QStringList{};
    }
    void hostileTextsAreLiteral()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        f->insert(QStringLiteral("zjcs"), {{"csmc", "O'Neil \"Jr\" 100%_x"}});
        f->insert(QStringLiteral("zjcs"), {{"csmc", "明* NEAR OR"}});
        f->insert(QStringLiteral("zjcs"), {{"csmc", "明心寺"}, {"dizhi", "aXb"}});
        names.sort();
        QCOMPARE(found(*f->db, QStringLiteral("zjcs"), text), names);
    }

    // Every change of a record reaches the index in the same statement.
    void changesReachTheIndexAtOnce()
    {
        const QString zjry = QStringLiteral("zjry");
        f->insert(zjry, {{"xingming", "赵一"}, {"sfzhm", "110102198001011234"}});
        QCOMPARE(found(*f->db, zjry, QStringLiteral("0101123")), QStringList{QStringLiteral("赵一")});
        f->db->execOrThrow(QStringLiteral("update zjry set sfzhm='110102199902025678', txdz='ＡＢ路' where xingming='赵一'"));
        QCOMPARE(found(*f->db, zjry, QStringLiteral("0101123")), QStringList{});
        QCOMPARE(found(*f->db, zjry, QStringLiteral("0202567")), QStringList{QStringLiteral("赵一")});
        QCOMPARE(found(*f->db, zjry, QStringLiteral("ab路")), QStringList{QStringLiteral("赵一")});
        // A change of a column that is not searched leaves the row found as before.
        f->db->execOrThrow(QStringLiteral("update zjry set jiaobie='道教'"));
        QCOMPARE(found(*f->db, zjry, QStringLiteral("ab路")), QStringList{QStringLiteral("赵一")});
        f->db->execOrThrow(QStringLiteral("delete * from zjry where xingming='赵一'"));
        QCOMPARE(found(*f->db, zjry, QStringLiteral("0202567")), QStringList{});
        QCOMPARE(found(*f->db, zjry, QStringLiteral("路")), QStringList{});
        auto c = f->db->openCursor(QStringLiteral("select count(*) from zjry_search"));
        QVERIFY(c->next());
        QCOMPARE(c->value(0).toInt(), 0);
    }

    // An import's rows wait for the index and are found meanwhile by their texts, with words of every length;
    // one changed while it waits is found by its new text only, one deleted waits no more; once caught up, a
    // few rows at a time, every row is found from the index and none waits.
    void importedRowsAreFoundBeforeAndAfterTheIndexTakesThem()
    {
        const QString zjcs = QStringLiteral("zjcs"), zjry = QStringLiteral("zjry");
        f->insert(zjcs, {{"jiaobie", "佛教"}, {"paibie", "汉传佛教"}, {"sheng", "北京市"}, {"shi", "北京市"},
                         {"xian", "西城区"}, {"csmc", "广济寺"}, {"dizhi", "阜成门内大街２５号"}});
        f->insert(zjcs, {{"jiaobie", "佛教"}, {"csmc", "法源寺"}, {"dizhi", "教子胡同"}});
        f->insert(zjcs, {{"jiaobie", "佛教"}, {"csmc", "白塔寺"}, {"dizhi", "阜成门内大街171号"}});
        f->insert(zjry, {{"jiaobie", "佛教"}, {"xingming", "释演觉"}, {"sfzhm", "11010219650203301X"}});
        reimport();
        const auto pending = [&](const QString &table) { return f->count(search::pendingTable(table)); };
        QCOMPARE(pending(zjcs), 3);
        QCOMPARE(pending(zjry), 1);
        QCOMPARE(f->count(QStringLiteral("zjcs_search")), 0);
        const QStringList both{QStringLiteral("广济寺"), QStringLiteral("白塔寺")};
        const auto everyWay = [&] {
            QCOMPARE(found(*f->db, zjcs, QStringLiteral("内大街")), both);
            QCOMPARE(found(*f->db, zjcs, QStringLiteral("内大街25")), QStringList{QStringLiteral("广济寺")});
            QCOMPARE(found(*f->db, zjcs, QStringLiteral("阜 1")), QStringList{QStringLiteral("白塔寺")});
            QCOMPARE(found(*f->db, zjry, QStringLiteral("0203301x")), QStringList{QStringLiteral("释演觉")});
            QCOMPARE(found(*f->db, zjry, QStringLiteral("X")), QStringList{QStringLiteral("释演觉")});
        };
        everyWay();
        f->db->execOrThrow(QStringLiteral("update zjcs set dizhi='法源寺前街' where csmc='法源寺'"));
        QCOMPARE(found(*f->db, zjcs, QStringLiteral("教子胡")), QStringList{});
        QCOMPARE(found(*f->db, zjcs, QStringLiteral("寺前街")), QStringList{QStringLiteral("法源寺")});
        QCOMPARE(pending(zjcs), 2);
        f->insert(zjcs, {{"jiaobie", "佛教"}, {"csmc", "雍和宫"}, {"dizhi", "雍和宫大街"}});
        f->insert(zjcs, {{"jiaobie", "佛教"}, {"csmc", "卧佛寺"}, {"dizhi", "香山"}});
        f->db->execOrThrow(QStringLiteral("delete * from zjcs where csmc='卧佛寺'"));
        QCOMPARE(pending(zjcs), 2);
        for (int left = 2; left > 0; --left) {
            f->db->beginBatch();
            QCOMPARE(search::indexPending(f->db->handle(), zjcs, 1), 1);
            f->db->commitBatch();
            QCOMPARE(pending(zjcs), left - 1);
            everyWay();
        }
        QCOMPARE(search::indexPending(f->db->handle(), zjcs, 100), 0);
        // A row marked waiting that the index holds already is passed over, and waits no more.
        f->db->execOrThrow(QStringLiteral("insert into zjcs_search_pending (id) select min(id) from zjcs"));
        QCOMPARE(search::indexPending(f->db->handle(), zjcs, 100), 0);
        QCOMPARE(pending(zjcs), 0);
        QCOMPARE(search::indexPending(f->db->handle(), zjry, 100), 1);
        everyWay();
        QCOMPARE(found(*f->db, zjcs, QStringLiteral("雍和宫")), QStringList{QStringLiteral("雍和宫")});
        QCOMPARE(f->count(QStringLiteral("zjcs_search")), 4);
        f->db->execOrThrow(QStringLiteral("delete * from zjcs where csmc='广济寺'"));
        QCOMPARE(found(*f->db, zjcs, QStringLiteral("内大街")), QStringList{QStringLiteral("白塔寺")});
        QCOMPARE(f->count(QStringLiteral("zjcs_search")), 3);
    }
};

QTEST_GUILESS_MAIN(TestSearch)
#include "test_search.moc"
