#include "db/Migrations.h"

#include "db/Search.h"
#include "db/SortKeys.h"
#include "db/TPubDB.h"
#include "platform/AppError.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace migrations {

const std::vector<Step> &steps()
{
    // Statements are written out as they were released: a later change of the table definitions must not change
    // what an old step does.
    static const std::vector<Step> all{
        {1,
         QStringLiteral("为导入的重复检查建立索引"),
         {
             // The duplicate test of each table compares its key and the record's region, religion and sect. An
             // index of the key alone made it read the stored record of every earlier row with the same key (a
             // venue name repeats across counties, one of them 395 times in a national set); an index of all six
             // columns answers the test by itself. The columns' own collation (nocase) is the test's comparison,
             // so the index serves it. Each replaces the index of its key alone, which it also serves.
             QStringLiteral("create index zjry_identity on zjry(sfzhm, xian, shi, sheng, jiaobie, paibie)"),
             QStringLiteral("drop index zjry_sfzhm"),
             QStringLiteral("create index zjcs_identity on zjcs(csmc, xian, shi, sheng, jiaobie, paibie)"),
             QStringLiteral("drop index zjcs_csmc"),
             QStringLiteral("create index zjtt_identity on zjtt(mingcheng, xian, shi, sheng, jiaobie, paibie)"),
             QStringLiteral("drop index zjtt_mingcheng"),
             QStringLiteral("create index zjyx_identity on zjyx(yxmc, xian, shi, sheng, jiaobie, paibie)"),
             QStringLiteral("drop index zjyx_yxmc"),
         }},
        {2,
         QStringLiteral("为统计分析建立索引"),
         {
             // The statistics count records by region and religion and break a region's records down by one
             // column at a time. Each of these indexes holds the region, the religion and every column that a
             // breakdown reads, in that order: the counts by region read it in its order without a sort, and a
             // breakdown reads the index (a few tens of bytes a record) instead of the records (the clergy's take
             // about 800 bytes each). The schools are too few to need one.
             QStringLiteral("create index zjry_stats on zjry(sheng, shi, xian, jiaobie, xingbie, minzu, zjjywhcd, "
                            "shjywhcd, bajzsf, csny)"),
             QStringLiteral("create index zjcs_stats on zjcs(sheng, shi, xian, jiaobie, leibie, wwbhjb, jzmj, zdmj)"),
             QStringLiteral("create index zjtt_stats on zjtt(sheng, shi, xian, jiaobie, leibie, bzrys, syrys)"),
         }},
        {3,
         QStringLiteral("为记录列表的搜索和排序建立索引"),
         // The searched columns and the fold are db/Search's, the sorted columns db/SortKeys'; the statements are
         // fixed by the columns named there. The sort keys are made by the program before the first sort.
         search::indexStatements() + sortkeys::schemaStatements()},
        {4,
         QStringLiteral("让导入的记录稍后加入搜索索引"),
         // The statements are fixed by db/Search's searched tables.
         search::pendingStatements()},
    };
    return all;
}

int latestVersion(const std::vector<Step> &all)
{
    return all.empty() ? 0 : all.back().version;
}

namespace {

// Changes whenever another connection commits to the file.
int dataVersion(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "pragma data_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

} // namespace

int versionOf(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "pragma user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (version < 0)
        throw AppError(QString::fromUtf8(sqlite3_errmsg(db)));
    return version;
}

namespace {

Progress &progressHook()
{
    static Progress hook;
    return hook;
}

struct ProgressState
{
    int done = 0;
    int total = 0;
};

int engineProgress(void *context)
{
    const auto *state = static_cast<const ProgressState *>(context);
    progressHook()(state->done, state->total);
    return 0;
}

// Installs the engine's progress callback for the life of an upgrade when anyone listens.
class ProgressScope
{
public:
    ProgressScope(sqlite3 *db, ProgressState *state) : m_db(db)
    {
        if (progressHook())
            sqlite3_progress_handler(m_db, 20000, engineProgress, state);
    }
    ~ProgressScope() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    sqlite3 *m_db;
};

} // namespace

void setProgress(Progress progress)
{
    progressHook() = std::move(progress);
}

void applySteps(sqlite3 *db, int from, const std::vector<Step> &all)
{
    int version = from;
    ProgressState state;
    for (const Step &step : all)
        if (step.version > from)
            state.total += int(step.statements.size());
    ProgressScope scope(db, &state);
    for (const Step &step : all) {
        if (step.version <= from)
            continue;
        for (const QString &statement : step.statements) {
            if (progressHook())
                progressHook()(state.done, state.total);
            char *error = nullptr;
            if (sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
                const QString reason = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
                sqlite3_free(error);
                throw AppError(QStringLiteral("%1（%2）").arg(reason, statement));
            }
            ++state.done;
        }
        version = step.version;
    }
    if (progressHook())
        progressHook()(state.done, state.total);
    const QByteArray set = "pragma user_version=" + QByteArray::number(version);
    if (sqlite3_exec(db, set.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw AppError(QString::fromUtf8(sqlite3_errmsg(db)));
}

QString backupPath(const QString &databasePath, int version)
{
    return databasePath + QStringLiteral(".v%1.bak").arg(version);
}

int upgrade(TPubDB &db, const std::vector<Step> &all)
{
    const int latest = latestVersion(all);
    const QString file = QDir::toNativeSeparators(QFileInfo(db.databasePath()).absoluteFilePath());
    int from = versionOf(db.handle());
    if (from == latest)
        return from;
    if (from > latest)
        throw AppError(QStringLiteral("数据库文件 %1 是较新版本的程序建立的（第%2版），本程序只能使用第%3版及以前的"
                                      "数据库。请使用建立它的程序版本。")
                           .arg(file)
                           .arg(from)
                           .arg(latest));
    const auto failed = [&](const QString &reason) {
        QString purposes;
        for (const Step &step : all)
            if (step.version > from)
                purposes += (purposes.isEmpty() ? QString() : QStringLiteral("；")) + step.purpose;
        return AppError(QStringLiteral("数据库文件 %1 是第%2版，本程序需要把它升级到第%3版（%4），但升级未能完成：%5\n"
                                       "数据库文件未作任何改动。请确认该文件及其文件夹可以写入、磁盘有足够的空间，"
                                       "并且没有其他程序正在使用它，然后重新启动程序。")
                            .arg(file)
                            .arg(from)
                            .arg(latest)
                            .arg(purposes, reason));
    };
    // The copy is made through the engine (the connection's own writes cannot be copied inside its transaction,
    // so it is made just before); when another program committed between the copy and the lock, the copy is not
    // the file the upgrade finds, and is made again.
    for (int attempt = 0;; ++attempt) {
        try {
            const int before = dataVersion(db.handle());
            db.backupTo(backupPath(db.databasePath(), from));
            db.beginBatch();
            if (dataVersion(db.handle()) == before)
                break;
            db.rollbackBatch();
            if (attempt >= 2)
                throw AppError(TPubDB::busyMessage());
        } catch (const AppError &e) {
            db.rollbackBatch();
            throw failed(e.text());
        }
    }
    try {
        // Another program may have upgraded the file meanwhile.
        const int now = versionOf(db.handle());
        if (now < latest)
            applySteps(db.handle(), now, all);
        db.commitBatch();
    } catch (const AppError &e) {
        db.rollbackBatch();
        throw failed(e.text());
    }
    return from;
}

} // namespace migrations
