/*
 * Sets up, fills, empties and audits a PostgreSQL database of the record tables; each command
 * reports to the operator through Prompts and returns an Outcome. Commands given a URL open their
 * own connection, and all of these but init stop when the schema is absent; clearServer uses the
 * connection that PubDB already holds. Copies in both directions go through copyTable() and an
 * ImportSession, fed by ServerRows or by an embedded cursor. Creating the schema and clearing the
 * records each run in one transaction, so that they take effect whole or not at all.
 */
#include "server/ServerCommands.h"

#include "db/AppShared.h"
#include "db/PgConnection.h"
#include "db/RecordTables.h"
#include "db/ShortDate.h"
#include "db/TPubDB.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/ImportRules.h"
#include "platform/AppError.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "platform/SavedFile.h"
#include "server/ServerImport.h"
#include "server/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>

namespace servercmd {

namespace {

using exchange::Outcome;

// Tables, views and the like that the database holds outside the server's own catalogs.
QStringList existingTables(pg::Connection &c)
{
    // A name outside the public schema keeps its schema as a prefix, so init cannot mistake a
    // table of the same name elsewhere for one of its own. Indexes and sequences are not counted.
    const pg::Result r = c.exec(QStringLiteral(
        "select case when n.nspname = 'public' then c.relname else n.nspname || '.' || c.relname end "
        "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "where c.relkind in ('r', 'p', 'v', 'm', 'f') and n.nspname <> 'information_schema' "
        "and n.nspname !~ '^pg_' order by 1"));
    QStringList names;
    for (int i = 0; i < r.rowCount(); ++i)
        names << r.text(i, 0);
    return names;
}

// The connection, or null after the operator has been told why there is none.
std::unique_ptr<pg::Connection> connect(const QString &url)
{
    try {
        return std::make_unique<pg::Connection>(url);
    } catch (const pg::Error &e) {
        Prompts::instance().error(e.text());
        return nullptr;
    }
}

// Whether the server's database has the schema that init makes; tells the operator when not.
bool hasSchema(pg::Connection &c)
{
    // to_regclass gives null for an absent table instead of raising an error, so a missing schema
    // is an ordinary answer here. Only the presence of schema_version is tested, not its contents.
    const pg::Result r = c.exec(QStringLiteral("select to_regclass('public.schema_version') is not null"));
    if (r.text(0, 0) == QLatin1String("t"))
        return true;
    Prompts::instance().error(QStringLiteral("数据库服务器%1上还没有本程序的表：请先由数据库的所有者运行"
                                             " corvessa-exchange server init。")
                                  .arg(c.serverName()));
    return false;
}

// report.counts runs parallel to tables::all(): the third table there has its figures in
// counts[2]. The reference lets copyTable() count straight into the report.
ImportCounts &countsOf(ImportReport &report, const TableDef &table)
{
    const auto &all = tables::all();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].name == table.name)
            return report.counts[i];
    return report.counts[0];
}

// A single rejected record makes the whole run Failed, however many others went in.
Outcome outcomeOf(const ImportReport &report)
{
    return report.rejected() == 0 ? Outcome::Done : Outcome::Failed;
}

} // namespace

