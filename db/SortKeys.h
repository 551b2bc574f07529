#pragma once
// The record list's order by a column: the province, city, county or name as a Chinese reader sorts them (pinyin,
// ICU's collation for zh), both ways, a page at a time.
//
// The engine cannot sort by a collation that only this program knows without reading every row, so each record
// table has an order table, <table>_order, with the ICU sort key of each sortable column's text as the list shows
// it (a blob, which the engine compares byte by byte in the collation's order) and an index per column. The keys
// are made by the program; other writers of the file (the import, the sqlite3 shell) need not know them. Triggers
// of the engine's own language drop a record's keys when the record is deleted or its sorted columns change, so
// that no key is ever stale; keys that are missing (new rows from any writer) are made just before a sort
// (fillMissing).
#include <QByteArray>
#include <QString>
#include <QStringList>

class TPubDB;

namespace sortkeys {

// The sortable columns of a record table, as the list shows them: sheng, shi, xian and its name column.
QStringList sortedColumns(const QString &table);
QString orderTable(const QString &table);

// The key of a text in the order a Chinese reader expects; compared as bytes, keys sort as their texts do.
QByteArray sortKey(const QString &text);
// The text of a column's value that the list shows and sorts: trimmed, a region without its code.
QString shownText(const QString &column, const QString &value);

// The order tables, their indexes and their triggers, for the schema version that brings them.
QStringList schemaStatements();

// The statements around the emptying of a record table, in its transaction: `before` takes the order table's
// triggers away (the table's rows then go whole), `after` empties the order table and puts them back.
QStringList emptyingBefore(const QString &table);
QStringList emptyingAfter(const QString &table);

// Makes the keys of the records of table that lack them, in one transaction; returns how many were made.
qint64 fillMissing(TPubDB &db, const QString &table);

// The page statement of the list sorted by column (one of sortedColumns): page (from 1) of pageSize rows out of
// recordCount records that satisfy condition (" and <term>..." in the Jet dialect), selecting selectList from the
// table. *reversed tells that the statement reads the page from its far end (a late page is found from the end of
// the order, not by skipping every row before it): the caller then lists its rows in reverse.
QString pageStatement(const QString &table, const QString &column, bool ascending, int page, int pageSize,
                      qint64 recordCount, const QString &condition, const QStringList &selectList, bool *reversed);

} // namespace sortkeys
