#include "exchange/ImportRules.h"

#include "db/JetDialect.h"
#include "db/PgConnection.h"
#include "db/RecordTables.h"
#include "db/ShortDate.h"
#include "db/Search.h"
#include "db/TPubDB.h"
#include "exchange/ImportText.h"
#include "exchange/SqliteStatement.h"
#include "platform/AppError.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "platform/SavedFile.h"
#include "server/ServerImport.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A transaction of the import is committed after this long: a crash or a kill loses at most that much work, which
// the next run of the same file completes, and a commit is rare enough that the randomly keyed index pages it writes
// are written a few times in a whole import rather than at every few thousand rows. Every commit sends each page it
// changed to the log once more (national import: 3.3 times the database's size written at 2 s, 2.5 times at 4 s,
// 2.2 times at 10 s). The batch stays shorter than another program's save waits for the write lock, so that the
// save gets it between two batches.
constexpr qint64 kBatchMs = 4000;
static_assert(kBatchMs + 500 < TPubDB::kBusyTimeoutMs);
// The crash tests shorten the batch (CORVESSA_IMPORT_BATCH_MS) so that a kill meets an import with several commits
// behind it on a machine of any speed.
qint64 batchMs()
{
    static const qint64 ms = [] {
        bool ok = false;
        const qint64 v = qEnvironmentVariableIntValue("CORVESSA_IMPORT_BATCH_MS", &ok);
        return ok && v > 0 ? v : kBatchMs;
    }();
    return ms;
}
// Between two transactions the import pauses this long, so that another program waiting for the write lock (a
// screen's save, another import) gets it; its wait polls far more often.
constexpr int kYieldMs = 5;
// The log is written out when this much has gathered, and at every commit.
constexpr int kLogBufferBytes = 1 << 20;
// A statement shown as rejected is cut here: a 10 MB line must not become a 10 MB message box.
constexpr int kShownStatementChars = 20000;
// Refused statements shown one by one in an import run; the rest are counted in one message at its end.
constexpr int kRejectedShown = 20;

QString logPath()
{
    return paths::filePath(QStringLiteral("importLog.txt"));
}

// Reports an insert that is not sent, as ExecSql reports a statement the database refuses.
void reportRejected(const QString &statement)
{
    if (statement.size() <= kShownStatementChars)
        Prompts::instance().information(statement);
    else
        Prompts::instance().information(statement.left(kShownStatementChars) + QStringLiteral("……"));
}

// What ends an import that could not get the database's write lock.
QString stoppedByLock()
{
    return TPubDB::busyMessage() + QStringLiteral("\n导入已停止：此前导入的数据都已保存，再次导入同一文件即可补全"
                                                  "（已导入的数据会作为重复数据忽略）。");
}

bool isAsciiName(const QString &name)
{
    for (QChar c : name)
        if (c.unicode() >= 0x80)
            return false;
    return !name.isEmpty();
}

// Why a header is refused, or empty. The columns are those from position 2 on, known names already in the
// table's own spelling.
QString headerRefusal(const TableDef &table, const QStringList &columns)
{
    const QString where = QStringLiteral("%1（%2）的表头").arg(table.summaryTitle, table.name);
    const QString notImported = QStringLiteral("此表的数据未导入，请改正文件后重新导入。");
    QHash<QString, qsizetype> seen; // a name in lower case, and its first place in the list
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString &name = columns.at(i);
        const QString folded = name.toLower();
        if (folded == QLatin1String("id"))
            return where + QStringLiteral("在第%1列列出了id：记录的id由本程序给出，只有第1列是导出方的id。").arg(i + 2) +
                   notImported;
        const auto earlier = seen.constFind(folded);
        if (earlier != seen.constEnd())
            return where +
                   QStringLiteral("两次列出%1（第%2列和第%3列）。").arg(name).arg(earlier.value() + 2).arg(i + 2) +
                   notImported;
        seen.insert(folded, i);
    }
    return QString();
}

} // namespace

struct ImportSession::BlockStatements
{
    std::unique_ptr<SqliteStatement> duplicate;
    std::vector<int> duplicatePositions;
    std::unique_ptr<SqliteStatement> insert; // none when the header names something that is not a column
    std::vector<bool> dateColumn;
};

