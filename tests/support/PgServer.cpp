/*
 * Brings a throw-away cluster up in a fixed order: temporary folder, initdb, access rules, server,
 * watchdog, then roles and database. The calls of initdb and pg_ctl go through run(), which
 * switches to the ordinary user when the tests run as root; SQL goes through psql(), which keeps
 * this process's own user and connects as the superuser. When initdb, the start or the role SQL
 * fails, the reason is in m_error and m_ready stays false. stop() and start() work on the same
 * data folder, so roles and databases survive a restart.
 */
#include "PgServer.h"

#include "OrdinaryUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

const QString kBinDir = QStringLiteral("/usr/lib/postgresql/15/bin/");

// Quotes a value for a libpq connection string. Backslashes are doubled first; the other way
// round, those put before quotes would be doubled too. Example: a'b\c becomes 'a\'b\\c'.
QString quotedValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Quotes an SQL text literal by doubling single quotes: o'k becomes 'o''k'. Backslashes stay as
// they are, since PostgreSQL takes them literally by default.
QString sqlQuoted(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

} // namespace

PgServer::PgServer() : m_dir(QStringLiteral("/tmp/corvessa-pg-XXXXXX"))
{
    // A Unix socket's path may not be much longer than 100 bytes: the folder lies directly in /tmp, not in a
    // TMPDIR that may be deep.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the server");
        return;
    }
    // The socket lies in the folder itself, so its path, ending in /.s.PGSQL.5432, comes to 37
    // bytes.
    m_socketDir = m_dir.path();
    m_dataDir = m_dir.filePath(QStringLiteral("data"));
    // Set with the ids before the first run(), which reads them to choose the user.
    m_asOrdinaryUser = ordinaryUser::isPrivileged();
    if (m_asOrdinaryUser) {
        if (!ordinaryUser::accountIds(&m_uid, &m_gid, &m_error))
            return;
        // QTemporaryDir opens the folder to its owner alone, so initdb could not create the data
        // folder in it as another user.
        if (::chown(QFile::encodeName(m_socketDir).constData(), m_uid, m_gid) != 0) {
            m_error = QStringLiteral("cannot hand the server's folder to the ordinary user");
            return;
        }
    }
    // C collation and UTF-8, as the schema expects of a server (its texts compare by code points, letter case of
    // ASCII aside through lower()).
    if (!run(kBinDir + QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_dataDir, QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync"),
              QStringLiteral("--auth=trust")}))
        return;
    // Replaces the rules initdb wrote, which would let every role in without a password. The first
    // matching line decides, so the one for postgres must come before the one for all. Truncating
    // the existing file keeps its owner, and the server can still read it.
    QFile hba(m_dataDir + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write("local all postgres trust\nlocal all all scram-sha-256\n") < 0) {
        m_error = QStringLiteral("cannot write pg_hba.conf");
        return;
    }
    // Flushes the rules to disk before the server reads them at its start.
    hba.close();
    if (!start())
        return;
    startWatchdog();
    QString roles = QStringLiteral("create role corvessa_owner login password %1;"
                                   "create role corvessa_clerk nologin;")
                        .arg(sqlQuoted(passwordOf(QStringLiteral("corvessa_owner"))));
    // The clerks come after corvessa_clerk in the script, because "in role" needs the group to
    // exist.
    for (const char *clerk : {"clerk1", "clerk2"})
        roles += QStringLiteral("create role %1 login password %2 in role corvessa_clerk;")
                     .arg(QLatin1String(clerk), sqlQuoted(passwordOf(QLatin1String(clerk))));
    // A server without its roles is of no use to a test: isRunning() says so, error() why.
    m_ready = psql(roles, QStringLiteral("postgres")) && createDatabase(QStringLiteral("corvessa"));
}

PgServer::~PgServer()
{
    // Asks m_running, not m_ready: a server whose roles failed must be stopped as well. This comes
    // before m_dir removes the folder, and "immediate" skips the final checkpoint, as the data is
    // thrown away.
    if (m_running)
        run(kBinDir + QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"),
                                                 QStringLiteral("immediate"), QStringLiteral("-w"),
                                                 QStringLiteral("stop")});
}

QString PgServer::passwordOf(const QString &role)
{
    // Derived from the role's name, so the SQL that creates a role and the conninfo that logs in
    // agree without storing anything.
    return role == QLatin1String("postgres") ? QString() : QStringLiteral("pw-") + role + QStringLiteral("-7Qz");
}

QString PgServer::conninfo(const QString &database, const QString &user) const
{
    // libpq takes a host that starts with a slash as a socket folder; the port is then part of the
    // socket's file name and must match the -p in start().
    QString info = QStringLiteral("host=%1 port=5432 dbname=%2 user=%3").arg(m_socketDir, database, user);
    if (const QString password = passwordOf(user); !password.isEmpty())
        info += QStringLiteral(" password=") + quotedValue(password);
    return info;
}

QString PgServer::ownerConninfo(const QString &database) const
{
    return conninfo(database, QStringLiteral("corvessa_owner"));
}

