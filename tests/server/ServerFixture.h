#pragma once
// What the office-server tests share: one throw-away server for the test program, a fresh database set up by
// `server init` for each case, and the stored records of either engine in the same form.
#include "PgServer.h"
#include "ScriptedPrompts.h"

#include "db/AppShared.h"
#include "db/PgConnection.h"
#include "db/RecordTables.h"
#include "server/ServerCommands.h"

#include <QtTest>

#include <memory>

// The program's shared objects on the program folder of the running test (TestProgramDir).
inline std::unique_ptr<AppShared> openShared()
{
    auto shared = std::make_unique<AppShared>();
    shared->PubDB = std::make_unique<TPubDB>();
    shared->Settings = std::make_unique<TRSettings>();
    shared->Settings->LoadSettings(*shared->PubDB);
    shared->NameList = std::make_unique<QStringList>();
    return shared;
}

// A new database on server, made by its owner with `server init` from shared's divisions. False when init did
// not report success (the prompts say why).
inline bool initDatabase(PgServer &server, AppShared &shared, const QString &name)
{
    if (!server.createDatabase(name))
        return false;
    ScriptedPrompts prompts;
    return servercmd::init(shared, server.ownerConninfo(name)) == exchange::Outcome::Done;
}

// Every record of a table on the server as its values without id, in id order (nulls as empty texts, as the
// embedded database's cursor gives them).
inline QList<QStringList> serverRecords(pg::Connection &c, const QString &table)
{
    const pg::Result r = c.exec(QStringLiteral("select * from %1 order by id").arg(table));
    QList<QStringList> out;
    for (int row = 0; row < r.rowCount(); ++row) {
        QStringList values;
        for (int col = 1; col < r.columnCount(); ++col)
            values << r.text(row, col);
        out << values;
    }
    return out;
}

inline int serverCount(pg::Connection &c, const QString &table)
{
    return c.exec(QStringLiteral("select count(*) from ") + table).text(0, 0).toInt();
}
