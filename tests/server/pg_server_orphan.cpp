// Starts a throw-away server, prints its socket folder and dies without running a destructor, as a crashed test
// would: what the watchdog of PgServer is for.
#include "PgServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto *server = new PgServer; // never deleted
    if (!server->isRunning()) {
        std::fprintf(stdout, "FAILED %s\n", qPrintable(server->error()));
        return 1;
    }
    std::fprintf(stdout, "%s\n", qPrintable(server->socketDir()));
    std::fflush(stdout);
    ::_exit(3);
}
