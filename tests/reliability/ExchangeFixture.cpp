/*
 * Builds test input from a record number and the table definition, and looks into a database by
 * plain SQL through SQLite. clergyDataFile turns the output of clergyValues into the exchange text
 * row by row, so a test can get the same values with or without a file. queryColumn opens and
 * closes its own connection on each call, and searchIndexGap runs its three counts through it. A
 * failed open or prepare comes back as text in the result.
 */
#include "ExchangeFixture.h"

#include "db/RecordTables.h"
#include "platform/Codec.h"

#include <QFile>

#include <sqlite3.h>

namespace fixture {

// The same i gives the same values. Days stay within 1 to 28, valid in each month: i = 13 gives
// 2001-02-14. sfzhm ends in i padded to ten digits, so it differs between records.
QStringList clergyValues(int i)
{
    QStringList values;
    for (const ColumnDef &c : tables::byName(QStringLiteral("zjry")).columns) {
        if (c.isDate())
            values << QStringLiteral("2001-%1-%2").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0'));
        else if (c.name == QLatin1String("sfzhm"))
            values << QStringLiteral("11010519%1").arg(i, 10, 10, QChar('0'));
        else if (c.name == QLatin1String("jiaobie"))
            values << QStringLiteral("佛教");
        else if (c.name == QLatin1String("zjttrzqk"))
            values << QStringLiteral("第一行%1\r\n第二行").arg(i);
        else
            values << QStringLiteral("%1值%2").arg(c.name).arg(i);
    }
    return values;
}

QByteArray clergyDataFile(int rows, int first)
{
    const TableDef &zjry = tables::byName(QStringLiteral("zjry"));
    QString text = QStringLiteral("[table:zjry]\r\n") + zjry.allColumnNames().join(QStringLiteral("||")) +
                   QStringLiteral("\r\n");
    for (int i = first; i < first + rows; ++i) {
        // The id is i + 1, so two files of 60000 rows with first 0 and 60000 share no id.
        QString line = QString::number(i + 1) + QStringLiteral("||") + clergyValues(i).join(QStringLiteral("||"));
        // A record must stay on one line, so breaks inside values are replaced before the closing
        // line end is added.
        line.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        text += line + QStringLiteral("\r\n");
    }
    text += QStringLiteral("[tableend:zjry]\r\n");
    for (const char *t : {"zjcs", "zjtt", "zjyx"})
        text += QStringLiteral("[table:%1]\r\n[tableend:%1]\r\n").arg(QString::fromLatin1(t));
    return codec::toGbk(text);
}

void writeConfig(const QString &filesDir, const QString &level)
{
    QFile f(filesDir + QStringLiteral("config.ini"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(codec::toGbk(QStringLiteral("[client]\r\npagesize=30\r\n[xzqh]\r\nusertype=%1\r\n").arg(level)));
}

QString exchangeTool()
{
    return qEnvironmentVariable("CORVESSA_PROGRAM_DIR") + QStringLiteral("/corvessa-exchange");
}

QStringList queryColumn(const QString &databasePath, const QString &sql)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed.
        sqlite3_close(db);
        return {QStringLiteral("cannot open")};
    }
    // Another process may be writing, so a locked database is retried for up to 5 seconds.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    } else {
        out << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

QString searchIndexGap(const QString &databasePath, const QString &table)
{
    // arg replaces each %1 in the statement, so the table name also forms the names of its _search
    // and _search_pending tables.
    const auto count = [&](const QString &statement) { return queryColumn(databasePath, statement.arg(table)).value(0); };
    const QString missing = count(QStringLiteral("select count(*) from %1 where id not in (select rowid from %1_search) "
                                                 "and id not in (select id from %1_search_pending)"));
    const QString stale = count(QStringLiteral("select count(*) from %1_search where rowid not in (select id from %1)"));
    const QString twice = count(QStringLiteral("select count(*) from %1_search_pending where id in "
                                               "(select rowid from %1_search)"));
    return QStringLiteral("missing %1, stale %2, twice %3").arg(missing, stale, twice);
}

} // namespace fixture
