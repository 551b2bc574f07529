/*
 * Hands out the function tables of the two .xlsx libraries and turns a load error into an
 * AppError, so callers need not check the returned table.
 */
#include "exchange/xlsx/LibXlsx.h"

#include "platform/AppError.h"

namespace xlsx {

namespace {

template <class Table>
const Table &loaded(const char *soname)
{
    const LoadedTable<Table> &t = loadTable<Table>(soname);
    if (!t.error.isEmpty())
        throw AppError(QStringLiteral("无法载入 Excel 文件库 %1：%2").arg(QLatin1String(soname), t.error));
    return t.functions;
}

} // namespace

const LibXlsxwriter &libxlsxwriter()
{
    return loaded<LibXlsxwriter>("libxlsxwriter.so.4");
}

const LibZip &libzip()
{
    return loaded<LibZip>("libzip.so.4");
}

} // namespace xlsx
