// The Jet-to-SQLite translation as text: where "top" goes, what becomes a parameter, and that nothing inside a
// literal is ever rewritten.
#include "db/JetDialect.h"
#include "platform/AppError.h"

#include <QtTest>

// Each table of rows pairs a Jet statement with the exact text and the ordered parameters it must
// turn into, once for the embedded engine and once for the server. The comparison is on text alone
// and no database is opened, so a change of spacing in the translator's output fails a row even if
// the SQL means the same.
class TestJetDialect : public QObject
{
    Q_OBJECT
private slots:
    void translates_data()
    {
        QTest::addColumn<QString>("jet");
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QStringList>("params");
        QTest::newRow("top at the end") << "select top 30 id from zjry where 1=1 order by id desc"
                                        << "select id from zjry where 1=1 order by id desc limit 30" << QStringList{};
        // Each limit must land at the end of its own select, the inner one before its closing
        // parenthesis. With ids 100 down to 1, the inner select takes 100-41, min gives 41, and
        // the outer one returns 40-11, the third page of 30. A limit put at the wrong level would
        // return another page.
        QTest::newRow("top in sub-select and derived table")
            << "select top 30 id from zjtt where id < (select min(tmpcol) from (select top 60 id as tmpcol from zjtt "
               "where 1=1 order by id desc)) and 1=1 order by id desc"
            << "select id from zjtt where id < (select min(tmpcol) from (select id as tmpcol from zjtt where 1=1 "
               "order by id desc limit 60)) and 1=1 order by id desc limit 30"
            << QStringList{};
        // The doubled quote is undone in the parameter, which holds O'Brien with one quote. Text
        // in double quotes counts as a literal too, not as a column name.
        QTest::newRow("literals become parameters")
            << "select * from zjtt where mingcheng='O''Brien' and sheng=\"x\""
            << "select * from zjtt where mingcheng=? and sheng=?" << QStringList{"O'Brien", "x"};
        QTest::newRow("delete star") << "delete * from zjry" << "delete from zjry" << QStringList{};
        // A plus next to a text literal means joining and becomes ||. In SQLite a plus would add
        // the two texts as numbers.
        QTest::newRow("text join") << "update zjtt set dizhi=dizhi+'号' where id=1"
                                   << "update zjtt set dizhi=dizhi||? where id=1" << QStringList{"号"};
        QTest::newRow("numeric plus kept") << "select id+1 from zjtt" << "select id+1 from zjtt" << QStringList{};
        QTest::newRow("markers and keywords inside literals")
            << "insert into zjtt (mingcheng) values ('select top 5 delete * from [FieldName] -- ;')"
            << "insert into zjtt (mingcheng) values (?)" << QStringList{"select top 5 delete * from [FieldName] -- ;"};
    }
    void translates()
    {
        QFETCH(QString, jet);
        QFETCH(QString, sqlite);
        QFETCH(QStringList, params);
        const JetStatement s = jet::translate(jet);
        QCOMPARE(s.sql, sqlite);
        // Parameters are bound by position, so their order must follow the question marks from
        // left to right.
        QCOMPARE(QStringList(s.params.begin(), s.params.end()), params);
    }

