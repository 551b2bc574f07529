// gen_clergy: fills the clergy table of a database with records for the workbook benchmark.
//
//   gen_clergy DATABASE [ROWS]
// ROWS (default 65,535, as many as one sheet holds below its header) records with every column filled as an
// operator would: Chinese names and addresses, two-line memos, 18-digit ID numbers, four dates, the entry time.
#include "db/RecordTables.h"

#include <QDate>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Chinese text of n characters that differs from row to row.
QString hanzi(int seed, int n)
{
    static const QString pool =
        QStringLiteral("张王李赵刘陈杨黄周吴徐孙朱马胡郭林何高罗郑梁谢宋唐许邓冯韩曹曾彭萧蔡潘田董袁"
                       "于余叶蒋杜苏魏程吕丁沈任姚卢傅钟姜崔谭廖范汪陆金石戴贾韦夏邱方侯邹熊孟秦白"
                       "江阎薛尹段雷黎史龙陶贺顾毛郝龚邵万钱严覃河洪武莫孔汤向常温康施文牛樊葛邢安");
    QString s;
    // Unsigned arithmetic wraps by definition, so a seed gives the same text on each run.
    unsigned x = unsigned(seed) * 2654435761u + 12345u;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after a short
        // cycle.
        s += pool.at(int((x >> 16) % unsigned(pool.size())));
    }
    return s;
}

// Returns the text for one cell, computed from the column and row alone. Tests on the name come
// first, then kind, then choices, so a named column keeps its special form whatever its type.
QString value(const ColumnDef &c, int row)
{
    // Runs from 1950-01-01 (row 0) to 2004-10-03 (row 19999), then starts again.
    const QDate day = QDate(1950, 1, 1).addDays(row % 20000);
    if (c.name == QLatin1String("jiaobie"))
        return QStringLiteral("佛教");
    if (c.name == QLatin1String("paibie"))
        return QStringLiteral("汉传佛教");
    if (c.name == QLatin1String("sheng"))
        return QStringLiteral("浙江省");
    if (c.name == QLatin1String("shi"))
        return QStringLiteral("杭州市");
    if (c.name == QLatin1String("xian"))
        return QStringLiteral("西湖区");
    // 6 + 8 + 1 + 3 digits make 18: row 0 gives 330106195001010000, row 20000 gives
    // 330106195001011000. From row 200000 the sequence part takes two digits and the number grows
    // to 19.
    if (c.name == QLatin1String("sfzhm"))
        // The birth day repeats every 20,000 rows; the sequence digit after it keeps every number apart.
        return QStringLiteral("330106%1%2%3")
            .arg(day.toString(QStringLiteral("yyyyMMdd")))
            .arg(row / 20000)
            .arg(row % 1000, 3, 10, QLatin1Char('0'));
    if (c.name == QLatin1String("yzbm"))
        return QStringLiteral("310012");
    if (c.name == QLatin1String("dianhua"))
        return QStringLiteral("0571-8%1").arg(row, 7, 10, QLatin1Char('0'));
    if (c.name == QLatin1String("uqid"))
        return QStringLiteral("00-1A-2B-3C-4D-5E");
    if (c.name == QLatin1String("record_date"))
        return QDate(2024, 1, 1).addDays(row % 365).toString(QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral(" 09:%1:00").arg(row % 60, 2, 10, QLatin1Char('0'));
    if (c.isDate())
        return day.addYears(20).toString(QStringLiteral("yyyy-MM-dd"));
    // The second line's seed is shifted by 7, so it differs from the first but equals the first
    // line of row + 7.
    if (c.kind == ControlKind::Memo)
        return hanzi(row, 30) + QStringLiteral("\r\n") + hanzi(row + 7, 30);
    if (!c.choices.isEmpty())
        return c.choices.at(row % c.choices.size());
    // A limit of 6 gives 3 characters; a limit of 8 or more, or none, gives 8.
    return hanzi(row + int(c.name.size()), c.limit > 0 && c.limit < 8 ? c.limit / 2 : 8);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_clergy DATABASE [ROWS]\n");
        return 2;
    }
    const int rows = argc > 2 ? std::atoi(argv[2]) : 65535;
    sqlite3 *db = nullptr;
    // Without the create flag a mistyped path is an error instead of a new empty database.
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const TableDef &t = tables::byName(QStringLiteral("zjry"));
    QStringList names, marks;
    // Names and marks follow the order of t.columns, which the binding loop relies on.
    for (const ColumnDef &c : t.columns) {
        names << c.name;
        marks << QStringLiteral("?");
    }
    const QByteArray sql = QStringLiteral("insert into zjry (%1) values (%2)")
                               .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                               .toUtf8();
    sqlite3_stmt *insert = nullptr;
    // One transaction for all rows spares a commit per insert; a failure below returns before the
    // commit.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    for (int r = 0; r < rows; ++r) {
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const QByteArray v = value(t.columns[i], r).toUtf8();
            // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, since v is
            // gone before the step runs.
            sqlite3_bind_text(insert, int(i) + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(insert);
    }
    // An unfinalized statement would make sqlite3_close refuse with SQLITE_BUSY.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::printf("zjry: %d rows\n", rows);
    return 0;
}
