#include "exchange/Commands.h"

#include "db/AppShared.h"
#include "db/PgConnection.h"
#include "db/Regions.h"
#include "db/Search.h"
#include "db/SortKeys.h"
#include "db/TPubDB.h"
#include "exchange/CsvFile.h"
#include "exchange/DataFile.h"
#include "exchange/ExcelFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/HtmlFile.h"
#include "exchange/XlsxFile.h"
#include "platform/AppError.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "platform/SavedFile.h"
#include "server/ServerCommands.h"
#include "server/ServerImport.h"
#include "settings/TRSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <new>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

namespace {

Outcome importOutcome(const ImportReport &report)
{
    return report.fileRead && report.rejected() == 0 ? Outcome::Done : Outcome::Failed;
}

// Records in the four tables: an import adds rows and never removes one, so the difference tells what a stopped
// import kept, whatever the reader had counted when it stopped.
qint64 recordTotal(TPubDB &db)
{
    const QString total = QStringLiteral("select (select count(*) from zjry) + (select count(*) from zjcs) + "
                                         "(select count(*) from zjtt) + (select count(*) from zjyx)");
    // An import into the office server (server import) counts there.
    if (pg::Connection *server = serverimport::currentTarget())
        return server->exec(total).text(0, 0).toLongLong();
    auto count = db.openCursor(total);
    return count->next() ? count->value(0).toLongLong() : 0;
}

// Runs an import; stopped through its progress, it says how many rows it kept.
template <typename F> Outcome stoppableImport(TPubDB &db, F &&import)
{
    const qint64 before = recordTotal(db);
    try {
        return import();
    } catch (const ExchangeCancelled &) {
        // The reader's session has committed the rows before the stop on its way out.
        Prompts::instance().information(
            QStringLiteral("导入已取消：已导入%1条数据，均已保存。").arg(recordTotal(db) - before));
        return Outcome::Cancelled;
    }
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The files an export must never replace: the database, its log and journal files, its backups.
bool isDatabaseFile(const QString &fileName, const QString &database)
{
    const QFileInfo target(fileName);
    const QFileInfo db(database);
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    const QString name = target.fileName();
    const QString dbName = db.fileName();
    if (!folder.isEmpty() && folder == QFileInfo(db.absolutePath()).canonicalFilePath()) {
        for (const char *suffix : {"", "-wal", "-shm", "-journal", ".bak"})
            if (name == dbName + QLatin1String(suffix))
                return true;
        if (name.startsWith(dbName + QStringLiteral(".bak")))
            return true;
    }
    for (const char *suffix : {"", "-wal", "-shm", "-journal", ".bak"})
        if (sameFile(fileName, database + QLatin1String(suffix)))
            return true;
    return false;
}

// One statement on the engine directly, for the clearing's transaction. Empty when it worked.
QString runStatement(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return QString();
    QString reason = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return reason;
}

void throwOnFailure(sqlite3 *db, const QString &statement)
{
    const QString reason = runStatement(db, statement.toUtf8().constData());
    if (!reason.isEmpty())
        throw AppError(reason);
}

// Whether the backup at path holds a record that the database does not: then it is the only copy of that record.
// A backup that cannot be compared (damaged, another layout) counts as holding such records.
bool backupHoldsMore(TPubDB &db, const QString &path)
{
    sqlite3 *handle = db.handle();
    const QString attach = QStringLiteral("attach database '%1' as earlier")
                               .arg(QString(QFileInfo(path).absoluteFilePath()).replace('\'', QStringLiteral("''")));
    if (!runStatement(handle, attach.toUtf8().constData()).isEmpty())
        return true;
    bool more = false;
    for (const char *table : {"zjry", "zjcs", "zjtt", "zjyx"}) {
        const QByteArray sql = QByteArray("select exists(select * from earlier.") + table + " except select * from main." +
                               table + ")";
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK ||
            sqlite3_step(stmt) != SQLITE_ROW || sqlite3_column_int(stmt, 0) != 0)
            more = true;
        sqlite3_finalize(stmt);
        if (more)
            break;
    }
    runStatement(handle, "detach database earlier");
    return more;
}

// Moves an earlier backup that holds records the database no longer has to a dated name beside it, so that the
// new backup cannot replace the only copy of them. Returns the dated name, or empty when nothing was kept.
QString keepEarlierBackup(TPubDB &db, const QString &backup)
{
    if (!QFileInfo(backup).isFile() || !backupHoldsMore(db, backup))
        return QString();
    return setAsideBackup(backup);
}

// Whether the database takes writes, found out before a command changes anything: a read-only data.mdb (or a
// folder that does not let the engine keep its journal beside it) would otherwise refuse every row of an import
// one by one without saying why. One warning names the file; a database another program holds is left to the
// command's own waiting for the lock.
bool databaseWritable(TPubDB &db, const QString &refused)
{
    sqlite3 *handle = db.handle();
    // On the office server the server itself refuses what the clerk's role may not write.
    if (!handle)
        return true;
    bool readOnly = sqlite3_db_readonly(handle, "main") == 1;
    if (!readOnly && sqlite3_get_autocommit(handle) != 0) {
        const int rc = sqlite3_exec(handle, "begin immediate", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_exec(handle, "rollback", nullptr, nullptr, nullptr);
        const int primary = rc & 0xff;
        readOnly = primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
    }
    if (readOnly)
        Prompts::instance().warning(QStringLiteral("数据库文件%1不能写入（文件只读，或没有写入它及其文件夹的权限），%2。"
                                                   "请检查权限后重试。")
                                        .arg(QDir::toNativeSeparators(QFileInfo(db.databasePath()).absoluteFilePath()),
                                             refused));
    return !readOnly;
}

} // namespace

QString backupPath(const QString &database)
{
    return database + QStringLiteral(".bak");
}

namespace {

// Whether the database file at path opens and holds the program's tables, checked without changing it.
QString checkBackup(const QString &path)
{
    sqlite3 *db = nullptr;
    QString reason;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        reason = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("内存不足");
    } else {
        sqlite3_stmt *stmt = nullptr;
        const char *sql = "select (select count(*) from sqlite_master where type='table' and lower(name) in "
                          "('xzqh','zjtt','zjyx','zjcs','zjry')), (select quick_check from pragma_quick_check)";
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK || sqlite3_step(stmt) != SQLITE_ROW)
            reason = QString::fromUtf8(sqlite3_errmsg(db));
        else if (sqlite3_column_int(stmt, 0) != 5)
            reason = QStringLiteral("文件中缺少数据表");
        else if (QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))) != QLatin1String("ok"))
            reason = QStringLiteral("文件已损坏");
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return reason;
}

