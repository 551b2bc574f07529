// The statements that run most, on the database file the program ships, must be answered from an index. The record
// list's count and page statements of every table, unrestricted and with the conditions an operator sets (the name
// in the list, the entry date): a plan that walks a table's records would read a national office's whole table
// (300 MB of clergy) on every click. The duplicate tests of the import and of the entry screens: exactly one search
// of the table's identity index.
#include "TestProgramDir.h"

#include "db/JetDialect.h"
#include "db/RecordTables.h"
#include "db/Search.h"
#include "db/TPubDB.h"
#include "exchange/ImportRules.h"
#include "screens/ListQuery.h"

#include <QtTest>

#include <sqlite3.h>

namespace {

// The engine's plan of a Jet statement, one line per step, as the SQLite shell's "explain query plan" shows it.
QStringList planOf(TPubDB &db, const QString &jetSql)
{
    const QByteArray sql = "explain query plan " + jet::translate(jetSql).sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    QStringList plan;
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db.handle()))};
    while (sqlite3_step(stmt) == SQLITE_ROW)
        plan << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    return plan;
}

// The engine's plan of a statement in its own dialect.
QStringList enginePlanOf(TPubDB &db, const QString &sql)
{
    const QByteArray text = "explain query plan " + sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    QStringList plan;
    if (sqlite3_prepare_v2(db.handle(), text.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db.handle()))};
    while (sqlite3_step(stmt) == SQLITE_ROW)
        plan << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    return plan;
}

// A step that visits every record of the table: a scan of the table itself, or of an index that is not covering.
QStringList tableWalks(const QStringList &plan, const QString &table)
{
    QStringList walks;
    for (const QString &step : plan)
        if (step == QStringLiteral("SCAN ") + table || step.startsWith(QStringLiteral("SCAN %1 USING INDEX").arg(table)))
            walks << step;
    return walks;
}

} // namespace

class TestListPlans : public QObject
{
    Q_OBJECT

private slots:
    void listStatementsUseAnIndex_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("page");
        for (const TableDef &t : tables::all()) {
            const QByteArray name = t.name.toLatin1();
            const QString byName = QStringLiteral(" and %1='张明'").arg(t.nameColumn);
            const QString byDay = QStringLiteral(" and ") + sameDayTerm(QStringLiteral("record_date"), QDate(2024, 1, 2));
            QTest::newRow(name + ": a later page") << t.name << QString() << 400;
            QTest::newRow(name + ": by name") << t.name << byName << 1;
            QTest::newRow(name + ": by name, a later page") << t.name << byName << 3;
            QTest::newRow(name + ": by entry date") << t.name << byDay << 1;
            QTest::newRow(name + ": by entry date, a later page") << t.name << byDay << 3;
            // The search reads the index, its folded texts and the rows waiting for it, never the records.
            for (const char *text : {"王明华", "明"}) {
                QTest::newRow(name + ": search " + text) << t.name << search::listCondition(t.name, QString::fromUtf8(text)) << 1;
                QTest::newRow(name + ": search " + text + " by name")
                    << t.name << byName + search::listCondition(t.name, QString::fromUtf8(text), true) << 1;
            }
        }
    }
    void listStatementsUseAnIndex()
    {
        QFETCH(QString, table);
        QFETCH(QString, condition);
        QFETCH(int, page);
        TestProgramDir dir;
        TPubDB db;
        int pages = 0;
        const QString pageSql =
            BuildPagedSelect(db, table, QStringLiteral("id"), 30, page, QStringLiteral("desc"), condition,
                             {QStringLiteral("id"), QStringLiteral("sheng"), QStringLiteral("shi"),
                              QStringLiteral("xian"), tables::byName(table).nameColumn},
                             pages);
        const QString countSql = db.Sql;
        QVERIFY(countSql.startsWith(QLatin1String("select count(")));
        for (const QString &sql : {countSql, pageSql}) {
            const QStringList plan = planOf(db, sql);
            QVERIFY2(!plan.isEmpty() && !plan.first().startsWith(QLatin1String("error")), qPrintable(plan.join('\n')));
            QVERIFY2(tableWalks(plan, table).isEmpty(),
                     qPrintable(sql + QLatin1Char('\n') + plan.join(QLatin1Char('\n'))));
        }
    }

    // The duplicate tests, the import's (every row of a national file) and the entry screens' (every save), are
    // answered from the table's identity index alone: one search on every column they compare, with the columns'
    // own comparison, and no read of the stored records. An index of the key alone made the import read the
    // record of every earlier venue of the same name.
    void duplicateTestsAreAnsweredByTheIdentityIndex_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("plan");
        for (const TableDef &t : tables::all()) {
            const QByteArray name = t.name.toLatin1();
            const QString index = QStringLiteral("%1 USING %3INDEX %1_identity (%2=? AND xian=? AND shi=? AND sheng=? "
                                                 "AND jiaobie=?%4)")
                                      .arg(t.name, t.keyColumn);
            QTest::newRow(name + ": import") << t.name << duplicateTestStatement(t, -1)
                                             << QStringLiteral("SEARCH ") + index.arg(QStringLiteral("COVERING "),
                                                                                      QStringLiteral(" AND paibie=?"));
            // The screen compares the values the operator entered, as literals in the Jet dialect.
            QStringList terms;
            for (const QString &column : t.duplicateColumns)
                terms << column + QStringLiteral("='某'");
            const QString screen = jet::translate(QStringLiteral("select * from ") + t.name + QStringLiteral(" where ") +
                                                  terms.join(QStringLiteral(" and ")))
                                       .sql;
            const bool withSect = t.duplicateColumns.contains(QStringLiteral("paibie"));
            QTest::newRow(name + ": entry screen")
                << t.name << screen
                << QStringLiteral("SEARCH ") + index.arg(QString(), withSect ? QStringLiteral(" AND paibie=?") : QString());
        }
    }
    void duplicateTestsAreAnsweredByTheIdentityIndex()
    {
        QFETCH(QString, table);
        QFETCH(QString, sql);
        QFETCH(QString, plan);
        TestProgramDir dir;
        TPubDB db;
        QCOMPARE(enginePlanOf(db, sql), QStringList{plan});
    }
};

QTEST_MAIN(TestListPlans)
#include "test_list_plans.moc"
