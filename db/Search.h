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

// The words of a search text: split at blanks, folded; empty words dropped.
QStringList words(const QString &text);
// The list condition of a search text, " and <term>" to follow the others (Jet dialect, the words as literals);
// empty when the text has no word. Every word must occur in the folded text of one record, in any column.
QString listCondition(const QString &table, const QString &text);

} // namespace search