// Whether another program has the database open: each connection holds a read lock on one byte of the log's
// index file (and a transaction one on the database file) while it runs.
bool databaseInUse(const QString &database)
{
    const auto locked = [](const QString &path, off_t start, off_t length) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = length;
        const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::close(fd);
        return held;
    };
    return locked(database + QStringLiteral("-shm"), 128, 1) || locked(database, 0x40000000, 512);
}

// Copies the file at from into a new file that replaces to (SavedFile: whole or not at all, to's mode kept).
void copyOver(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取 %1：%2").arg(from, in.errorString()));
    SavedFile out(to);
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty())
        out.write(chunk);
    if (in.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("无法读取 %1：%2").arg(from, in.errorString()));
    out.commit();
}

} // namespace

Outcome restoreBackup(const QString &database, const QString &backup)
{
    if (!QFileInfo(backup).isFile()) {
        Prompts::instance().error(QStringLiteral("没有备份文件 %1").arg(QDir::toNativeSeparators(backup)));
        return Outcome::Failed;
    }
    const QString unusable = checkBackup(backup);
    if (!unusable.isEmpty()) {
        Prompts::instance().error(QStringLiteral("备份文件 %1 不能使用：%2").arg(QDir::toNativeSeparators(backup), unusable));
        return Outcome::Failed;
    }
    if (!Prompts::instance().confirm(QStringLiteral("确认用备份 %1 替换数据库中的全部数据吗？")
                                         .arg(QDir::toNativeSeparators(backup))))
        return Outcome::Declined;
    if (databaseInUse(database)) {
        Prompts::instance().error(QStringLiteral("数据库正被另一个程序使用，请先关闭使用它的程序（采集系统或导入导出），再恢复备份"));
        return Outcome::Failed;
    }
    // The backup replaces the database file whole. A log beside the file belongs to the file being replaced (or,
    // after a copy over it, to an earlier one): laid over the backup it would damage it. The records in it are
    // replaced as well, so it only goes aside under a dated name, never deleted.
    const QString log = database + QStringLiteral("-wal");
    QString setAside;
    if (QFileInfo(log).size() > 0) {
        setAside = log + QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (::rename(QFile::encodeName(log).constData(), QFile::encodeName(setAside).constData()) != 0) {
            Prompts::instance().error(QStringLiteral("未能从备份恢复数据：无法移开 %1").arg(QDir::toNativeSeparators(log)));
            return Outcome::Failed;
        }
    } else {
        QFile::remove(log);
    }
    QFile::remove(database + QStringLiteral("-shm"));
    QFile::remove(database + QStringLiteral("-journal"));
    try {
        copyOver(backup, database);
    } catch (const AppError &e) {
        Prompts::instance().error(QStringLiteral("未能从备份恢复数据：") + e.text());
        return Outcome::Failed;
    }
    QString done = QStringLiteral("已从备份 %1 恢复数据。").arg(QDir::toNativeSeparators(backup));
    if (!setAside.isEmpty())
        done += QStringLiteral("\n数据库旁的日志文件已改名保存为 %1").arg(QDir::toNativeSeparators(setAside));
    Prompts::instance().information(done);
    return Outcome::Done;
}

