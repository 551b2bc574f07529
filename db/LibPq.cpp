#include "db/LibPq.h"

#include "db/PgConnection.h"
#include "platform/SharedLibrary.h"

namespace pg {

namespace {

constexpr const char *kSoname = "libpq.so.5";

struct Loaded
{
    LibPq functions;
    QString error;
};

const Loaded &loaded()
{
    static const Loaded once = [] {
        Loaded l;
        SharedLibrary library(kSoname);
#define CORVESSA_LIBPQ_RESOLVE(name) library.resolve(l.functions.name, #name);
        CORVESSA_LIBPQ_FUNCTIONS(CORVESSA_LIBPQ_RESOLVE)
#undef CORVESSA_LIBPQ_RESOLVE
        l.error = library.error();
        return l;
    }();
    return once;
}

} // namespace

const LibPq &libpq()
{
    const Loaded &l = loaded();
    if (!l.error.isEmpty())
        throw Error(QStringLiteral("无法载入 PostgreSQL 客户端库 %1：%2").arg(QLatin1String(kSoname), l.error));
    return l.functions;
}

} // namespace pg
