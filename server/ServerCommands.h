#pragma once
// The server commands of corvessa-exchange: setting up an office server's database, moving an office's records
// to the server and back, importing exchange files into it, and printing its audit. url is a libpq connection
// string or URL; it reaches libpq alone and never the text of a statement. Messages go through Prompts.
#include "exchange/Commands.h"

#include <QString>
#include <QStringList>

struct AppShared;
class ExchangeProgress;

namespace servercmd {

// Creates the schema, fills xzqh from the embedded database and grants the clerks' group role its rights, all
// in one transaction. Refuses (Declined) a database that holds any table already.
exchange::Outcome init(AppShared &shared, const QString &url);
// The embedded records into the server, by the import's duplicate rule, with its summary and log.
exchange::Outcome copyTo(AppShared &shared, const QString &url, ExchangeProgress &progress);
// The server's records into the embedded database, the same way.
exchange::Outcome copyFrom(AppShared &shared, const QString &url, ExchangeProgress &progress);
// Exchange files imported into the server, each as the import command does it.
exchange::Outcome importFiles(AppShared &shared, const QString &url, const QStringList &files,
                              ExchangeProgress &progress);
// The clearing on an office server, after the operator said yes: with the other clerks' writes held back, every
// record is copied into files/data.mdb.bak (an embedded database of this program; an earlier one is kept under a
// dated name) and then deleted, in one transaction of the server. Nothing is deleted unless the copy holds every
// record.
exchange::Outcome clearServer(AppShared &shared, ExchangeProgress &progress);
// The audit, oldest first, one line per change: time, role, table, record id, action, what changed. since, when
// not empty, is a short date: only the changes from that day on.
exchange::Outcome audit(const QString &url, const QString &since);

} // namespace servercmd
