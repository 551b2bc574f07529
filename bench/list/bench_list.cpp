// Times the record list's refresh on a clergy table of a national office's size: the count statement and the page
// statement of BuildPagedSelect (opened as the list opens it), for the first and the last page, with and without
// an entry-date condition. The table is filled in a copy of the database template with prepared inserts.
//
//   bench_list [rows] [database copy]      defaults: 384000 rows, a temporary file
#include "CatchUpTimer.h"

#include "db/Search.h"
#include "db/ShortDate.h"
#include "db/SortKeys.h"
#include "db/TPubDB.h"
#include "screens/ListQuery.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Fills a clergy table with generated rows if the database file does not exist yet, then prints
// median refresh times for the first and last page in three phases: unsorted conditions, the same
// searches with every row waiting for the index, and sorted lists. The phases share one TPubDB and
// depend on their order. The second phase queues all rows for indexing and catchUpTable works that
// queue off, so the sorted searches can again use conditions written for an index with nothing
// waiting. Within a phase, refresh hands back the page count of its first call, which tells the
// next call which page is the last.
struct Region
{
    QByteArray province, city, county;
};

// Joins xzqh to itself twice to climb from a division to its parent and grandparent, and keeps
// only those whose grandparent has parent '0'. Each Region is therefore one third-level division
// with the names of both levels above it, so a generated row never mixes a county with the wrong
// province.
std::vector<Region> countiesOf(sqlite3 *db)
{
    std::vector<Region> out;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "select p.name, c.name, x.name from xzqh x join xzqh c on x.parent = c.code "
                       "join xzqh p on c.parent = p.code where p.parent = '0'",
                       -1, &stmt, nullptr);
    // SQLite owns the column texts and may drop them at the next step, so each is copied into a
    // QByteArray before the loop goes on.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out.push_back({reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                       reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                       reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2))});
    sqlite3_finalize(stmt);
    return out;
}

