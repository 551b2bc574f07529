/*
 * Builds one statistics table per call from the records under a region path. breakdown picks a
 * definition by its index and hands it to sums, ages or categories. All three get distinct stored
 * values with their counts from valueCounts, so trimming, parsing and banding run once per
 * distinct value instead of once per record. They then fold those counts into rows, and breakdown
 * puts the region in front of the title.
 */
#include "stats/Breakdowns.h"

#include "db/RecordTables.h"
#include "exchange/SqliteStatement.h"
#include "stats/Overview.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace stats {

namespace {

const QString kSums = QString();
// A definition with this column gets age bands instead of a row for each stored value.
const QString kAge = QStringLiteral("csny");

// The number columns whose sums are shown.
const QList<QPair<QString, QString>> &numberColumns()
{
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("zjtt"), QStringLiteral("bzrys")},  {QStringLiteral("zjtt"), QStringLiteral("syrys")},
        {QStringLiteral("zjyx"), QStringLiteral("zxxszs")}, {QStringLiteral("zjyx"), QStringLiteral("jzryzs")},
        {QStringLiteral("zjyx"), QStringLiteral("zzjss")},  {QStringLiteral("zjcs"), QStringLiteral("jzmj")},
        {QStringLiteral("zjcs"), QStringLiteral("zdmj")}};
    return columns;
}

QString kindCaption(const QString &table)
{
    for (const RecordKind &k : recordKinds())
        if (k.table == table)
            return k.caption;
    // A table without a record kind is shown under its own name.
    return table;
}

// Each distinct value of a column under the path with its count. The values are counted here as they are read
// (from the table's statistics index where it holds the column): a grouping by the engine would sort them first.
QList<QPair<QString, double>> valueCounts(sqlite3 *db, const QString &table, const QString &column,
                                          const RegionPath &path)
{
    QStringList values;
    const QString condition = path.condition(&values);
    // SQL parameters cannot stand for table or column names, so these go into the text; they come
    // from the fixed lists in this file.
    QString sql = QStringLiteral("select %1 from %2").arg(column, table);
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    SqliteStatement q(db, sql);
    // SQLite numbers parameters from 1, while the list starts at 0.
    for (int i = 0; i < values.size(); ++i)
        q.bindText(i + 1, values[i]);
    // Keyed by raw bytes, so text is decoded once per distinct value. Spellings that differ only
    // in outer spaces stay separate here.
    QHash<QByteArray, double> counts;
    while (q.step()) {
        // Looked up without a copy; a new value is copied in, since the engine's bytes go with the next row.
        const QByteArray bytes = q.rawUtf8(0);
        const auto at = counts.find(bytes);
        if (at != counts.end())
            *at += 1;
        else
            counts.insert(QByteArray(bytes.constData(), bytes.size()), 1);
    }
    QList<QPair<QString, double>> out;
    // A hash has no fixed order, so callers must sort or place the values themselves.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.append({QString::fromUtf8(it.key()), it.value()});
    return out;
}

StatTable categories(sqlite3 *db, const BreakdownDef &def, const RegionPath &path)
{
    const ColumnDef *column = tables::byName(def.table).column(def.column);
    StatTable t;
    t.title = def.title;
    t.columns << column->caption << QStringLiteral("数量");
    const QStringList &choices = def.column == QLatin1String("minzu") ? tables::ethnicGroups() : column->choices;
    QHash<QString, double> counts;
    double empty = 0, total = 0;
    for (const auto &[value, n] : valueCounts(db, def.table, def.column, path)) {
        // Trimming can make several stored values one: "A" with 5 records and "A " with 2 become a
        // single row of 7.
        const QString v = value.trimmed();
        if (v.isEmpty())
            empty += n;
        else
            counts[v] += n;
        total += n;
    }
    // take removes each choice as its row is written, which leaves in counts only the values
    // outside the choice list.
    for (const QString &c : choices)
        if (counts.value(c) > 0)
            t.rows.append({c, {counts.take(c)}});
    QList<QPair<QString, double>> others;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        others.append({it.key(), it.value()});
    // Equal counts are ordered by text; otherwise rows could swap places between runs with the
    // hash's order.
    std::sort(others.begin(), others.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto &[v, n] : others)
        t.rows.append({v, {n}});
    if (empty > 0)
        t.rows.append({kUnfilled, {empty}});
    // The total includes the unfilled records, so it equals the sum of the rows above it.
    t.rows.append({kTotal, {total}, -1, true});
    return t;
}

