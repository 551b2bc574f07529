/*
 * Builds a workbook as a map from part name to bytes, then writes that map out as a zip archive.
 * workbook() wraps the rows of each sheet with sheetXml() and adds the relationships that lead
 * from the package to the book, its sheets, styles and shared strings. A case may overwrite an
 * entry of the map before writeZip() puts it on disk. Rows, shared strings and sheet names enter
 * the XML unescaped, so callers pass well-formed text.
 */
#pragma once
// Small .xlsx workbooks made by hand for the reader's tests: the parts a workbook needs, any of which a case
// replaces, zipped with libzip.
#include <QByteArray>
#include <QMap>
#include <QString>

#include <zip.h>

namespace xlsxtest {

using Parts = QMap<QString, QByteArray>;

// The dimension says A1 whatever the rows hold, so a reader that sized its result by it would come
// out short.
inline QByteArray sheetXml(const QByteArray &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension ref=\"A1\"/>"
           "<sheetData>" +
           rows + "</sheetData></worksheet>";
}

// A workbook of the named sheets (sheet i in xl/worksheets/sheet<i+1>.xml), with shared strings and styles:
// cellXfs 0 general, 1 the built-in date format 14, 2 the custom format "yyyy/m/d h:mm" (164).
inline Parts workbook(const QList<QPair<QString, QByteArray>> &sheets, const QByteArray &sharedStrings)
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    Parts p;
    p["[Content_Types].xml"] = "<?xml version=\"1.0\"?><Types "
                               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    p["_rels/.rels"] = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                       "</Relationships>";
    QByteArray book = "<workbook " + ns + " xmlns:r=\"" + rel + "\"><sheets>";
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rIdS\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>"
                      "<Relationship Id=\"rIdT\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    // Sheet 0 gets sheetId 1, rId1 and sheet1.xml: the shared number ties the book's entry to its
    // relationship and part. rIdS and rIdT above cannot clash with these.
    for (int i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        book += "<sheet name=\"" + sheets[i].first.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
        p["xl/worksheets/sheet" + QString::fromLatin1(n) + ".xml"] = sheetXml(sheets[i].second);
    }
    p["xl/workbook.xml"] = book + "</sheets></workbook>";
    p["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    // The cellStyleXfs entry carries 14 while cellXfs entry 0 carries 0, so a reader that looked a
    // cell's style up in the wrong list would take a plain number for a date.
    p["xl/styles.xml"] = "<styleSheet " + ns + "><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                         "formatCode=\"yyyy/m/d\\ h:mm\"/></numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/>"
                         "</cellStyleXfs><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                         "<xf numFmtId=\"164\"/></cellXfs></styleSheet>";
    p["xl/sharedStrings.xml"] = "<sst " + ns + ">" + sharedStrings + "</sst>";
    return p;
}

// Zips the parts into path (deflated); false when libzip fails.
inline bool writeZip(const QString &path, const Parts &parts)
{
    int error = 0;
    zip_t *z = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // The last argument 0 leaves the bytes with the caller: libzip does not copy them, so
        // parts must stay unchanged until zip_close has read them.
        zip_source_t *s = zip_source_buffer(z, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        // A successful zip_file_add takes over the source; after a failed one it is still ours to
        // free.
        if (!s || zip_file_add(z, it.key().toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

} // namespace xlsxtest
