#pragma once
// Where the statistics look: the national level, a province, a city or a county, as a path of divisions from xzqh.
// A record belongs to a division when its region value is the division's name, or its code, a colon and the name.
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace stats {

struct RegionRef
{
    QString name;
    QString code;
    // The values a record's region column holds for this division.
    QStringList forms() const;
};

class RegionPath
{
public:
    // The record columns of the three levels.
    static const QStringList &levelColumns();

    // The office's home region by its user level: national for "quanguo", the province for "sheng", and so on;
    // a level whose region is not found in xzqh stops the path there.
    static RegionPath home(sqlite3 *db, const QString &level, const QString &sheng, const QString &shi,
                           const QString &xian);

    int depth() const { return int(m_regions.size()); }
    const QList<RegionRef> &regions() const { return m_regions; }
    bool isCounty() const { return depth() >= 3; }
    RegionPath child(const RegionRef &region) const;
    RegionPath parent(int depth) const;
    // "全国 > 河北省 > 石家庄市"
    QString text() const;
    QStringList labels() const;

    // The divisions one level below, in xzqh's order; at a county, the county itself.
    QList<RegionRef> children(sqlite3 *db) const;

    // "sheng in (?, ?) and shi in (?, ?)" for the path, with its values in order; empty at the national level.
    QString condition(QStringList *values) const;

private:
    QList<RegionRef> m_regions;
};

} // namespace stats
