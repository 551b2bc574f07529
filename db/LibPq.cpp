/*
 * Gives callers the libpq function table, checking the loader's error text first and throwing it
 * as pg::Error.
 */
#include "db/LibPq.h"

#include "db/PgConnection.h"

namespace pg {

const LibPq &libpq()
{
    static constexpr const char *soname = "libpq.so.5";
    const LoadedTable<LibPq> &t = loadTable<LibPq>(soname);
    if (!t.error.isEmpty())
        throw Error(QStringLiteral("无法载入 PostgreSQL 客户端库 %1：%2").arg(QLatin1String(soname), t.error));
    return t.functions;
}

} // namespace pg