    // The same statements for the office server: numbered parameters, case-blind text comparisons, named derived
    // tables; the rest as for the embedded database.
    void translatesForTheServer_data()
    {
        QTest::addColumn<QString>("jet");
        QTest::addColumn<QString>("postgres");
        QTest::addColumn<QStringList>("params");
        // The same literal used twice gets two numbers and two entries, not one shared $1. Only
        // the derived table in the from clause is given a name; the sub-select compared with id
        // gets none.
        QTest::newRow("list page after the first")
            << "select top 30 id,mingcheng from zjtt where id<(select min(tmpcol) from (select top 60 id as tmpcol "
               "from zjtt where 1=1 and jiaobie='佛教' order by id desc)) and jiaobie='佛教' order by id desc"
            << "select id,mingcheng from zjtt where id<(select min(tmpcol) from (select id as tmpcol from zjtt "
               "where 1=1 and fold_case(jiaobie)=fold_case($1) order by id desc limit 60) as derived1) and "
               "fold_case(jiaobie)=fold_case($2) order by id desc limit 30"
            << QStringList{"佛教", "佛教"};
        // Both sides are folded whichever side the literal is on, and the table qualifier stays
        // inside the call.
        QTest::newRow("literal on the left, qualified column")
            << "select * from zjry where 'Ab'=zjry.xingming" << "select * from zjry where fold_case($1)=fold_case(zjry.xingming)"
            << QStringList{"Ab"};
        // An equals sign in the set list assigns and one after where compares. Folding the first
        // kind would alter the stored text.
        QTest::newRow("assignments keep their case, the condition not")
            << "update zjtt set mingcheng='Ab',dizhi=dizhi+'号' where mingcheng='ab'"
            << "update zjtt set mingcheng=$1,dizhi=dizhi||$2 where fold_case(mingcheng)=fold_case($3)"
            << QStringList{"Ab", "号", "ab"};
        // Only an equality between a column and a text literal is folded. The >= comparison, the
        // arguments of datediff and the comparisons with numbers stay as they are, though their
        // text literals still become parameters.
        QTest::newRow("day term, id and numbers untouched")
            << "select * from zjry where id=5 and 1=1 and record_date>='2026-12-01' and "
               "datediff('d',record_date,'2026-12-01')=0"
            << "select * from zjry where id=5 and 1=1 and record_date>=$1 and datediff($2,record_date,$3)=0"
            << QStringList{"2026-12-01", "d", "2026-12-01"};
        QTest::newRow("named derived table kept")
            << "select count(*) from (select top 5 id from zjry) as t"
            << "select count(*) from (select id from zjry limit 5) as t" << QStringList{};
        QTest::newRow("bracketed name") << "select [xingming] from zjry where [xingming]='x'"
                                        << "select \"xingming\" from zjry where \"xingming\"=$1" << QStringList{"x"};
        // The equals sign inside 'a=b' belongs to the value and must not be taken for a
        // comparison.
        QTest::newRow("insert and delete")
            << "insert into zjry (xingming,sheng) values ('a=b','x')" << "insert into zjry (xingming,sheng) values ($1,$2)"
            << QStringList{"a=b", "x"};
    }
    void translatesForTheServer()
    {
        QFETCH(QString, jet);
        QFETCH(QString, postgres);
        QFETCH(QStringList, params);
        const JetStatement s = jet::translate(jet, jet::Engine::Postgres);
        QCOMPARE(s.sql, postgres);
        QCOMPARE(QStringList(s.params.begin(), s.params.end()), params);
    }

    // paramColumns runs parallel to params, with a null string where a parameter is not the whole
    // value assigned to a column.
    void knowsTheColumnOfEachAssignedValue()
    {
        const JetStatement ins = jet::translate("insert into zjry (xingming,csny,txdz) values ('a','2001-1-1',null)");
        QCOMPARE(ins.targetTable, QStringLiteral("zjry"));
        // The null is no literal and makes no parameter, so txdz has no entry. The extra
        // parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(ins.paramColumns, (QStringList{"xingming", "csny"}));
        const JetStatement upd =
            jet::translate("update zjry set xingming='a',csny='2001-1-1',txdz=txdz+'x' where sfzhm='1'");
        // Four literals give four entries. The 'x' is only a part of the new txdz and the '1'
        // belongs to the condition, so both have no column.
        QCOMPARE(upd.paramColumns, (QStringList{"xingming", "csny", QString(), QString()}));
    }

    void rejectsBrokenText_data()
    {
        QTest::addColumn<QString>("jet");
        QTest::newRow("open literal") << "select * from zjry where xingming='abc";
        QTest::newRow("unbalanced") << "select * from (select id from zjry";
        QTest::newRow("extra close") << "select * from zjry)";
        QTest::newRow("top without number") << "select top x id from zjry";
    }
    void rejectsBrokenText()
    {
        QFETCH(QString, jet);
        // Broken text must be refused by the translator itself, with AppError; another exception
        // type, or a normal return, fails the row.
        QVERIFY_THROWS_EXCEPTION(AppError, jet::translate(jet));
    }

    void quotedDoublesQuotes()
    {
        // Each quote is doubled on its own: the single one becomes two, the pair becomes four, and
        // one more is put at either end.
        QCOMPARE(jet::quoted("a'b''c"), QStringLiteral("'a''b''''c'"));
        // The way back: translating a quoted text must return the original as one parameter, even
        // when it starts with a quote and contains a semicolon and a comment mark.
        const JetStatement s = jet::translate("select 1 where x=" + jet::quoted("'; drop table zjry; --"));
        // QCOMPARE leaves the function on failure, so params[0] below is not read from an empty
        // list.
        QCOMPARE(s.params.size(), size_t(1));
        QCOMPARE(s.params[0], QStringLiteral("'; drop table zjry; --"));
    }
};

QTEST_GUILESS_MAIN(TestJetDialect)
#include "test_jet_dialect.moc"
