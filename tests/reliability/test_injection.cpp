// Hostile texts in every kind of input — each entry control of the record screens, the list condition, the
// settings, and the values and column names of an import file — are stored and read back verbatim or refused with
// a clear message; no statement ever does anything but what the program meant.
#include "RecordScreenFixture.h"

#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "exchange/DataFile.h"
#include "exchange/ExchangeProgress.h"
#include "platform/AppError.h"
#include "platform/Codec.h"
#include "settings/TRSettings.h"

#include <QCheckBox>
#include <QtTest>

namespace {

// Built from a QChar because a plain C string would end at the NUL; "a" + kNul + "b" has three
// characters.
const QString kNul = QString(QChar(0));

// No text begins or ends with a blank, since a new record's texts are trimmed and would not
// compare equal. None contains "||" either, which would split the value in an import file. The
// last one is 3001 characters long, with its quote at the very end.
QStringList hostileTexts()
{
    return {QStringLiteral("O'Brien"),
            QStringLiteral("''"),
            QStringLiteral("'; drop table zjry; --"),
            QStringLiteral("' or '1'='1"),
            QStringLiteral("x') ; delete from zjtt; select ('"),
            QStringLiteral("a") + kNul + QStringLiteral("b"),
            QStringLiteral("[FieldName],[FieldValue]"),
            QStringLiteral("\"双引号\" [方括号] %s %0:s %1:d"),
            QStringLiteral("select top 1 * from xzqh"),
            QString(3000, QChar(0x6C49)) + QStringLiteral("'")};
}

class SilentProgress : public ExchangeProgress
{
};

} // namespace

// The texts go in by three ways: the record screens, the settings file and an import file. Each
// way is checked by reading the value back, and for the database also by counting its tables
// before and after, so that a statement smuggled in by a text would show even where the value
// itself looks right.
class TestInjection : public QObject
{
    Q_OBJECT

