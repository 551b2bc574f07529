#pragma once
// A program database on the throw-away server: the record tables of the program's table definition, the
// divisions of the build's template database, fold_case() and datediff(), and a case-blind unique index over
// each record table's duplicate key; the clerks' group role may read and write the records. Every case gets a
// fresh copy, made from a template database built once.
#include <QString>

class PgServer;

namespace pgtest {

// Drops database name if it is there and makes it anew as a copy of the template (built on first use). False with
// the reason in *why.
bool freshProgramDatabase(PgServer &server, const QString &name, QString *why);

} // namespace pgtest
