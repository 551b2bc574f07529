// Times the statistics of a national office's database: the overview at the national level, one and two levels
// down (the province and city with the most clergy), each breakdown of the whole country and of that province, and
// all data checks together; each step on a connection of its own as the screen's worker opens it, repeated, median
// and worst.
//
//   bench_stats PROGRAM_FOLDER [repetitions]
// PROGRAM_FOLDER holds files/data.mdb, for instance the folder that bench_load (bench/load) filled and kept.
#include "db/TPubDB.h"
#include "stats/Breakdowns.h"
#include "stats/DataChecks.h"
#include "stats/Overview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace stats;

namespace {

void measure(const QString &name, int repetitions, const std::function<void()> &step)
{
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer t;
        t.start();
        step();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("| %s | %.1f ms | %.1f ms |\n", qPrintable(name), ms[ms.size() / 2], ms.back());
    std::fflush(stdout);
}

// The region row with the most clergy.
RegionRef largest(const StatTable &t)
{
    const StatRow *best = nullptr;
    for (const StatRow &r : t.rows)
        if (r.regionIndex >= 0 && (!best || r.values[kindColumn(0)] > best->values[kindColumn(0)]))
            best = &r;
    return best ? t.regions[best->regionIndex] : RegionRef{};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_stats PROGRAM_FOLDER [repetitions]\n");
        return 2;
    }
    const QString database = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/files/data.mdb");
    const int repetitions = argc > 2 ? std::max(1, atoi(argv[2])) : 9;
    if (!QFile::exists(database)) {
        std::fprintf(stderr, "no database %s\n", qPrintable(database));
        return 1;
    }
    const QDate today = QDate::currentDate();
    TPubDB probe(database);
    const StatTable national = overview(probe.handle(), RegionPath());
    const RegionPath province = RegionPath().child(largest(national));
    const RegionPath city = province.child(largest(overview(probe.handle(), province)));
    std::printf("records: %.0f clergy, %.0f venues, %.0f organisations, %.0f schools; %s, %s\n\n",
                national.rows.last().values[kindColumn(0)], national.rows.last().values[kindColumn(1)],
                national.rows.last().values[kindColumn(2)], national.rows.last().values[kindColumn(3)],
                qPrintable(province.text()), qPrintable(city.text()));
    std::printf("| step | median | worst |\n|---|---:|---:|\n");

    // Each step opens its connection as the screen's worker does, so the opening is part of the figure.
    const auto onConnection = [&](const std::function<void(sqlite3 *)> &work) {
        return [&, work] {
            TPubDB db(database);
            work(db.handle());
        };
    };
    measure(QStringLiteral("overview, national"), repetitions,
            onConnection([](sqlite3 *db) { overview(db, RegionPath()); }));
    measure(QStringLiteral("overview, one level down (%1)").arg(province.text()), repetitions,
            onConnection([&](sqlite3 *db) { overview(db, province); }));
    measure(QStringLiteral("overview, two levels down (%1)").arg(city.text()), repetitions,
            onConnection([&](sqlite3 *db) { overview(db, city); }));
    for (const RegionPath &path : {RegionPath(), province}) {
        for (int i = 0; i < breakdownDefs().size(); ++i)
            measure(QStringLiteral("breakdown %1, %2").arg(breakdownDefs()[i].title, path.text()), repetitions,
                    onConnection([&, i](sqlite3 *db) { breakdown(db, i, path, today); }));
    }
    QList<CheckList> checks;
    measure(QStringLiteral("all data checks"), std::min(repetitions, 3),
            onConnection([&](sqlite3 *db) { checks = dataChecks(db, today); }));
    std::printf("\nrecords found by each check:");
    for (const CheckList &c : checks)
        std::printf(" %s %lld;", qPrintable(c.title), static_cast<long long>(c.rows.size()));
    std::printf("\n");
    return 0;
}
