#include "db/SortKeys.h"

#include "db/RecordTables.h"
#include "db/Regions.h"
#include "db/TPubDB.h"
#include "platform/AppError.h"

#include <QHash>

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <memory>

namespace sortkeys {

namespace {

// The key column of a sorted column in the order table. No record table has a column of these names, so the
// list's condition, written with bare column names, stays unambiguous in the sorted page's join.
QString keyColumn(const QString &column)
{
    return column + QStringLiteral("_key");
}

const QString &rowColumn()
{
    static const QString name = QStringLiteral("order_id");
    return name;
}

struct CollatorClose
{
    void operator()(UCollator *c) const { ucol_close(c); }
};

// A collator is not to be shared between threads at once; each thread (the window's, an exchange worker's) opens
// its own once.
UCollator *collator()
{
    thread_local std::unique_ptr<UCollator, CollatorClose> own = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open("zh", &status);
        if (U_FAILURE(status))
            throw AppError(QStringLiteral("无法建立中文排序规则：%1").arg(QString::fromLatin1(u_errorName(status))));
        return std::unique_ptr<UCollator, CollatorClose>(c);
    }();
    return own.get();
}

void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw AppError(QStringLiteral("%1（%2）").arg(QString::fromUtf8(sqlite3_errmsg(db)), QString::fromUtf8(what)));
}

struct StatementFinalize
{
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

Statement prepare(sqlite3 *db, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr), text.constData());
    return Statement(stmt);
}

qint64 single(sqlite3 *db, const QString &sql)
{
    Statement s = prepare(db, sql);
    check(db, sqlite3_step(s.get()), "count");
    return sqlite3_column_int64(s.get(), 0);
}

QString columnText(sqlite3_stmt *s, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

} // namespace

QStringList sortedColumns(const QString &table)
{
    return {QStringLiteral("sheng"), QStringLiteral("shi"), QStringLiteral("xian"), tables::byName(table).nameColumn};
}

QString orderTable(const QString &table)
{
    return table + QStringLiteral("_order");
}

QByteArray sortKey(const QString &text)
{
    UCollator *c = collator();
    const auto *chars = reinterpret_cast<const UChar *>(text.utf16());
    QByteArray key(qMax<qsizetype>(32, text.size() * 4), Qt::Uninitialized);
    int32_t size = ucol_getSortKey(c, chars, int32_t(text.size()), reinterpret_cast<uint8_t *>(key.data()),
                                   int32_t(key.size()));
    if (size > key.size()) {
        key.resize(size);
        size = ucol_getSortKey(c, chars, int32_t(text.size()), reinterpret_cast<uint8_t *>(key.data()),
                               int32_t(key.size()));
    }
    // The key ends with a zero byte, which adds nothing to the order.
    key.resize(qMax(0, size - 1));
    return key;
}

QString shownText(const QString &column, const QString &value)
{
    const bool region = column == QLatin1String("sheng") || column == QLatin1String("shi") ||
                        column == QLatin1String("xian");
    return region ? StripRegionCode(value.trimmed()) : value.trimmed();
}

namespace {

QStringList triggerStatements(const QString &table)
{
    const QString order = orderTable(table);
    // Only the engine's own statements: every writer of the file keeps the keys from going stale. A key that is
    // dropped is made again before the next sort.
    return {QStringLiteral("create trigger %1_delete after delete on %2 begin delete from %1 where %3=old.id; end")
                .arg(order, table, rowColumn()),
            QStringLiteral("create trigger %1_update after update of id,%3 on %2 begin "
                           "delete from %1 where %4=old.id; end")
                .arg(order, table, sortedColumns(table).join(','), rowColumn())};
}

} // namespace

QStringList emptyingBefore(const QString &table)
{
    return {QStringLiteral("drop trigger %1_delete").arg(orderTable(table)),
            QStringLiteral("drop trigger %1_update").arg(orderTable(table))};
}

QStringList emptyingAfter(const QString &table)
{
    return QStringList{QStringLiteral("delete from %1").arg(orderTable(table))} + triggerStatements(table);
}

QStringList schemaStatements()
{
    QStringList out;
    for (const TableDef &def : tables::all()) {
        const QString table = def.name;
        const QString order = orderTable(table);
        QStringList keys;
        for (const QString &column : sortedColumns(table))
            keys << keyColumn(column) + QStringLiteral(" blob not null");
        out << QStringLiteral("create table %1 (%2 integer primary key, %3)").arg(order, rowColumn(), keys.join(','));
        for (const QString &column : sortedColumns(table))
            out << QStringLiteral("create index %1_%2 on %1(%3)").arg(order, column, keyColumn(column));
        out << triggerStatements(table);
    }
    return out;
}

