#pragma once
// PubDB: the program's one connection to its database, two queries on it, the statement text Sql that callers
// fill, and the list page size. The database is files/data.mdb (an SQLite database file under that name), or the
// office's PostgreSQL server when config.ini names one ([database] server=); every call below behaves the same on
// both (db/DbBackend.h holds what differs).
//
// Use: assign Sql, then ExecSql() for a statement without rows or OpenSql(1) for a query whose rows are read from
// Query(1). Statements are written in the Jet dialect (db/JetDialect.h). Every literal reaches the engine as a bound
// parameter. Date columns take a recognised short-date text (stored as "yyyy-MM-dd"), an empty text as no date, and
// refuse any other text like any failed statement.
#include "db/JetDialect.h"
#include "db/TQuery.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
class DbBackend;
namespace pg {
class Connection;
}
class DbCursor;

class TCursor;
namespace migrations {
struct Step;
}

class TPubDB
{
public:
    // Opens databasePath, by default files/data.mdb of the program. Never creates the file. A file of an earlier
    // version of the schema is upgraded to the last of versions (by default the program's own, db/Migrations).
    // Throws AppError naming the file when it is missing, not a usable database or cannot be upgraded.
    explicit TPubDB(const QString &databasePath = QString(),
                    const std::vector<migrations::Step> *versions = nullptr);
    // Connects to an office server: server is a libpq connection string or URL, password one the operator typed
    // (null: libpq's PGPASSFILE or ~/.pgpass). Throws pg::Error (an AppError) naming the server and the reason.
    static std::unique_ptr<TPubDB> onServer(const QString &server, const QString &password = QString());
    // Where a connection goes, to open another one to the same database (the exchange command's own).
    struct Location
    {
        QString file;     // the embedded database file, when server is empty
        QString server;
        QString password;
    };
    Location location() const;
    static std::unique_ptr<TPubDB> open(const Location &where);
    ~TPubDB();
    TPubDB(const TPubDB &) = delete;
    TPubDB &operator=(const TPubDB &) = delete;

    QString Sql;
    int PageSize = 30;
    // The rows of a page as the statements use them: at least 1, whatever PageSize holds ("top 0" pages nowhere).
    int pageSize() const { return PageSize > 0 ? PageSize : 1; }
    int PageCount = 0;
    int StartPage = 1;

    // Runs Sql as a command. On failure shows Sql in a plain message box and returns false; rowsAffected then keeps
    // its value. An insert that the server's unique index over the duplicate key refuses (another clerk saved the
    // same record first) shows the table's duplicate message instead, and refusedAsDuplicate() tells it.
    bool ExecSql(int &rowsAffected);
    bool ExecSql();
    bool refusedAsDuplicate() const { return m_refusedAsDuplicate; }
    // The message of a record table's duplicate test.
    static QString duplicateMessageOf(const QString &table);

    // Opens query n (1 or 2) on Sql as a snapshot, positioned on the first row of page StartPage; sets PageCount
    // and puts StartPage back to 1. Throws AppError with the engine's message when the statement fails.
    void OpenSql(int n);
    TQuery &Query(int n);

    // Statement builder: composes an insert or update in Sql, one column at a time.
    void InsertInit(const QString &table);
    void InsertAdd(const QString &name, const QString &value, const QString &tag);
    // The text that InsertAdd stores for value with the tag "string": without control characters and blanks at
    // either end. A duplicate test before an insert compares this.
    static QString InsertedText(const QString &value);
    void InsertEnd();
    void UpdateInit(const QString &table);
    void UpdateAdd(const QString &name, const QString &value, const QString &tag);
    void UpdateWhere(const QString &condition);

    // The region lookups over xzqh.
    void LoadRegionNames(const QString &parentCode, QStringList &nameList);
    QString RegionCodeOf(const QString &name, const QString &parentCode);

    // Our own, for the exchange: a forward-only pass over a result without a snapshot.
    std::unique_ptr<TCursor> openCursor(const QString &jetSql);
    // Runs a statement, throwing AppError on failure (no message box).
    int execOrThrow(const QString &jetSql);
    // How long a connection waits for another program's lock before it gives up.
    static constexpr int kBusyTimeoutMs = 5000;
    // "数据库正被另一个程序使用…": what the operator is told when the lock did not come within that time.
    static QString busyMessage();
    // The last failure of this connection was a lock held by another connection.
    bool lockedOut() const;
    // The last failure was the loss of the connection to the server.
    bool connectionLost() const;
    // Groups the following statements into one transaction, for speed; commitBatch() makes them durable.
    // Statements that fail inside a batch fail alone: the rows before them stay. beginBatch takes the write lock
    // at once, waiting up to kBusyTimeoutMs for another program's transaction, and throws AppError with
    // busyMessage() when it does not come; a statement of the batch is then never refused for a lock.
    void beginBatch();
    void commitBatch();
    void rollbackBatch();
    // An import's settings for its run: a cache of cacheKiB, and the write-ahead log written back once at the end
    // (endBulkWrite) rather than after every commit.
    void beginBulkWrite(int cacheKiB);
    void endBulkWrite();
    bool inBatch() const { return m_inBatch; }
    // A consistent copy of the live database into path, made through the engine (never half a file).
    void backupTo(const QString &path);
    // Column names of a table in the database's order (cached).
    QStringList columnsOf(const QString &table);
    // The embedded database file; empty on a server.
    QString databasePath() const { return m_server.isEmpty() ? m_path : QString(); }
    // The server's connection text (never shown: it may hold a password); empty for the embedded database.
    const QString &server() const { return m_server; }
    jet::Engine engine() const;
    // The embedded database's connection, for the exchange's own statements; null on a server.
    sqlite3 *handle() const;
    // The server's connection, for the exchange's own statements; null for the embedded database.
    pg::Connection *serverConnection() const;

private:
    TPubDB(std::unique_ptr<DbBackend> backend, const QString &server, const QString &password);
    JetStatement translated(const QString &jetSql) const;
    // The statement's values as bound: dates of date columns in their stored form, an empty date as null.
    QStringList boundValues(const JetStatement &statement);

    QString m_path;
    QString m_server;
    QString m_password;
    std::unique_ptr<DbBackend> m_backend;
    TQuery m_query[2];
    bool m_inBatch = false;
    bool m_refusedAsDuplicate = false;
};

// A forward-only pass over a result: next() moves to the next row, values are read by position.
class TCursor
{
public:
    ~TCursor();
    bool next();
    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    // Text form as TQuery::textOf.
    QString text(int column) const;
    QVariant value(int column) const;

private:
    friend class TPubDB;
    explicit TCursor(std::unique_ptr<DbCursor> cursor);
    std::unique_ptr<DbCursor> m_cursor;
};
