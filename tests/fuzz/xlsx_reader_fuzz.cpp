// libFuzzer target for the .xlsx reader (exchange/xlsx/XlsxReader). An input that starts like a zip is read as the
// whole file. Any other input is cut at NUL bytes into the parts of a workbook that the fuzzer can then work on as
// text: the first sheet's XML, the shared strings, the styles and the workbook part (a piece left out takes a
// small sound one); the harness zips them, stored, so that no checksum stands in the way. Whatever the bytes, the
// reader must not crash, hang or allocate out of proportion, and what it hands over must stay inside the sheet
// grid, rows in order.
#include "exchange/xlsx/XlsxReader.h"

#include <QByteArray>
#include <QList>

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QByteArray zipped(const QList<QPair<QByteArray, QByteArray>> &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    QByteArray out;
    if (!buffer)
        return out;
    zip_source_keep(buffer);
    zip_t *z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (z) {
        for (const auto &[name, content] : parts) {
            zip_source_t *s = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
            const zip_int64_t index = s ? zip_file_add(z, name.constData(), s, 0) : -1;
            if (index < 0)
                zip_source_free(s);
            else
                zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        if (zip_close(z) != 0)
            zip_discard(z);
    }
    zip_stat_t st;
    if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
        out.resize(qsizetype(st.size));
        if (zip_source_read(buffer, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

QByteArray workbookFrom(const QByteArray &input)
{
    const QList<QByteArray> pieces = input.split('\0');
    const auto piece = [&](int i, const QByteArray &otherwise) { return i < pieces.size() ? pieces[i] : otherwise; };
    const QByteArray rel(kRel);
    return zipped({
        {"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"r1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"r2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "<Relationship Id=\"r3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", piece(0, QByteArray())},
        {"xl/sharedStrings.xml", piece(1, "<sst><si><t>a</t></si></sst>")},
        {"xl/styles.xml", piece(2, "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>")},
        {"xl/workbook.xml", piece(3, "<workbook xmlns:r=\"" + rel + "\"><sheets><sheet name=\"zjry\" r:id=\"r1\"/>"
                                     "</sheets></workbook>")},
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray file = input.startsWith("PK") ? input : workbookFrom(input);
    // Bounds small enough for a fuzzer's memory, large enough for every seed.
    xlsx::XlsxReader::Limits limits;
    limits.entryBytes = 64 << 20;
    limits.totalBytes = 256 << 20;
    xlsx::XlsxReader reader(limits);
    if (!reader.openData(file)) {
        if (reader.errorString().isEmpty())
            std::abort();
        return 0;
    }
    for (int s = 0; s < reader.sheetNames().size(); ++s) {
        int last = 0;
        const bool read = reader.readRows(s, [&](int row, const xlsx::Row &cells, int) {
            if (row != last + 1 || row > 1048576 || cells.size() > 16384 ||
                (!cells.isEmpty() && cells.cell(cells.size() - 1).isEmpty()))
                std::abort();
            last = row;
            return true;
        });
        if (!read && reader.errorString().isEmpty())
            std::abort();
    }
    return 0;
}