// Works only on a database without tables. Finding any, its own or others', it changes nothing and
// returns Declined; a missing role or a server error returns Failed.
Outcome init(AppShared &shared, const QString &url)
{
    auto c = connect(url);
    if (!c)
        return Outcome::Failed;
    try {
        const QStringList existing = existingTables(*c);
        if (!existing.isEmpty()) {
            // List equality goes position by position, and the catalog query returns its names in
            // order, so this list has to be sorted too before the comparison.
            QStringList ours = serverschema::tableNames();
            std::sort(ours.begin(), ours.end());
            if (existing == ours)
                Prompts::instance().warning(
                    QStringLiteral("数据库服务器%1上的数据库已经建好，未作改动。").arg(c->serverName()));
            else
                Prompts::instance().warning(
                    QStringLiteral("数据库服务器%1上的数据库中已有其他表（%2），未建表：请用一个新建的空数据库。")
                        .arg(c->serverName(), existing.mid(0, 10).join(QStringLiteral("、"))));
            return Outcome::Declined;
        }
        // Roles belong to the whole server rather than to one database. This is checked before the
        // transaction opens, so a missing role is reported with its remedy instead of as a failed
        // script.
        if (c->exec(QStringLiteral("select 1 from pg_roles where rolname = $1"), {serverschema::clerkGroup()})
                .rowCount() == 0) {
            Prompts::instance().error(QStringLiteral("数据库服务器%1上没有角色%2，未建表：请先由服务器管理员建立它"
                                                     "（create role %2 nologin），各录入员的角色都属于它。")
                                          .arg(c->serverName(), serverschema::clerkGroup()));
            return Outcome::Failed;
        }
        // PostgreSQL can roll back table creation as well. A failure in either script or in the
        // copy leaves the database empty, and init can be run again.
        pg::Transaction transaction(*c);
        c->runScript(serverschema::createScript());
        // The divisions as the program's own database has them, in its order.
        QByteArray rows;
        int divisions = 0;
        auto cursor = shared.PubDB->openCursor(QStringLiteral("select name, code, parent from xzqh"));
        while (cursor->next()) {
            // Builds the text form of COPY: a tab between columns and a newline after each row, as
            // in name, tab, code, tab, parent, newline. The order must match the column list given
            // to copyIn() below.
            for (int i = 0; i < 3; ++i) {
                if (i)
                    rows += '\t';
                serverimport::appendCopyValue(rows, cursor->text(i));
            }
            rows += '\n';
            ++divisions;
        }
        // The rows are all in memory by now, so the embedded cursor is released before the server
        // is sent anything.
        cursor.reset();
        serverimport::copyIn(*c, QStringLiteral("copy xzqh (name, code, parent) from stdin"), rows);
        c->runScript(serverschema::grantScript());
        transaction.commit();
        Prompts::instance().information(
            QStringLiteral("已在数据库服务器%1建好四个数据表、审计表和%2条行政区划，并授权给%3。")
                .arg(c->serverName())
                .arg(divisions)
                .arg(serverschema::clerkGroup()));
        return Outcome::Done;
    } catch (const pg::Error &e) {
        Prompts::instance().error(QStringLiteral("数据库服务器%1未能建表：%2").arg(c->serverName(), e.text()));
        return Outcome::Failed;
    }
}

namespace {

// A server table read forward through a cursor of the open transaction, a few thousand rows at a time, with
// the calls of the embedded database's TCursor.
class ServerRows
{
public:
    // The first part is fetched at once, so that columnCount() and columnName() can be used before
    // next(), even for an empty table. The cursor's name is fixed: one ServerRows must be gone
    // before another is made on the same connection.
    ServerRows(pg::Connection &c, const QString &table) : m_c(c)
    {
        m_c.exec(QStringLiteral("declare server_rows no scroll cursor for select * from ") + table +
                 QStringLiteral(" order by id"));
        fetch();
    }
    ~ServerRows()
    {
        // An exception must not leave the destructor, which may be running because another one is
        // already on its way.
        try {
            m_c.exec(QStringLiteral("close server_rows"));
        } catch (const pg::Error &) {
            // The transaction failed already; its end closes the cursor.
        }
    }
    // Call it before the first text(). With 7000 rows the constructor's part gives 5000, the next
    // fetch 2000, and a third comes back empty and ends the loop. Further calls then return false
    // without asking the server again.
    bool next()
    {
        if (m_row + 1 < m_part.rowCount()) {
            ++m_row;
            return true;
        }
        // A part shorter than asked for was the last; an empty one ends the table.
        if (m_part.rowCount() == 0)
            return false;
        fetch();
        m_row = 0;
        return m_part.rowCount() > 0;
    }
    int columnCount() const { return m_part.columnCount(); }
    QString columnName(int column) const { return m_part.columnName(column); }
    QString text(int column) const { return m_part.text(m_row, column); }

private:
    void fetch()
    {
        m_part = m_c.exec(QStringLiteral("fetch 5000 from server_rows"));
        // Before the first row of the part; next() moves on to row 0.
        m_row = -1;
    }
    pg::Connection &m_c;
    pg::Result m_part;
    int m_row = -1;
};

// One table's rows, as rows reads them (id first), into the session by the import's rules.
template <class Rows>
void copyTable(TPubDB &db, ImportSession &session, const TableDef &table, Rows &rows, ImportCounts &counts,
               ExchangeProgress &progress)
{
    // Both loops start at column 1 to leave out the source's id, so names and values keep the same
    // positions: columns id, sheng, shi give the names sheng, shi and two values for each row.
    QStringList names;
    for (int i = 1; i < rows.columnCount(); ++i)
        names << rows.columnName(i);
    const ImportHeader header = importHeader(db, table, names);
    QStringList values;
    bool any = false;
    while (rows.next()) {
        progress.checkStop();
        any = true;
        values.clear();
        for (int i = 1; i < rows.columnCount(); ++i)
            values << rows.text(i);
        ImportRow(session, table, header, values, counts, LogForm::WithDate);
    }
    session.endBlock();
    if (!any)
        counts.result = ResultNoData;
}

// The server's four tables, read in the open transaction of c, into the embedded database db.
void copyServerRecords(pg::Connection &c, TPubDB &db, ImportReport &report, ExchangeProgress &progress)
{
    // One session serves all the tables and is finished only after the last; an exception on the
    // way skips finish().
    ImportSession session(db);
    for (const TableDef &table : tables::all()) {
        progress.setBar(0);
        progress.setLabel(table.importLabel);
        // Declared inside the loop so that its cursor is closed before the next table declares one
        // under the same name.
        ServerRows rows(c, table.name);
        copyTable(db, session, table, rows, countsOf(report, table), progress);
    }
    session.finish();
}

// The frame of both copies: the server's schema checked, the four tables one after the other through copyOne
// (which copies one table into its counts), the summary at the end.
template <class CopyOne>
Outcome copyRecords(const QString &url, CopyOne copyOne)
{
    auto c = connect(url);
    if (!c)
        return Outcome::Failed;
    ImportReport report;
    // These copies read no file, so the flag is set by hand.
    report.fileRead = true;
    try {
        if (!hasSchema(*c))
            return Outcome::Failed;
        copyOne(*c, report);
    } catch (const pg::Error &e) {
        // Only server errors are reported here; any other exception passes to the caller. Rejected
        // records are not errors: they are counted, and the summary is still shown.
        Prompts::instance().error(e.text());
        return Outcome::Failed;
    }
    Prompts::instance().information(importSummary(report.counts));
    return outcomeOf(report);
}

} // namespace