    static int tableCount(TPubDB &db)
    {
        db.Sql = QStringLiteral("select count(*) as n from sqlite_master where type='table'");
        db.OpenSql(1);
        const int n = db.Query(1).AsString(QStringLiteral("n")).toInt();
        // Closing frees query 1, which the tests open again for their own reading.
        db.Query(1).Close();
        return n;
    }

private slots:
    void recordScreens_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("hostile");
        // The counter starts again for each table, so the ten texts give the rows zjtt-0 to zjtt-9
        // and likewise for the others, 40 in all. The texts themselves would make poor row names.
        for (const char *t : {"zjtt", "zjyx", "zjcs", "zjry"}) {
            int n = 0;
            for (const QString &h : hostileTexts())
                QTest::addRow("%s-%d", t, n++) << QString::fromLatin1(t) << h;
        }
    }
    void recordScreens()
    {
        QFETCH(QString, table);
        QFETCH(QString, hostile);
        RecordScreenFixture f(table);
        TPubDB &db = *f.shared().PubDB;
        const int tablesBefore = tableCount(db);
        // Valid values go in first so that the dates, which the loop below leaves alone, pass the
        // checks of the save.
        f.fillValid(f.key(1));
        QStringList columns;
        for (const ColumnDef &c : f.def().columns) {
            if (c.kind == ControlKind::None || c.kind == ControlKind::Date)
                continue;
            f.setText(c.controlName(), hostile);
            columns << c.name;
        }
        // Messages from filling in the screen are dropped, so the comparison sees only what the
        // save reports.
        f.prompts().clear();
        f.button(QStringLiteral("BtnSave"))->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("保存成功！")});
        const QList<QStringList> stored = f.rows(columns);
        QCOMPARE(stored.size(), 1);
        for (int i = 0; i < columns.size(); ++i)
            QVERIFY2(stored.first().at(i) == hostile, qPrintable(columns.at(i)));
        QCOMPARE(tableCount(db), tablesBefore);

        // The same texts as list conditions find exactly that record.
        f.find<QCheckBox>(QStringLiteral("CheckLeft"))->setChecked(true);
        f.button(QStringLiteral("BtnQuery"))->click();
        QCOMPARE(f.list()->topLevelItemCount(), 1);

        // A save of changes writes them verbatim too.
        f.selectRow(0);
        // The added blank makes the new text differ from the stored one, so an update that did
        // nothing is noticed. It also shows that a saved change is not trimmed, unlike a new
        // record: "O'Brien" becomes "O'Brien " and must stay so.
        const QString changed = hostile + QStringLiteral(" ");
        for (const QString &c : columns)
            f.setText(f.def().column(c)->controlName(), changed);
        f.prompts().clear();
        f.button(QStringLiteral("BtnUpdate"))->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("保存成功！")});
        const QList<QStringList> updated = f.rows(columns);
        QCOMPARE(updated.size(), 1);
        for (int i = 0; i < columns.size(); ++i)
            QVERIFY2(updated.first().at(i) == changed, qPrintable(columns.at(i)));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("hostile");
        // A setting takes one line of the file. Quotes, brackets and semicolons can stand within
        // that line, but a break would start a new one: "省\r\nusertype=quanguo" would turn its
        // second half into a setting of its own.
        QTest::addColumn<bool>("stored");
        QTest::newRow("quote") << "O'Brien" << true;
        QTest::newRow("ini syntax") << "[xzqh] usertype=quanguo" << true;
        QTest::newRow("semicolon") << ";x=1" << true;
        QTest::newRow("line break") << "省\r\nusertype=quanguo" << false;
        QTest::newRow("lone line feed") << "省\n[client]" << false;
        QTest::newRow("NUL") << "a" + kNul + "b" << false;
    }
    void settings()
    {
        QFETCH(QString, hostile);
        QFETCH(bool, stored);
        TestProgramDir dir;
        TPubDB db;
        TRSettings s;
        // This value differs from the quanguo that two of the texts try to set, so a text that got
        // through as a key would change what is read back.
        s.usertype = QStringLiteral("xian");
        s.SaveSettings(db);
        const QByteArray before = dir.configBytes();
        s.sheng = hostile;
        s.Name = hostile;
        if (!stored) {
            QVERIFY_THROWS_EXCEPTION(AppError, s.SaveSettings(db));
            // What was written before the refused key stays; no key was added or changed by the text.
            TRSettings again;
            again.LoadSettings(db);
            QCOMPARE(again.usertype, QStringLiteral("xian"));
            // The refused value is not stored in part either: the "省" before the break must not
            // appear.
            QCOMPARE(again.sheng, QString());
            Q_UNUSED(before);
            return;
        }
        s.SaveSettings(db);
        TRSettings again;
        // A fresh object is loaded, so the comparison sees what the file holds and not what is
        // still in memory.
        again.LoadSettings(db);
        QCOMPARE(again.sheng, hostile);
        QCOMPARE(again.Name, hostile);
        QCOMPARE(again.usertype, QStringLiteral("xian"));
    }

    void importFile_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        for (const QString &h : hostileTexts())
            QTest::addRow("value %s", qPrintable(h.left(12))) << "dizhi" << h << true;
        // A column name enters the statement as a name and cannot be quoted like a value, so names
        // that match no column of the table must be refused. Matching ignores case, which is why
        // DIZHI is accepted.
        QTest::newRow("name with statement") << "dizhi) values ('x'); drop table zjtt; --" << "v" << false;
        QTest::newRow("name with quote") << "di'zhi" << "v" << false;
        QTest::newRow("name unknown") << "nosuch" << "v" << false;
        QTest::newRow("name with bracket") << "[dizhi]" << "v" << false;
        QTest::newRow("name in other case") << "DIZHI" << "v" << true;
    }
    void importFile()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        TestProgramDir dir;
        ScriptedPrompts prompts;
        TPubDB db;
        const int tablesBefore = tableCount(db);
        // The two-argument arg() fills both places in one pass, so a "%1" inside a hostile value
        // is left as it is. The header names eight columns and the row has eight values, with
        // paibie empty between two separators.
        const QString text = QStringLiteral("[table:zjtt]\r\nid||jiaobie||paibie||sheng||shi||xian||mingcheng||%1\r\n"
                                            "7||佛教||||北京市||市辖区||东城区||团体||%2\r\n[tableend:zjtt]\r\n")
                                 .arg(column, value);
        const QString file = dir.path() + QStringLiteral("in.dat");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(codec::toGbk(text));
        out.close();
        SilentProgress progress;
        getDataFromTxt(db, file, progress);
        db.Sql = QStringLiteral("select * from zjtt");
        db.OpenSql(1);
        TQuery &q = db.Query(1);
        // Query 1 holds the whole table, which starts empty, so the count is exactly the number of
        // rows the import let in.
        QCOMPARE(q.RecordCount(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(q.AsString(QStringLiteral("dizhi")), value);
        q.Close();
        QCOMPARE(tableCount(db), tablesBefore);
        if (!accepted)
            QVERIFY(!prompts.texts().isEmpty()); // the refused statement was reported
    }

    void manyRefusedRowsDoNotFloodTheOperator()
    {
        TestProgramDir dir;
        ScriptedPrompts prompts;
        TPubDB db;
        QString text = QStringLiteral("[table:zjtt]\r\nid||jiaobie||paibie||sheng||shi||xian||mingcheng||nosuch\r\n");
        // The unknown column nosuch in the header makes all 100 inserts fail. arg() replaces both
        // places with the same number, so row 7 has id 7 and the name 团体7.
        for (int i = 0; i < 100; ++i)
            text += QStringLiteral("%1||佛教||||北京市||市辖区||东城区||团体%1||v\r\n").arg(i);
        text += QStringLiteral("[tableend:zjtt]\r\n");
        const QString file = dir.path() + QStringLiteral("in.dat");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(codec::toGbk(text));
        out.close();
        SilentProgress progress;
        getDataFromTxt(db, file, progress);
        const QStringList shown = prompts.texts();
        // The first 20 refusals are shown one by one, then one line stands for the other 80, then
        // comes the result of the import: 22 messages at the indexes 0 to 21.
        QCOMPARE(shown.size(), 20 + 1 + 1);
        QVERIFY(shown.at(0).startsWith(QStringLiteral("insert into zjtt (")));
        QCOMPARE(shown.at(20), QStringLiteral("另有80条数据被拒绝，未逐条显示。"));
        QVERIFY(shown.at(21).contains(QStringLiteral("宗教团体信息采集表成功导入0条数据")));
    }
};

QTEST_MAIN(TestInjection)
#include "test_injection.moc"
