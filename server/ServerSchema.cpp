/*
 * Builds the SQL text that sets up an office server's database and its clerks' rights; it only
 * returns strings and runs nothing itself. The creation script is a fixed block followed by
 * statements generated from tables::all(), the list the grants and the table names are drawn from
 * too. Order matters: the generated indexes call fold_case and the generated triggers call the
 * audit functions, so the fixed block comes first. The grants name tables the creation script
 * makes, so they can run only after it, and the group role must exist by then.
 */
#include "server/ServerSchema.h"

#include "db/RecordTables.h"

namespace serverschema {

namespace {

// The short-date check of the embedded database: a stored date starts with yyyy-MM-dd.
QString dateCheck(const QString &column)
{
    // Tests the shape at the start of the text, not the calendar: 2024-02-31 passes and 2024-2-5
    // does not. An empty text fails as well, so a missing date has to be stored as null.
    return QStringLiteral("check (%1 is null or %1 ~ '^[0-9]{4}-[0-1][0-9]-[0-3][0-9]')").arg(column);
}

// fold_case must stay immutable because index expressions use it, and changing its result would
// invalidate indexes already built. ServerImport folds staged values with it too, so its duplicate
// test agrees with the unique index. In datediff, q counts quarter boundaries: 2023-12-31 to
// 2024-01-01 gives 8096 - 8095 = 1. An update that changes nothing leaves no audit row. The audit
// functions run with their owner's rights, which lets a clerk's change be recorded without a grant
// on audit.
const char *kFunctions = R"SQL(
create function fold_case(t text) returns text
    language sql immutable parallel safe
    return lower(t collate "C");

create function short_date_day(t text) returns date
    language plpgsql immutable parallel safe
    set search_path = pg_catalog
as $$
declare
    m text[];
begin
    m := regexp_match(t, '^\s*([0-9]{4})([-/])([0-9]{1,2})\2([0-9]{1,2})(?:[ T]+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?\s*$');
    if m is null then
        return null;
    end if;
    if m[5] is not null and (m[5]::int > 23 or m[6]::int > 59 or coalesce(m[7], '0')::int > 59) then
        return null;
    end if;
    return make_date(m[1]::int, m[3]::int, m[4]::int);
exception when others then
    return null;
end
$$;

create function datediff(interval_name text, a text, b text) returns integer
    language plpgsql immutable parallel safe
    set search_path = pg_catalog, public
as $$
declare
    da date := short_date_day(a);
    db date := short_date_day(b);
    iv text := lower(interval_name collate "C");
begin
    if da is null or db is null then
        return null;
    end if;
    if iv in ('d', 'y', 'w') then
        return db - da;
    elsif iv = 'ww' then
        return floor((db - da) / 7.0);
    elsif iv = 'm' then
        return (extract(year from db) - extract(year from da)) * 12 + extract(month from db) - extract(month from da);
    elsif iv = 'q' then
        return (extract(year from db)::int * 4 + (extract(month from db)::int - 1) / 3)
             - (extract(year from da)::int * 4 + (extract(month from da)::int - 1) / 3);
    elsif iv = 'yyyy' then
        return extract(year from db) - extract(year from da);
    end if;
    raise exception 'datediff: unknown interval %', interval_name;
end
$$;

create table schema_version (version integer not null);

create table xzqh (name text collate "C" not null, code text collate "C" not null, parent text collate "C" not null);
create index xzqh_parent on xzqh (parent);
create index xzqh_name on xzqh (fold_case(name));

create table audit (
    id bigint generated always as identity primary key,
    role_name text not null,
    changed_at timestamptz not null,
    table_name text not null,
    record_id integer not null,
    action text not null check (action in ('insert', 'update', 'delete')),
    changes jsonb not null
);
create index audit_changed_at on audit (changed_at);

-- Statement triggers with the changed rows as tables: an import of many thousand rows adds its audit rows in
-- one insert. session_user is the clerk's login role even inside these owner's functions.
create function audit_insert() returns trigger
    language plpgsql security definer set search_path = pg_catalog, public
as $$
begin
    insert into audit (role_name, changed_at, table_name, record_id, action, changes)
    select session_user, now(), tg_table_name, n.id, 'insert', to_jsonb(n) - 'id' from new_rows n order by n.id;
    return null;
end
$$;

create function audit_update() returns trigger
    language plpgsql security definer set search_path = pg_catalog, public
as $$
begin
    insert into audit (role_name, changed_at, table_name, record_id, action, changes)
    select session_user, now(), tg_table_name, n.id, 'update',
           (select coalesce(jsonb_object_agg(k, jsonb_build_array(to_jsonb(o) -> k, to_jsonb(n) -> k)), '{}')
              from jsonb_object_keys(to_jsonb(n)) k
             where to_jsonb(o) -> k is distinct from to_jsonb(n) -> k)
      from new_rows n join old_rows o on o.id = n.id
     where to_jsonb(o) is distinct from to_jsonb(n)
     order by n.id;
    return null;
end
$$;

create function audit_delete() returns trigger
    language plpgsql security definer set search_path = pg_catalog, public
as $$
begin
    insert into audit (role_name, changed_at, table_name, record_id, action, changes)
    select session_user, now(), tg_table_name, o.id, 'delete', to_jsonb(o) - 'id' from old_rows o order by o.id;
    return null;
end
$$;
revoke all on function audit_insert(), audit_update(), audit_delete() from public;
)SQL";

} // namespace

