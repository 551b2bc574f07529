#pragma once
// A program database on the throw-away server: the office server's schema (server/ServerSchema) with the
// clerks' grants and the divisions of the build's template database. Every case gets a fresh copy, made from a
// template database built once, which is quicker than `server init` for each case.
#include <QString>

class PgServer;

namespace pgtest {

// Drops database name if it is there and makes it anew as a copy of the template (built on first use). False with
// the reason in *why.
bool freshProgramDatabase(PgServer &server, const QString &name, QString *why);

// The table of engines for initTestCase_data(): rows "sqlite" and "postgres", column onServer.
void addEngines();
// In init(): for the row "postgres" a fresh program database "office" on server and its connection text;
// empty for "sqlite". Fails the case when the database cannot be made.
QString engineOfRow(PgServer &server);

} // namespace pgtest
