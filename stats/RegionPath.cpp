/*
 * Walks the xzqh division tree by parent code and turns the chosen path into labels and into the
 * SQL condition that selects its records. home() goes down from code "0" one level at a time,
 * child() and parent() return changed copies, and children() and condition() read the path as it
 * stands. Matching relies on the two spellings from RegionRef::forms(), in home() as well as in
 * the condition.
 */
#include "stats/RegionPath.h"

#include "exchange/SqliteStatement.h"

namespace stats {

QStringList RegionRef::forms() const
{
    return {name, code + QLatin1Char(':') + name};
}

const QStringList &RegionPath::levelColumns()
{
    static const QStringList columns{QStringLiteral("sheng"), QStringLiteral("shi"), QStringLiteral("xian")};
    return columns;
}

namespace {

QList<RegionRef> childrenOf(sqlite3 *db, const QString &parentCode)
{
    SqliteStatement q(db, QStringLiteral("select name, code from xzqh where parent = ? order by rowid"));
    q.bindText(1, parentCode);
    QList<RegionRef> out;
    while (q.step())
        out.append({q.text(0), q.text(1)});
    return out;
}

} // namespace

RegionPath RegionPath::home(sqlite3 *db, const QString &level, const QString &sheng, const QString &shi,
                            const QString &xian)
{
    // A level text other than the three named here counts as 3, so the path goes as deep as the
    // names can be found.
    const int wanted = level == QLatin1String("quanguo") ? 0
                       : level == QLatin1String("sheng") ? 1
                       : level == QLatin1String("shi")   ? 2
                                                         : 3;
    const QStringList names{sheng, shi, xian};
    RegionPath path;
    QString parent = QStringLiteral("0");
    for (int i = 0; i < wanted; ++i) {
        bool found = false;
        // The search covers only the children of the division found before, so a city name is
        // looked up within its own province.
        for (const RegionRef &r : childrenOf(db, parent)) {
            if (r.forms().contains(names[i].trimmed())) {
                path.m_regions.append(r);
                parent = r.code;
                found = true;
                break;
            }
        }
        if (!found)
            break;
    }
    return path;
}

RegionPath RegionPath::child(const RegionRef &region) const
{
    // A county has no level below it, so its copy comes back unchanged and the depth stays within
    // 3.
    RegionPath p = *this;
    if (!isCounty())
        p.m_regions.append(region);
    return p;
}

RegionPath RegionPath::parent(int depth) const
{
    RegionPath p = *this;
    while (p.depth() > depth)
        p.m_regions.removeLast();
    return p;
}

QStringList RegionPath::labels() const
{
    QStringList out{QStringLiteral("全国")};
    for (const RegionRef &r : m_regions)
        out << r.name;
    return out;
}

QString RegionPath::text() const
{
    return labels().join(QStringLiteral(" > "));
}

QList<RegionRef> RegionPath::children(sqlite3 *db) const
{
    if (isCounty())
        return {m_regions.last()};
    return childrenOf(db, m_regions.isEmpty() ? QStringLiteral("0") : m_regions.last().code);
}

QString RegionPath::condition(QStringList *values) const
{
    QStringList parts;
    for (int i = 0; i < depth(); ++i) {
        // The two marks per level stand for the two entries of forms(): a city path has four marks
        // and appends four values, to be bound in this order.
        parts << QStringLiteral("%1 in (?, ?)").arg(levelColumns()[i]);
        *values << m_regions[i].forms();
    }
    return parts.join(QStringLiteral(" and "));
}

} // namespace stats
