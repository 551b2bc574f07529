#pragma once
// Statements are written in the Jet dialect of the program's screens and exchange code; the engine is SQLite
// (the embedded files/data.mdb) or a PostgreSQL server. translate() turns a Jet statement into the engine's text
// with every string literal lifted out as a bound parameter, so the same statement shape is parsed once however
// many values pass through it, and no value can ever change what a statement does.
//
// Handled: "select top N" (also inside derived tables and sub-selects) becomes "limit N" at the end of its select;
// "delete * from" becomes "delete from"; '+' next to a text literal joins texts ("||"); datediff('d', a, b) is a
// function that the engine provides (TPubDB registers it on SQLite, the server's schema creates it). Text is never
// rewritten inside a literal.
//
// For PostgreSQL besides: parameters are numbered ($1, $2, ...); a column compared with "=" to a text literal is
// compared as fold_case(column) = fold_case($n), the server schema's function that puts ASCII letters in lower
// case and nothing else, since the server compares texts with their letter case where Jet (and the embedded
// database's "collate nocase" columns) ignore the case of Latin letters; the server's indexes are built on
// fold_case(column), so such a condition is served by them. A derived table gets the name the server requires; a
// bracketed name becomes a quoted one.
#include <QString>
#include <QStringList>

#include <vector>

struct JetStatement
{
    QString sql;                 // the engine's text with '?' ($1, $2.. on PostgreSQL) for every literal
    std::vector<QString> params; // the literals' values, in order, quotes undoubled
    // For "insert into T (cols) values (...)" and "update T set c=...": the target table and, per parameter,
    // the column it is assigned to (empty when the parameter is not a plain column value).
    QString targetTable;
    QStringList paramColumns;
};

namespace jet {

enum class Engine { Sqlite, Postgres };

// Throws AppError when the text is not one statement (an unterminated literal, unbalanced parentheses).
JetStatement translate(const QString &jetSql, Engine engine = Engine::Sqlite);

// Doubles every single quote and encloses the text in single quotes.
QString quoted(const QString &value);

} // namespace jet
