#include "db/SqliteBackend.h"

#include "db/JetDialect.h"
#include "db/Search.h"
#include "db/ShortDate.h"
#include "db/TPubDB.h"
#include "db/TQuery.h"
#include "platform/AppError.h"
#include "platform/SavedFile.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr size_t kCacheSize = 48;

QString utf16(const void *text)
{
    return text ? QString::fromUtf16(static_cast<const char16_t *>(text)) : QString();
}

QVariant columnValue(sqlite3_stmt *stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, c));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                   sqlite3_column_bytes(stmt, c)));
    default: {
        const void *p = sqlite3_column_text16(stmt, c);
        const int bytes = sqlite3_column_bytes16(stmt, c);
        return QVariant(QString(static_cast<const QChar *>(p), bytes / 2));
    }
    }
}

// datediff(interval, a, b): whole days from a to b (Jet's DateDiff); only the day interval is used by the program.
double julianDay(sqlite3_value *v, bool *ok)
{
    *ok = false;
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return 0;
    const void *p = sqlite3_value_text16(v);
    const QString text(static_cast<const QChar *>(p), sqlite3_value_bytes16(v) / 2);
    const QDateTime dt = shortdate::parse(text);
    if (!dt.isValid())
        return 0;
    *ok = true;
    return double(dt.date().toJulianDay());
}

void datediffFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 3) {
        sqlite3_result_error(ctx, "datediff takes three arguments", -1);
        return;
    }
    const char *interval = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    bool okA = false, okB = false;
    const double a = julianDay(argv[1], &okA);
    const double b = julianDay(argv[2], &okB);
    if (!okA || !okB) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString iv = QString::fromUtf8(interval ? interval : "").toLower();
    if (iv == QLatin1String("d") || iv == QLatin1String("y") || iv == QLatin1String("w")) {
        sqlite3_result_int64(ctx, sqlite3_int64(b - a));
    } else if (iv == QLatin1String("ww")) {
        sqlite3_result_int64(ctx, sqlite3_int64(std::floor((b - a) / 7)));
    } else if (iv == QLatin1String("m") || iv == QLatin1String("yyyy") || iv == QLatin1String("q")) {
        const QDate da = QDate::fromJulianDay(qint64(a));
        const QDate db = QDate::fromJulianDay(qint64(b));
        const int months = (db.year() - da.year()) * 12 + db.month() - da.month();
        sqlite3_result_int64(ctx, iv == QLatin1String("m") ? months
                                  : iv == QLatin1String("q") ? (db.year() * 4 + (db.month() - 1) / 3) -
                                                                   (da.year() * 4 + (da.month() - 1) / 3)
                                                             : db.year() - da.year());
    } else {
        sqlite3_result_error(ctx, "datediff: unknown interval", -1);
    }
}

