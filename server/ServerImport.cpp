#include "server/ServerImport.h"

#include "db/LibPq.h"
#include "db/PgConnection.h"
#include "db/RecordTables.h"
#include "db/ShortDate.h"
#include "exchange/ImportRules.h"
#include "exchange/ImportText.h"
#include "platform/AppError.h"

#include <QSet>

#include <future>

namespace {

constexpr int kBatchRows = 10000;
// The identity's texts a row may have in all: a B-tree entry holds at most 2,704 bytes, less its header and the
// lengths of its six values.
constexpr qsizetype kIndexableIdentityBytes = 2600;
// A batch is stored after this long at the latest, so an import whose rows come slowly (a workbook) still commits
// as often as the embedded import does.
constexpr qint64 kBatchMs = 2000;
// Two imports at once may each wait for a row of the other (a deadlock the server breaks by refusing one
// batch); the refused batch is tried again with what the other stored by then.
constexpr int kRetries = 8;

thread_local std::vector<pg::Connection *> t_targets;

qint64 batchMs()
{
    bool ok = false;
    const qint64 v = qEnvironmentVariableIntValue("CORVESSA_IMPORT_BATCH_MS", &ok);
    return ok && v > 0 ? v : kBatchMs;
}

} // namespace

void serverimport::appendCopyValue(QByteArray &out, QStringView value)
{
    const QByteArray utf8 = value.toUtf8();
    for (char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

namespace {

[[noreturn]] void failCopy(pg::Connection &connection, PGresult *res)
{
    const pg::LibPq &pq = pg::libpq();
    PGconn *conn = connection.handle();
    QString state = res ? QString::fromLatin1(pq.PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    if (state.isEmpty() && pq.PQstatus(conn) != CONNECTION_OK)
        state = QStringLiteral("08006");
    const QString text = QString::fromUtf8(res ? pq.PQresultErrorMessage(res) : pq.PQerrorMessage(conn)).trimmed();
    pq.PQclear(res);
    throw pg::Error(text.isEmpty() ? QString::fromUtf8(pq.PQerrorMessage(conn)).trimmed() : text, state);
}

} // namespace

void serverimport::copyIn(pg::Connection &connection, const QString &sql, const QByteArray &data)
{
    const pg::LibPq &pq = pg::libpq();
    PGconn *conn = connection.handle();
    PGresult *res = pq.PQexec(conn, sql.toUtf8().constData());
    if (!res || pq.PQresultStatus(res) != PGRES_COPY_IN)
        failCopy(connection, res);
    pq.PQclear(res);
    if (pq.PQputCopyData(conn, data.constData(), int(data.size())) != 1 || pq.PQputCopyEnd(conn, nullptr) != 1)
        failCopy(connection, nullptr);
    PGresult *last = nullptr;
    while (PGresult *r = pq.PQgetResult(conn)) {
        if (pq.PQresultStatus(r) != PGRES_COMMAND_OK) {
            pq.PQclear(last);
            // Read what is left so the connection can take the rollback.
            while (PGresult *rest = pq.PQgetResult(conn))
                pq.PQclear(rest);
            failCopy(connection, r);
        }
        pq.PQclear(last);
        last = r;
    }
    pq.PQclear(last);
}

namespace {

bool retryable(const pg::Error &e)
{
    return e.sqlState() == QLatin1String("40P01") || e.sqlState() == QLatin1String("40001");
}

QString lostConnectionText(const pg::Connection &connection, const QString &why)
{
    return QStringLiteral("与数据库服务器%1的连接中断（%2）。\n导入已停止：此前导入的数据都已保存，再次导入同一文件即可补全"
                          "（已导入的数据会作为重复数据忽略）。")
        .arg(connection.serverName(), why);
}

QString refusedBatchText(const pg::Connection &connection, const TableDef &table, const QString &why)
{
    return QStringLiteral("数据库服务器%1拒绝了%2（%3）的一批数据（%4）。\n导入已停止：此前导入的数据都已保存。")
        .arg(connection.serverName(), table.summaryTitle, table.name, why);
}

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral(", "));
}

} // namespace

struct ServerImport::Row
{
    ImportCounts *counts;
    int *storedTally; // counted up with counts->imported
    LogForm form;
    QStringList values;
    bool undecodable;
};

struct ServerImport::Batch
{
    std::vector<Row> rows;
    QByteArray copy;
    const TableDef *table = nullptr;
    QStringList columns;
    bool namesIdentity = false;
    QString stageSql, verdictSql, insertSql, plainInsertSql, groupSql, probeSql;
    std::vector<char> verdicts; // per row: i stored, d duplicate, r refused, u undecodable (never staged)
    qint64 stored = 0;
};

ServerImport::ServerImport(pg::Connection &connection) : m_connection(connection) {}

ServerImport::~ServerImport()
{
    // Never leaves a batch running on the connection that goes with this object's owner.
    if (m_future.valid())
        m_future.wait();
}

int ServerImport::batchRows()
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("CORVESSA_IMPORT_BATCH_ROWS", &ok);
    return ok && v > 0 ? v : kBatchRows;
}

