// Times the window's indexing of the rows an import left waiting for the search index, as SearchCatchUp runs it:
// every record table of the file, a batch of rows per transaction.
//
//   bench_catch_up DATABASE
#include "CatchUpTimer.h"

#include "db/RecordTables.h"
#include "db/Search.h"
#include "db/TPubDB.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_catch_up DATABASE\n");
        return 2;
    }
    TPubDB db(QString::fromLocal8Bit(argv[1]));
    QElapsedTimer all;
    all.start();
    for (const TableDef &table : tables::all()) {
        QElapsedTimer clock;
        clock.start();
        const CatchUpTime took = catchUpTable(db, table.name);
        const qint64 indexed = took.rows, longest = took.longestMs;
        std::printf("%s: %lld rows indexed in %.1f s, longest batch %lld ms\n", qPrintable(table.name),
                    static_cast<long long>(indexed), clock.elapsed() / 1000.0, static_cast<long long>(longest));
    }
    std::printf("all tables: %.1f s\n", all.elapsed() / 1000.0);
    return 0;
}