// Waits for another connection's lock in short steps: the engine's own handler sleeps up to 100 ms between tries
// and would keep missing the short gap an import leaves between two of its transactions.
int busyWait(void *, int tries)
{
    constexpr int kStepMs = 2;
    if (tries * kStepMs >= TPubDB::kBusyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    return 1;
}

bool isLockCode(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

} // namespace

namespace {

class SqliteCursor : public DbCursor
{
public:
    SqliteCursor(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteCursor() override { sqlite3_finalize(m_stmt); }
    bool next() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw AppError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    QString columnName(int column) const override { return utf16(sqlite3_column_name16(m_stmt, column)); }
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    QVariant value(int column) const override { return columnValue(m_stmt, column); }
    QString text(int column) const override
    {
        if (sqlite3_column_type(m_stmt, column) == SQLITE_TEXT) {
            const void *p = sqlite3_column_text16(m_stmt, column);
            return QString(static_cast<const QChar *>(p), sqlite3_column_bytes16(m_stmt, column) / 2);
        }
        return TQuery::textOf(columnValue(m_stmt, column));
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
};

} // namespace

SqliteBackend::SqliteBackend(const QString &path) : m_path(path)
{
    const auto fail = [this](const QString &reason) {
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        throw AppError(QStringLiteral("无法打开数据库文件 %1：%2").arg(QFileInfo(m_path).absoluteFilePath(), reason));
    };
    if (!QFileInfo(m_path).isFile())
        fail(QStringLiteral("文件不存在"));
    const QByteArray file = QFileInfo(m_path).absoluteFilePath().toUtf8();
    if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK)
        fail(m_db ? engineError() : QStringLiteral("内存不足"));
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, busyWait, nullptr);
    sqlite3_create_function_v2(m_db, "datediff", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, datediffFunction,
                               nullptr, nullptr, nullptr);
    search::addFunctions(m_db);
    // The schema must be readable and hold the program's tables: this also tells a damaged or foreign file.
    sqlite3_stmt *check = nullptr;
    const char *probe = "select count(*) from sqlite_master where type='table' and lower(name) in "
                        "('xzqh','zjtt','zjyx','zjcs','zjry')";
    if (sqlite3_prepare_v2(m_db, probe, -1, &check, nullptr) != SQLITE_OK || sqlite3_step(check) != SQLITE_ROW) {
        const QString reason = engineError();
        sqlite3_finalize(check);
        fail(reason);
    }
    const int tables = sqlite3_column_int(check, 0);
    sqlite3_finalize(check);
    if (tables != 5)
        fail(QStringLiteral("数据库中缺少数据表"));
    // Journal and sync settings of every connection (the import's own are in beginBulkWrite): a write-ahead log,
    // so that a commit costs no sync of the whole file, readers never wait for a writer, and a crash never leaves
    // half a row. Every commit syncs the log: a record the screen reported saved survives a power cut. An import
    // commits once per batch of rows, so the sync costs it little.
    runSimple("pragma journal_mode=wal");
    runSimple("pragma synchronous=full");
}

SqliteBackend::~SqliteBackend()
{
    for (auto &entry : m_cache)
        sqlite3_finalize(entry.second);
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

void SqliteBackend::runSimple(const char *sql)
{
    char *err = nullptr;
    sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
}

QString SqliteBackend::engineError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

sqlite3_stmt *SqliteBackend::prepared(const QString &sql)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->first == sql) {
            if (it != m_cache.begin())
                m_cache.splice(m_cache.begin(), m_cache, it);
            sqlite3_stmt *stmt = m_cache.front().second;
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            return stmt;
        }
    }
    sqlite3_stmt *stmt = nullptr;
    const void *tail = nullptr;
    if (sqlite3_prepare16_v3(m_db, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &stmt, &tail) !=
        SQLITE_OK)
        throw AppError(engineError());
    if (!stmt)
        throw AppError(QStringLiteral("语句为空"));
    // One statement only: anything after it would run unseen.
    const QChar *rest = static_cast<const QChar *>(tail);
    const QChar *end = reinterpret_cast<const QChar *>(sql.utf16()) + sql.size();
    for (; rest && rest < end; ++rest) {
        if (!rest->isSpace() && *rest != ';') {
            sqlite3_finalize(stmt);
            throw AppError(QStringLiteral("一次只能执行一条语句"));
        }
    }
    m_cache.emplace_front(sql, stmt);
    if (m_cache.size() > kCacheSize) {
        sqlite3_finalize(m_cache.back().second);
        m_cache.pop_back();
    }
    return stmt;
}

DbFailure SqliteBackend::failure() const
{
    const int rc = sqlite3_extended_errcode(m_db);
    if (isLockCode(rc))
        return DbFailure::Locked;
    if (rc == SQLITE_CONSTRAINT_UNIQUE)
        return DbFailure::Duplicate;
    return DbFailure::Other;
}

void SqliteBackend::begin()
{
    // Immediate: the write lock is taken here, waiting for another program's transaction, and never refused later
    // to a statement of the batch.
    const int rc = sqlite3_exec(m_db, "begin immediate", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw AppError(isLockCode(rc) ? TPubDB::busyMessage() : engineError());
}

void SqliteBackend::commit()
{
    const int rc = sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = isLockCode(rc) ? TPubDB::busyMessage() : engineError();
        runSimple("rollback");
        throw AppError(reason);
    }
}

void SqliteBackend::rollback()
{
    runSimple("rollback");
}

void SqliteBackend::beginBulkWrite(int cacheKiB)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "pragma cache_size", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        m_savedCacheSize = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    runSimple(QByteArray("pragma cache_size=-" + QByteArray::number(cacheKiB)).constData());
    // No checkpoint after every commit: each would write back the index pages that the next transaction changes
    // again. The log is written back once, at the end.
    sqlite3_wal_autocheckpoint(m_db, 0);
}

void SqliteBackend::endBulkWrite()
{
    // Passive: a reader that holds an older state is not waited for; what it holds is written back later.
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(m_db, 1000); // the engine's default
    if (m_savedCacheSize != 0)
        runSimple(QByteArray("pragma cache_size=" + QByteArray::number(m_savedCacheSize)).constData());
}

