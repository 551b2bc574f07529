/*
 * Carries statements, rows and failures between the program's database interface and a PostgreSQL
 * connection. Once the object is built, statements go through run(), which records the kind of
 * failure and, while the transaction flag is up, wraps the statement in a savepoint. begin, commit
 * and rollback use run() too, so they change that flag at the moment that keeps their own
 * statement outside a savepoint. The constructor talks to the connection directly and refuses a
 * server without the expected tables.
 */
#include "db/PgBackend.h"

#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "db/TQuery.h"

namespace {

// A result read row by row from the program's side: the whole result comes over first.
class PgCursor : public DbCursor
{
public:
    explicit PgCursor(pg::Result result) : m_result(std::move(result)) {}
    // The row starts at -1, so the first call lands on row 0; with no rows, 0 < 0 is false at
    // once. Values may be read only after a call that returned true.
    bool next() override { return ++m_row < m_result.rowCount(); }
    int columnCount() const override { return m_result.columnCount(); }
    QString columnName(int column) const override { return m_result.columnName(column); }
    bool isNull(int column) const override { return m_result.isNull(m_row, column); }
    QString text(int column) const override { return TQuery::textOf(m_result.value(m_row, column)); }
    QVariant value(int column) const override { return m_result.value(m_row, column); }

private:
    pg::Result m_result;
    int m_row = -1;
};

DbFailure failureOf(const pg::Error &e)
{
    if (e.isUniqueViolation())
        return DbFailure::Duplicate;
    if (e.isConnectionLost())
        return DbFailure::Lost;
    // lock_not_available (lock_timeout passed), deadlock_detected
    if (e.sqlState() == QLatin1String("55P03") || e.sqlState() == QLatin1String("40P01"))
        return DbFailure::Locked;
    return DbFailure::Other;
}

} // namespace

PgBackend::PgBackend(const QString &server, const QString &password) : m_connection(server, password)
{
    // A lock held by another clerk's transaction is waited for as long as on the embedded database.
    m_connection.exec(QStringLiteral("select set_config('lock_timeout', $1, false)"),
                      {QString::number(TPubDB::kBusyTimeoutMs)});
    const pg::Result tables = m_connection.exec(
        QStringLiteral("select count(*) from information_schema.tables where table_schema = current_schema() and "
                       "table_name in ('xzqh','zjtt','zjyx','zjcs','zjry')"));
    // The count reaches 5 only when all the names are there, so a half-built schema, with a count
    // of 4 say, is refused like an empty one.
    if (tables.text(0, 0) != QLatin1String("5"))
        throw pg::Error(QStringLiteral("数据库服务器 %1 上没有本程序的数据表：请先用“corvessa-exchange server init”"
                                       "建立数据库。")
                            .arg(m_connection.serverName()));
}

pg::Result PgBackend::run(const QString &sql, const QStringList &values)
{
    // Clears the kind left by an earlier statement. Read failure() before the next call,
    // rollback() included, since that passes through here too.
    m_failure = DbFailure::Other;
    try {
        if (!m_inTransaction)
            return m_connection.exec(sql, values);
        m_connection.exec(QStringLiteral("savepoint statement"));
        try {
            pg::Result result = m_connection.exec(sql, values);
            m_connection.exec(QStringLiteral("release savepoint statement"));
            return result;
        } catch (const pg::Error &e) {
            // On a dead connection this rollback would throw as well and replace the first error.
            if (!e.isConnectionLost())
                m_connection.exec(QStringLiteral("rollback to savepoint statement"));
            throw;
        }
    } catch (const pg::Error &e) {
        m_failure = failureOf(e);
        throw;
    }
}

int PgBackend::exec(const JetStatement &statement, const QStringList &values)
{
    return run(statement.sql, values).rowsAffected();
}

DbRows PgBackend::query(const JetStatement &statement, const QStringList &values)
{
    const pg::Result result = run(statement.sql, values);
    DbRows out;
    for (int c = 0; c < result.columnCount(); ++c)
        out.names << result.columnName(c);
    out.rows.reserve(size_t(result.rowCount()));
    for (int r = 0; r < result.rowCount(); ++r) {
        std::vector<QVariant> row;
        row.reserve(size_t(result.columnCount()));
        for (int c = 0; c < result.columnCount(); ++c)
            row.push_back(result.value(r, c));
        out.rows.push_back(std::move(row));
    }
    return out;
}

std::unique_ptr<DbCursor> PgBackend::cursor(const JetStatement &statement, const QStringList &values)
{
    // Errors of the statement surface here, since next() only steps through rows already held in
    // memory.
    return std::make_unique<PgCursor>(run(statement.sql, values));
}

void PgBackend::begin()
{
    run(QStringLiteral("begin"), {});
    // Raised only after begin succeeded: with the flag up, run() would ask for a savepoint outside
    // a transaction, which the server refuses.
    m_inTransaction = true;
}

void PgBackend::commit()
{
    // Lowered first, or run() would try to release its savepoint after the commit had already
    // ended it.
    m_inTransaction = false;
    run(QStringLiteral("commit"), {});
}

void PgBackend::rollback()
{
    m_inTransaction = false;
    try {
        run(QStringLiteral("rollback"), {});
    } catch (const pg::Error &) {
        // A lost connection has ended the transaction on the server already.
    }
}

void PgBackend::backupTo(const QString &)
{
    throw AppError(QStringLiteral("数据库服务器 %1 上的数据由服务器备份（pg_dump），本程序不复制它。")
                       .arg(m_connection.serverName()));
}

QStringList PgBackend::columnsOf(const QString &table)
{
    // The catalogue comparison is case-sensitive and unquoted names are stored in lower case. The
    // lowered name is the cache key too, so XZQH and xzqh share one entry.
    const QString t = table.toLower();
    auto it = m_columns.find(t);
    if (it != m_columns.end())
        return it.value();
    const pg::Result r = run(QStringLiteral("select column_name from information_schema.columns where table_schema = "
                                            "current_schema() and table_name = $1 order by ordinal_position"),
                             {t});
    QStringList names;
    for (int i = 0; i < r.rowCount(); ++i)
        names << r.text(i, 0);
    m_columns.insert(t, names);
    return names;
}

bool PgBackend::isDateColumn(const QString &table, const QString &column)
{
    // The server keeps dates as text in the embedded database's form; which columns hold them is the program's
    // own table definition.
    for (const TableDef &t : tables::all()) {
        if (t.name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        const ColumnDef *c = t.column(column.toLower());
        // An unknown column gives null here and counts as no date.
        return c && c->isDate();
    }
    return false;
}