ImportHeader importHeader(TPubDB &db, const TableDef &table, const QStringList &columns, int usedColumns)
{
    static std::atomic<quint64> serials{0};
    ImportHeader header;
    header.serial = ++serials;
    header.usedColumns = usedColumns;
    header.known = true;
    const QStringList tableColumns = db.columnsOf(table.name);
    header.columns.reserve(columns.size());
    for (const QString &raw : columns) {
        // Blanks around a name do not change it for the database; anything else must be a column's name itself.
        const QString name = raw.trimmed();
        QString canonical;
        if (isAsciiName(name)) {
            for (const QString &c : tableColumns) {
                if (c.compare(name, Qt::CaseInsensitive) == 0) {
                    canonical = c;
                    break;
                }
            }
        }
        if (canonical.isEmpty()) {
            header.known = false;
            header.columns << raw;
        } else {
            header.columns << canonical;
        }
    }
    header.refusal = headerRefusal(table, header.columns);
    if (!header.refusal.isEmpty())
        Prompts::instance().warning(header.refusal);
    return header;
}

QString duplicateTestStatement(const TableDef &table, int usedColumns, std::vector<int> *positions)
{
    // The record's identity: religion, sect, province, city, county (positions 2 to 6) and the table's key, taken
    // by position whatever the header calls them. The key comes first: it is what the table's identity index
    // (db/Migrations) is ordered by.
    QString where;
    const auto condition = [&](const QString &column, int position) {
        if (usedColumns >= 0 && position > usedColumns)
            return;
        where += (where.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + column + QStringLiteral("=?");
        if (positions)
            positions->push_back(position);
    };
    condition(table.keyColumn, table.keyPosition);
    for (int position = 6; position >= 2; --position)
        condition(table.columns[size_t(position - 2)].name, position);
    return QStringLiteral("select 1 from ") + table.name + where + QStringLiteral(" limit 1");
}

ImportSession::ImportSession(TPubDB &db, int cacheKiB) : m_db(db)
{
    // Asking for today's date reads the time zone file each time: it is taken once for the whole run.
    m_dayText = shortdate::format(QDate::currentDate());
    if (pg::Connection *server = serverimport::currentTarget()) {
        m_server = std::make_unique<ServerImport>(*server);
        return;
    }
    // A program on the office server imports into it on a connection of the import's own, so the COPY and the
    // batch's transaction never meet the statements of the screens.
    if (!m_db.server().isEmpty()) {
        const TPubDB::Location where = m_db.location();
        m_ownServer = std::make_unique<pg::Connection>(where.server, where.password);
        m_server = std::make_unique<ServerImport>(*m_ownServer);
        return;
    }
    // The indexes that each row looks up and extends grow with the table; with the engine's small default cache
    // their pages would be read and spilled again and again, and every row would cost more than the one before.
    m_db.beginBulkWrite(cacheKiB);
    m_searchIndex = std::make_unique<search::DeferredIndex>(m_db.handle());
    beginBatch();
}

ImportSession::~ImportSession()
{
    // An import that ends with an error has left its readers' counts behind; the rows still held are stored and
    // logged all the same.
    if (m_server)
        m_server->forgetCounts();
    try {
        finish();
    } catch (...) {
        // An import that ends with an error has reported it already; what could be kept is kept.
    }
    m_statements.clear();
    m_searchIndex.reset();
    if (!m_server)
        m_db.endBulkWrite();
}

void ImportSession::beginBatch()
{
    try {
        m_db.beginBatch();
    } catch (const AppError &) {
        if (m_db.lockedOut())
            throw AppError(stoppedByLock());
        throw;
    }
    if (m_searchIndex)
        m_searchIndex->batchBegun();
    m_batchTimer.start();
}

void ImportSession::commitBatch()
{
    // A batch whose rows cannot be marked for the index is not kept: its rows would stay out of every search.
    if (m_searchIndex && m_db.inBatch()) {
        try {
            m_searchIndex->beforeCommit();
        } catch (const AppError &) {
            m_db.rollbackBatch();
            throw;
        }
    }
    m_db.commitBatch();
}

void ImportSession::stopForLock()
{
    // The rows of the open batch were counted and are kept; nothing after them is imported.
    commitBatch();
    flushLog();
    throw AppError(stoppedByLock());
}

const QString &ImportSession::today()
{
    return m_dayText;
}

void ImportSession::appendLog(QStringView line)
{
    if (!m_log) {
        auto file = std::make_unique<QFile>(logPath());
        // A new log takes the database's mode: it names the records it skipped.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append, SavedFile::permissionsFor(logPath())))
            throw AppError(file->errorString());
        m_log = std::move(file);
    }
    const qsizetype used = m_logBuffer.size();
    m_logBuffer.resize(used + m_logEncoder.requiredSpace(line.size()) + 2);
    char *end = m_logEncoder.appendToBuffer(m_logBuffer.data() + used, line);
    *end++ = '\r';
    *end++ = '\n';
    m_logBuffer.resize(end - m_logBuffer.constData());
    if (m_logBuffer.size() >= kLogBufferBytes)
        flushLog();
}

void ImportSession::flushLog()
{
    if (!m_log || m_logBuffer.isEmpty())
        return;
    const bool written = m_log->write(m_logBuffer) == m_logBuffer.size() && m_log->flush();
    m_logBuffer.resize(0);
    if (!written)
        throw AppError(m_log->errorString());
}

void ImportSession::rowDone()
{
    if (m_batchTimer.elapsed() < batchMs())
        return;
    commitBatch();
    flushLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(kYieldMs));
    beginBatch();
}

