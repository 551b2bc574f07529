#pragma once
// A generated database for the statistics tests: records of the four kinds over a few real divisions, some under
// region values that are no division (counted under "（其他）") or carry a code in front, with every value the
// breakdowns look at varied. Each record is kept in the test as well, so that every count can be computed here,
// independently of the statistics' own queries. Apart from required fields left empty, the generated
// records pass every data check; the checks' tests plant their faults on top.
#include "TestProgramDir.h"

#include "db/CitizenId.h"
#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "exchange/SqliteStatement.h"

#include <QDate>
#include <QHash>
#include <QRandomGenerator>

#include <memory>

struct Division
{
    QString name, code;
};

struct GenRecord
{
    QString table;
    qint64 id = 0;
    QHash<QString, QString> values;
    QString value(const QString &column) const { return values.value(column); }
};

class StatFixture
{
public:
    static QDate today() { return QDate(2024, 6, 1); }

    StatFixture() : dir(std::make_unique<TestProgramDir>()), db(std::make_unique<TPubDB>()) {}

    std::unique_ptr<TestProgramDir> dir;
    std::unique_ptr<TPubDB> db;
    QList<GenRecord> records;

    QList<Division> childrenOf(const QString &parent) const
    {
        SqliteStatement q(db->handle(), QStringLiteral("select name, code from xzqh where parent = ? order by rowid"));
        q.bindText(1, parent);
        QList<Division> out;
        while (q.step())
            out.append({q.text(0), q.text(1)});
        return out;
    }
    Division division(const QString &name, const QString &parent) const
    {
        for (const Division &d : childrenOf(parent))
            if (d.name == name)
                return d;
        return {};
    }

