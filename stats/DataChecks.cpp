#include "stats/DataChecks.h"

#include "db/CitizenId.h"
#include "db/RecordTables.h"
#include "db/Regions.h"
#include "exchange/SqliteStatement.h"
#include "platform/AppError.h"
#include "stats/Overview.h"

#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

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

int digits(QStringView text)
{
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The birth date and sex that a valid ID number holds.
QDate idBirthDate(const QString &id)
{
    const QStringView v(id);
    if (id.size() == 18)
        return QDate(digits(v.mid(6, 4)), digits(v.mid(10, 2)), digits(v.mid(12, 2)));
    return QDate(1900 + digits(v.mid(6, 2)), digits(v.mid(8, 2)), digits(v.mid(10, 2)));
}

// A stored date's day ("yyyy-MM-dd", perhaps with a time); invalid for anything else.
QDate storedDate(const QString &text)
{
    if (text.size() < 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return QDate();
    const QStringView v(text);
    return QDate(digits(v.mid(0, 4)), digits(v.mid(5, 2)), digits(v.mid(8, 2)));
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
    QString caption; // the kind's caption
};

// What one pass over part of a table finds: the rows of the per-record checks, and the records that the two
// duplicate checks compare, in id order.
struct Part
{
    QList<CheckRow> rows[CheckCount];
    QList<QPair<QString, Record>> names; // organisations, schools, venues by table, county and name key
};

// A connection of its own for a pass on another thread; the engine's connections are not to be shared.
struct Connection
{
    sqlite3 *db = nullptr;
    explicit Connection(const QByteArray &file)
    {
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw AppError(QStringLiteral("无法打开数据库文件 %1").arg(QString::fromUtf8(file)));
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection() { sqlite3_close(db); }
};

// The ID numbers registered under more than one set of region values: the engine narrows them down in the order of
// the clergy's identity index (ID number, county, city, province; letter case aside), and the display forms of the
// regions decide afterwards (a code in front of a name is the same region).
QSet<QString> idCandidates(sqlite3 *db)
{
    QSet<QString> out;
    SqliteStatement q(db, QStringLiteral("select sfzhm from zjry where sfzhm <> '' group by sfzhm having "
                                         "min(coalesce(xian, '')) <> max(coalesce(xian, '')) or "
                                         "min(coalesce(shi, '')) <> max(coalesce(shi, '')) or "
                                         "min(coalesce(sheng, '')) <> max(coalesce(sheng, ''))"));
    while (q.step())
        out.insert(q.text(0).trimmed().toUpper());
    return out;
}

Part scan(sqlite3 *db, const RecordKind &kind, const QString &todayText, qint64 fromId, qint64 toId)
{
    Part part;
    const TableDef &def = tables::byName(kind.table);
    const auto add = [&](Check check, const Record &r, const QString &detail) {
        part.rows[check].append(
            {r.table, r.id, {r.caption, QString::number(r.id), r.sheng, r.shi, r.xian, r.name, detail}});
    };
    // The engine tests emptiness and future dates, one bit per column, so that a sound record costs no texts.
    QList<const ColumnDef *> required, dates;
    QStringList emptyBits, futureBits;
    for (const ColumnDef &c : def.columns) {
        if (def.requiredOrder.contains(c.controlName())) {
            emptyBits << QStringLiteral("((coalesce(trim(%1, char(32, 9, 10, 13, 12288)), '') = '') << %2)")
                             .arg(c.name)
                             .arg(required.size());
            required << &c;
        }
        if (c.isDate()) {
            futureBits << QStringLiteral("((coalesce(substr(%1, 1, 10), '') > ?1) << %2)").arg(c.name).arg(dates.size());
            dates << &c;
        }
    }
    const bool clergy = kind.table == QLatin1String("zjry");
    const QString caption = kindCaption(kind.table);
    QString sql = QStringLiteral("select id, %1, %2, sheng, shi, xian, %3")
                      .arg(emptyBits.isEmpty() ? QStringLiteral("0") : emptyBits.join(QStringLiteral(" | ")),
                           futureBits.isEmpty() ? QStringLiteral("0") : futureBits.join(QStringLiteral(" | ")),
                           def.nameColumn);
    if (clergy)
        sql += QStringLiteral(", sfzhm, csny, xingbie");
    sql += QStringLiteral(" from %1 where id >= ?2 and id < ?3 order by id").arg(kind.table);
    SqliteStatement q(db, sql);
    q.bindText(1, todayText);
    q.bindText(2, QString::number(fromId));
    q.bindText(3, QString::number(toId));
    enum { Id, Empty, Future, Sheng, Shi, Xian, Name, Sfzhm, Csny, Xingbie };
    while (q.step()) {
        const qint64 emptyMask = q.text(Empty).toLongLong();
        const qint64 futureMask = q.text(Future).toLongLong();
        const QString id = clergy ? q.text(Sfzhm).trimmed() : QString();
        // The record's texts are read only for a record that some list takes.
        std::optional<Record> record;
        const auto r = [&]() -> const Record & {
            if (!record)
                record = Record{kind.table,      q.text(Id).toLongLong(), StripRegionCode(q.text(Sheng)),
                                StripRegionCode(q.text(Shi)), StripRegionCode(q.text(Xian)), q.text(Name), caption};
            return *record;
        };
        if (emptyMask) {
            QStringList empty;
            for (int i = 0; i < required.size(); ++i)
                if (emptyMask & (qint64(1) << i))
                    empty << columnCaption(*required[i]);
            add(RequiredEmpty, r(), empty.join(QStringLiteral("、")));
        }
        if (futureMask) {
            QStringList future;
            for (int i = 0; i < dates.size(); ++i)
                if (futureMask & (qint64(1) << i))
                    future << columnCaption(*dates[i]);
            add(FutureDate, r(), future.join(QStringLiteral("、")));
        }
        if (clergy && !id.isEmpty()) {
            const QString error = CheckCitizenId(id);
            if (!error.isEmpty()) {
                add(BadCitizenId, r(), error);
            } else {
                // The details are put together by hand: on a poorly kept national set these lists run to hundreds
                // of thousands of rows.
                const QString csny = q.text(Csny);
                const QDate birth = storedDate(csny);
                if (birth.isValid() && birth != idBirthDate(id)) {
                    const bool longForm = id.size() == 18;
                    QString idDate = longForm ? id.mid(6, 4) : QStringLiteral("19") + id.mid(6, 2);
                    idDate += QLatin1Char('-') + id.mid(longForm ? 10 : 8, 2) + QLatin1Char('-') +
                              id.mid(longForm ? 12 : 10, 2);
                    add(BirthDateMismatch, r(),
                        QStringLiteral("出生年月 ") + csny.left(10) + QStringLiteral("，身份证号 ") + idDate);
                }
                const QString sex = q.text(Xingbie).trimmed();
                if ((sex == QStringLiteral("男") || sex == QStringLiteral("女")) && sex != idSex(id))
                    add(SexMismatch, r(), QStringLiteral("性别 ") + sex + QStringLiteral("，身份证号为") + idSex(id));
            }
        } else if (!clergy && !r().name.trimmed().isEmpty()) {
            part.names.append(
                {QStringList{r().table, r().sheng, r().shi, r().xian, nameKey(r().name)}.join(QLatin1Char('\n')),
                 r()});
        }
    }
    return part;
}

qint64 maxId(sqlite3 *db, const QString &table)
{
    SqliteStatement q(db, QStringLiteral("select coalesce(max(id), 0) from ") + table);
    return q.step() ? q.text(0).toLongLong() : 0;
}

} // namespace

QList<CheckList> dataChecks(sqlite3 *db, const QDate &today)
{
    QList<CheckList> lists;
    for (const QString &t : titles())
        lists.append({t,
                      {QStringLiteral("类别"), QStringLiteral("id"), QStringLiteral("省"), QStringLiteral("市"),
                       QStringLiteral("县"), QStringLiteral("名称"), QStringLiteral("说明")},
                      {}});
    const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));

    // The passes run side by side, each on a connection of its own (the file is in WAL mode, so they read one
    // state without blocking each other): the other three tables while the ID numbers are narrowed down, then the
    // clergy in slices of their ids. A database without a file (a test's in-memory one) runs them one by one.
    const char *file = sqlite3_db_filename(db, "main");
    const QByteArray path = file ? QByteArray(file) : QByteArray();
    const auto onOwnConnection = [&](auto work) {
        return std::async(path.isEmpty() ? std::launch::deferred : std::launch::async, [path, db, work] {
            if (path.isEmpty())
                return work(db);
            Connection c(path);
            return work(c.db);
        });
    };
    const RecordKind clergy = recordKinds().front();
    std::vector<std::future<Part>> others;
    for (const RecordKind &kind : recordKinds().mid(1))
        others.push_back(onOwnConnection([kind, todayText](sqlite3 *c) {
            return scan(c, kind, todayText, 0, std::numeric_limits<qint64>::max());
        }));
    auto candidates = onOwnConnection([](sqlite3 *c) { return idCandidates(c); });
    const qint64 top = maxId(db, clergy.table) + 1;
    const int slices = path.isEmpty() ? 1 : std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 4);
    std::vector<std::future<Part>> clergyParts;
    for (int i = 0; i < slices; ++i) {
        const qint64 from = top * i / slices, to = i + 1 == slices ? std::numeric_limits<qint64>::max() : top * (i + 1) / slices;
        clergyParts.push_back(onOwnConnection([clergy, todayText, from, to](sqlite3 *c) {
            return scan(c, clergy, todayText, from, to);
        }));
    }
    std::vector<Part> parts;
    for (auto &f : clergyParts)
        parts.push_back(f.get());
    for (auto &f : others)
        parts.push_back(f.get());

    // In the order of the tables and their ids, as one pass would have found them.
    QHash<QString, QList<Record>> byId, byName;
    QStringList idOrder, nameOrder;
    for (Part &part : parts) {
        for (int c = 0; c < CheckCount; ++c)
            lists[c].rows += part.rows[c];
        for (const auto &[key, r] : part.names) {
            auto &list = byName[key];
            if (list.isEmpty())
                nameOrder << key;
            list << r;
        }
    }
    // The records of each candidate ID number, through the identity index; the numbers in the order of their first
    // record.
    QList<QPair<qint64, QString>> firstIds;
    {
        const QString caption = kindCaption(clergy.table);
        SqliteStatement q(db, QStringLiteral("select id, sheng, shi, xian, xingming from zjry where sfzhm = ? "
                                             "order by id"));
        for (const QString &key : candidates.get()) {
            q.reset();
            q.bindText(1, key);
            QList<Record> &list = byId[key];
            while (q.step())
                list << Record{clergy.table,   q.text(0).toLongLong(), StripRegionCode(q.text(1)),
                               StripRegionCode(q.text(2)), StripRegionCode(q.text(3)), q.text(4), caption};
            if (!list.isEmpty())
                firstIds.append({list.first().id, key});
        }
    }
    std::sort(firstIds.begin(), firstIds.end());
    for (const auto &first : firstIds)
        idOrder << first.second;
    for (const QString &key : idOrder) {
        const QList<Record> &list = byId[key];
        QStringList regions;
        for (const Record &r : list)
            regions << r.sheng + QLatin1Char('/') + r.shi + QLatin1Char('/') + r.xian;
        regions.removeDuplicates();
        if (regions.size() > 1)
            for (const Record &r : list)
                lists[IdInSeveralRegions].rows.append(
                    {r.table, r.id, {r.caption, QString::number(r.id), r.sheng, r.shi, r.xian, r.name,
                                     QStringLiteral("身份证号 %1 登记在 %2").arg(key, regions.join(QStringLiteral("、")))}});
    }
    for (const QString &key : nameOrder) {
        const QList<Record> &list = byName[key];
        if (list.size() > 1)
            for (const Record &r : list)
                lists[NameTwiceInCounty].rows.append(
                    {r.table, r.id, {r.caption, QString::number(r.id), r.sheng, r.shi, r.xian, r.name,
                                     QStringLiteral("同县同名 %1 条").arg(list.size())}});
    }
    return lists;
}

} // namespace stats
