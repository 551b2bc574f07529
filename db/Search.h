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

// The folded form of a text, as the index holds it.
QString fold(const QString &text);
// The statements that add the index of every record table to a file: the tables, their triggers and the rows of
// the records already there. The triggers fold with the engine's built-in functions only, so that any client of
// the file, the sqlite3 shell included, keeps the index right.
QStringList indexStatements();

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
QString listCondition(const QString &table, const QString &text, bool narrowed = false);

// How an import keeps the index: row by row, the triggers would write the index's pending data and merge its
// segments at every one of the import's many commits, which made a national import five times as long. While a
// BulkIndex lives, the triggers are off on the import's connection (other connections keep theirs), and the rows
// each batch added are indexed by one statement per table just before the batch commits, in the same
// transaction: a batch and its index rows are kept or lost together, so no interruption leaves rows unindexed.
class BulkIndex
{
public:
    explicit BulkIndex(sqlite3 *db);
    ~BulkIndex();
    BulkIndex(const BulkIndex &) = delete;
    BulkIndex &operator=(const BulkIndex &) = delete;

    // Right after the batch took the write lock: every row above the highest id now is the batch's own.
    void batchBegun();
    // Indexes the rows added since batchBegun(); throws AppError when the engine refuses.
    void beforeCommit();

private:
    sqlite3 *m_db;
    int m_triggersWere = 1;
    // Per record table, in the order of db/Search's list of searched columns.
    std::vector<qint64> m_marks;
    std::vector<bool> m_indexed;
};

} // namespace search