// The day of a stored date ("yyyy-MM-dd", perhaps with a time); invalid for anything else. Read by hand: a
// national office's clergy have some thirty thousand distinct birth dates.
QDate storedDay(const QString &text)
{
    const QString t = text.trimmed();
    // The length is tested first because positions 4 and 7 must exist. "1980-05-01 08:30" passes;
    // "1980-5-1" has only 8 characters and counts as no date.
    if (t.size() < 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
        return QDate();
    bool y = false, m = false, d = false;
    // A failed toInt yields 0 and clears its flag, which is checked below. An impossible day such
    // as 2023-02-30 gives an invalid QDate by itself.
    const QDate date(QStringView(t).mid(0, 4).toInt(&y), QStringView(t).mid(5, 2).toInt(&m),
                     QStringView(t).mid(8, 2).toInt(&d));
    return y && m && d ? date : QDate();
}

StatTable ages(sqlite3 *db, const BreakdownDef &def, const RegionPath &path, const QDate &today)
{
    StatTable t;
    t.title = def.title;
    t.columns << QStringLiteral("年龄") << QStringLiteral("数量");
    // One slot per label, the last for unknown dates, so every record lands in a band and the
    // bands add up to the total.
    QVector<double> bands(ageBands().size(), 0.0);
    double total = 0;
    for (const auto &[value, n] : valueCounts(db, def.table, def.column, path)) {
        bands[ageBand(storedDay(value), today)] += n;
        total += n;
    }
    for (int i = 0; i < bands.size(); ++i)
        t.rows.append({ageBands()[i], {bands[i]}});
    t.rows.append({kTotal, {total}, -1, true});
    return t;
}

StatTable sums(sqlite3 *db, const BreakdownDef &def, const RegionPath &path)
{
    StatTable t;
    t.title = def.title;
    t.columns << QStringLiteral("项目") << QStringLiteral("合计") << QStringLiteral("数值个数")
              << QStringLiteral("非数字个数") << QStringLiteral("空值个数");
    // For each column, numbers, texts and empty together make up all records of its table under
    // the path.
    for (const auto &[table, column] : numberColumns()) {
        double sum = 0, numbers = 0, texts = 0, empty = 0;
        for (const auto &[value, n] : valueCounts(db, table, column, path)) {
            double v = 0;
            if (value.trimmed().isEmpty())
                empty += n;
            else if (numberValue(value, &v)) {
                // The value stands for n records: "200" stored in 3 records adds 600 to the sum
                // and 3 to the count of numbers.
                sum += v * n;
                numbers += n;
            } else
                texts += n;
        }
        t.rows.append({kindCaption(table) + QStringLiteral("·") + tables::byName(table).column(column)->caption,
                       {sum, numbers, texts, empty}});
    }
    return t;
}

} // namespace

// The position in this list is the index breakdown takes, so inserting or moving an entry changes
// what an index selects.
const QList<BreakdownDef> &breakdownDefs()
{
    static const QList<BreakdownDef> defs{
        {QStringLiteral("zjry"), QStringLiteral("xingbie"), QStringLiteral("教职人员：性别")},
        {QStringLiteral("zjry"), QStringLiteral("minzu"), QStringLiteral("教职人员：民族")},
        {QStringLiteral("zjry"), QStringLiteral("bajzsf"), QStringLiteral("教职人员：教职身份")},
        {QStringLiteral("zjry"), QStringLiteral("zjjywhcd"), QStringLiteral("教职人员：宗教教育文化程度")},
        {QStringLiteral("zjry"), QStringLiteral("shjywhcd"), QStringLiteral("教职人员：社会教育文化程度")},
        {QStringLiteral("zjry"), kAge, QStringLiteral("教职人员：年龄")},
        {QStringLiteral("zjcs"), QStringLiteral("leibie"), QStringLiteral("活动场所：类别")},
        {QStringLiteral("zjcs"), QStringLiteral("wwbhjb"), QStringLiteral("活动场所：文物保护级别")},
        {QStringLiteral("zjtt"), QStringLiteral("leibie"), QStringLiteral("宗教团体：团体类别")},
        {QStringLiteral("zjyx"), QStringLiteral("pzbxcc"), QStringLiteral("宗教院校：办学层次")},
        {QString(), kSums, QStringLiteral("人数与面积合计")}};
    return defs;
}

// ageBand returns positions in this list. Its limits must change together with the labels, and the
// unknown label must stay last.
const QStringList &ageBands()
{
    static const QStringList bands{QStringLiteral("30岁以下"), QStringLiteral("30-39岁"), QStringLiteral("40-49岁"),
                                   QStringLiteral("50-59岁"),  QStringLiteral("60-69岁"), QStringLiteral("70岁及以上"),
                                   QStringLiteral("不详")};
    return bands;
}

int ageBand(const QDate &birth, const QDate &today)
{
    const int unknown = int(ageBands().size()) - 1;
    // Birth on the current day is accepted and gives age 0; only later dates count as unknown.
    if (!birth.isValid() || birth > today)
        return unknown;
    int age = today.year() - birth.year();
    // The year difference is one too high until the birthday: someone born 1990-08-15 is 29 on
    // 2020-08-14 and 30 a day later.
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day()))
        --age;
    // Handled apart because the formula below would give -1 for age 19, which is no valid
    // position.
    if (age < 30)
        return 0;
    // Age 30 gives 3 - 2 = 1 and age 69 gives 4. Age 85 would give 6, the unknown band, so the
    // result is capped at 5.
    return std::min(5, age / 10 - 2);
}

// The result is written even when the function returns false, so callers may use it only after
// true. The C locale keeps the reading independent of the computer's regional settings.
bool numberValue(const QString &text, double *value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    // "inf" and "nan" read as numbers but count nothing.
    return ok && std::isfinite(*value);
}

StatTable breakdown(sqlite3 *db, int index, const RegionPath &path, const QDate &today)
{
    // The index must lie within breakdownDefs(), since at() does not return a fallback for one
    // outside it.
    const BreakdownDef &def = breakdownDefs().at(index);
    StatTable t = def.table.isEmpty()              ? sums(db, def, path)
                  : def.column == kAge ? ages(db, def, path, today)
                                       : categories(db, def, path);
    t.title = path.text() + QStringLiteral("  ") + t.title;
    return t;
}

} // namespace stats
