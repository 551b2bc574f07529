#pragma once
// The window's indexing of one table's waiting rows (SearchCatchUp's loop without its pauses), timed: the rows it
// indexed and the longest of its transactions.
#include "db/Search.h"
#include "db/TPubDB.h"

#include <QElapsedTimer>

#include <algorithm>

struct CatchUpTime
{
    qint64 rows = 0;
    qint64 longestMs = 0;
};

inline CatchUpTime catchUpTable(TPubDB &db, const QString &table)
{
    CatchUpTime out;
    for (;;) {
        QElapsedTimer one;
        one.start();
        db.beginBatch();
        const qint64 done = search::indexPending(db.handle(), table, search::kCatchUpRows);
        db.commitBatch();
        out.longestMs = std::max<qint64>(out.longestMs, one.elapsed());
        if (done == 0)
            return out;
        out.rows += done;
    }
}
