// The record list's statements on the database file the program ships: the count and page statements of every
// table, unrestricted and with the conditions an operator sets (the name in the list, the entry date), must be
// answered from an index. A plan that walks a table's records would read a national office's whole table (300 MB
// of clergy) on every click.
#include "TestProgramDir.h"

#include "db/JetDialect.h"
#include "db/RecordTables.h"
#include "db/TPubDB.h"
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
};

QTEST_MAIN(TestListPlans)
#include "test_list_plans.moc"
