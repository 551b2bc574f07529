#pragma once
// The plain tables that the statistics screen shows, charts, prints and exports: a caption per column, and per row
// a label and its numbers. Nothing here knows of widgets.
#include "stats/RegionPath.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace stats {

struct StatRow
{
    QString label;
    QVector<double> values; // one per column after the label's
    int regionIndex = -1;   // index into StatTable::regions for a row that names a region one level down
    bool total = false;     // the total row
};

struct StatTable
{
    QString title;
    QStringList columns; // the label column's caption first, then one per value
    QList<StatRow> rows;
    QList<RegionRef> regions; // the divisions that rows can go down to

    // Every row as texts, the header first: what the exports write.
    QList<QStringList> textRows() const;
};

// A value as the tables show it: whole numbers without a decimal point.
QString formatValue(double value);

} // namespace stats
