/*
 * Wraps libpq: opens a connection, runs statements, and hands back results or throws Error.
 * Statements go out through exec() with bound values or through runScript() as plain text; a
 * refused one ends in fail(), which frees the libpq result and settles the SQLSTATE that Error's
 * tests rely on. Messages from libpq pass through scrubbed() before they are thrown, using the
 * password the connection keeps for that purpose. Copies of a Result share one libpq result, which
 * is freed with the last of them.
 */
#include "db/PgConnection.h"

#include <QByteArray>
#include <QRegularExpression>

#include "db/LibPq.h"

#include <vector>

namespace pg {

namespace {

// A connection text with anything that looks like a password taken out: "password=..." pairs and the
// "user:password@" part of a URL. For texts libpq cannot parse, which may still hold one.
QString withoutPassword(QString text)
{
    // A quoted value is taken up to its closing quote, backslash escapes included, an unquoted one
    // up to the next space: password='a b' user=x becomes password=*** user=x.
    static const QRegularExpression pair(QStringLiteral("password\\s*=\\s*('([^'\\\\]|\\\\.)*'|\\S*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral("(://[^/:@?]*):[^@/?]*@"));
    text.replace(pair, QStringLiteral("password=***"));
    text.replace(userInfo, QStringLiteral("\\1:***@"));
    return text;
}

QString optionValue(PQconninfoOption *options, const char *keyword)
{
    for (PQconninfoOption *o = options; o && o->keyword; ++o) {
        if (qstrcmp(o->keyword, keyword) == 0)
            return o->val ? QString::fromUtf8(o->val) : QString();
    }
    return QString();
}

// The password that the connection text itself holds, to keep it out of any message libpq gives back.
QString passwordIn(const QString &conninfo)
{
    char *err = nullptr;
    PQconninfoOption *options = libpq().PQconninfoParse(conninfo.toUtf8().constData(), &err);
    libpq().PQfreemem(err);
    const QString password = optionValue(options, "password");
    libpq().PQconninfoFree(options);
    return password;
}

QString scrubbed(QString message, const QString &password)
{
    message = withoutPassword(message.trimmed());
    // The patterns miss a password standing bare in a message, so its text is replaced too. An
    // empty one is kept out because it would match everywhere.
    if (!password.isEmpty())
        message.replace(password, QStringLiteral("***"));
    return message;
}

} // namespace

Result::Result(pg_result *result) : m_result(result, [](pg_result *r) { libpq().PQclear(r); }) {}

int Result::rowCount() const
{
    return m_result ? libpq().PQntuples(m_result.get()) : 0;
}

int Result::columnCount() const
{
    return m_result ? libpq().PQnfields(m_result.get()) : 0;
}

QString Result::columnName(int column) const
{
    return QString::fromUtf8(libpq().PQfname(m_result.get(), column));
}

bool Result::isNull(int row, int column) const
{
    return libpq().PQgetisnull(m_result.get(), row, column) != 0;
}

QString Result::text(int row, int column) const
{
    const LibPq &pq = libpq();
    return QString::fromUtf8(pq.PQgetvalue(m_result.get(), row, column), pq.PQgetlength(m_result.get(), row, column));
}

QVariant Result::value(int row, int column) const
{
    // Must come first: libpq gives an empty text for a null, which the number cases would turn
    // into 0.
    if (isNull(row, column))
        return QVariant();
    // Type numbers of the server's catalogue (pg_type.oid), stable across versions.
    switch (libpq().PQftype(m_result.get(), column)) {
    case 20:  // int8
    case 21:  // int2
    case 23:  // int4
    case 26:  // oid
        return QVariant(QByteArray(libpq().PQgetvalue(m_result.get(), row, column)).toLongLong());
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return QVariant(QByteArray(libpq().PQgetvalue(m_result.get(), row, column)).toDouble());
    // Booleans land here and come out as t or f.
    default:
        return QVariant(text(row, column));
    }
}

QByteArray Result::rawUtf8(int row, int column) const
{
    const LibPq &pq = libpq();
    return QByteArray::fromRawData(pq.PQgetvalue(m_result.get(), row, column), pq.PQgetlength(m_result.get(), row, column));
}

bool Result::isReal(int column) const
{
    const Oid type = libpq().PQftype(m_result.get(), column);
    // numeric (1700) is not counted: its text is exact decimal, unlike the binary types 700 and
    // 701.
    return type == 700 || type == 701;
}

int Result::rowsAffected() const
{
    return m_result ? QByteArray(libpq().PQcmdTuples(m_result.get())).toInt() : 0;
}

QString Connection::describe(const QString &conninfo)
{
    char *err = nullptr;
    PQconninfoOption *options = libpq().PQconninfoParse(conninfo.toUtf8().constData(), &err);
    libpq().PQfreemem(err);
    if (!options)
        return withoutPassword(conninfo);
    const QString host = optionValue(options, "host");
    const QString hostaddr = optionValue(options, "hostaddr");
    const QString port = optionValue(options, "port");
    const QString db = optionValue(options, "dbname");
    const QString user = optionValue(options, "user");
    libpq().PQconninfoFree(options);
    // The parser fills in only what the text itself states, so missing parts are left out. Host
    // db1, port 5433, user ann and database office give ann@db1:5433/office; with neither host nor
    // hostaddr the name shows localhost.
    QString name = host.isEmpty() ? (hostaddr.isEmpty() ? QStringLiteral("localhost") : hostaddr) : host;
    if (!port.isEmpty())
        name += ':' + port;
    if (!user.isEmpty())
        name = user + '@' + name;
    if (!db.isEmpty())
        name += '/' + db;
    return name;
}

Connection::Connection(const QString &conninfo, const QString &password)
    : m_serverName(describe(conninfo)), m_password(password.isEmpty() ? passwordIn(conninfo) : password)
{
    const QByteArray info = conninfo.toUtf8();
    const QByteArray pass = password.toUtf8();
    // The connection text first, expanded; what follows it overrides its settings.
    std::vector<const char *> keywords{"dbname", "client_encoding"};
    std::vector<const char *> values{info.constData(), "UTF8"};
    // Tested for null, not empty: a null password adds no keyword, which leaves one in the
    // connection text or the pass file in force.
    if (!password.isNull()) {
        keywords.push_back("password");
        values.push_back(pass.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The final 1 makes libpq expand dbname as a connection string or URL; the null entries end
    // both arrays.
    m_conn = libpq().PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!m_conn)
        throw Error(QStringLiteral("无法连接数据库服务器 %1：内存不足").arg(m_serverName));
    if (libpq().PQstatus(m_conn) == CONNECTION_OK) {
        // The server's notices ("table does not exist, skipping") are not the operator's concern.
        libpq().PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
    }
    if (libpq().PQstatus(m_conn) != CONNECTION_OK) {
        // The flag and the message are read before PQfinish frees the connection. The destructor
        // does not run when a constructor throws, so the connection has to be closed here.
        const bool needsPassword = libpq().PQconnectionNeedsPassword(m_conn) != 0;
        const QString why = errorText();
        libpq().PQfinish(m_conn);
        m_conn = nullptr;
        throw Error(QStringLiteral("无法连接数据库服务器 %1：%2").arg(m_serverName, why), QString(), needsPassword);
    }
}

Connection::~Connection()
{
    if (m_conn)
        libpq().PQfinish(m_conn);
}

QString Connection::errorText() const
{
    return scrubbed(QString::fromUtf8(libpq().PQerrorMessage(m_conn)), m_password);
}

bool Connection::isOpen() const
{
    return m_conn && libpq().PQstatus(m_conn) == CONNECTION_OK;
}

bool Connection::inTransaction() const
{
    const PGTransactionStatusType status = libpq().PQtransactionStatus(m_conn);
    // A failed transaction still counts, as its block stays open until it is ended. A broken
    // connection reports an unknown status and gives false.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

namespace {

// Turns a failed result into Error. A result without a state after the connection broke is a lost connection.
[[noreturn]] void fail(PGconn *conn, PGresult *res, const QString &message)
{
    QString state = res ? QString::fromLatin1(libpq().PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    // 08006 starts with 08, so isConnectionLost() becomes true for a break that brought no state
    // from the server.
    if (state.isEmpty() && libpq().PQstatus(conn) != CONNECTION_OK)
        state = QStringLiteral("08006");
    libpq().PQclear(res);
    throw Error(message, state);
}

} // namespace

Result Connection::exec(const QString &sql, const QStringList &params)
{
    // bytes owns the encoded texts and values points into them, so both have to last until the
    // libpq call returns. The parameters "a" and null give two entries, the second a null pointer;
    // an empty string stays an empty text.
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(params.size()));
    std::vector<const char *> values;
    values.reserve(size_t(params.size()));
    for (const QString &p : params) {
        if (p.isNull()) {
            bytes.emplace_back();
            values.push_back(nullptr);
        } else {
            bytes.push_back(p.toUtf8());
            values.push_back(bytes.back().constData());
        }
    }
    // No types are given, so the server infers them. The final 0 asks for results as text, which
    // the readers in Result depend on. libpq allows only one statement per call here.
    PGresult *res = libpq().PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    const ExecStatusType status = res ? libpq().PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(m_conn, res, res ? scrubbed(QString::fromUtf8(libpq().PQresultErrorMessage(res)), m_password) : errorText());
    return Result(res);
}

void Connection::runScript(const QString &sql)
{
    // The server runs the statements as one transaction unless the script has its own begin or
    // commit, so a failure undoes the earlier ones.
    PGresult *res = libpq().PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType status = res ? libpq().PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(m_conn, res, res ? scrubbed(QString::fromUtf8(libpq().PQresultErrorMessage(res)), m_password) : errorText());
    libpq().PQclear(res);
}

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    m_connection.exec(QStringLiteral("begin"));
}

Transaction::~Transaction()
{
    if (m_open && m_connection.isOpen()) {
        try {
            m_connection.exec(QStringLiteral("rollback"));
        } catch (const Error &) {
            // The server ends the transaction by itself when the connection goes.
        }
    }
}

void Transaction::commit()
{
    // If this throws, m_open stays true and the destructor still tries a rollback while the
    // connection is open.
    m_connection.exec(QStringLiteral("commit"));
    m_open = false;
}

} // namespace pg