void SqliteBackend::backupTo(const QString &path)
{
    // A leftover of the naming older versions used.
    QFile::remove(path + QStringLiteral(".part"));
    // The copy is written into a temporary that takes the database's mode (or the earlier backup's), and replaces
    // the earlier backup only when complete and on disk.
    SavedFile saved(path);
    sqlite3 *target = nullptr;
    const QByteArray file = QFile::encodeName(QFileInfo(saved.temporaryPath()).absoluteFilePath());
    if (sqlite3_open_v2(file.constData(), &target, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString reason = target ? QString::fromUtf8(sqlite3_errmsg(target)) : QStringLiteral("内存不足");
        sqlite3_close_v2(target);
        throw AppError(reason);
    }
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", m_db, "main");
    int rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(target);
    if (backup)
        sqlite3_backup_finish(backup);
    QString reason;
    if (rc != SQLITE_DONE)
        reason = QString::fromUtf8(sqlite3_errmsg(target));
    // The copy is a plain single file: no log beside it, so that copying it alone copies all of it.
    if (reason.isEmpty() && sqlite3_exec(target, "pragma journal_mode=delete", nullptr, nullptr, nullptr) != SQLITE_OK)
        reason = QString::fromUtf8(sqlite3_errmsg(target));
    if (sqlite3_close(target) != SQLITE_OK && reason.isEmpty())
        reason = QStringLiteral("无法关闭备份文件");
    if (!reason.isEmpty())
        throw AppError(reason);
    saved.commit();
}

QStringList SqliteBackend::columnsOf(const QString &table)
{
    const QString t = table.toLower();
    auto it = m_columns.find(t);
    if (it != m_columns.end())
        return it.value();
    QStringList names;
    sqlite3_stmt *info = nullptr;
    const QByteArray q = "pragma table_info(" + jet::quoted(t).toUtf8() + ")";
    if (sqlite3_prepare_v2(m_db, q.constData(), -1, &info, nullptr) == SQLITE_OK)
        while (sqlite3_step(info) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
    sqlite3_finalize(info);
    m_columns.insert(t, names);
    return names;
}


bool SqliteBackend::isDateColumn(const QString &table, const QString &column)
{
    const QString t = table.toLower();
    if (!m_dateColumns.contains(t)) {
        QHash<QString, bool> dates;
        sqlite3_stmt *info = nullptr;
        const QByteArray q = "pragma table_info(" + jet::quoted(t).toUtf8() + ")";
        if (sqlite3_prepare_v2(m_db, q.constData(), -1, &info, nullptr) == SQLITE_OK) {
            while (sqlite3_step(info) == SQLITE_ROW) {
                const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
                const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 2)));
                dates.insert(name.toLower(), type.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0);
            }
        }
        sqlite3_finalize(info);
        m_dateColumns.insert(t, dates);
    }
    return m_dateColumns.value(t).value(column.toLower(), false);
}

void SqliteBackend::bind(sqlite3_stmt *stmt, const QStringList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QString &value = values.at(i);
        if (value.isNull())
            sqlite3_bind_null(stmt, i + 1);
        else
            sqlite3_bind_text16(stmt, i + 1, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
    }
}

void SqliteBackend::runToEnd(sqlite3_stmt *stmt)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const QString reason = engineError();
        sqlite3_reset(stmt);
        throw AppError(reason);
    }
    sqlite3_reset(stmt);
}

int SqliteBackend::exec(const JetStatement &statement, const QStringList &values)
{
    sqlite3_stmt *stmt = prepared(statement.sql);
    bind(stmt, values);
    runToEnd(stmt);
    return sqlite3_changes(m_db);
}

DbRows SqliteBackend::query(const JetStatement &statement, const QStringList &values)
{
    sqlite3_stmt *stmt = prepared(statement.sql);
    bind(stmt, values);
    DbRows out;
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c)
        out.names << utf16(sqlite3_column_name16(stmt, c));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.push_back(columnValue(stmt, c));
        out.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        const QString reason = engineError();
        sqlite3_reset(stmt);
        throw AppError(reason);
    }
    sqlite3_reset(stmt);
    return out;
}

std::unique_ptr<DbCursor> SqliteBackend::cursor(const JetStatement &statement, const QStringList &values)
{
    // A statement of its own, outside the cache: the pass may outlive other statements of the same text.
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare16_v2(m_db, statement.sql.utf16(), int(statement.sql.size() * 2), &stmt, nullptr) !=
            SQLITE_OK ||
        !stmt) {
        const QString reason = engineError();
        sqlite3_finalize(stmt);
        throw AppError(reason);
    }
    bind(stmt, values);
    return std::make_unique<SqliteCursor>(m_db, stmt);
}