QString PgServer::clerkConninfo(int clerk, const QString &database) const
{
    return conninfo(database, QStringLiteral("clerk%1").arg(clerk));
}

bool PgServer::createDatabase(const QString &name)
{
    // Connects to postgres, as the new database does not exist yet. The double quotes keep the
    // letter case of the name.
    return psql(QStringLiteral("create database \"%1\" owner corvessa_owner").arg(name), QStringLiteral("postgres"));
}

bool PgServer::psql(const QString &sql, const QString &database, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // -X ignores a personal psqlrc. Without ON_ERROR_STOP psql would carry on after a failed
    // statement and still exit with 0.
    p.start(QStringLiteral("/usr/bin/psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
             QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
             conninfo(database, QStringLiteral("postgres")), QStringLiteral("-f"), QStringLiteral("-")});
    p.write(sql.toUtf8());
    // Ends the script; psql would otherwise wait for more input until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("psql failed on %1: %2").arg(sql, QString::fromUtf8(p.readAllStandardError()));
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return true;
}

bool PgServer::start()
{
    // fsync off: a test's server is thrown away, and on a shared two-core machine syncs only slow every test.
    m_running = run(kBinDir + QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), m_dataDir, QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")),
                     QStringLiteral("-o"), QStringLiteral("-k %1 -c listen_addresses='' -p 5432 -F").arg(m_socketDir),
                     QStringLiteral("-w"), QStringLiteral("start")});
    // pg_ctl tells little more than that the start failed; the server's own reason is in its log,
    // so it is added to the text run() left.
    if (!m_running) {
        QFile log(m_dir.filePath(QStringLiteral("log")));
        if (log.open(QIODevice::ReadOnly))
            m_error += QLatin1Char('\n') + QString::fromLocal8Bit(log.readAll());
    }
    return m_running;
}

bool PgServer::stop()
{
    const bool stopped =
        run(kBinDir + QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"),
                                                 QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    // After a failed stop m_running stays true, so the destructor tries again. m_ready is left
    // alone: after a later start() the roles are still there.
    if (stopped)
        m_running = false;
    return stopped;
}

void PgServer::startWatchdog()
{
    // Outlives this process in a session of its own. It ends by itself once the data folder is gone (the
    // destructor's QTemporaryDir removes it); when this process is gone first, it stops the server and removes
    // the folder. /proc is looked at rather than kill -0, which the ordinary user may not send to root.
    const QString script =
        QStringLiteral("while [ -d /proc/%1 ] && [ -d \"$1\" ]; do sleep 1; done; "
                       "if [ -d \"$1\" ]; then \"$2\" -D \"$1\" -m immediate -w stop; rm -rf \"$3\"; fi")
            .arg(QCoreApplication::applicationPid());
    // sh -c takes the first word after the script as $0, so the data folder is $1, pg_ctl $2 and
    // the whole temporary folder $3.
    QStringList args{QStringLiteral("-c"), script, QStringLiteral("pg-watchdog"), m_dataDir,
                     kBinDir + QStringLiteral("pg_ctl"), m_socketDir};
    QProcess watchdog;
    // An inherited output pipe would stay open as long as the watchdog lives and keep a reader of
    // the test's output waiting.
    watchdog.setStandardInputFile(QProcess::nullDevice());
    watchdog.setStandardOutputFile(QProcess::nullDevice());
    watchdog.setStandardErrorFile(QProcess::nullDevice());
    // pg_ctl refuses to run as root, so the watchdog needs the server's user too.
    if (m_asOrdinaryUser) {
        watchdog.setProgram(QStringLiteral("setpriv"));
        watchdog.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(m_uid),
                                          QStringLiteral("--regid=%1").arg(m_gid), QStringLiteral("--clear-groups"),
                                          QStringLiteral("--"), QStringLiteral("/bin/sh")} +
                              args);
    } else {
        watchdog.setProgram(QStringLiteral("/bin/sh"));
        watchdog.setArguments(args);
    }
    // Detached, because a child begun with start() would be killed when this local QProcess is
    // destroyed.
    watchdog.startDetached();
}

bool PgServer::run(const QString &program, const QStringList &arguments, QString *output, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A folder the ordinary user can enter, which the test's own working directory may not be.
    p.setWorkingDirectory(m_socketDir);
    if (m_asOrdinaryUser) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_socketDir);
        env.insert(QStringLiteral("USER"), ordinaryUser::accountName());
        env.insert(QStringLiteral("LOGNAME"), ordinaryUser::accountName());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(m_uid),
                                                       QStringLiteral("--regid=%1").arg(m_gid),
                                                       QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                                               arguments);
    } else {
        p.start(program, arguments);
    }
    // False for a program that could not be started as well as for a timeout; errorString() tells
    // which.
    const bool finished = p.waitForFinished(timeoutMs);
    const QString out = QString::fromLocal8Bit(p.readAll());
    // Filled on failure too, unlike the output of psql().
    if (output)
        *output = out;
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2 %3").arg(program, p.errorString(), out);
        return false;
    }
    return true;
}
