#pragma once
// Test records and the records of a table.
//
// Every record of a table as its values without id, in id order and in their text form: what tests compare
// between the database an export came from and the one it was imported into.
#include "db/RecordTables.h"
#include "db/TPubDB.h"

#include <QList>
#include <QStringList>

inline QList<QStringList> tableRecords(TPubDB &db, const QString &table)
{
    auto c = db.openCursor(QStringLiteral("select * from %1 order by id").arg(table));
    QList<QStringList> out;
    while (c->next()) {
        QStringList row;
        for (int i = 1; i < c->columnCount(); ++i)
            row << c->text(i);
        out << row;
    }
    return out;
}

// A record of table from position 2 on (after id), as the exchange files give it: religion 佛教, sect 汉传佛教,
// 浙江省 杭州市 and county, the table's key column key, every date column date, every other column other (by
// default its name and "值").
inline QStringList tableValues(const QString &table, const QString &county, const QString &key,
                               const QString &date = QStringLiteral("2020-05-06"), const QString &other = QString())
{
    const TableDef &t = tables::byName(table);
    QStringList v;
    for (const ColumnDef &c : t.columns) {
        if (c.name == QLatin1String("jiaobie"))
            v << QStringLiteral("佛教");
        else if (c.name == QLatin1String("paibie"))
            v << QStringLiteral("汉传佛教");
        else if (c.name == QLatin1String("sheng"))
            v << QStringLiteral("浙江省");
        else if (c.name == QLatin1String("shi"))
            v << QStringLiteral("杭州市");
        else if (c.name == QLatin1String("xian"))
            v << county;
        else if (c.name == t.keyColumn)
            v << key;
        else if (c.isDate())
            v << date;
        else
            v << (other.isNull() ? c.name + QStringLiteral("值") : other);
    }
    return v;
}