// Works on its own SQLite connection and closes it before main opens the same file through TPubDB.
// All inserts share one transaction, since a commit for each row would make filling hundreds of
// thousands of rows very slow.
void fill(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const std::vector<Region> counties = countiesOf(db);
    // The column list, the 27 parameter marks, the order of values[] and the bound of the binding
    // loop belong together: adding or moving a column means changing all of them.
    const char *sql = "insert into zjry (jiaobie, paibie, sheng, shi, xian, xingming, jiaoming, csny, xingbie, bajzsf, "
                      "minzu, zjjywhcd, shjywhcd, sfzhm, yzbm, txdz, hkszd, dianhua, zjttrzqk, zjhdcsrzqk, zsbfdw, "
                      "zsbh, zsbfsj, bajg, basj, uqid, record_date) values "
                      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &insert, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    // The fixed seed gives the same random sequence on each run, so figures from separately filled
    // files of the same size can be compared.
    QRandomGenerator random(20261221);
    // religions, sects and titles are parallel lists read with the same index r: r = 0 gives 佛教,
    // 汉传佛教 and 比丘. The empty sects of the last three religions end up as NULL.
    const QStringList religions{"佛教", "道教", "伊斯兰教", "天主教", "基督教"};
    const QStringList sects{"汉传佛教", "全真派", "", "", ""};
    const QStringList titles{"比丘", "道士", "阿訇", "司铎（神甫）", "牧师"};
    // One of 20 surnames and two draws from 15 given-name characters make 4,500 possible names. In
    // 384,000 rows a full name such as 王明华 is thus expected about 85 times, while 明 stands in
    // roughly 13 percent of the names, about 49,500 rows, which gives the searches a rare and a
    // frequent case.
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString given = QStringLiteral("明华建国文德志海平安玉兰英慧静");
    // Entry dates run through 730 days from this one and start over. With 384,000 rows each day
    // gets 526 or 527 records.
    const QDate first(2024, 1, 1);
    for (int i = 0; i < rows; ++i) {
        const int r = int(random.bounded(5));
        const Region &region = counties[random.bounded(int(counties.size()))];
        const QString name = QString(surnames[random.bounded(surnames.size())]) + given[random.bounded(given.size())] +
                             given[random.bounded(given.size())];
        // The number added to 110105000000000000 makes each ID number unique and keeps it at 18
        // digits. Row 12345 gets 110105000000012345, which contains the 0012345 searched for
        // below, as do the numbers of rows 123450 to 123459.
        const QByteArray values[] = {
            religions[r].toUtf8(), sects[r].toUtf8(), region.province, region.city, region.county, name.toUtf8(),
            QByteArray("填写法号"), shortdate::format(QDate(1950 + int(random.bounded(50)), 1 + int(random.bounded(12)), 1)).toUtf8(),
            QByteArray(random.bounded(2) ? "男" : "女"), titles[r].toUtf8(), QByteArray("汉族"), QByteArray("无"),
            QByteArray("高中"), QByteArray::number(110105000000000000LL + i), QByteArray("100010"),
            QByteArray("某某路") + QByteArray::number(i % 300) + QByteArray("号"), region.county,
            QByteArray("010-6") + QByteArray::number(1000000 + i % 8999999), QByteArray(), QByteArray(),
            QByteArray("某某宗教事务局"), QByteArray::number(900000 + i), QByteArray("2015-06-01"),
            QByteArray("某某宗教事务局"), QByteArray("2016-03-01"), QByteArray("00-1A-2B-3C-4D-5E"),
            shortdate::format(first.addDays(i % 730)).toUtf8()};
        // Bindings outlive sqlite3_reset, so an empty value is bound as NULL explicitly; skipping
        // it would leave the previous row's text in place. SQLITE_TRANSIENT makes SQLite copy the
        // bytes, as values is built anew for each row.
        for (int c = 0; c < 27; ++c) {
            if (values[c].isEmpty())
                sqlite3_bind_null(insert, c + 1);
            else
                sqlite3_bind_text(insert, c + 1, values[c].constData(), int(values[c].size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    // Gives the query planner statistics about the filled tables, so the plans timed on a file
    // filled here are chosen with them.
    sqlite3_exec(db, "analyze", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The median of several runs of one list refresh, in milliseconds; sorted by sortColumn when one is given, as the
// screen does it (the check for missing sort keys, the count, the page read from the nearer end).
double refresh(TPubDB &db, int page, const QString &condition, int *pages, const QString &sortColumn = QString(),
               bool ascending = true)
{
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QStringList selectList{QStringLiteral("id"), QStringLiteral("sheng"), QStringLiteral("shi"),
                                     QStringLiteral("xian"), QStringLiteral("xingming")};
        // Part of the timed work, but only for a sorted list. main makes the missing keys before
        // its first sorted refresh, so these calls measure the check and not the making.
        if (!sortColumn.isEmpty())
            sortkeys::fillMissing(db, QStringLiteral("zjry"));
        // BuildPagedSelect is called for a sorted list too: it supplies the page count for the
        // caller and the record count that pageStatement needs. Only its statement is then
        // replaced.
        qint64 count = 0;
        QString statement = BuildPagedSelect(db, QStringLiteral("zjry"), QStringLiteral("id"), db.PageSize, page,
                                             QStringLiteral("desc"), condition, selectList, *pages, &count);
        bool reversed = false;
        if (!sortColumn.isEmpty())
            statement = sortkeys::pageStatement(QStringLiteral("zjry"), sortColumn, ascending, page, db.PageSize, count,
                                                condition, selectList, &reversed);
        db.Sql = statement;
        db.StartPage = 1;
        db.OpenSql(1);
        const int got = db.Query(1).RecordCount();
        db.Query(1).Close();
        runs.push_back(timer.nsecsElapsed() / 1e6);
        // An empty page is quick to read and would pass for a good time, so it is reported; its
        // run still counts towards the median.
        if (got == 0)
            std::fprintf(stderr, "page %d came back empty\n", page);
    }
    std::sort(runs.begin(), runs.end());
    // With seven runs this is index 3 of the sorted times, so a single slow first run with cold
    // caches does not shift the result.
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The row count matters only when the file has to be filled; an existing database is measured
    // with the rows it holds.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 384000;
    // Declared before db, so the database is closed before the temporary folder is removed at the
    // end of main.
    QTemporaryDir dir;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("data.mdb"));
    if (!QFile::exists(path)) {
        if (!QFile::copy(QStringLiteral(CORVESSA_TEMPLATE_DB), path)) {
            std::fprintf(stderr, "cannot copy the database template\n");
            return 1;
        }
        // The copy takes over the template's permissions, which may be read-only, and fill has to
        // write to it.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QElapsedTimer timer;
        timer.start();
        fill(path, rows);
        std::printf("filled %d zjry rows in %.1f s\n", rows, timer.elapsed() / 1000.0);
    }
    TPubDB db(path);
    db.PageSize = 30;
    // The entry-date term exactly as the screens write it.
    const QString byDate = QStringLiteral(" and ") + sameDayTerm(QStringLiteral("record_date"), QDate(2024, 4, 10));
    const QString byRegion = QStringLiteral(" and sheng='河北省' and jiaobie='佛教'");
    // waiting holds the same search written for a table with unindexed rows. It stays empty for
    // conditions without a search, and the second phase skips those. Conditions begin with " and "
    // so that they can be strung together, as before and the search term are here.
    struct Case { const char *what; QString condition; QString waiting; };
    // Searches as the search line writes them: a name of three characters, one character found in many names and
    // addresses, a part of an ID number, and a search beside the left-side condition; as the list asks while no
    // row waits for the index, and (the third field) while rows wait.
    const auto searchCase = [](const char *what, const QString &before, const char *text, bool narrowed = false) {
        const auto condition = [&](bool waiting) {
            return before + search::listCondition(QStringLiteral("zjry"), QString::fromUtf8(text), narrowed, waiting);
        };
        return Case{what, condition(false), condition(true)};
    };
    const Case cases[] = {{"no condition", QString(), QString()},
                          {"entry date", byDate, QString()},
                          {"province and religion", byRegion, QString()},
                          searchCase("search 王明华", QString(), "王明华"),
                          searchCase("search 明", QString(), "明"),
                          searchCase("search 国", QString(), "国"),
                          searchCase("search 0012345", QString(), "0012345"),
                          searchCase("search 王明华 + left", byRegion, "王明华", true),
                          searchCase("search 明 + left", byRegion, "明", true),
                          searchCase("search 明 + entry date", byDate, "明", true),
                          searchCase("search 张 5 (two words)", QString(), "张 5")};
    const auto searchFor = [](const char *text) {
        return search::listCondition(QStringLiteral("zjry"), QString::fromUtf8(text), false, false);
    };
    std::printf("%-28s %10s %14s %14s\n", "condition", "pages", "page 1 (ms)", "last page (ms)");
    for (const Case &c : cases) {
        int pages = 0;
        const double firstPage = refresh(db, 1, c.condition, &pages);
        // The call for page 1 has just set pages. A condition without matches may leave it at 0,
        // so the page asked for is kept at 1 or above. 384,000 rows at 30 a page make page 12,800
        // the last.
        const double lastPage = refresh(db, std::max(1, pages), c.condition, &pages);
        std::printf("%-28s %10d %14.1f %14.1f\n", c.what, pages, firstPage, lastPage);
    }
    // The same searches while every record waits for the index (right after an import of them all), and then the
    // program's catch-up, a batch of rows at a time.
    {
        const search::Emptying emptied = search::emptyingStatements(QStringLiteral("zjry"));
        const QStringList statements =
            emptied.before + emptied.after + QStringList{QStringLiteral("insert into zjry_search_pending select id from zjry")};
        // The last statement puts every id into zjry_search_pending, so the refreshes below meet a
        // full queue. A failing statement is printed and the run goes on.
        for (const QString &statement : statements)
            if (sqlite3_exec(db.handle(), statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                std::printf("failed: %s\n", sqlite3_errmsg(db.handle()));
        for (const Case &c : cases) {
            if (c.waiting.isEmpty())
                continue;
            int pages = 0;
            const double firstPage = refresh(db, 1, c.waiting, &pages);
            const double lastPage = refresh(db, std::max(1, pages), c.waiting, &pages);
            std::printf("%-28s %10d %14.1f %14.1f  (all rows waiting)\n", c.what, pages, firstPage, lastPage);
        }
        QElapsedTimer caughtUp;
        caughtUp.start();
        // Has to follow the waiting searches, because it empties the queue they are measured with.
        // It must also precede the sorts, whose search conditions are built with waiting set to
        // false.
        const CatchUpTime took = catchUpTable(db, QStringLiteral("zjry"));
        const qint64 indexed = took.rows, longest = took.longestMs;
        std::printf("index caught up with %lld records in %.1f s, %lld rows a batch, longest batch %lld ms\n",
                    static_cast<long long>(indexed), caughtUp.elapsed() / 1000.0,
                    static_cast<long long>(search::kCatchUpRows), static_cast<long long>(longest));
    }
    // The first sort makes the keys of every record (a new file, or rows another program added); later sorts find
    // them made.
    QElapsedTimer keys;
    keys.start();
    const qint64 made = sortkeys::fillMissing(db, QStringLiteral("zjry"));
    std::printf("sort keys of %lld records made in %.1f s\n", static_cast<long long>(made), keys.elapsed() / 1000.0);
    struct Sort { const char *what; QString column; bool ascending; QString condition; };
    // The last entry builds its condition itself because searchFor passes false for narrowed, and
    // this search stands beside the left-side condition.
    const Sort sorts[] = {{"sort by name", QStringLiteral("xingming"), true, QString()},
                          {"sort by name, down", QStringLiteral("xingming"), false, QString()},
                          {"sort by province", QStringLiteral("sheng"), true, QString()},
                          {"sort by name, search 王明华", QStringLiteral("xingming"), true, searchFor("王明华")},
                          {"sort by name, search 明", QStringLiteral("xingming"), true, searchFor("明")},
                          {"sort by name, left", QStringLiteral("xingming"), true, byRegion},
                          {"sort by name, 明 + left", QStringLiteral("xingming"), true,
                           byRegion + search::listCondition(QStringLiteral("zjry"), QStringLiteral("明"), true, false)}};
    for (const Sort &c : sorts) {
        int pages = 0;
        const double firstPage = refresh(db, 1, c.condition, &pages, c.column, c.ascending);
        const double lastPage = refresh(db, std::max(1, pages), c.condition, &pages, c.column, c.ascending);
        std::printf("%-28s %10d %14.1f %14.1f\n", c.what, pages, firstPage, lastPage);
    }
    return 0;
}
