/*
 * Keeps one SQLite statement from prepare to finalize, so that it can be run repeatedly with new
 * values. A run binds its parameters, steps until false and is reset before the next binding,
 * because SQLite refuses to bind while a run is under way. The column readers look at the row the
 * last step() stopped on.
 */
#include "exchange/SqliteStatement.h"

#include "db/TQuery.h"
#include "platform/AppError.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    // An empty or comment-only text prepares without an error but yields no statement, hence the
    // second test.
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) !=
            SQLITE_OK ||
        !m_stmt) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(m_stmt);
        throw AppError(QStringLiteral("%1\n%2").arg(reason, sql));
    }
    // One slot more than there are parameters, so that numbers counted from 1 index directly:
    // three parameters give slots 0 to 3, with 0 unused.
    m_bound.resize(size_t(sqlite3_bind_parameter_count(m_stmt)) + 1);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    // A reset alone keeps the old bindings; once cleared, a parameter that is not bound again
    // reads as null.
    sqlite3_clear_bindings(m_stmt);
}

void SqliteStatement::bindText(int parameter, QStringView value)
{
    // The bytes stay with the statement until the next binding of the same parameter.
    // Each parameter keeps its buffer, so a statement run once per row allocates nothing after the first rows.
    QByteArray &held = m_bound.at(size_t(parameter));
    // Room for the worst case first; the second resize cuts the buffer to the bytes really
    // written.
    held.resize(m_utf8.requiredSpace(value.size()));
    const char *end = m_utf8.appendToBuffer(held.data(), value);
    held.resize(end - held.constData());
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the buffer in m_bound
    // must not change during a run.
    sqlite3_bind_text(m_stmt, parameter, held.constData(), int(held.size()), SQLITE_STATIC);
}

void SqliteStatement::bindNull(int parameter)
{
    sqlite3_bind_null(m_stmt, parameter);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is taken before the reset, which makes the statement usable again.
    const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw AppError(reason);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QString SqliteStatement::text(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        return QString::number(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return TQuery::textOf(QVariant(sqlite3_column_double(m_stmt, column)));
    default: {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column));
    }
    }
}

QByteArray SqliteStatement::rawUtf8(int column) const
{
    // The text is asked for before its length, since this call may convert the value: the integer
    // 12 becomes two bytes.
    const char *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return p ? QByteArray::fromRawData(p, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

bool SqliteStatement::isReal(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_FLOAT;
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool SqliteStatement::autocommit() const
{
    return sqlite3_get_autocommit(m_db) != 0;
}
