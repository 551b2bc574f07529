#pragma once
// Every record of a table as its values without id, in id order and in their text form: what tests compare
// between the database an export came from and the one it was imported into.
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
