#pragma once
// The import into the office server. The readers hand over their rows one by one as for the embedded database
// (ImportRow); on the server the rows of a table block are gathered, sent in one COPY into a staging table, and
// tested and inserted together: a row is a duplicate when its identity (folded as the server's indexes fold it)
// is stored already or belongs to an earlier row of the file that is stored by this import; of rows with the
// same identity the first that can be stored is stored, in file order. The counts, the log lines, the refused
// rows' messages and the stored rows are exactly those of the embedded import.
//
// Each batch is one transaction: an import that ends early (the server stopped, an error, the operator) keeps
// the batches before, and a re-run of the same file completes it, the kept rows skipped as duplicates. Two
// imports at once: the unique indexes let only one of them store a row; the other counts it as a duplicate.
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <future>
#include <memory>
#include <vector>

namespace pg {
class Connection;
}
class ImportSession;
struct ImportCounts;
struct ImportHeader;
struct TableDef;
enum class LogForm;

class ServerImport
{
public:
    explicit ServerImport(pg::Connection &connection);
    ~ServerImport();
    ServerImport(const ServerImport &) = delete;
    ServerImport &operator=(const ServerImport &) = delete;

    pg::Connection &connection() { return m_connection; }

    // Takes one row; counts change when its batch is stored (flush), so counts must live until then.
    void addRow(ImportSession &session, const TableDef &table, const ImportHeader &header,
                const QList<QStringView> &values, ImportCounts &counts, LogForm form, int *storedTally = nullptr);
    // Stores the rows taken and brings their counts, log lines and messages up to date. Throws AppError when the
    // server cannot be reached or refuses the batch; the batches before it stay. Without wait, the batch is
    // stored while the caller goes on, and told at the next flush.
    void flush(ImportSession &session, bool wait = true);

    // The counts given with the rows held are gone (the import ends with an error): a flush stores and logs them
    // without counting.
    void forgetCounts() { m_countsGone = true; }

    // The rows stored by this import so far.
    qint64 stored() const { return m_stored; }

    // Rows in one batch at most (CORVESSA_IMPORT_BATCH_ROWS overrides it for the tests).
    static int batchRows();

private:
    struct Row;
    struct Batch;
    std::unique_ptr<Batch> prepareBatch();
    // On a thread of its own: one transaction that stages, tests and stores the batch.
    void runBatch(Batch &batch);
    void finishInFlight(ImportSession &session);
    void tellVerdicts(ImportSession &session, Batch &batch);
    // The two ways of deciding a batch inside its transaction; each sets the verdicts of the staged rows and
    // returns the rows it stored.
    qint64 testThenInsert(Batch &batch);
    qint64 offerToIndex(Batch &batch);
    // The columns of the identity, as many as the unique index has.
    static constexpr int kIdentityColumns = 6;

    pg::Connection &m_connection;
    const TableDef *m_table = nullptr;
    quint64 m_headerSerial = 0;
    QStringList m_columns;        // the block's column list
    std::vector<bool> m_dateColumn;
    bool m_insertable = false;    // the column list names columns of the table only
    std::vector<int> m_keyPositions; // positions the duplicate test compares, key first
    bool m_headerNamesIdentity = false; // the header has the identity's own columns at the tested positions
    std::vector<Row> m_rows;
    QByteArray m_copy;            // the staged rows in COPY's text form
    QElapsedTimer m_batchTimer;
    std::unique_ptr<Batch> m_inFlight; // the batch being stored, told at the next flush
    std::future<void> m_future;
    qint64 m_stored = 0;
    bool m_countsGone = false;
};

namespace serverimport {

// While an object of this lives, the imports of this thread go into connection instead of the embedded database
// (corvessa-exchange server import, server copy-to).
class Target
{
public:
    explicit Target(pg::Connection &connection);
    ~Target();
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;
};

// The connection of the innermost Target of this thread, or null.
pg::Connection *currentTarget();

// COPY ... FROM STDIN with data, COPY's text form, as the whole input. Throws pg::Error.
void copyIn(pg::Connection &connection, const QString &sql, const QByteArray &data);
// One value in COPY's text form (backslash, tab, line feed and carriage return escaped).
void appendCopyValue(QByteArray &out, QStringView value);

} // namespace serverimport
