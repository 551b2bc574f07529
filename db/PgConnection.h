#pragma once
// A connection to a PostgreSQL server through libpq, and the results of its statements. Every value reaches the
// server as a parameter ($1, $2, ...) and comes back as text; a statement's text never holds a value. The
// connection string or URL is the office's own (config.ini [database] server=); the password is never part of
// what this class reports: errors name the server by host, port, database and user only.
#include "platform/AppError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct pg_conn;
struct pg_result;

namespace pg {

// A failed connection or statement. text() is for the operator (server and reason, no password); sqlState() is
// the server's five-character code ("23505" for a unique index refusing a row), empty for a connection failure.
class Error : public AppError
{
public:
    Error(const QString &text, const QString &sqlState = QString(), bool needsPassword = false)
        : AppError(text), m_sqlState(sqlState), m_needsPassword(needsPassword)
    {
    }
    const QString &sqlState() const { return m_sqlState; }
    // The server asked for a password that was not given (neither by the caller nor by ~/.pgpass).
    bool needsPassword() const { return m_needsPassword; }
    // A unique index refused the row.
    bool isUniqueViolation() const { return m_sqlState == QLatin1String("23505"); }
    // The connection to the server broke (server stopped, network gone).
    bool isConnectionLost() const { return m_sqlState.startsWith(QLatin1String("08")) || m_sqlState == "57P01"; }

private:
    QString m_sqlState;
    bool m_needsPassword;
};

// The rows of one statement, read as text. Owns the libpq result.
class Result
{
public:
    Result() = default;
    explicit Result(pg_result *result);
    int rowCount() const;
    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int row, int column) const;
    // Empty for a null.
    QString text(int row, int column) const;
    // The value typed by its column: integers as qint64, other numbers as double, everything else as text; an
    // invalid QVariant for a null.
    QVariant value(int row, int column) const;
    // The value's UTF-8 bytes without a copy, valid while the result lives; empty for a null.
    QByteArray rawUtf8(int row, int column) const;
    // The column holds floating-point numbers.
    bool isReal(int column) const;
    // Rows that an insert, update or delete touched.
    int rowsAffected() const;

private:
    std::shared_ptr<pg_result> m_result;
};

class Connection
{
public:
    // Connects with a libpq connection string or URL. password, when not null, is handed to libpq beside it (from
    // a prompt); otherwise libpq looks in PGPASSFILE / ~/.pgpass. Texts travel as UTF-8. Throws Error naming the
    // server and the reason; needsPassword() tells that a prompt may help.
    explicit Connection(const QString &conninfo, const QString &password = QString());
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement with its parameters ($1.. in the text; a null QString is SQL null). Throws Error with
    // the server's message and SQLSTATE.
    Result exec(const QString &sql, const QStringList &params = QStringList());
    // Runs fixed statements without values, several separated by semicolons (a schema's DDL).
    void runScript(const QString &sql);
    // The server as the operator knows it: "user@host:port/database", without the password.
    const QString &serverName() const { return m_serverName; }
    // Whether the connection is still usable (false after the server went away).
    bool isOpen() const;
    // Inside a transaction block (begun and not yet committed or rolled back).
    bool inTransaction() const;
    pg_conn *handle() const { return m_conn; }

    // "user@host:port/database" for a connection string or URL, without the password; the text itself when it
    // does not parse.
    static QString describe(const QString &conninfo);

private:
    QString errorText() const;
    pg_conn *m_conn = nullptr;
    QString m_serverName;
    QString m_password;
};

// A transaction that rolls back unless commit() is called: begin in the constructor, rollback in the destructor.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &m_connection;
    bool m_open = true;
};

} // namespace pg
