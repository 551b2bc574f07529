/*
 * Runs one select on whichever engine the database object is connected to and gives out its rows
 * one at a time. The constructor settles the engine once: without a server connection a
 * SqliteStatement answers the later calls, otherwise a cursor is declared and its first batch
 * fetched. step() moves m_row through m_batch and fetches again when the batch is used up. The
 * value readers look at the row step() stopped on, so it must have returned true before they are
 * called.
 */
#include "exchange/RowSource.h"

#include "db/PgConnection.h"
#include "db/TPubDB.h"
#include "db/TQuery.h"
#include "exchange/SqliteStatement.h"

namespace {

constexpr int kFetchRows = 2000;

} // namespace

RowSource::RowSource(TPubDB &db, const QString &sql)
{
    if (!db.serverConnection()) {
        m_sqlite = std::make_unique<SqliteStatement>(db.handle(), sql);
        return;
    }
    m_server = db.serverConnection();
    // A cursor lives in a transaction: one of its own, unless the caller's batch is open.
    static int serial = 0;
    m_cursorName = QStringLiteral("export_rows_%1").arg(++serial);
    if (!m_server->inTransaction()) {
        m_server->exec(QStringLiteral("begin"));
        // Set only for a transaction begun here, so that neither the rollback below nor the
        // destructor's commit ends one the caller opened.
        m_cursorOpen = true;
    }
    try {
        m_server->exec(QStringLiteral("declare %1 no scroll cursor for %2").arg(m_cursorName, sql));
        // Fetching at once gives columnCount() and columnName() a result to read before the first
        // step().
        fetch();
    } catch (const AppError &) {
        // No destructor runs for an object whose constructor failed: the transaction is ended here.
        if (m_cursorOpen && m_server->isOpen())
            m_server->exec(QStringLiteral("rollback"));
        throw;
    }
}

RowSource::~RowSource()
{
    if (!m_server || !m_server->isOpen())
        return;
    try {
        m_server->exec(QStringLiteral("close ") + m_cursorName);
        if (m_cursorOpen)
            m_server->exec(QStringLiteral("commit"));
    } catch (const AppError &) {
        // The transaction ends with the connection; nothing was written in it.
    }
}

void RowSource::fetch()
{
    m_batch = std::make_unique<pg::Result>(
        m_server->exec(QStringLiteral("fetch %1 from %2").arg(kFetchRows).arg(m_cursorName)));
    m_row = -1;
    // A short batch means the cursor is exhausted. With exactly 4000 rows the second batch is
    // still full, so a third, empty one is fetched before step() returns false.
    m_done = m_batch->rowCount() < kFetchRows;
}

bool RowSource::step()
{
    if (m_sqlite)
        return m_sqlite->step();
    if (++m_row < m_batch->rowCount())
        return true;
    if (m_done)
        return false;
    fetch();
    return ++m_row < m_batch->rowCount();
}

int RowSource::columnCount() const
{
    return m_sqlite ? m_sqlite->columnCount() : m_batch->columnCount();
}

QString RowSource::columnName(int column) const
{
    return m_sqlite ? m_sqlite->columnName(column) : m_batch->columnName(column);
}

QString RowSource::text(int column) const
{
    return m_sqlite ? m_sqlite->text(column) : TQuery::textOf(m_batch->value(m_row, column));
}

QByteArray RowSource::rawUtf8(int column) const
{
    return m_sqlite ? m_sqlite->rawUtf8(column) : m_batch->rawUtf8(m_row, column);
}

bool RowSource::isReal(int column) const
{
    return m_sqlite ? m_sqlite->isReal(column) : m_batch->isReal(column);
}

bool RowSource::isNull(int column) const
{
    return m_sqlite ? m_sqlite->isNull(column) : m_batch->isNull(m_row, column);
}
