#pragma once
// PubDB: the program's one connection to files/data.mdb (an SQLite database file under that name), two queries on
// it, the statement text Sql that callers fill, and the list page size.
//
// Use: assign Sql, then ExecSql() for a statement without rows or OpenSql(1) for a query whose rows are read from
// Query(1). Statements are written in the Jet dialect (db/JetDialect.h). Every literal reaches the engine as a bound
// parameter. Date columns take a recognised short-date text (stored as "yyyy-MM-dd"), an empty text as no date, and
// refuse any other text like any failed statement.
#include "db/TQuery.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct JetStatement;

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
    // its value.
    bool ExecSql(int &rowsAffected);
    bool ExecSql();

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
    const QString &databasePath() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

private:
    friend class TCursor;
    sqlite3_stmt *prepared(const JetStatement &statement);
    void bind(sqlite3_stmt *stmt, const JetStatement &statement);
    QString dateTypedValue(const QString &table, const QString &column, const QString &value, bool *isNull,
                           bool *isDateColumn);
    QString engineError() const;
    void runSimple(const char *sql);

    QString m_path;
    sqlite3 *m_db = nullptr;
    TQuery m_query[2];
    bool m_inBatch = false;
    int m_savedCacheSize = 0;
    // Prepared statements by SQLite text, most recently used first.
    std::list<std::pair<QString, sqlite3_stmt *>> m_cache;
    QHash<QString, QStringList> m_columns;
    QHash<QString, QHash<QString, bool>> m_dateColumns;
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
    TCursor(TPubDB &db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    TPubDB &m_db;
    sqlite3_stmt *m_stmt;
};