Outcome copyTo(AppShared &shared, const QString &url, ExchangeProgress &progress)
{
    TPubDB &db = *shared.PubDB;
    return copyRecords(url, [&](pg::Connection &c, ImportReport &report) {
        // Nothing below names target: it acts through its lifetime alone, made before the session
        // and destroyed after it.
        serverimport::Target target(c);
        ImportSession session(db);
        for (const TableDef &table : tables::all()) {
            progress.setBar(0);
            progress.setLabel(table.importLabel);
            auto rows = db.openCursor(QStringLiteral("select * from ") + table.name + QStringLiteral(" order by id"));
            copyTable(db, session, table, *rows, countsOf(report, table), progress);
        }
        session.finish();
    });
}

Outcome copyFrom(AppShared &shared, const QString &url, ExchangeProgress &progress)
{
    TPubDB &db = *shared.PubDB;
    return copyRecords(url, [&](pg::Connection &c, ImportReport &report) {
        // One snapshot of the server for the whole copy, read a part at a time.
        pg::Transaction snapshot(c);
        // PostgreSQL accepts an isolation level only before a transaction's first query, so this
        // directly follows its opening. The schema check has already run outside the transaction.
        c.exec(QStringLiteral("set transaction isolation level repeatable read, read only"));
        copyServerRecords(c, db, report, progress);
        snapshot.commit();
    });
}