void ServerImport::addRow(ImportSession &session, const TableDef &table, const ImportHeader &header,
                          const QList<QStringView> &values, ImportCounts &counts, LogForm form, int *storedTally)
{
    if (m_table != &table || m_headerSerial != header.serial) {
        flush(session);
        m_table = &table;
        m_headerSerial = header.serial;
        m_columns = header.columns;
        m_insertable = header.known && !header.columns.isEmpty();
        m_dateColumn.clear();
        for (const QString &c : m_columns) {
            const ColumnDef *def = table.column(c);
            m_dateColumn.push_back(def && def->isDate());
        }
        // The positions the embedded duplicate test compares (a narrow workbook sheet compares fewer).
        m_keyPositions.clear();
        const auto tested = [&](int position) {
            if (header.usedColumns < 0 || position <= header.usedColumns)
                m_keyPositions.push_back(position);
        };
        tested(table.keyPosition);
        for (int position = 6; position >= 2; --position)
            tested(position);
        // The duplicate test takes its values by position. Where the header names the table's own identity
        // columns at those positions, the stored identity is the tested one and the unique index can decide.
        m_headerNamesIdentity = m_insertable && int(m_keyPositions.size()) == kIdentityColumns;
        for (int position : m_keyPositions) {
            const QString &own =
                position == table.keyPosition ? table.keyColumn : table.columns[size_t(position - 2)].name;
            if (position - 2 >= m_columns.size() || m_columns.at(position - 2) != own)
                m_headerNamesIdentity = false;
        }
    }
    if (m_rows.empty())
        m_batchTimer.start();

    Row row{&counts, storedTally, form, QStringList(), false};
    row.values.reserve(values.size());
    for (QStringView v : values) {
        row.values << v.toString();
        if (importtext::holdsUndecodable(v))
            row.undecodable = true;
    }
    if (!row.undecodable) {
        // Whether the row's insert would be sent and accepted: the embedded import refuses the same rows.
        QStringList stored;
        bool ok = m_insertable && values.size() == m_columns.size();
        for (qsizetype i = 0; ok && i < values.size(); ++i) {
            const QStringView v = values.at(i);
            if (v.contains(QChar(0))) {
                ok = false; // the server keeps no NUL character in a text
            } else if (m_dateColumn[size_t(i)]) {
                bool noDate = false;
                const QString date = shortdate::columnValue(v, &noDate);
                if (!noDate && date.isNull())
                    ok = false;
                stored << (noDate ? QString() : date);
            } else {
                stored << v.toString();
            }
        }
        // An identity the unique index cannot hold (an entry is at most a third of a page) would make the server
        // refuse the whole batch: such a row is refused alone.
        if (ok) {
            qsizetype identityBytes = 0;
            for (int position : m_keyPositions)
                if (position - 2 < values.size())
                    identityBytes += values.at(position - 2).toUtf8().size();
            if (identityBytes > kIndexableIdentityBytes)
                ok = false;
        }
        m_copy += QByteArray::number(qsizetype(m_rows.size()));
        m_copy += ok ? "\tt" : "\tf";
        for (int position : m_keyPositions) {
            m_copy += '\t';
            const qsizetype at = position - 2;
            if (at < values.size() && !values.at(at).contains(QChar(0)))
                serverimport::appendCopyValue(m_copy, values.at(at));
        }
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            m_copy += '\t';
            if (!ok || stored.at(i).isNull())
                m_copy += "\\N";
            else
                serverimport::appendCopyValue(m_copy, stored.at(i));
        }
        m_copy += '\n';
    }
    m_rows.push_back(std::move(row));
    // A full batch goes to the server while the reader goes on with the next one.
    if (int(m_rows.size()) >= batchRows() || m_batchTimer.elapsed() >= batchMs())
        flush(session, false);
}

