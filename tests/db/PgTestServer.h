#pragma once
// A throw-away PostgreSQL server for the database tests: a cluster made by initdb in a temporary folder, listening
// only on a Unix socket in that folder, started by pg_ctl as the ordinary test user when the tests run as root
// (the server refuses to run as root), and stopped and removed when the object goes. The superuser "postgres"
// connects without a password; every other role authenticates with its password (scram-sha-256).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PgTestServer
{
public:
    PgTestServer();
    ~PgTestServer();
    PgTestServer(const PgTestServer &) = delete;
    PgTestServer &operator=(const PgTestServer &) = delete;

    // Whether the server came up; the reason it did not otherwise.
    bool isRunning() const { return m_running; }
    const QString &error() const { return m_error; }
    // A libpq connection string for database and user on this server.
    QString conninfo(const QString &database = QStringLiteral("postgres"),
                     const QString &user = QStringLiteral("postgres")) const;
    // Stops the server (fast shutdown: clients are disconnected) and starts it again.
    bool stop();
    bool start();

private:
    bool run(const QString &program, const QStringList &arguments, int timeoutMs = 120000);
    QTemporaryDir m_dir;
    QString m_socketDir;
    QString m_dataDir;
    uint m_uid = 0;
    uint m_gid = 0;
    bool m_asOrdinaryUser = false;
    bool m_running = false;
    QString m_error;
};
