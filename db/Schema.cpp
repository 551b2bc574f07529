#include "db/Schema.h"

#include "db/RecordTables.h"

namespace schema {

QStringList createStatements()
{
    QStringList out;
    // Texts compare as Jet compares them: Latin letters without regard to case.
    out << QStringLiteral("create table xzqh (name text collate nocase not null, code text not null, "
                          "parent text not null)");
    out << QStringLiteral("create index xzqh_parent on xzqh(parent)");
    out << QStringLiteral("create index xzqh_name on xzqh(name)");
    for (const TableDef &t : tables::all()) {
        QStringList columns{QStringLiteral("id integer primary key autoincrement")};
        for (const ColumnDef &c : t.columns) {
            if (c.isDate())
                // Dates are stored as "yyyy-MM-dd" with an optional time; the program normalises every input.
                columns << QStringLiteral("%1 date check (%1 is null or (typeof(%1) = 'text' and %1 glob "
                                          "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]*'))")
                               .arg(c.name);
            else
                columns << QStringLiteral("%1 text collate nocase").arg(c.name);
        }
        out << QStringLiteral("create table %1 (%2)").arg(t.name, columns.join(QStringLiteral(", ")));
        // The duplicate tests look records up by their key (version 1 widens this index to the whole identity);
        // the entry-date query by record_date.
        out << QStringLiteral("create index %1_%2 on %1(%2)").arg(t.name, t.keyColumn);
        out << QStringLiteral("create index %1_record_date on %1(record_date)").arg(t.name);
        // The operator queries the list by the name its column shows; for clergy that is not the key.
        if (t.nameColumn != t.keyColumn)
            out << QStringLiteral("create index %1_%2 on %1(%2)").arg(t.name, t.nameColumn);
        // A later page of the list is bounded by the ids of every page before it. In the table each id sits with
        // its whole record, so walking them reads the whole table (300 MB for a national office's clergy); their
        // own index holds the ids alone, and the count of the list's pages reads it too.
        out << QStringLiteral("create index %1_id on %1(id)").arg(t.name);
    }
    return out;
}

} // namespace schema
