// libFuzzer target for the .xls reader (exchange/xls/WorkbookReader). Inputs that start with the OLE2 signature
// go through the whole path (libgsf compound file, then BIFF8); any other input is read as a bare Workbook stream,
// where most of the reader's code is. Whatever the bytes, the reader must not crash, hang or allocate out of
// proportion, and what it reports must stay inside the BIFF8 grid.
#include "exchange/xls/WorkbookReader.h"

#include <QByteArray>

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void quiet(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}
const char kOle[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = [] {
        // libgsf reports damaged containers on stderr; that is expected here and only slows the fuzzer.
        g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL), quiet, nullptr);
        g_log_set_handler("libgsf", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL), quiet, nullptr);
        g_log_set_handler("GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL), quiet, nullptr);
        return true;
    }();
    (void)silenced;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    xls::WorkbookReader reader;
    const bool ole = size >= 8 && std::memcmp(data, kOle, 8) == 0;
    const bool ok = ole ? reader.openData(bytes) : reader.openWorkbookStream(bytes);
    if (!ok) {
        if (reader.errorString().isEmpty() || reader.sheetCount() != 0)
            std::abort();
        return 0;
    }
    for (int i = 0; i < reader.sheetCount(); ++i) {
        const xls::WorkbookReader::Sheet *s = reader.sheetAt(i);
        if (!s || reader.sheet(s->name()) == nullptr)
            std::abort();
        const int rows = s->rowCount(), cols = s->columnCount();
        if (rows < 1 || rows > xls::MaxRowsPerSheet || cols < 1 || cols > xls::MaxColumns)
            std::abort();
        // Every cell of a small used range, the corners of a large one.
        if (qint64(rows) * cols <= 4096) {
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= cols; ++c)
                    (void)s->cellText(r, c);
        } else {
            (void)s->cellText(rows, cols);
            (void)s->cellText(1, cols);
            (void)s->cellText(rows, 1);
        }
        (void)s->cellText(0, 0);
        (void)s->cellText(rows + 1, cols + 1);
    }
    return 0;
}