void ServerImport::flush(ImportSession &session, bool wait)
{
    finishInFlight(session);
    if (!m_rows.empty()) {
        m_inFlight = prepareBatch();
        Batch *batch = m_inFlight.get();
        m_future = std::async(std::launch::async, [this, batch] { runBatch(*batch); });
    }
    if (wait)
        finishInFlight(session);
}

void ServerImport::finishInFlight(ImportSession &session)
{
    if (!m_inFlight)
        return;
    std::unique_ptr<Batch> batch = std::move(m_inFlight);
    try {
        m_future.get();
    } catch (...) {
        // The import ends here: the rows read after the failed batch are not stored either.
        m_rows.clear();
        m_copy.clear();
        throw;
    }
    m_stored += batch->stored;
    tellVerdicts(session, *batch);
}

std::unique_ptr<ServerImport::Batch> ServerImport::prepareBatch()
{
    auto batch = std::make_unique<Batch>();
    batch->rows = std::move(m_rows);
    m_rows.clear();
    batch->copy = std::move(m_copy);
    m_copy.clear();
    batch->table = m_table;
    batch->columns = m_columns;
    batch->namesIdentity = m_headerNamesIdentity;
    const TableDef &table = *m_table;
    const int keys = int(m_keyPositions.size());
    QStringList stageColumns{QStringLiteral("seq integer"), QStringLiteral("ok boolean")};
    QStringList folded, stagedKeys, storedMatch, groupMatch, inserted;
    for (int k = 1; k <= keys; ++k) {
        const int position = m_keyPositions[size_t(k - 1)];
        const QString column =
            position == table.keyPosition ? table.keyColumn : table.columns[size_t(position - 2)].name;
        stageColumns << QStringLiteral("k%1 text collate \"C\"").arg(k);
        folded << QStringLiteral("fold_case(k%1) as f%1").arg(k);
        stagedKeys << QStringLiteral("m.f%1").arg(k);
        storedMatch << QStringLiteral("fold_case(t.%1) = s.f%2").arg(column).arg(k);
        groupMatch << QStringLiteral("g.f%1 = m.f%1").arg(k);
        // What a stored row holds at this position: the header's column there (the identity's own column
        // unless the header orders them otherwise).
        inserted << QStringLiteral("fold_case(%1)").arg(position - 2 < m_columns.size() ? m_columns.at(position - 2)
                                                                                      : column);
    }
    QStringList valueColumns;
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        stageColumns << QStringLiteral("c%1 text").arg(i + 1);
        valueColumns << QStringLiteral("c%1").arg(i + 1);
    }
    QStringList groupKeys;
    for (int k = 1; k <= keys; ++k)
        groupKeys << QStringLiteral("f%1").arg(k);
    QString keyText = keys ? QStringLiteral("concat_ws(chr(31), %1)").arg(joined(stagedKeys))
                                 : QStringLiteral("''");
    // d: a duplicate of a stored record or of an earlier row of the file that is stored; i: stored; r: refused
    // (its insert cannot be sent or would be refused), which makes no later equal row a duplicate.
    const QString verdictSql =
        QStringLiteral("with s as (select seq, ok%1 from import_stage), "
                       "m as (select s.*, %2 as stored from s), "
                       "g as (select %3 min(seq) filter (where ok) as first from m where not stored %4) "
                       "select m.seq, case when m.stored then 'd' when g.first is null or m.seq < g.first then 'r' "
                       "when m.seq = g.first then 'i' else 'd' end, %5 "
                       "from m left join g on %6 order by m.seq")
            .arg(keys ? QStringLiteral(", ") + folded.join(QStringLiteral(", ")) : QString(),
                 keys ? QStringLiteral("exists (select 1 from %1 t where %2)")
                            .arg(table.name, storedMatch.join(QStringLiteral(" and ")))
                      : QStringLiteral("exists (select 1 from %1)").arg(table.name),
                 keys ? groupKeys.join(QStringLiteral(", ")) + QStringLiteral(",") : QString(),
                 keys ? QStringLiteral("group by ") + groupKeys.join(QStringLiteral(", ")) : QString(),
                 keyText, keys ? groupMatch.join(QStringLiteral(" and ")) : QStringLiteral("true"));
    const QString insertSql =
        QStringLiteral("insert into %1 (%2) select %3 from import_stage where seq = any($1::integer[]) order by seq "
                       "on conflict do nothing returning %4")
            .arg(table.name, m_columns.join(QStringLiteral(", ")), joined(valueColumns),
                 keys ? QStringLiteral("concat_ws(chr(31), %1)").arg(joined(inserted)) : QStringLiteral("''"));
    // With the whole identity compared, the unique index over it is the duplicate test of the stored records.
    const QString groupSql =
        QStringLiteral("with s as (select seq, ok%1 from import_stage) "
                       "select s.seq, g.first, %2 from s join (select %3, min(seq) filter (where ok) as first "
                       "from s group by %3) g on %4 order by s.seq")
            .arg(QStringLiteral(", ") + folded.join(QStringLiteral(", ")), keyText.replace(QStringLiteral("m."), QStringLiteral("s.")),
                 groupKeys.join(QStringLiteral(", ")), QString(groupMatch.join(QStringLiteral(" and "))).replace(QStringLiteral("m."), QStringLiteral("s.")));
    QStringList probeMatch;
    for (int k = 1; k <= keys; ++k)
        probeMatch << QString(storedMatch.at(k - 1)).replace(QStringLiteral("s.f%1").arg(k), QStringLiteral("fold_case(s.k%1)").arg(k));
    const QString probeSql =
        QStringLiteral("select s.seq from import_stage s where s.seq = any($1::integer[]) and exists (select 1 from %1 t where %2)")
            .arg(table.name, probeMatch.join(QStringLiteral(" and ")));
    batch->stageSql = QStringLiteral("create temp table import_stage (%1) on commit drop").arg(joined(stageColumns));
    batch->verdictSql = verdictSql;
    batch->insertSql = insertSql;
    batch->plainInsertSql =
        QStringLiteral("insert into %1 (%2) select %3 from import_stage where seq = any($1::integer[]) order by seq")
            .arg(table.name, m_columns.join(QStringLiteral(", ")), joined(valueColumns));
    batch->groupSql = groupSql;
    batch->probeSql = probeSql;
    return batch;
}

