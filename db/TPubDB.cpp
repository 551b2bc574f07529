/*
 * Takes statements in the Jet dialect, translates them for the engine of the backend it holds (an
 * SQLite file or a server), turns their literals into bound values and has the backend run them.
 * ExecSql and OpenSql read the shared Sql field, while execOrThrow and openCursor take the text as
 * an argument. OpenSql also uses StartPage and leaves PageCount behind. Batches bracket several
 * statements in one transaction, tracked by m_inBatch.
 */
#include "db/TPubDB.h"

#include "db/DbBackend.h"
#include "db/JetDialect.h"
#include "db/Migrations.h"
#include "db/PgBackend.h"
#include "db/RecordTables.h"
#include "db/ShortDate.h"
#include "db/SqliteBackend.h"
#include "platform/AppError.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"

TPubDB::TPubDB(const QString &databasePath, const std::vector<migrations::Step> *versions)
    : m_path(databasePath.isEmpty() ? paths::filePath(QStringLiteral("data.mdb")) : databasePath)
{
    // The upgrade below works through this object, so the backend has to exist first.
    m_backend = std::make_unique<SqliteBackend>(m_path);
    // A file of an earlier version of the program is brought up to date before anything else reads it.
    migrations::upgrade(*this, versions ? *versions : migrations::steps());
    PageSize = 30;
    StartPage = 1;
    PageCount = 0;
}

TPubDB::TPubDB(std::unique_ptr<DbBackend> backend, const QString &server, const QString &password)
    : m_server(server), m_password(password), m_backend(std::move(backend))
{
}

std::unique_ptr<TPubDB> TPubDB::onServer(const QString &server, const QString &password)
{
    return std::unique_ptr<TPubDB>(new TPubDB(std::make_unique<PgBackend>(server, password), server, password));
}

std::unique_ptr<TPubDB> TPubDB::open(const Location &where)
{
    if (where.server.isEmpty())
        return std::make_unique<TPubDB>(where.file);
    return onServer(where.server, where.password);
}

// Gives open() what it needs to reach the same database again; the file is left empty for a
// server, since open() picks the engine by whether server is empty.
TPubDB::Location TPubDB::location() const
{
    return Location{m_server.isEmpty() ? m_path : QString(), m_server, m_password};
}

TPubDB::~TPubDB()
{
    // A batch still open is committed here, not dropped: work to be discarded needs rollbackBatch
    // first.
    if (m_inBatch) {
        try {
            m_backend->commit();
        } catch (const AppError &) {
            // Nothing is left to tell at the end: what the batch held is rolled back by the engine.
        }
    }
}

jet::Engine TPubDB::engine() const
{
    return m_backend->engine();
}

sqlite3 *TPubDB::handle() const
{
    return m_backend->sqliteHandle();
}

pg::Connection *TPubDB::serverConnection() const
{
    return m_backend->serverConnection();
}

JetStatement TPubDB::translated(const QString &jetSql) const
{
    return jet::translate(jetSql, m_backend->engine());
}

QStringList TPubDB::boundValues(const JetStatement &statement)
{
    QStringList values;
    for (size_t i = 0; i < statement.params.size(); ++i) {
        // A literal '' is an empty text, never a null.
        const QString value = statement.params[i].isNull() ? QString(QLatin1String("")) : statement.params[i];
        // A literal without a known column gives an empty name here and is bound as written, like
        // one for a column that is not a date.
        const QString column = statement.paramColumns.value(int(i));
        if (statement.targetTable.isEmpty() || column.isEmpty() ||
            !m_backend->isDateColumn(statement.targetTable, column)) {
            values << value;
            continue;
        }
        bool isNull = false;
        const QString typed = shortdate::columnValue(value, &isNull);
        // A null QString is bound as SQL null, so the three outcomes must stay apart: an empty
        // date, an unreadable one that refuses the statement, and a converted one.
        if (isNull)
            values << QString();
        else if (typed.isNull())
            throw AppError(QStringLiteral("“%1”不是日期").arg(value));
        else
            values << typed;
    }
    return values;
}

// Reports failure by a message and false instead of throwing; rowsAffected is then not set. The
// cause comes from the backend's last error, so it must be read before another statement runs.
bool TPubDB::ExecSql(int &rowsAffected)
{
    m_refusedAsDuplicate = false;
    JetStatement statement;
    try {
        statement = translated(Sql);
        rowsAffected = m_backend->exec(statement, boundValues(statement));
        return true;
    } catch (const AppError &) {
        // Another clerk's save of the same record got in first: the operator is told as by the screen's own test.
        if (m_backend->failure() == DbFailure::Duplicate) {
            m_refusedAsDuplicate = true;
            Prompts::instance().information(duplicateMessageOf(statement.targetTable));
        } else {
            Prompts::instance().information(Sql);
        }
        return false;
    }
}

