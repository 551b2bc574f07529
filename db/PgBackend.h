#pragma once
// An office's PostgreSQL server: the records of several clerks in one database, reached through libpq. The
// schema is the server's own (corvessa-exchange server init); this program never creates or alters a table there.
#include "db/DbBackend.h"
#include "db/PgConnection.h"

#include <QHash>

class PgBackend : public DbBackend
{
public:
    // Connects and checks that the database holds the program's tables. Throws pg::Error naming the server.
    PgBackend(const QString &server, const QString &password);

    jet::Engine engine() const override { return jet::Engine::Postgres; }
    int exec(const JetStatement &statement, const QStringList &values) override;
    DbRows query(const JetStatement &statement, const QStringList &values) override;
    std::unique_ptr<DbCursor> cursor(const JetStatement &statement, const QStringList &values) override;
    DbFailure failure() const override { return m_failure; }
    void begin() override;
    void commit() override;
    void rollback() override;
    void beginBulkWrite(int) override {}
    void endBulkWrite() override {}
    void backupTo(const QString &path) override;
    QStringList columnsOf(const QString &table) override;
    bool isDateColumn(const QString &table, const QString &column) override;

    pg::Connection &connection() { return m_connection; }
    pg::Connection *serverConnection() override { return &m_connection; }

private:
    // Runs one statement, keeping the kind of a failure. Inside a transaction the statement runs under a
    // savepoint, so that a refused statement fails alone and the rows before it stay, as on the embedded engine
    // (the server would otherwise refuse every later statement of the transaction).
    pg::Result run(const QString &sql, const QStringList &values);

    pg::Connection m_connection;
    DbFailure m_failure = DbFailure::Other;
    bool m_inTransaction = false;
    QHash<QString, QStringList> m_columns;
};
