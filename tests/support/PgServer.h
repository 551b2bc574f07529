#pragma once
// A throw-away PostgreSQL 15 server for a test: a cluster that initdb makes in a temporary folder, listening only on
// a Unix socket in that folder (no TCP port, so any number of test programs may run one at once), started by
// pg_ctl. The server refuses to run as root, and CI runs the tests as root: there it runs as the ordinary test user
// of OrdinaryUser. It is stopped when the object goes; a watchdog process stops it too when the test program dies
// without running its destructors (a crash, an abort, ctest's timeout), so no server outlives its test.
//
// Roles, as an office would have them (README "Several clerks: the office server"):
//   postgres        the cluster's superuser, no password (trust on the socket)
//   corvessa_owner  logs in with a password, owns the database "corvessa"; creates the schema
//   corvessa_clerk  a group role without login: what `server init` grants the clerks
//   clerk1, clerk2  clerks' own login roles, members of corvessa_clerk, with passwords
// Every role but postgres authenticates with its password (scram-sha-256); the conninfo texts carry it.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PgServer
{
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // Whether the server came up; why it did not otherwise.
    bool isRunning() const { return m_running && m_ready; }
    const QString &error() const { return m_error; }

    // A libpq connection string for database and user on this server, with the role's password when it has one.
    QString conninfo(const QString &database = QStringLiteral("postgres"),
                     const QString &user = QStringLiteral("postgres")) const;
    // The database "corvessa" (or another made by createDatabase) as its owner, and as clerk 1 or 2.
    QString ownerConninfo(const QString &database = QStringLiteral("corvessa")) const;
    QString clerkConninfo(int clerk = 1, const QString &database = QStringLiteral("corvessa")) const;
    static QString passwordOf(const QString &role);

    // A new empty database owned by corvessa_owner (each test case may take its own).
    bool createDatabase(const QString &name);
    // Runs SQL through psql as the superuser in database; the output of its queries (unaligned, tuples only) in
    // *output. False with the reason in error().
    bool psql(const QString &sql, const QString &database = QStringLiteral("corvessa"), QString *output = nullptr);

    // Stops the server (fast shutdown: every client is disconnected at once) and starts it again.
    bool stop();
    bool start();
    QString socketDir() const { return m_socketDir; }

private:
    bool run(const QString &program, const QStringList &arguments, QString *output = nullptr,
             int timeoutMs = 120000);
    void startWatchdog();

    QTemporaryDir m_dir;
    QString m_socketDir;
    QString m_dataDir;
    uint m_uid = 0;
    uint m_gid = 0;
    bool m_asOrdinaryUser = false;
    bool m_running = false;
    bool m_ready = false; // roles and the database made
    QString m_error;
};
