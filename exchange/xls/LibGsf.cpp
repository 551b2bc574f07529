/*
 * Hands out the libgsf function table, turning a failure to load it into an AppError that names
 * the library.
 */
#include "exchange/xls/LibGsf.h"

#include "platform/AppError.h"

namespace xls {

const LibGsf &libgsf()
{
    static constexpr const char *soname = "libgsf-1.so.114";
    const LoadedTable<LibGsf> &t = loadTable<LibGsf>(soname);
    if (!t.error.isEmpty())
        throw AppError(QStringLiteral("无法载入 Excel 文件库 %1：%2").arg(QLatin1String(soname), t.error));
    return t.functions;
}

} // namespace xls