void ImportSession::endBlock()
{
    if (m_server)
        m_server->flush(*this);
}

void ImportSession::finish()
{
    if (m_server)
        m_server->flush(*this);
    else
        commitBatch();
    flushLog();
    if (m_rejectedSilent > 0) {
        const int silent = m_rejectedSilent;
        m_rejectedSilent = 0;
        Prompts::instance().information(QStringLiteral("另有%1条数据被拒绝，未逐条显示。").arg(silent));
    }
}

void ImportSession::reportRejected(const QString &statement)
{
    if (m_rejectedShown >= kRejectedShown) {
        ++m_rejectedSilent;
        return;
    }
    ++m_rejectedShown;
    ::reportRejected(statement);
}

ImportSession::BlockStatements &ImportSession::statementsFor(const TableDef &table, const ImportHeader &header)
{
    if (m_last && header.serial != 0 && header.serial == m_lastSerial && &table == m_lastTable)
        return *m_last;
    QString key = table.name + QLatin1Char('\x1f') + QString::number(header.usedColumns) + QLatin1Char('\x1f') +
                  QString::number(header.known) + QLatin1Char('\x1f') + header.columns.join(QLatin1Char('\x1f'));
    m_lastSerial = header.serial;
    m_lastTable = &table;
    auto it = m_statements.find(key);
    if (it != m_statements.end())
        return *(m_last = it->second.get());
    auto s = std::make_unique<BlockStatements>();
    sqlite3 *db = m_db.handle();
    s->duplicate = std::make_unique<SqliteStatement>(
        db, duplicateTestStatement(table, header.usedColumns, &s->duplicatePositions));
    // A name that is not a column never reaches the database.
    if (header.known && !header.columns.isEmpty()) {
        QStringList marks;
        for (const QString &c : header.columns) {
            const ColumnDef *def = table.column(c);
            s->dateColumn.push_back(def && def->isDate());
            marks << QStringLiteral("?");
        }
        s->insert = std::make_unique<SqliteStatement>(
            db, QStringLiteral("insert into ") + table.name + QStringLiteral(" (") + header.columns.join(QLatin1Char(',')) +
                    QStringLiteral(") values (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    m_last = s.get();
    m_statements.emplace(std::move(key), std::move(s));
    return *m_last;
}

namespace {

// Runs the insert of one row; false when the database refuses it. Dates are typed as every statement of the
// program types them: an empty text is no date, a recognised short date is stored in its normal form, any other
// text refuses the row.
bool insertRow(ImportSession &session, ImportSession::BlockStatements &s, const QList<QStringView> &values)
{
    SqliteStatement &insert = *s.insert;
    insert.reset();
    for (int i = 0; i < values.size(); ++i) {
        const QStringView v = values.at(i);
        if (s.dateColumn[size_t(i)]) {
            bool noDate = false;
            const QString stored = shortdate::columnValue(v, &noDate);
            if (noDate) {
                insert.bindNull(i + 1);
                continue;
            }
            if (stored.isNull())
                return false;
            insert.bindText(i + 1, stored);
        } else {
            insert.bindText(i + 1, v);
        }
    }
    try {
        insert.step();
    } catch (const AppError &) {
        insert.reset();
        // A row refused for another program's lock is not a refused row: the import stops and says so.
        if (session.db().lockedOut())
            session.stopForLock();
        // A refused row fails alone; a failure that took the open transaction with it cannot be passed over.
        if (insert.autocommit())
            throw;
        return false;
    }
    insert.reset();
    return true;
}

} // namespace

void ImportRow(ImportSession &session, const TableDef &table, const ImportHeader &header, const QStringList &values,
               ImportCounts &counts, LogForm form, int *storedTally)
{
    QList<QStringView> views;
    views.reserve(values.size());
    for (const QString &v : values)
        views << QStringView(v);
    ImportRow(session, table, header, views, counts, form, storedTally);
}

void ImportRow(ImportSession &session, const TableDef &table, const ImportHeader &header,
               const QList<QStringView> &values, ImportCounts &counts, LogForm form, int *storedTally)
{
    if (!header.refusal.isEmpty()) {
        ++counts.rejected;
        return;
    }
    if (ServerImport *server = session.server()) {
        server->addRow(session, table, header, values, counts, form, storedTally);
        return;
    }
    // A byte the code page cannot read is never stored as a replacement character: two records that differ only
    // there would then be equal, and the second skipped as a duplicate of a record it is not.
    for (QStringView v : values) {
        if (importtext::holdsUndecodable(v)) {
            session.reportRejected(undecodableRowText(table, counts, v));
            ++counts.rejected;
            return;
        }
    }
    ImportSession::BlockStatements &s = session.statementsFor(table, header);
    SqliteStatement &test = *s.duplicate;
    test.reset();
    for (size_t i = 0; i < s.duplicatePositions.size(); ++i)
        {
        const qsizetype at = s.duplicatePositions[i] - 2;
        test.bindText(int(i) + 1, at < values.size() ? values.at(at) : QStringView());
    }
    bool duplicate = false;
    try {
        duplicate = test.step();
    } catch (const AppError &) {
        test.reset();
        if (session.db().lockedOut())
            session.stopForLock();
        throw;
    }
    test.reset();

    if (duplicate) {
        ++counts.duplicates;
        counts.result = ResultWithDuplicates;
        session.appendLog(importLogLine(session, table, values, form));
    } else if (!s.insert || values.size() != header.columns.size() || !insertRow(session, s, values)) {
        // Refused rows are reported as the statement the database was, or would have been, given.
        session.reportRejected(importInsertText(table, header, values));
        ++counts.rejected;
    } else {
        ++counts.imported;
        if (storedTally)
            ++*storedTally;
    }
    session.rowDone();
}

QString importLogLine(ImportSession &session, const TableDef &table, const QList<QStringView> &values, LogForm form)
{
    QString line = table.name;
    if (form == LogForm::WithDate)
        line += QLatin1Char(':') + session.today() + QLatin1Char(':');
    else
        line += QStringLiteral("：");
    for (QStringView v : values) {
        line += QLatin1Char('"');
        line += v;
        line += QStringLiteral("\",");
    }
    return line;
}

// The insert as ExecSql would have been given it: what the operator is shown when it is refused.
QString importInsertText(const TableDef &table, const ImportHeader &header, const QList<QStringView> &values)
{
    QString insert = QStringLiteral("insert into ") + table.name + QStringLiteral(" (") +
                     header.columns.join(QLatin1Char(',')) + QStringLiteral(") values (");
    for (int i = 0; i < values.size(); ++i) {
        if (i)
            insert += QLatin1Char(',');
        insert += jet::quoted(values.at(i).toString());
    }
    return insert + QLatin1Char(')');
}

// The refusal of a row with an undecodable byte: the table, the row's place in its block, and the byte.
QString undecodableRowText(const TableDef &table, const ImportCounts &counts, QStringView value)
{
    const int row = counts.imported + counts.duplicates + counts.rejected + 1;
    QString what;
    for (QChar c : value) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            what = QStringLiteral("不是代码页936文字的字节0x") + QString::number(c.unicode() & 0xFF, 16).toUpper();
            break;
        }
    }
    if (what.isEmpty())
        what = QStringLiteral("无法存储的字符");
    return QStringLiteral("%1（%2）第%3条数据含有%4，此条未导入。").arg(table.summaryTitle, table.name).arg(row).arg(what);
}

void warnMissingEndMarker(const TableDef &table, const QString &endMarker)
{
    Prompts::instance().warning(QStringLiteral("%1（%2）没有结束标记%3，文件可能不完整（被截断）；此表的数据未导入。")
                                    .arg(table.summaryTitle, table.name, endMarker));
}

QString ImportResultLine(const QString &title, int result, int imported, int duplicates)
{
    switch (result) {
    case ResultImported:
        return title + QStringLiteral("成功导入") + QString::number(imported) + QStringLiteral("条数据");
    case ResultAbsent:
        return title + QStringLiteral("不存在");
    case ResultNoData:
        return title + QStringLiteral("无数据");
    case ResultWithDuplicates:
        return title + QStringLiteral("成功导入") + QString::number(imported) + QStringLiteral("条数据;有") +
               QString::number(duplicates) + QStringLiteral("条重复数据已忽略！");
    default:
        return QString();
    }
}

QString importSummary(const ImportCounts counts[4])
{
    QString summary;
    const auto &all = tables::all();
    for (size_t i = 0; i < all.size() && i < 4; ++i)
        summary += QLatin1Char('\r') +
                   ImportResultLine(all[i].summaryTitle, counts[i].result, counts[i].imported, counts[i].duplicates);
    return summary;
}

void AppendImportLog(const QString &line)
{
    QFile file(logPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, SavedFile::permissionsFor(logPath())))
        throw AppError(file.errorString());
    const QByteArray bytes = codec::toGbk(line) + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(file.errorString());
}