// Needs PubDB to be connected to a server. The order is what protects the records: lock, copy,
// compare the counts, put the backup under its final name, and only then delete and commit.
Outcome clearServer(AppShared &shared, ExchangeProgress &progress)
{
    TPubDB &db = *shared.PubDB;
    pg::Connection &c = *db.serverConnection();
    const QString own = paths::filePath(QStringLiteral("data.mdb"));
    const QString backup = exchange::backupPath(own);
    const QString partial = backup + QStringLiteral(".part");
    QString kept;
    // Captures kept by reference, so a message made after an older backup was set aside names that
    // file, and earlier messages stay unchanged.
    const auto keptNote = [&kept](const QString &text) {
        return kept.isEmpty() ? text : text + QStringLiteral("\n原备份已改名保存为 %1").arg(QDir::toNativeSeparators(kept));
    };
    try {
        pg::Transaction clearing(c);
        // Other clerks' saves wait until the records are copied and deleted, so that nothing saved meanwhile is
        // deleted without being in the copy; reading goes on.
        c.exec(QStringLiteral("lock table zjry, zjcs, zjtt, zjyx in share row exclusive mode"));
        // The copy and its cursors live only inside this block, so they are closed before the file
        // is removed on failure or renamed on success.
        try {
            // The copy is an embedded database of this program: the office's own file, emptied, then filled.
            QFile::remove(partial);
            TPubDB(own).backupTo(partial);
            TPubDB copy(partial);
            const QString emptied = exchange::emptyEmbeddedRecords(copy, progress);
            if (!emptied.isEmpty())
                throw AppError(emptied);
            ImportReport report;
            copyServerRecords(c, copy, report, progress);
            for (const TableDef &table : tables::all()) {
                const QString count = QStringLiteral("select count(*) from ") + table.name;
                // The lock is still held, so the server's count cannot have moved since the rows
                // were read. A copy with 119 rows against 120 on the server stops everything
                // before the first delete.
                const QString onServer = c.exec(count).text(0, 0);
                auto inCopy = copy.openCursor(count);
                const QString copied = inCopy->next() ? inCopy->text(0) : QString();
                if (copied != onServer)
                    throw AppError(QStringLiteral("%1在备份中有%2条记录，服务器上有%3条")
                                       .arg(table.importLabel, copied, onServer));
            }
        } catch (const AppError &e) {
            QFile::remove(partial);
            Prompts::instance().error(QStringLiteral("无法备份数据库，数据未清空：") + e.text());
            return Outcome::Failed;
        }
        // The older backup is moved only now that the new one is complete; a failed copy leaves it
        // under its own name.
        if (SavedFile::existsAt(backup))
            kept = exchange::setAsideBackup(backup);
        // Both names are in the same folder, so the finished file takes the backup's name in one
        // step and a half-written file never bears it.
        if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(backup).constData()) != 0)
            throw AppError(QStringLiteral("无法备份数据库，数据未清空：%1").arg(backup));
        // Comes before the first delete, so that the backup's new name is on disk before the
        // server loses its records.
        SavedFile::syncFolderOf(backup);
        try {
            for (const TableDef &table : tables::all()) {
                c.exec(QStringLiteral("delete from ") + table.name);
                progress.processEvents();
            }
            // Until this succeeds the server keeps its records. If it fails, the new backup stays
            // in place.
            clearing.commit();
        } catch (const AppError &e) {
            Prompts::instance().information(keptNote(QStringLiteral("数据未能清除，数据库保持原样：") + e.text()));
            return Outcome::Failed;
        }
    } catch (const AppError &e) {
        QFile::remove(partial);
        Prompts::instance().error(keptNote(e.text()));
        return Outcome::Failed;
    }
    Prompts::instance().information(keptNote(QStringLiteral("清除数据成功！")));
    return Outcome::Done;
}

Outcome importFiles(AppShared &shared, const QString &url, const QStringList &files, ExchangeProgress &progress)
{
    auto c = connect(url);
    if (!c)
        return Outcome::Failed;
    try {
        if (!hasSchema(*c))
            return Outcome::Failed;
    } catch (const pg::Error &e) {
        Prompts::instance().error(e.text());
        return Outcome::Failed;
    }
    // Made only after the schema check and held until the import returns; it is destroyed before
    // the connection it refers to.
    serverimport::Target target(*c);
    return exchange::importFiles(shared, files, progress);
}

// The date is checked before connecting, so a mistyped one returns Declined without reaching the
// server.
Outcome audit(const QString &url, const QString &since)
{
    QString from;
    if (!since.isEmpty()) {
        const QDateTime day = shortdate::parse(since);
        if (!day.isValid()) {
            Prompts::instance().error(QStringLiteral("--since 的日期%1无法识别：请写成如 2026-12-21 的日期。").arg(since));
            return Outcome::Declined;
        }
        from = shortdate::format(day.date());
    }
    auto c = connect(url);
    if (!c)
        return Outcome::Failed;
    try {
        if (!hasSchema(*c))
            return Outcome::Failed;
        // The null test on $1 lets every entry through when no day is given. With 2026-12-21 the
        // entries begin at the start of that day, which is itself included.
        const pg::Result r = c->exec(
            QStringLiteral("select to_char(changed_at, 'YYYY-MM-DD HH24:MI:SS'), role_name, table_name, record_id, "
                           "action, changes::text from audit where $1::date is null or changed_at >= $1::date "
                           "order by id"),
            {from.isEmpty() ? QString() : from});
        QStringList lines;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList fields;
            for (int col = 0; col < r.columnCount(); ++col)
                fields << r.text(i, col);
            lines << fields.join(QLatin1Char('\t'));
        }
        // With no entries nothing is shown, and the result is still Done.
        if (!lines.isEmpty())
            Prompts::instance().information(lines.join(QLatin1Char('\n')));
        return Outcome::Done;
    } catch (const pg::Error &e) {
        Prompts::instance().error(QStringLiteral("无法读取数据库服务器%1的审计记录：%2").arg(c->serverName(), e.text()));
        return Outcome::Failed;
    }
}

} // namespace servercmd
