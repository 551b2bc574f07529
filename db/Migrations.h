#pragma once
// The versions of the database's schema. A database file carries its version in PRAGMA user_version; the file of
// the first release has 0 and the tables and indexes of db/Schema. Every later version is one step below, and
// opening a file of an earlier version brings it up to date (TPubDB's constructor): in one transaction, after a
// consistent copy of the file has been kept, or not at all.
//
// To add a version: append a step with the next number and the statements that turn the previous version into it.
// A new database file (tools/corvessa-mkdb) is the first release's schema with every step applied, so an upgraded
// file and a new one are the same.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct sqlite3;
class TPubDB;

namespace migrations {

struct Step
{
    int version;         // the version the file has once the step is done
    QString purpose;     // what the step gives, for the operator's message when it cannot be done
    QStringList statements;
};

const std::vector<Step> &steps();
int latestVersion(const std::vector<Step> &all = steps());

int versionOf(sqlite3 *db);

// Runs the steps after version from on db, inside the caller's transaction, and sets the version. Throws AppError
// with the engine's message and the failing statement.
void applySteps(sqlite3 *db, int from, const std::vector<Step> &all = steps());

// Where the copy of a file of version `version` is kept before it is upgraded: beside it, named by that version.
QString backupPath(const QString &databasePath, int version);

// Brings db's file up to the last of all: nothing when it is there already. Otherwise takes the write lock, keeps
// the copy at backupPath(), runs the steps and commits; on any failure rolls back and throws AppError naming the
// file, what failed and what to do, the file left as it was. A file of a later version than the program knows is
// refused the same way. Returns the version the file had.
int upgrade(TPubDB &db, const std::vector<Step> &all = steps());

// What an upgrade tells while it runs: the statements done and their number. It is called before every statement
// and, inside a long one, every few thousand steps of the engine, on the thread that opens the file; the window
// shows a progress dialog from it when an upgrade takes longer than a second. Empty by default.
using Progress = std::function<void(int done, int total)>;
void setProgress(Progress progress);

} // namespace migrations