void ServerImport::runBatch(Batch &batch)
{
    batch.verdicts.assign(batch.rows.size(), 'u');
    for (int attempt = 0;; ++attempt) {
        try {
            std::fill(batch.verdicts.begin(), batch.verdicts.end(), 'u');
            pg::Transaction transaction(m_connection);
            m_connection.exec(batch.stageSql);
            serverimport::copyIn(m_connection, QStringLiteral("copy import_stage from stdin"), batch.copy);
            batch.stored = batch.namesIdentity ? offerToIndex(batch) : testThenInsert(batch);
            transaction.commit();
            return;
        } catch (const pg::Error &e) {
            if (!m_connection.isOpen() || e.isConnectionLost())
                throw AppError(lostConnectionText(m_connection, e.text()));
            if (retryable(e) && attempt < kRetries)
                continue;
            throw AppError(refusedBatchText(m_connection, *batch.table, e.text()));
        }
    }
}

qint64 ServerImport::testThenInsert(Batch &batch)
{
    std::vector<char> &verdicts = batch.verdicts;
    const pg::Result r = m_connection.exec(batch.verdictSql);
    QStringList toInsert;
    QStringList insertKeys;
    std::vector<int> insertSeqs;
    for (int i = 0; i < r.rowCount(); ++i) {
        const int seq = r.text(i, 0).toInt();
        const char v = r.text(i, 1).at(0).toLatin1();
        verdicts[size_t(seq)] = v;
        if (v == 'i') {
            toInsert << QString::number(seq);
            insertKeys << r.text(i, 2);
            insertSeqs.push_back(seq);
        }
    }
    qint64 storedNow = 0;
    if (!toInsert.isEmpty()) {
        const pg::Result done = m_connection.exec(
            batch.insertSql, {QLatin1Char('{') + toInsert.join(QLatin1Char(',')) + QLatin1Char('}')});
        QSet<QString> stored;
        for (int i = 0; i < done.rowCount(); ++i)
            stored.insert(done.text(i, 0));
        // A row that another import stored meanwhile is a duplicate for this one.
        for (size_t i = 0; i < insertSeqs.size(); ++i)
            if (!stored.contains(insertKeys.at(qsizetype(i))))
                verdicts[size_t(insertSeqs[i])] = 'd';
        storedNow = done.rowCount();
    }
    return storedNow;
}

