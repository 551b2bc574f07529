#pragma once
// Which database the program works on: config.ini's [database] server= names an office's PostgreSQL server (a
// libpq connection string or URL); empty or absent, the embedded files/data.mdb, as always. The password is
// never in config.ini: libpq finds it in PGPASSFILE or ~/.pgpass, or the operator types it when asked.
#include <QString>

#include <memory>

class TPubDB;

namespace database {

// The server= value of config.ini; empty when there is none or the file cannot be read (the settings loader
// reports that file itself).
QString configuredServer();

// Opens the database config.ini names. A server that asks for a password the pass file does not hold gets it
// from a password box. A server that cannot be reached (or refuses) is named with the reason, and the operator
// chooses: OK goes on with the embedded database, Cancel ends the program (null is returned). The embedded
// database throws AppError as TPubDB's constructor does.
std::unique_ptr<TPubDB> openConfigured();

// The text of the choice after a failed connection: the failure (which server, why) and what OK and Cancel do.
QString serverFailedText(const QString &failure);

} // namespace database
