#pragma once
// The office server's schema on PostgreSQL 15, in one place: the division table xzqh and the four record tables
// with the embedded database's columns, the functions that statements on the server call, the unique indexes
// that make the duplicate test race-free, and the audit of every change.
//
// For statements written against the server:
//   fold_case(text) -> text       the text with the ASCII letters A-Z in lower case and nothing else changed:
//                                 the embedded database's "collate nocase". Two texts are the same record text
//                                 when fold_case(a) = fold_case(b); the indexes are built on fold_case(column), so
//                                 a condition written that way is served by them.
//   datediff(interval text, a text, b text) -> integer
//                                 Jet's DateDiff as the embedded database's datediff: a and b are short-date
//                                 texts (yyyy-M-d or yyyy/M/d, optionally with H:mm or H:mm:ss); 'd', 'y', 'w'
//                                 give whole days from a to b, 'ww' weeks, 'm' months, 'q' quarters, 'yyyy'
//                                 years; null when a or b is null or not a date; any other interval is an error.
// Text columns have the collation "C" (code point order, as the embedded database orders them); dates are text
// in the program's short-date form ("yyyy-MM-dd", " HH:mm:ss" after it when not midnight), checked as there.
// Record ids are identity columns the server assigns; no statement may give one.
//
// Duplicate keys: each record table has a unique index over fold_case() of the import's identity (the key
// column, then county, city, province, religion, sect), so of two clerks saving the same record at once, or two
// imports of the same row, one row is stored and the other insert is refused (SQLSTATE 23505).
//
// Audit: every insert, update and delete of a record table adds rows to `audit` (the login role, the time, the
// table, the record id, what changed), by statement triggers that run as the schema's owner. Clerks may not
// read or change it.
//
// Roles: the schema's owner runs `corvessa-exchange server init`; the group role `corvessa_clerk` (created
// beforehand by the server's administrator) gets select, insert, update and delete on the record tables and
// select on xzqh, nothing else. Each clerk logs in with a role of their own that is a member of it.
#include <QString>
#include <QStringList>

namespace serverschema {

// The version of the schema that `server init` creates (table schema_version).
inline constexpr int kVersion = 1;

// The group role the clerks' own roles belong to.
QString clerkGroup();

// The tables the schema creates, audit and schema_version included.
QStringList tableNames();

// The statements that create everything but the grants, for one transaction.
QString createScript();
// The grants to clerkGroup(), after createScript().
QString grantScript();

} // namespace serverschema
