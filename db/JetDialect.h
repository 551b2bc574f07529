#pragma once
// Statements are written in the Jet dialect of the program's screens and exchange code; the engine is SQLite.
// translate() turns a Jet statement into SQLite text with every string literal lifted out as a bound parameter,
// so the same statement shape is parsed once however many values pass through it, and no value can ever change
// what a statement does.
//
// Handled: "select top N" (also inside derived tables and sub-selects) becomes "limit N" at the end of its select;
// "delete * from" becomes "delete from"; '+' next to a text literal joins texts ("||"); datediff('d', a, b) is a
// function that TPubDB registers. Text is never rewritten inside a literal.
#include <QString>
#include <QStringList>

#include <vector>

struct JetStatement
{
    QString sql;                 // SQLite text with '?' for every literal
    std::vector<QString> params; // the literals' values, in order, quotes undoubled
    // For "insert into T (cols) values (...)" and "update T set c=...": the target table and, per parameter,
    // the column it is assigned to (empty when the parameter is not a plain column value).
    QString targetTable;
    QStringList paramColumns;
};

namespace jet {

// Throws AppError when the text is not one statement (an unterminated literal, unbalanced parentheses).
JetStatement translate(const QString &jetSql);

// Doubles every single quote and encloses the text in single quotes.
QString quoted(const QString &value);

} // namespace jet