QString dialogFilter()
{
    return QStringLiteral("数据文件(.dat)|*.dat|Excel2000-2003（.xls）|*.xls|所有文件（*.*）|*.*|Excel工作簿（.xlsx）|*.xlsx|"
                          "CSV（逗号分隔）|*.csv");
}

QString dialogDefaultExtension()
{
    return QStringLiteral(".html");
}

QString proposedExportName(const TRSettings &settings)
{
    if (settings.usertype == QLatin1String("quanguo"))
        return QStringLiteral("全国性宗教团体");
    return StripRegionCode(settings.sheng) + QLatin1Char('_') + StripRegionCode(settings.shi) + QLatin1Char('_') +
           StripRegionCode(settings.xian);
}

QString elapsedText(int seconds)
{
    return QStringLiteral("耗时:") + QStringLiteral("%1").arg(seconds, 3) + QStringLiteral("秒");
}

Format formatOf(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return Format::Xlsx;
    if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return Format::Csv;
    if (fileName.endsWith(QLatin1String("xls"), Qt::CaseSensitive))
        return Format::Workbook;
    if (fileName.endsWith(QLatin1String("html"), Qt::CaseSensitive))
        return Format::Html;
    return Format::DataFile;
}

bool importAllowed(const TRSettings &settings)
{
    return settings.level() != QLatin1String("xian");
}