bool TPubDB::ExecSql()
{
    int rows = 0;
    return ExecSql(rows);
}

QString TPubDB::duplicateMessageOf(const QString &table)
{
    for (const TableDef &t : tables::all())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return t.duplicateMessage;
    return QStringLiteral("记录重复，没有保存。");
}

// For callers that handle failure themselves: shows no message and leaves Sql and the duplicate
// flag alone.
int TPubDB::execOrThrow(const QString &jetSql)
{
    const JetStatement statement = translated(jetSql);
    return m_backend->exec(statement, boundValues(statement));
}

void TPubDB::OpenSql(int n)
{
    TQuery &q = Query(n);
    q.Close();
    DbRows rows;
    try {
        const JetStatement statement = translated(Sql);
        rows = m_backend->query(statement, boundValues(statement));
    } catch (const AppError &e) {
        throw AppError(QStringLiteral("%1\n%2").arg(e.text(), Sql));
    }
    q.m_names = rows.names;
    q.m_rows = std::move(rows.rows);
    q.m_active = true;
    q.m_pos = 0;
    const int size = pageSize();
    // Rounds up: with a size of 30, 61 records give 3 pages, 60 give 2 and none gives 0.
    PageCount = (q.RecordCount() + size - 1) / size;
    // The whole result is already held, so paging just moves the position: page 3 of 30 skips 60
    // rows.
    q.MoveBy((StartPage - 1) * size);
    // The page request serves one call; the next OpenSql starts at page 1 unless StartPage is set
    // again.
    StartPage = 1;
}

TQuery &TPubDB::Query(int n)
{
    if (n != 1 && n != 2)
        throw AppError(QStringLiteral("没有第 %1 个查询").arg(n));
    return m_query[n - 1];
}

// An SQLite cursor keeps the backend's raw connection, so it must not outlive this object. Errors
// from later next() calls come without the statement text added here.
std::unique_ptr<TCursor> TPubDB::openCursor(const QString &jetSql)
{
    try {
        const JetStatement statement = translated(jetSql);
        return std::unique_ptr<TCursor>(new TCursor(m_backend->cursor(statement, boundValues(statement))));
    } catch (const AppError &e) {
        throw AppError(QStringLiteral("%1\n%2").arg(e.text(), jetSql));
    }
}

QString TPubDB::busyMessage()
{
    return QStringLiteral("数据库正被另一个程序使用，等候%1秒后仍无法写入。请等另一个程序的导入或保存结束，或者关闭"
                          "另一个打开了同一数据库的程序，然后再试一次。")
        .arg(kBusyTimeoutMs / 1000);
}

bool TPubDB::lockedOut() const
{
    return m_backend->failure() == DbFailure::Locked;
}

// The SQLite backend never reports Lost, so this is false for a file.
bool TPubDB::connectionLost() const
{
    return m_backend->failure() == DbFailure::Lost;
}

// Batches do not nest: a second begin joins the open one, and the first commit ends both.
void TPubDB::beginBatch()
{
    if (m_inBatch)
        return;
    m_backend->begin();
    m_inBatch = true;
}

void TPubDB::commitBatch()
{
    if (!m_inBatch)
        return;
    // Cleared before the commit: if that throws, the SQLite backend has already rolled back, and
    // the destructor must not commit again.
    m_inBatch = false;
    m_backend->commit();
}

void TPubDB::rollbackBatch()
{
    if (!m_inBatch)
        return;
    m_inBatch = false;
    m_backend->rollback();
}

// On SQLite this suspends automatic checkpoints and changes the cache size until endBulkWrite, so
// the two calls belong together.
void TPubDB::beginBulkWrite(int cacheKiB)
{
    m_backend->beginBulkWrite(cacheKiB);
}

void TPubDB::endBulkWrite()
{
    m_backend->endBulkWrite();
}

void TPubDB::backupTo(const QString &path)
{
    m_backend->backupTo(path);
}

QStringList TPubDB::columnsOf(const QString &table)
{
    return m_backend->columnsOf(table);
}

TCursor::TCursor(std::unique_ptr<DbCursor> cursor) : m_cursor(std::move(cursor)) {}

// Releases the backend's cursor, which for SQLite finalizes its statement.
TCursor::~TCursor() = default;

bool TCursor::next()
{
    return m_cursor->next();
}

int TCursor::columnCount() const
{
    return m_cursor->columnCount();
}

QString TCursor::columnName(int column) const
{
    return m_cursor->columnName(column);
}

bool TCursor::isNull(int column) const
{
    return m_cursor->isNull(column);
}

QVariant TCursor::value(int column) const
{
    return m_cursor->value(column);
}

QString TCursor::text(int column) const
{
    return m_cursor->text(column);
}
