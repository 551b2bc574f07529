#pragma once
// What TPubDB needs of a database engine: run a translated statement with its values, read a whole result or
// pass over one row by row, group statements into a transaction, and know the columns of a table. One backend
// per engine: SqliteBackend for the embedded files/data.mdb, PgBackend for an office's PostgreSQL server. The
// Jet text, the typing of dates and the paging stay in TPubDB, the same for both.
#include "db/JetDialect.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

struct sqlite3;
namespace pg {
class Connection;
}

// Why the last statement failed, where the program answers it otherwise than by the engine's text.
enum class DbFailure {
    Other,
    Locked,    // another connection held the lock longer than TPubDB::kBusyTimeoutMs
    Duplicate, // a unique index over a record's duplicate key refused the row
    Lost,      // the connection to the server broke
};

struct DbRows
{
    QStringList names;
    std::vector<std::vector<QVariant>> rows;
};

// A forward-only pass over a result.
class DbCursor
{
public:
    virtual ~DbCursor() = default;
    virtual bool next() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual QVariant value(int column) const = 0;
};

class DbBackend
{
public:
    virtual ~DbBackend() = default;
    virtual jet::Engine engine() const = 0;
    // values are the statement's parameters in order, a null QString for SQL null. Every failure throws AppError
    // with the engine's message; failure() then tells its kind until the next statement.
    virtual int exec(const JetStatement &statement, const QStringList &values) = 0;
    virtual DbRows query(const JetStatement &statement, const QStringList &values) = 0;
    virtual std::unique_ptr<DbCursor> cursor(const JetStatement &statement, const QStringList &values) = 0;
    virtual DbFailure failure() const = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual void beginBulkWrite(int cacheKiB) = 0;
    virtual void endBulkWrite() = 0;
    virtual void backupTo(const QString &path) = 0;

    // Column names of a table in the database's order; whether a column holds dates.
    virtual QStringList columnsOf(const QString &table) = 0;
    virtual bool isDateColumn(const QString &table, const QString &column) = 0;
    // The embedded database's connection; null on a server.
    virtual sqlite3 *sqliteHandle() const { return nullptr; }
    // The server's connection; null for the embedded database.
    virtual pg::Connection *serverConnection() { return nullptr; }
};