// The name goes into the grants unquoted, so it has to remain a plain lower-case identifier.
QString clerkGroup()
{
    return QStringLiteral("corvessa_clerk");
}

QStringList tableNames()
{
    // These three are created by the fixed SQL block, so a table added or renamed there must be
    // changed here by hand.
    QStringList names{QStringLiteral("schema_version"), QStringLiteral("xzqh"), QStringLiteral("audit")};
    for (const TableDef &t : tables::all())
        names << t.name;
    return names;
}

QString createScript()
{
    QString script = QString::fromUtf8(kFunctions);
    for (const TableDef &t : tables::all()) {
        // The audit functions read this column by name, and audit.record_id has the same integer
        // type.
        QStringList columns{QStringLiteral("id integer generated always as identity primary key")};
        for (const ColumnDef &c : t.columns)
            columns << (c.isDate() ? QStringLiteral("%1 text collate \"C\" %2").arg(c.name, dateCheck(c.name))
                                   : QStringLiteral("%1 text collate \"C\"").arg(c.name));
        script += QStringLiteral("\ncreate table %1 (\n    %2\n);\n").arg(t.name, columns.join(QStringLiteral(",\n    ")));
        // The identity of the duplicate test, key first as in the embedded database's identity index.
        QStringList identity{QStringLiteral("fold_case(%1)").arg(t.keyColumn)};
        // Position 2 is columns[0], so this adds columns[4] down to columns[0] after the key: six
        // entries, matching ServerImport's kIdentityColumns. A table needs at least five columns.
        for (int position = 6; position >= 2; --position)
            identity << QStringLiteral("fold_case(%1)").arg(t.columns[size_t(position - 2)].name);
        // ServerImport relies on this index to turn away a row that is already stored, and limits
        // the identity's length to what one index entry can hold.
        script += QStringLiteral("create unique index %1_identity on %1 (%2);\n").arg(t.name, identity.join(", "));
        script += QStringLiteral("create index %1_record_date on %1 (record_date);\n").arg(t.name);
        // The key column already leads the identity index, so a name column that is also the key
        // needs no index of its own.
        if (t.nameColumn != t.keyColumn)
            script += QStringLiteral("create index %1_%2 on %1 (fold_case(%2));\n").arg(t.name, t.nameColumn);
        // PostgreSQL allows transition tables only on a trigger with a single event, hence three
        // triggers per table.
        for (const char *op : {"insert", "update", "delete"}) {
            // The names new_rows and old_rows are the ones the audit functions select from.
            const QString transition = QLatin1String(op) == QLatin1String("insert")   ? "new table as new_rows"
                                       : QLatin1String(op) == QLatin1String("delete") ? "old table as old_rows"
                                                                                       : "old table as old_rows new table as new_rows";
            script += QStringLiteral("create trigger %1_audit_%2 after %2 on %1 referencing %3 for each statement "
                                     "execute function audit_%2();\n")
                          .arg(t.name, QLatin1String(op), transition);
        }
    }
    script += QStringLiteral("insert into schema_version values (%1);\n").arg(kVersion);
    // Nobody but the owner creates anything in the schema (the default since PostgreSQL 15, made sure of for a
    // database whose public schema came from an older cluster).
    script += QStringLiteral("revoke create on schema public from public;\n");
    return script;
}

QString grantScript()
{
    QStringList records;
    for (const TableDef &t : tables::all())
        records << t.name;
    const QString group = clerkGroup();
    // Clerks get no right on audit, and need none on the id sequences, since PostgreSQL asks no
    // separate right for identity columns.
    return QStringLiteral("grant usage on schema public to %1;\n"
                          "grant select, insert, update, delete on %2 to %1;\n"
                          "grant select on xzqh, schema_version to %1;\n"
                          "revoke all on audit from public;\n")
        .arg(group, records.join(QStringLiteral(", ")));
}

} // namespace serverschema
