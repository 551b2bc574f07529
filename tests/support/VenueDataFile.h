#pragma once
// A data file (.dat, code page 936) of venues only, for tests of a long import: rows venues of distinct names, the
// one at refusedRow (1-based; 0 for none) with an entry date the database refuses, so the import shows its
// statement while it runs.
#include "db/RecordTables.h"
#include "platform/Codec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

inline QByteArray venueDataFile(int rows, int refusedRow)
{
    const TableDef &venues = tables::byName(QStringLiteral("zjcs"));
    QStringList names{QStringLiteral("id")};
    for (const ColumnDef &c : venues.columns)
        names << c.name;
    QString text = QStringLiteral("[table:zjcs]\r\n") + names.join(QStringLiteral("||")) + QStringLiteral("\r\n");
    for (int r = 1; r <= rows; ++r) {
        QStringList values{QString::number(r)};
        for (const ColumnDef &c : venues.columns) {
            if (c.name == QLatin1String("jiaobie"))
                values << QStringLiteral("佛教");
            else if (c.name == QLatin1String("paibie"))
                values << QStringLiteral("汉传佛教");
            else if (c.name == QLatin1String("sheng"))
                values << QStringLiteral("浙江省");
            else if (c.name == QLatin1String("shi"))
                values << QStringLiteral("杭州市");
            else if (c.name == QLatin1String("xian"))
                values << QStringLiteral("西湖区");
            else if (c.name == venues.keyColumn)
                values << QStringLiteral("灵隐寺%1").arg(r);
            else if (c.isDate())
                values << (r == refusedRow ? QStringLiteral("不是日期") : QStringLiteral("2020-05-06"));
            else
                values << QString();
        }
        text += values.join(QStringLiteral("||")) + QStringLiteral("\r\n");
    }
    text += QStringLiteral("[tableend:zjcs]\r\n");
    return codec::toGbk(text);
}