    // A record with every column filled with a harmless value, then the given ones; inserted and kept.
    GenRecord &insert(const QString &table, const QHash<QString, QString> &values)
    {
        const TableDef &def = tables::byName(table);
        GenRecord r;
        r.table = table;
        QStringList names, marks;
        for (const ColumnDef &c : def.columns) {
            r.values[c.name] = c.isDate() ? QStringLiteral("2010-05-06") : QStringLiteral("值");
            names << c.name;
            marks << QStringLiteral("?");
        }
        r.values[def.nameColumn] = QStringLiteral("名称%1").arg(++m_serial);
        if (table == QLatin1String("zjry")) {
            const QDate birth(1960, 3, 15);
            r.values[QStringLiteral("csny")] = birth.toString(Qt::ISODate);
            r.values[QStringLiteral("xingbie")] = QStringLiteral("男");
            r.values[QStringLiteral("sfzhm")] = citizenId(QStringLiteral("130102"), birth, true);
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            r.values[it.key()] = it.value();
        SqliteStatement q(db->handle(), QStringLiteral("insert into %1 (%2) values (%3)")
                                            .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (int i = 0; i < names.size(); ++i) {
            const QString v = r.values.value(names[i]);
            if (def.column(names[i])->isDate() && v.isEmpty())
                q.bindNull(i + 1);
            else
                q.bindText(i + 1, v);
        }
        q.step();
        r.id = sqlite3LastId();
        records.append(r);
        return records.last();
    }

    // An 18-character ID number with its check character, unique within the fixture.
    QString citizenId(const QString &county, const QDate &birth, bool male)
    {
        const int seq = ++m_idSerial;
        const int sexDigit = (seq % 5) * 2 + (male ? 1 : 0);
        QString s = county + birth.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(seq % 100, 2, 10, QLatin1Char('0')) +
                    QString::number(sexDigit);
        // Keep it unique beyond a hundred by the county digits' last place.
        s[5] = QChar('0' + (seq / 100) % 10);
        return s + CitizenIdCheckChar(s);
    }

    // The generated data set: some hundreds of records over three counties of 石家庄市, two of the next city of
    // 河北省, a county of 山西省, and region values that are no division.
    void generate()
    {
        QRandomGenerator rng(16);
        const auto pick = [&](const QStringList &l) { return l.at(int(rng.bounded(quint32(l.size())))); };
        const Division hebei = division(QStringLiteral("河北省"), QStringLiteral("0"));
        const Division shanxi = division(QStringLiteral("山西省"), QStringLiteral("0"));
        const QList<Division> hebeiCities = childrenOf(hebei.code);
        const Division sjz = hebeiCities.at(0), second = hebeiCities.at(1);
        const Division shanxiCity = childrenOf(shanxi.code).at(0);
        struct Place { QString sheng, shi, xian, countyCode; };
        QList<Place> places;
        for (const Division &c : childrenOf(sjz.code).mid(0, 3))
            places.append({hebei.name, sjz.name, c.name, c.code});
        for (const Division &c : childrenOf(second.code).mid(0, 2))
            places.append({hebei.name, second.name, c.name, c.code});
        const Division sxCounty = childrenOf(shanxiCity.code).at(0);
        places.append({shanxi.name, shanxiCity.name, sxCounty.name, sxCounty.code});
        // A code in front of the name still names the division.
        const Division firstCounty = childrenOf(sjz.code).at(0);
        places.append({hebei.code + ":" + hebei.name, sjz.code + ":" + sjz.name, firstCounty.code + ":" + firstCounty.name,
                       firstCounty.code});
        // No division: at the national level, at the province's, at the city's.
        places.append({QStringLiteral("火星省"), QStringLiteral("某市"), QStringLiteral("某县"), QStringLiteral("990101")});
        places.append({hebei.name, QStringLiteral("未知市"), QStringLiteral("某县"), QStringLiteral("130999")});
        places.append({hebei.name, sjz.name, QStringLiteral("未知区"), QStringLiteral("130199")});

        const QStringList religions = tables::religions() + QStringList{QStringLiteral("民间信仰"), QString()};
        const QStringList sexes{QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("女")};
        const QStringList ethnic{QStringLiteral("汉族"), QStringLiteral("回族"), QStringLiteral("藏族"),
                                 QStringLiteral("蒙古族"), QStringLiteral("穿青人"), QString()};
        const QStringList titles{QStringLiteral("僧"), QStringLiteral("尼"), QStringLiteral("道士"),
                                 QStringLiteral("阿訇"), QStringLiteral("牧师"), QString()};
        const QStringList numbers{QStringLiteral("12"), QStringLiteral(" 7 "), QStringLiteral("3.5"),
                                  QStringLiteral("约20"), QString(), QStringLiteral("0")};
        const auto choiceOr = [&](const QString &table, const QString &column, const QStringList &extra) {
            return pick(tables::byName(table).column(column)->choices + extra);
        };
        for (int i = 0; i < 400; ++i) {
            const Place p = places.at(int(rng.bounded(quint32(places.size()))));
            QHash<QString, QString> v{{QStringLiteral("jiaobie"), pick(religions)},
                                      {QStringLiteral("sheng"), p.sheng},
                                      {QStringLiteral("shi"), p.shi},
                                      {QStringLiteral("xian"), p.xian}};
            const int kind = int(rng.bounded(10u));
            if (kind < 5) {
                const QDate birth = today().addDays(-qint64(rng.bounded(365u * 90)));
                const bool male = rng.bounded(2u) == 0;
                v[QStringLiteral("sfzhm")] = citizenId(p.countyCode, birth, male);
                v[QStringLiteral("xingbie")] = rng.bounded(8u) == 0 ? QString() : male ? QStringLiteral("男") : QStringLiteral("女");
                // Some birth dates are missing; the ID number then holds the only one.
                v[QStringLiteral("csny")] = rng.bounded(10u) == 0 ? QString() : birth.toString(Qt::ISODate);
                v[QStringLiteral("minzu")] = pick(ethnic);
                v[QStringLiteral("bajzsf")] = pick(titles);
                v[QStringLiteral("zjjywhcd")] = choiceOr(QStringLiteral("zjry"), QStringLiteral("zjjywhcd"), {QString()});
                v[QStringLiteral("shjywhcd")] = choiceOr(QStringLiteral("zjry"), QStringLiteral("shjywhcd"), {QStringLiteral("大学")});
                insert(QStringLiteral("zjry"), v);
            } else if (kind < 8) {
                v[QStringLiteral("leibie")] = choiceOr(QStringLiteral("zjcs"), QStringLiteral("leibie"), {QStringLiteral("其他处所")});
                v[QStringLiteral("wwbhjb")] = choiceOr(QStringLiteral("zjcs"), QStringLiteral("wwbhjb"), {QString()});
                v[QStringLiteral("jzmj")] = pick(numbers);
                v[QStringLiteral("zdmj")] = pick(numbers);
                insert(QStringLiteral("zjcs"), v);
            } else if (kind < 9) {
                v[QStringLiteral("leibie")] = choiceOr(QStringLiteral("zjtt"), QStringLiteral("leibie"), {});
                v[QStringLiteral("bzrys")] = pick(numbers);
                v[QStringLiteral("syrys")] = pick(numbers);
                insert(QStringLiteral("zjtt"), v);
            } else {
                v[QStringLiteral("pzbxcc")] = choiceOr(QStringLiteral("zjyx"), QStringLiteral("pzbxcc"), {});
                v[QStringLiteral("zxxszs")] = pick(numbers);
                v[QStringLiteral("jzryzs")] = pick(numbers);
                v[QStringLiteral("zzjss")] = pick(numbers);
                insert(QStringLiteral("zjyx"), v);
            }
        }
    }

private:
    qint64 sqlite3LastId() const;
    int m_serial = 0;
    int m_idSerial = 0;
};

#include <sqlite3.h>
inline qint64 StatFixture::sqlite3LastId() const
{
    return sqlite3_last_insert_rowid(db->handle());
}
