/*
 * Renders a statistics table as rows of text, where formatValue() gives 12.0 as "12" and 12.5 as
 * "12.50".
 */
#include "stats/StatTable.h"

#include <QLocale>

#include <cmath>

namespace stats {

QString formatValue(double value)
{
    // The bound keeps the value within the range of qint64 before the cast.
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QLocale::c().toString(value, 'f', 2);
}

QList<QStringList> StatTable::textRows() const
{
    QList<QStringList> out{columns};
    for (const StatRow &r : rows) {
        QStringList cells{r.label};
        for (double v : r.values)
            cells << formatValue(v);
        out << cells;
    }
    return out;
}

} // namespace stats
