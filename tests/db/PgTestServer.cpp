/*
 * Runs a private PostgreSQL server in a temporary folder. The constructor prepares the folder,
 * runs initdb, writes pg_hba.conf and starts the server, leaving at the first failure with the
 * reason in m_error. The PostgreSQL commands go through run(), which switches to an ordinary
 * account when the tests are privileged, because PostgreSQL refuses to run as root. m_running
 * tells the destructor whether a server is left to stop.
 */
#include "PgTestServer.h"

#include "OrdinaryUser.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

const QString kBinDir = QStringLiteral("/usr/lib/postgresql/15/bin/");

} // namespace

PgTestServer::PgTestServer() : m_dir(QStringLiteral("/tmp/corvessa-pg-XXXXXX"))
{
    // The socket's path has a limit of about 100 bytes, so the folder lies directly in /tmp.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the server");
        return;
    }
    m_socketDir = m_dir.path();
    m_dataDir = m_dir.filePath(QStringLiteral("data"));
    m_asOrdinaryUser = ordinaryUser::isPrivileged();
    if (m_asOrdinaryUser) {
        if (!ordinaryUser::accountIds(&m_uid, &m_gid, &m_error))
            return;
        // initdb runs as that account and has to create the data folder in here.
        if (::chown(QFile::encodeName(m_socketDir).constData(), m_uid, m_gid) != 0) {
            m_error = QStringLiteral("cannot hand the server's folder to the ordinary user");
            return;
        }
    }
    if (!run(kBinDir + QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_dataDir, QStringLiteral("-U"), QStringLiteral("postgres"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
              QStringLiteral("--no-sync"), QStringLiteral("--auth=trust")}))
        return;
    // Replaces initdb's rules before the server first reads them. The first matching line counts:
    // postgres gets in without a password, other roles need one. Truncating keeps the file's
    // owner, so the server can still read it.
    QFile hba(m_dataDir + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write("local all postgres trust\nlocal all all scram-sha-256\n") < 0) {
        m_error = QStringLiteral("cannot write pg_hba.conf");
        return;
    }
    hba.close();
    start();
}

PgTestServer::~PgTestServer()
{
    // The server must be down before m_dir is destroyed; immediate skips the orderly shutdown, as
    // the data is thrown away.
    if (m_running)
        run(kBinDir + QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
             QStringLiteral("stop")});
}

// For the folder /tmp/corvessa-pg-Ab12Cd the socket is /tmp/corvessa-pg-Ab12Cd/.s.PGSQL.5432: the
// port is only part of a file name, so servers in different folders do not clash.
QString PgTestServer::conninfo(const QString &database, const QString &user) const
{
    return QStringLiteral("host=%1 port=5432 dbname=%2 user=%3").arg(m_socketDir, database, user);
}

bool PgTestServer::start()
{
    // fsync off: a crashed test server is thrown away anyway.
    m_running = run(kBinDir + QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), m_dataDir, QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")),
                     QStringLiteral("-o"),
                     QStringLiteral("-k %1 -c listen_addresses='' -p 5432 -F").arg(m_socketDir),
                     QStringLiteral("-w"), QStringLiteral("start")});
    // run() has put pg_ctl's output in m_error; the server's own messages are in the log, so they
    // are appended.
    if (!m_running) {
        QFile log(m_dir.filePath(QStringLiteral("log")));
        if (log.open(QIODevice::ReadOnly))
            m_error += '\n' + QString::fromLocal8Bit(log.readAll());
    }
    return m_running;
}

bool PgTestServer::stop()
{
    const bool stopped = run(kBinDir + QStringLiteral("pg_ctl"),
                             {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"), QStringLiteral("fast"),
                              QStringLiteral("-w"), QStringLiteral("stop")});
    // After a failed stop m_running stays true and the destructor tries again.
    if (stopped)
        m_running = false;
    return stopped;
}

bool PgTestServer::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_socketDir);
    if (m_asOrdinaryUser) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_socketDir);
        env.insert(QStringLiteral("USER"), ordinaryUser::accountName());
        env.insert(QStringLiteral("LOGNAME"), ordinaryUser::accountName());
        p.setProcessEnvironment(env);
        // setpriv replaces itself with the program, so the exit code below is the program's own;
        // -- keeps setpriv from taking options such as -D.
        p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(m_uid),
                                                       QStringLiteral("--regid=%1").arg(m_gid),
                                                       QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                                               arguments);
    } else {
        p.start(program, arguments);
    }
    // waitForFinished is also false when the program could not start or ran past timeoutMs.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2%3")
                      .arg(program, p.errorString(), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}
