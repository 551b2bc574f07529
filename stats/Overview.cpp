/*
 * Builds one table of record counts by running a grouped count query per record table and adding
 * each group to the row of its division and to the total row. The column order follows
 * recordKinds() and religionColumns(), and kindColumn() turns a kind and a religion into a
 * position, so the header loop and the counting loop must keep the same layout. Region texts are
 * matched in memory through a hash of both spellings that RegionRef::forms() gives, and a text
 * that matches neither goes into a collecting row.
 */
#include "stats/Overview.h"

#include "db/RecordTables.h"
#include "exchange/SqliteStatement.h"

#include <QHash>

#include <algorithm>

namespace stats {

const QList<RecordKind> &recordKinds()
{
    static const QList<RecordKind> kinds{{QStringLiteral("zjry"), QStringLiteral("教职人员")},
                                         {QStringLiteral("zjcs"), QStringLiteral("活动场所")},
                                         {QStringLiteral("zjtt"), QStringLiteral("宗教团体")},
                                         {QStringLiteral("zjyx"), QStringLiteral("宗教院校")}};
    return kinds;
}

const QStringList &religionColumns()
{
    static const QStringList columns = tables::religions() + QStringList{QStringLiteral("其他")};
    return columns;
}

int religionIndex(const QString &jiaobie)
{
    // An unknown religion gets the index just past the list, which is the catch-all column that
    // religionColumns() appends.
    const int i = tables::religions().indexOf(jiaobie.trimmed());
    return i < 0 ? int(tables::religions().size()) : i;
}

// With five religions and the catch-all, a kind takes 7 positions: kindColumn(1) is 7 + 1 - 1 = 7
// and kindColumn(1, 2) is 7 + 1 + 2 = 10. Positions count from the first value, not from the label
// column.
int kindColumn(int kind, int religion)
{
    return kind * (1 + int(religionColumns().size())) + 1 + religion;
}

StatTable overview(sqlite3 *db, const RegionPath &path)
{
    StatTable t;
    t.title = path.text();
    t.columns << QStringLiteral("地区");
    for (const RecordKind &k : recordKinds()) {
        t.columns << k.caption;
        for (const QString &r : religionColumns())
            t.columns << k.caption + QStringLiteral("·") + r;
    }
    const int width = int(t.columns.size()) - 1;

    t.regions = path.children(db);
    QHash<QString, int> rowOf;
    for (int i = 0; i < t.regions.size(); ++i) {
        for (const QString &form : t.regions[i].forms())
            rowOf.insert(form, i);
        t.rows.append({t.regions[i].name, QVector<double>(width, 0.0), i, false});
    }
    StatRow other{kOtherRegion, QVector<double>(width, 0.0), -1, false};
    StatRow total{kTotal, QVector<double>(width, 0.0), -1, true};

    // Grouped by all three region columns and the religion, the order of each table's statistics index, so that
    // the engine counts as it reads the index; the rows are summed into the level's divisions here.
    const int level = qMin(path.depth(), 2);
    QStringList values;
    const QString condition = path.condition(&values);
    for (int k = 0; k < recordKinds().size(); ++k) {
        QString sql = QStringLiteral("select sheng, shi, xian, jiaobie, count(*) from %1").arg(recordKinds()[k].table);
        if (!condition.isEmpty())
            sql += QStringLiteral(" where ") + condition;
        sql += QStringLiteral(" group by sheng, shi, xian, jiaobie");
        SqliteStatement q(db, sql);
        for (int i = 0; i < values.size(); ++i)
            q.bindText(i + 1, values[i]);
        while (q.step()) {
            const double n = q.text(4).toDouble();
            const QString region = q.text(level);
            const auto at = rowOf.constFind(region);
            StatRow &row = at != rowOf.constEnd() ? t.rows[*at] : other;
            const int religion = religionIndex(q.text(3));
            for (StatRow *r : {&row, &total}) {
                r->values[kindColumn(k)] += n;
                r->values[kindColumn(k, religion)] += n;
            }
        }
    }
    // The collecting row appears only when some record fell into it.
    if (std::any_of(other.values.begin(), other.values.end(), [](double v) { return v != 0; }))
        t.rows.append(other);
    t.rows.append(total);
    return t;
}

} // namespace stats
