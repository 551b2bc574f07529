#pragma once
// The embedded engine: files/data.mdb, an SQLite database file, on one connection of this program.
#include "db/DbBackend.h"

#include <QHash>

#include <list>

struct sqlite3_stmt;

class SqliteBackend : public DbBackend
{
public:
    // Opens the file, which must exist and hold the program's tables. Throws AppError naming the file.
    explicit SqliteBackend(const QString &path);
    ~SqliteBackend() override;

    jet::Engine engine() const override { return jet::Engine::Sqlite; }
    int exec(const JetStatement &statement, const QStringList &values) override;
    DbRows query(const JetStatement &statement, const QStringList &values) override;
    std::unique_ptr<DbCursor> cursor(const JetStatement &statement, const QStringList &values) override;
    DbFailure failure() const override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void beginBulkWrite(int cacheKiB) override;
    void endBulkWrite() override;
    void backupTo(const QString &path) override;
    QStringList columnsOf(const QString &table) override;
    bool isDateColumn(const QString &table, const QString &column) override;
    sqlite3 *sqliteHandle() const override { return m_db; }

private:
    sqlite3_stmt *prepared(const QString &sql);
    void bind(sqlite3_stmt *stmt, const QStringList &values);
    // Steps a statement to its end; throws AppError with the engine's message when it fails.
    void runToEnd(sqlite3_stmt *stmt);
    QString engineError() const;
    void runSimple(const char *sql);

    QString m_path;
    sqlite3 *m_db = nullptr;
    int m_savedCacheSize = 0;
    // Prepared statements by SQLite text, most recently used first.
    std::list<std::pair<QString, sqlite3_stmt *>> m_cache;
    QHash<QString, QStringList> m_columns;
    QHash<QString, QHash<QString, bool>> m_dateColumns;
};
