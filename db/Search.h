#pragma once
// The record list's search: which columns of each record table a search looks into, the index that answers it
// (one full-text table per record table, kept in step by triggers), and the list condition of a search text.
//
// The index of a table, <table>_search, holds one row per record under the record's id: the searched columns joined
// by a separator and folded (ASCII letters to lower case, full-width digits and letters to their ASCII forms). The
// trigram tokenizer answers a word of three or more characters from the index; a shorter word is found by a scan of
// the folded text. The search text is folded the same way, so neither letter case nor the width of a digit matters.
#include <QString>
#include <QStringList>

#include <vector>

struct sqlite3;

namespace search {

// The searched columns of a record table, in the order the index joins them; empty for any other table.
QStringList searchedColumns(const QString &table);
QString indexTable(const QString &table);
QString pendingTable(const QString &table);

// The folded form of a text, as the index holds it.
QString fold(const QString &text);
// The statements that add the index of every record table to a file: the tables, their triggers and the rows of
// the records already there. The triggers fold with the engine's built-in functions only, so that any client of
// the file, the sqlite3 shell included, keeps the index right.
QStringList indexStatements();
// The statements that let rows wait for the index: the pending tables, and the delete and update triggers that
// keep them right.
QStringList pendingStatements();

// The statements around the emptying of a record table, all in one transaction: `before` takes the index's
// triggers away, so that the engine drops the table's rows whole instead of one by one with a trigger each (a
// national clergy table: 2 s instead of 30 s); `after` empties the index and puts the triggers back.
struct Emptying
{
    QStringList before;
    QStringList after;
};
Emptying emptyingStatements(const QString &table);

// The words of a search text: split at blanks, folded; empty words dropped.
QStringList words(const QString &text);
// The list condition of a search text, " and <term>" to follow the others (Jet dialect, the words as literals);
// empty when the text has no word. Every word must occur in the folded text of one record, in any column.
// narrowed: other terms of the list condition come before this one (the statement's table must then be named by
// its own name, not an alias).
// waiting: rows of the table may wait for the index (hasWaiting()); they are then read beside it.
QString listCondition(const QString &table, const QString &text, bool narrowed = false, bool waiting = true);

// Rows waiting for the index. An import adds hundreds of thousands of rows, and indexing them as they come made it
// half as long again (the full-text engine's own work on every three characters of every searched text). While a
// DeferredIndex lives, the triggers are off on the import's connection (other connections keep theirs), and the
// ids of the rows each batch added go into the table's pending table (<table>_search_pending) just before the
// batch commits, in the same transaction: a batch and its marks are kept or lost together. A search finds the
// pending rows by reading their texts (listCondition), and the program indexes them after the import
// (indexPending), a few thousand at a time. A pending row that is changed is indexed by the change, and a deleted
// one waits no more (the triggers).
class DeferredIndex
{
public:
    explicit DeferredIndex(sqlite3 *db);
    ~DeferredIndex();
    DeferredIndex(const DeferredIndex &) = delete;
    DeferredIndex &operator=(const DeferredIndex &) = delete;

    // Right after the batch took the write lock: every row above the highest id now is the batch's own.
    void batchBegun();
    // Marks the rows added since batchBegun() as waiting; throws AppError when the engine refuses.
    void beforeCommit();

private:
    sqlite3 *m_db;
    int m_triggersWere = 1;
    // Per record table, in the order of db/Search's list of searched columns.
    std::vector<qint64> m_marks;
    // Per record table: whether the file has its pending table (a benchmark's copy without the index has not).
    std::vector<bool> m_marked;
};

// The functions a search statement calls (search_fold: the fold of the index, on the engine's UTF-8 text), for
// every connection of the program to the file.
void addFunctions(sqlite3 *db);

// Whether any of the table's rows waits for the index; whether any row of any record table does.
bool hasWaiting(sqlite3 *db, const QString &table);
bool anyWaiting(sqlite3 *db);
// Indexes up to `rows` of the table's waiting rows, the lowest ids first, in the caller's transaction; returns how
// many it indexed (0: none was waiting). Throws AppError when the engine refuses.
qint64 indexPending(sqlite3 *db, const QString &table, qint64 rows);
// The rows the program's catch-up indexes in one transaction: a screen's save waits for at most one batch.
constexpr qint64 kCatchUpRows = 10000;

} // namespace search