Outcome exportTo(AppShared &shared, const QString &fileName, ExchangeProgress &progress)
{
    if (fileName.isEmpty()) {
        Prompts::instance().error(QStringLiteral("请输入文件名！"));
        return Outcome::Failed;
    }
    const Format format = formatOf(fileName);
    // A CSV export writes one file a table beside the chosen name; one question covers them all.
    const QStringList names = format == Format::Csv ? csvExportNames(fileName) : QStringList{fileName};
    for (const QString &name : names) {
        if (isDatabaseFile(name, shared.PubDB->databasePath())) {
            Prompts::instance().error(QStringLiteral("不能导出到数据库文件、其日志或备份：%1").arg(name));
            return Outcome::Failed;
        }
    }
    // One rule for every format. A dangling symlink counts as a file: the export replaces the link.
    bool exists = false;
    for (const QString &name : names)
        exists = exists || SavedFile::existsAt(name);
    if (exists && !Prompts::instance().confirmWarning(QStringLiteral("文件已经存在，是否覆盖？")))
        return Outcome::Declined;
    try {
        bool written = false;
        switch (format) {
        case Format::Workbook:
            written = ListExport(*shared.PubDB, fileName, WorkbookLimits(), &progress);
            break;
        case Format::Html:
            written = ListExportHtml(*shared.PubDB, fileName, progress);
            break;
        case Format::Xlsx:
            written = ListExportXlsx(*shared.PubDB, fileName, progress);
            break;
        case Format::Csv:
            written = ListExportCsv(*shared.PubDB, fileName, progress);
            break;
        case Format::DataFile:
            written = ListExportTxt(*shared.PubDB, fileName, progress);
            break;
        }
        return written ? Outcome::Done : Outcome::Failed;
    } catch (const ExchangeCancelled &) {
        // Every writer gathers its file beside the target and puts it in place only when it is complete.
        Prompts::instance().information(QStringLiteral("导出已取消，未写出文件，原有同名文件保持不变。"));
        return Outcome::Cancelled;
    }
}

Outcome importFrom(AppShared &shared, const QString &fileName, ExchangeProgress &progress)
{
    if (!databaseWritable(*shared.PubDB, QStringLiteral("未导入任何数据")))
        return Outcome::Failed;
    TPubDB &db = *shared.PubDB;
    return stoppableImport(db, [&] {
        try {
            switch (formatOf(fileName)) {
            case Format::Workbook:
                return importOutcome(getDataFromExcel(db, fileName, progress));
            case Format::Html:
                return importOutcome(getDataFromHtml(db, fileName, progress));
            case Format::Xlsx:
                return importOutcome(getDataFromXlsx(db, fileName, progress));
            case Format::Csv:
                return importOutcome(getDataFromCsv(db, QStringList{fileName}, progress));
            case Format::DataFile:
                break;
            }
            return importOutcome(getDataFromTxt(db, fileName, progress));
        } catch (const std::bad_alloc &) {
            // A file cut into pieces the reader cannot hold (a line of millions of "||", say): the rows imported
            // before stay, and the operator learns which file it was.
            throw AppError(QStringLiteral("内存不足：导入文件%1的内容异常（例如一行中有几百万个分隔符或单元格），无法读入，导入已停止。"
                                          "此前导入的数据已保存。")
                               .arg(QDir::toNativeSeparators(fileName)));
        }
    });
}

Outcome importFromCsv(AppShared &shared, const QStringList &fileNames, ExchangeProgress &progress)
{
    if (!databaseWritable(*shared.PubDB, QStringLiteral("未导入任何数据")))
        return Outcome::Failed;
    TPubDB &db = *shared.PubDB;
    return stoppableImport(db, [&] { return importOutcome(getDataFromCsv(db, fileNames, progress)); });
}

Outcome importFiles(AppShared &shared, const QStringList &fileNames, ExchangeProgress &progress)
{
    QStringList csv;
    for (const QString &name : fileNames)
        if (formatOf(name) == Format::Csv)
            csv << name;
    Outcome worst = Outcome::Done;
    bool csvDone = false;
    for (const QString &name : fileNames) {
        Outcome outcome = Outcome::Done;
        if (formatOf(name) != Format::Csv)
            outcome = importFrom(shared, name, progress);
        else if (!csvDone) {
            csvDone = true;
            outcome = importFromCsv(shared, csv, progress);
        }
        if (outcome != Outcome::Done)
            worst = outcome;
    }
    return worst;
}