qint64 ServerImport::offerToIndex(Batch &batch)
{
    std::vector<char> &verdicts = batch.verdicts;
    const size_t rows = batch.rows.size();
    // Each row with the first storable row of its identity (or none), and the identity's folded text.
    const pg::Result r = m_connection.exec(batch.groupSql);
    std::vector<int> first(rows, -1);
    std::vector<QString> key(rows);
    std::vector<bool> staged(rows, false);
    QStringList firsts;
    QStringList withoutStorable;
    for (int i = 0; i < r.rowCount(); ++i) {
        const size_t seq = size_t(r.text(i, 0).toInt());
        staged[seq] = true;
        key[seq] = r.text(i, 2);
        if (r.isNull(i, 1)) {
            withoutStorable << QString::number(seq);
        } else {
            first[seq] = r.text(i, 1).toInt();
            if (first[seq] == int(seq))
                firsts << QString::number(seq);
        }
    }
    // The first storable row of each identity is offered to the unique index: refused, the identity is stored
    // already (or another import stored it meanwhile), and every row of it is a duplicate.
    QSet<QString> inserted;
    bool allInserted = false;
    if (!firsts.isEmpty()) {
        const QString seqs = QLatin1Char('{') + firsts.join(QLatin1Char(',')) + QLatin1Char('}');
        // Most batches hold no stored record: a plain insert costs the index one pass less than one that
        // handles conflicts, and only a batch that meets one is stored again row by row.
        m_connection.exec(QStringLiteral("savepoint offer"));
        try {
            m_connection.exec(batch.plainInsertSql, {seqs});
            m_connection.exec(QStringLiteral("release savepoint offer"));
            allInserted = true;
        } catch (const pg::Error &e) {
            if (!e.isUniqueViolation())
                throw;
            m_connection.exec(QStringLiteral("rollback to savepoint offer"));
            const pg::Result done = m_connection.exec(batch.insertSql, {seqs});
            for (int i = 0; i < done.rowCount(); ++i)
                inserted.insert(done.text(i, 0));
        }
    }
    // An identity without a storable row is a duplicate when it is stored already, refused otherwise.
    QSet<int> storedAlready;
    if (!withoutStorable.isEmpty()) {
        const pg::Result probe = m_connection.exec(
            batch.probeSql, {QLatin1Char('{') + withoutStorable.join(QLatin1Char(',')) + QLatin1Char('}')});
        for (int i = 0; i < probe.rowCount(); ++i)
            storedAlready.insert(probe.text(i, 0).toInt());
    }
    for (size_t seq = 0; seq < rows; ++seq) {
        if (!staged[seq])
            continue;
        if (first[seq] < 0)
            verdicts[seq] = storedAlready.contains(int(seq)) ? 'd' : 'r';
        else if (!allInserted && !inserted.contains(key[seq]))
            verdicts[seq] = 'd';
        else
            verdicts[seq] = int(seq) < first[seq] ? 'r' : int(seq) == first[seq] ? 'i' : 'd';
    }
    return allInserted ? firsts.size() : inserted.size();
}

void ServerImport::tellVerdicts(ImportSession &session, Batch &batch)
{
    const TableDef &table = *batch.table;
    const std::vector<char> &verdicts = batch.verdicts;
    ImportHeader header;
    header.columns = batch.columns;
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        Row &row = batch.rows[i];
        ImportCounts spare;
        ImportCounts &counts = m_countsGone ? spare : *row.counts;
        QList<QStringView> values;
        values.reserve(row.values.size());
        for (const QString &v : row.values)
            values << QStringView(v);
        switch (verdicts[i]) {
        case 'i':
            ++counts.imported;
            if (row.storedTally && !m_countsGone)
                ++*row.storedTally;
            break;
        case 'd':
            ++counts.duplicates;
            counts.result = ResultWithDuplicates;
            session.appendLog(importLogLine(session, table, values, row.form));
            break;
        case 'u':
            for (QStringView v : values) {
                if (importtext::holdsUndecodable(v)) {
                    session.reportRejected(undecodableRowText(table, counts, v));
                    break;
                }
            }
            ++counts.rejected;
            break;
        default:
            session.reportRejected(importInsertText(table, header, values));
            ++counts.rejected;
        }
    }
}

namespace serverimport {

Target::Target(pg::Connection &connection)
{
    t_targets.push_back(&connection);
}

Target::~Target()
{
    t_targets.pop_back();
}

pg::Connection *currentTarget()
{
    return t_targets.empty() ? nullptr : t_targets.back();
}

} // namespace serverimport