qint64 fillMissing(TPubDB &db, const QString &table)
{
    sqlite3 *h = db.handle();
    if (!h)
        return 0; // the order tables are the embedded database's
    const QString order = orderTable(table);
    // Keys are only ever dropped with their record's change, so the counts tell whether any record lacks one.
    const qint64 missing =
        single(h, QStringLiteral("select (select count(*) from %1) - (select count(*) from %2)").arg(table, order));
    if (missing <= 0)
        return 0;
    const QStringList columns = sortedColumns(table);
    // Many keys at once (the first sort after an import of many records) go in faster without the indexes, which
    // are then built again in one pass each.
    const bool rebuild = missing > 20000;
    const bool own = !db.inBatch();
    if (own)
        db.beginBatch();
    qint64 made = 0;
    try {
        if (rebuild)
            for (const QString &column : columns)
                check(h, sqlite3_exec(h, QStringLiteral("drop index %1_%2").arg(order, column).toUtf8().constData(),
                                      nullptr, nullptr, nullptr),
                      "drop index");
        Statement read = prepare(h, QStringLiteral("select id, %1 from %2 where id not in (select %3 from %4)")
                                        .arg(columns.join(','), table, rowColumn(), order));
        QStringList marks(columns.size() + 1, QStringLiteral("?"));
        Statement write = prepare(h, QStringLiteral("insert or replace into %1 values (%2)").arg(order, marks.join(',')));
        // A region's key is asked for again and again: a county's records share it.
        QHash<QString, QByteArray> regionKeys;
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            sqlite3_reset(write.get());
            sqlite3_bind_int64(write.get(), 1, sqlite3_column_int64(read.get(), 0));
            for (int c = 0; c < columns.size(); ++c) {
                const QString text = columnText(read.get(), c + 1);
                QByteArray key;
                if (c < 3) {
                    auto it = regionKeys.constFind(text);
                    if (it == regionKeys.constEnd())
                        it = regionKeys.insert(text, sortKey(shownText(columns.at(c), text)));
                    key = it.value();
                } else {
                    key = sortKey(shownText(columns.at(c), text));
                }
                sqlite3_bind_blob(write.get(), c + 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            }
            check(h, sqlite3_step(write.get()), "insert");
            ++made;
        }
        check(h, rc, "select");
        if (rebuild)
            for (const QString &statement : schemaStatements())
                if (statement.startsWith(QStringLiteral("create index %1_").arg(order)))
                    check(h, sqlite3_exec(h, statement.toUtf8().constData(), nullptr, nullptr, nullptr), "create index");
    } catch (const AppError &) {
        if (own)
            db.rollbackBatch();
        throw;
    }
    if (own)
        db.commitBatch();
    return made;
}

QString pageStatement(const QString &table, const QString &column, bool ascending, int page, int pageSize,
                      qint64 recordCount, const QString &condition, const QStringList &selectList, bool *reversed)
{
    const qint64 skipped = qint64(qMax(1, page) - 1) * pageSize;
    const qint64 rows = qMax<qint64>(0, qMin<qint64>(pageSize, recordCount - skipped));
    // A page past the middle is read from the other end: the last page costs what the first does.
    *reversed = skipped > recordCount / 2 && rows > 0;
    const bool up = ascending != *reversed;
    const QString direction = up ? QStringLiteral("asc") : QStringLiteral("desc");
    const qint64 offset = *reversed ? recordCount - skipped - rows : skipped;
    QStringList select;
    for (const QString &c : selectList)
        select << table + QLatin1Char('.') + c;
    // Without a condition the page is read along the key's index, a page's rows and no more. A condition (which
    // may hold only a few records, or need a scan anyway) is met first and its records sorted: read along the
    // index, a rare condition would have the engine probe record after record for a page's worth.
    const QString from = condition.trimmed().isEmpty()
                             ? QStringLiteral("%2 o cross join %1").arg(table, orderTable(table))
                             : QStringLiteral("%1 cross join %2 o").arg(table, orderTable(table));
    // The record table goes by its own name: a condition's sub-select may name it. Joined, not arg()'d: the
    // condition holds what the operator typed, which may look like a place marker.
    return QStringLiteral("select ") + select.join(',') + QStringLiteral(" from ") + from + QStringLiteral(" where o.") +
           rowColumn() + QLatin1Char('=') + table + QStringLiteral(".id") + condition + QStringLiteral(" order by o.") +
           keyColumn(column) + QLatin1Char(' ') + direction + QStringLiteral(", o.") + rowColumn() + QLatin1Char(' ') +
           direction + QStringLiteral(" limit ") + QString::number(qMax<qint64>(rows, 1)) + QStringLiteral(" offset ") +
           QString::number(offset);
}

} // namespace sortkeys