QString emptyEmbeddedRecords(TPubDB &db, ExchangeProgress &progress)
{
    // The four tables go in one transaction: a failure or a kill leaves all of them as they were.
    sqlite3 *handle = db.handle();
    QString reason = runStatement(handle, "begin immediate");
    if (reason.isEmpty()) {
        for (const char *table : {"zjry", "zjcs", "zjtt", "zjyx"}) {
            try {
                // The search index and the sort keys are emptied whole around the table's rows (db/Search,
                // db/SortKeys), in the same transaction.
                const QString name = QLatin1String(table);
                const search::Emptying index = search::emptyingStatements(name);
                for (const QString &statement : index.before + sortkeys::emptyingBefore(name))
                    throwOnFailure(handle, statement);
                db.execOrThrow(QStringLiteral("delete * from ") + name);
                for (const QString &statement : index.after + sortkeys::emptyingAfter(name))
                    throwOnFailure(handle, statement);
            } catch (const AppError &e) {
                reason = e.text();
                break;
            }
            progress.processEvents();
        }
        if (reason.isEmpty())
            reason = runStatement(handle, "commit");
        if (!reason.isEmpty())
            runStatement(handle, "rollback");
    }
    return reason;
}

QString setAsideBackup(const QString &backup)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = backup + QLatin1Char('.') + stamp;
    for (int n = 2; SavedFile::existsAt(kept); ++n)
        kept = backup + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n);
    if (::rename(QFile::encodeName(backup).constData(), QFile::encodeName(kept).constData()) != 0)
        throw AppError(QStringLiteral("无法保留原备份 %1").arg(backup));
    SavedFile::syncFolderOf(kept);
    return kept;
}

Outcome clearRecords(AppShared &shared, ExchangeProgress &progress)
{
    if (!databaseWritable(*shared.PubDB, QStringLiteral("数据未清空")))
        return Outcome::Failed;
    if (!Prompts::instance().confirm(QStringLiteral("确认清空数据库吗？\r清空数据库后数据不能回复,请使用前先用导出数据备份！")))
        return Outcome::Declined;
    if (!shared.PubDB->handle())
        return servercmd::clearServer(shared, progress);
    TPubDB &db = *shared.PubDB;
    const QString backup = backupPath(db.databasePath());
    // The copy is made through the engine, so rows committed but still in its log are in it too. Without a copy
    // nothing is cleared. An earlier backup holding records the database no longer has (a clearing that was cut
    // short, records deleted since) is kept under a dated name rather than replaced.
    QString kept;
    try {
        kept = keepEarlierBackup(db, backup);
        db.backupTo(backup);
    } catch (const AppError &e) {
        QString text = QStringLiteral("无法备份数据库，数据未清空：") + e.text();
        // Without a new backup the earlier one goes back under its own name.
        if (!kept.isEmpty() && !SavedFile::existsAt(backup) &&
            ::rename(QFile::encodeName(kept).constData(), QFile::encodeName(backup).constData()) == 0)
            kept.clear();
        if (!kept.isEmpty())
            text += QStringLiteral("\n原备份已改名保存为 %1").arg(QDir::toNativeSeparators(kept));
        Prompts::instance().error(text);
        return Outcome::Failed;
    }
    const QString reason = emptyEmbeddedRecords(db, progress);
    if (!reason.isEmpty()) {
        Prompts::instance().information(QStringLiteral("数据未能清除，数据库保持原样：") + reason);
        return Outcome::Failed;
    }
    QString done = QStringLiteral("清除数据成功！");
    if (!kept.isEmpty())
        done += QStringLiteral("\n原备份中有数据库里已没有的记录，已改名保存为 %1").arg(QDir::toNativeSeparators(kept));
    Prompts::instance().information(done);
    return Outcome::Done;
}

} // namespace exchange
