#pragma once
// What the three readers share once they have cut a table out of an import file: the duplicate test, the insert,
// the counts, the import log of skipped rows, the table's summary line, and reading the whole import file.
#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class ServerImport;

namespace search {
class DeferredIndex;
}

class TPubDB;
namespace pg {
class Connection;
}
struct TableDef;

// Outcome of one table of an import.
enum TableResult { ResultImported = 0, ResultAbsent = 1, ResultNoData = 2, ResultWithDuplicates = 3 };

struct ImportCounts
{
    int result = ResultImported;
    int imported = 0;   // rows whose insert the database accepted
    int duplicates = 0; // rows skipped by the duplicate test
    int rejected = 0;   // rows whose insert was refused (reported one by one, counted by neither of the above)
};

// What an import of one file came to, for callers that need more than the summary the reader shows.
struct ImportReport
{
    bool fileRead = false;   // false: missing, unreadable or empty; every table is then absent
    ImportCounts counts[4];  // tables in exchange order
    int rejected() const { return counts[0].rejected + counts[1].rejected + counts[2].rejected + counts[3].rejected; }
};

// The data-file and HTML readers log a skipped row with the date, the workbook reader without.
enum class LogForm { WithDate, WithoutDate };

// The column list of one table block: the header's names from position 2 on.
struct ImportHeader
{
    QStringList columns;
    // Every name is a column of the table (letter case aside). When not, no insert of the block is sent.
    bool known = false;
    // Set when the header itself is refused (a column named twice, or the table's own id): the operator has been
    // told once, and no row of the block is tested or inserted; each is counted as rejected.
    QString refusal;
    // Columns the block has, id included; a duplicate condition is built only for a position within them.
    // -1: every position (the data-file and HTML readers).
    int usedColumns = -1;
    // Tells one block's header from another's, so that a block's statements are found again at no cost.
    quint64 serial = 0;
};

// The rule every reader's header goes through. A header that names a column twice would lose one of the two values
// of every row, and one that names id would take record ids from the file (one huge id and the table takes no
// insert any more): both are refused with one warning naming the table and the column, before any row.
ImportHeader importHeader(TPubDB &db, const TableDef &table, const QStringList &columns, int usedColumns = -1);

// The duplicate test of a table block with usedColumns (-1: all): one parameter per condition, the positions of the
// row's values they take in positions.
QString duplicateTestStatement(const TableDef &table, int usedColumns, std::vector<int> *positions = nullptr);

// One import run: commits the inserted rows in batches of about two seconds and keeps the import log open. Whatever
// way the run ends, the rows handled before stay (the destructor commits); finish() does the same but reports a
// failure. When another program holds the database's write lock longer than the wait allows, the import stops with
// a message that says so: no row is ever counted as refused for a lock.
class ImportSession
{
public:
    // Page cache of an import, in KiB: the indexes each row looks up and extends grow with the table, and a cache
    // that holds their upper levels keeps the cost of a row from growing with it. The readers hold the file's bytes
    // and one row's text, so an import takes the file's size and this cache, within the file's size and 64 MiB.
    static constexpr int kCacheKiB = 24 * 1024;
    // db gives the column lists of the headers. The rows go into db, or into the office server while a
    // serverimport::Target lives (server/ServerImport).
    explicit ImportSession(TPubDB &db, int cacheKiB = kCacheKiB);
    ~ImportSession();
    ImportSession(const ImportSession &) = delete;
    ImportSession &operator=(const ImportSession &) = delete;

    TPubDB &db() { return m_db; }
    // One line of files/importLog.txt; throws AppError when the log cannot be opened or written.
    void appendLog(QStringView line);
    // The date of a log line, in the short date form.
    const QString &today();
    // Shows a refused statement. Past the first few of a run the boxes are only counted, and finish() says how
    // many more there were: a damaged file of many thousand rows must not become as many message boxes.
    void reportRejected(const QString &statement);
    // After every row: commits when a batch is full.
    void rowDone();
    // A statement of the batch met another program's lock: keeps what the batch holds and ends the import with
    // the message that says so (throws AppError).
    [[noreturn]] void stopForLock();
    // Commits the open batch and writes out the log.
    void finish();
    // The end of a table block: on the server, its rows are stored and counted now (the counts given to
    // ImportRow must live until here). Every reader calls it before it reads a block's counts.
    void endBlock();
    // The server import of this session, or null for the embedded database.
    ServerImport *server() { return m_server.get(); }

    // The prepared duplicate test and insert of a table block, made once per block.
    struct BlockStatements;
    BlockStatements &statementsFor(const TableDef &table, const ImportHeader &header);

private:
    void flushLog();
    void beginBatch();
    void commitBatch();

    std::map<QString, std::unique_ptr<BlockStatements>> m_statements;
    quint64 m_lastSerial = 0;
    const TableDef *m_lastTable = nullptr;
    BlockStatements *m_last = nullptr;

    TPubDB &m_db;
    std::unique_ptr<pg::Connection> m_ownServer;
    std::unique_ptr<ServerImport> m_server;
    std::unique_ptr<search::DeferredIndex> m_searchIndex;
    std::unique_ptr<QFile> m_log;
    QByteArray m_logBuffer;
    QStringEncoder m_logEncoder{"GB18030"};
    QString m_dayText;
    QElapsedTimer m_batchTimer;
    int m_rejectedShown = 0;
    int m_rejectedSilent = 0;
};

// One row of a table block, with the values from position 2 on: the duplicate test, then the insert or the skip
// with its log line. storedTally, when given, is counted up once the row is stored: at once on the embedded
// database, when its batch is stored on the server (so it must live as long as counts).
void ImportRow(ImportSession &session, const TableDef &table, const ImportHeader &header, const QStringList &values,
               ImportCounts &counts, LogForm form, int *storedTally = nullptr);
// The same for values that stay in the caller's text (the readers hand over pieces of the file's text).
void ImportRow(ImportSession &session, const TableDef &table, const ImportHeader &header,
               const QList<QStringView> &values, ImportCounts &counts, LogForm form, int *storedTally = nullptr);

// The log line of a skipped row, the refused insert as the operator is shown it, and the refusal of a row with a
// byte the code page cannot read (counts tell the row's place in its block).
QString importLogLine(ImportSession &session, const TableDef &table, const QList<QStringView> &values, LogForm form);
QString importInsertText(const TableDef &table, const ImportHeader &header, const QList<QStringView> &values);
QString undecodableRowText(const TableDef &table, const ImportCounts &counts, QStringView value);

// Warns that a table's block has a start but no end marker (a file cut short): its rows are not imported.
void warnMissingEndMarker(const TableDef &table, const QString &endMarker);

// The table's line of the import summary.
QString ImportResultLine(const QString &title, int result, int imported, int duplicates);
// The import summary: a carriage return before each table's line, tables in exchange order.
QString importSummary(const ImportCounts counts[4]);

// Appends one line with CR LF to files/importLog.txt, creating the file when it does not exist.
void AppendImportLog(const QString &line);

// The whole content of a file, unchanged; empty when it cannot be read (a warning tells why, except for an empty
// name or a missing file). readOk, when given, tells whether the file was read.
QByteArray ReadWholeFile(const QString &fileName, bool *readOk = nullptr);
// The same file decoded from code page 936 (GB18030) without holding its bytes and its text at once.
QString readWholeText(const QString &fileName, bool *readOk = nullptr);
