#include "stats/DataChecks.h"

#include "db/CitizenId.h"
#include "db/RecordTables.h"
#include "db/Regions.h"
#include "exchange/SqliteStatement.h"
#include "stats/Overview.h"

#include <QHash>

#include <map>

namespace stats {

QList<QStringList> CheckList::textRows() const
{
    QList<QStringList> out{columns};
    for (const CheckRow &r : rows)
        out << r.cells;
    return out;
}

QString nameKey(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        if (!c.isSpace())
            out += c;
    return out.toCaseFolded();
}

namespace {

const QStringList &titles()
{
    static const QStringList t{QStringLiteral("身份证号未通过校验"),
                               QStringLiteral("出生年月与身份证号不符"),
                               QStringLiteral("性别与身份证号不符"),
                               QStringLiteral("同一身份证号登记在多个地区"),
                               QStringLiteral("同一县内名称重复（仅空格或大小写不同）"),
                               QStringLiteral("日期晚于今天"),
                               QStringLiteral("必填项目为空")};
    return t;
}

QString kindCaption(const QString &table)
{
    for (const RecordKind &k : recordKinds())
        if (k.table == table)
            return k.caption;
    return table;
}

QString columnCaption(const ColumnDef &c)
{
    if (!c.caption.isEmpty())
        return c.caption;
    return c.name == QLatin1String("record_date") ? QStringLiteral("录入日期") : c.name;
}

// The birth date and sex that a valid ID number holds.
QDate idBirthDate(const QString &id)
{
    if (id.size() == 18)
        return QDate::fromString(id.mid(6, 8), QStringLiteral("yyyyMMdd"));
    return QDate::fromString(QStringLiteral("19") + id.mid(6, 6), QStringLiteral("yyyyMMdd"));
}

QString idSex(const QString &id)
{
    const int digit = id.at(id.size() == 18 ? 16 : 14).digitValue();
    return digit % 2 ? QStringLiteral("男") : QStringLiteral("女");
}

struct Record
{
    QString table;
    qint64 id;
    QString sheng, shi, xian, name;
};

} // namespace

QList<CheckList> dataChecks(sqlite3 *db, const QDate &today)
{
    QList<CheckList> lists;
    for (const QString &t : titles())
        lists.append({t,
                      {QStringLiteral("类别"), QStringLiteral("id"), QStringLiteral("省"), QStringLiteral("市"),
                       QStringLiteral("县"), QStringLiteral("名称"), QStringLiteral("说明")},
                      {}});
    const auto add = [&](Check check, const Record &r, const QString &detail) {
        lists[check].rows.append({r.table,
                                  r.id,
                                  {kindCaption(r.table), QString::number(r.id), r.sheng, r.shi, r.xian, r.name,
                                   detail}});
    };
    const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));

    // Clergy by ID number, and other records by county and name, for the two duplicate checks; the keys keep
    // their first appearance's order.
    QHash<QString, QList<Record>> byId;
    QStringList idOrder;
    std::map<std::pair<QString, QString>, QList<Record>> byName; // (table and county, name key)
    QList<std::pair<QString, QString>> nameOrder;

    for (const RecordKind &kind : recordKinds()) {
        const TableDef &def = tables::byName(kind.table);
        // The columns read: region and name, the required ones, the dates, and the clergy's ID fields.
        QStringList wanted{QStringLiteral("sheng"), QStringLiteral("shi"), QStringLiteral("xian"), def.nameColumn};
        QList<const ColumnDef *> required, dates;
        for (const ColumnDef &c : def.columns) {
            if (def.requiredOrder.contains(c.controlName())) {
                required << &c;
                wanted << c.name;
            }
            if (c.isDate()) {
                dates << &c;
                wanted << c.name;
            }
        }
        const bool clergy = kind.table == QLatin1String("zjry");
        if (clergy)
            wanted << QStringLiteral("sfzhm") << QStringLiteral("csny") << QStringLiteral("xingbie");
        wanted.removeDuplicates();
        const auto at = [&](const QString &column) { return int(wanted.indexOf(column)) + 1; };

        SqliteStatement q(db, QStringLiteral("select id, %1 from %2 order by id")
                                  .arg(wanted.join(QStringLiteral(", ")), kind.table));
        while (q.step()) {
            const Record r{kind.table,
                           q.text(0).toLongLong(),
                           StripRegionCode(q.text(at(QStringLiteral("sheng")))),
                           StripRegionCode(q.text(at(QStringLiteral("shi")))),
                           StripRegionCode(q.text(at(QStringLiteral("xian")))),
                           q.text(at(def.nameColumn))};

            QStringList empty;
            for (const ColumnDef *c : required)
                if (q.text(at(c->name)).trimmed().isEmpty())
                    empty << columnCaption(*c);
            if (!empty.isEmpty())
                add(RequiredEmpty, r, empty.join(QStringLiteral("、")));

            QStringList future;
            for (const ColumnDef *c : dates) {
                const QString v = q.text(at(c->name));
                if (!v.isEmpty() && v.left(10) > todayText)
                    future << columnCaption(*c) + QStringLiteral("：") + v.left(10);
            }
            if (!future.isEmpty())
                add(FutureDate, r, future.join(QStringLiteral("、")));

            if (clergy) {
                const QString id = q.text(at(QStringLiteral("sfzhm"))).trimmed();
                if (!id.isEmpty()) {
                    const QString error = CheckCitizenId(id);
                    if (!error.isEmpty()) {
                        add(BadCitizenId, r, error);
                    } else {
                        const QDate idBirth = idBirthDate(id);
                        const QString csny = q.text(at(QStringLiteral("csny")));
                        const QDate birth = QDate::fromString(csny.left(10), QStringLiteral("yyyy-MM-dd"));
                        if (birth.isValid() && birth != idBirth)
                            add(BirthDateMismatch, r,
                                QStringLiteral("出生年月 %1，身份证号 %2")
                                    .arg(csny.left(10), idBirth.toString(QStringLiteral("yyyy-MM-dd"))));
                        const QString sex = q.text(at(QStringLiteral("xingbie"))).trimmed();
                        if ((sex == QStringLiteral("男") || sex == QStringLiteral("女")) && sex != idSex(id))
                            add(SexMismatch, r, QStringLiteral("性别 %1，身份证号为%2").arg(sex, idSex(id)));
                    }
                    const QString key = id.toUpper();
                    auto &list = byId[key];
                    if (list.isEmpty())
                        idOrder << key;
                    list << r;
                }
            } else if (!r.name.trimmed().isEmpty()) {
                const std::pair<QString, QString> key{QStringList{r.table, r.sheng, r.shi, r.xian}.join(QLatin1Char('\n')),
                                                      nameKey(r.name)};
                auto &list = byName[key];
                if (list.isEmpty())
                    nameOrder << key;
                list << r;
            }
        }
    }

    for (const QString &key : idOrder) {
        const QList<Record> &list = byId[key];
        QStringList regions;
        for (const Record &r : list)
            regions << r.sheng + QLatin1Char('/') + r.shi + QLatin1Char('/') + r.xian;
        regions.removeDuplicates();
        if (regions.size() > 1)
            for (const Record &r : list)
                add(IdInSeveralRegions, r, QStringLiteral("身份证号 %1 登记在 %2").arg(key, regions.join(QStringLiteral("、"))));
    }
    for (const auto &key : nameOrder) {
        const QList<Record> &list = byName[key];
        if (list.size() > 1)
            for (const Record &r : list)
                add(NameTwiceInCounty, r, QStringLiteral("同县同名 %1 条").arg(list.size()));
    }
    return lists;
}

} // namespace stats
