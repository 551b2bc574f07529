#pragma once
// Breakdowns of the records under one region path: clergy by sex, ethnic group, title, education and age band,
// venues by type and heritage level, organisations by type, schools by level, and the sums of the number columns.
#include "stats/RegionPath.h"
#include "stats/StatTable.h"

#include <QDate>

struct sqlite3;

namespace stats {

struct BreakdownDef
{
    QString table;
    QString column; // empty for the sums of the number columns
    QString title;
};

// Every breakdown in the order the screen lists them.
const QList<BreakdownDef> &breakdownDefs();

// Category breakdowns: the column's choices that occur, in the choice list's order, then other values by count
// (most first), then "（未填）" for empty values, and the total row; columns are the category and "数量". The age
// bands (age in whole years on `today`) are always all shown, "不详" for a missing or impossible birth date.
// The sums' table has per number column its sum over the values that are numbers, how many are numbers, how many
// are filled but not numbers, and how many are empty.
StatTable breakdown(sqlite3 *db, int index, const RegionPath &path, const QDate &today);

// The age bands' labels and the band of a birth date (the last label for unknown).
const QStringList &ageBands();
int ageBand(const QDate &birth, const QDate &today);

// A number column's value as a number: the trimmed text in plain decimal notation.
bool numberValue(const QString &text, double *value);

inline const QString kUnfilled = QStringLiteral("（未填）");

} // namespace stats
