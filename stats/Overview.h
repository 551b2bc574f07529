#pragma once
// The overview: for each division one level below a region path, how many records of each kind there are and how
// they divide among the religions. Records whose region is no division of xzqh there count under "（其他）", so
// that the total row is always the number of records under the path.
#include "stats/RegionPath.h"
#include "stats/StatTable.h"

struct sqlite3;

namespace stats {

struct RecordKind
{
    QString table;
    QString caption;
};

// The four kinds in the toolbar's order: clergy, venues, organisations, schools.
const QList<RecordKind> &recordKinds();
// The five religions of the choice list and "其他" for any other text.
const QStringList &religionColumns();
// Index into religionColumns() of a record's religion.
int religionIndex(const QString &jiaobie);

inline const QString kOtherRegion = QStringLiteral("（其他）");
inline const QString kTotal = QStringLiteral("合计");

// Columns: "地区", then per kind its total and one column per religion (kindColumn gives the position).
StatTable overview(sqlite3 *db, const RegionPath &path);
// Position in a row's values of a kind's total (religion -1) or of one of its religions.
int kindColumn(int kind, int religion = -1);

} // namespace stats
