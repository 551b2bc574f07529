#pragma once
// The objects that live for the whole run, created by the main window (or the command-line tool) and shared by
// every screen and command: the database object, the settings record and the list the region lookups fill.
#include "db/TPubDB.h"
#include "settings/TRSettings.h"

#include <QStringList>

#include <memory>

struct AppShared
{
    std::unique_ptr<TPubDB> PubDB;
    std::unique_ptr<TRSettings> Settings;
    std::unique_ptr<QStringList> NameList;
    // An exchange command runs on its own connection: the screens may read, but nothing else may write meanwhile.
    bool exchangeRunning = false;

    bool ready() const { return PubDB && Settings && NameList; }
};
