#pragma once
// XlsxReader: reads the cells of an Office Open XML workbook (.xlsx), whoever wrote it (this program, Excel, WPS,
// LibreOffice), streaming each sheet's XML out of the zip container (libzip) through QXmlStreamReader, so that a
// sheet of a million rows is never held whole.
//
//   xlsx::XlsxReader r;
//   if (!r.open(path)) { show(r.errorString()); return; }         // the container, workbook, styles, strings
//   const int s = r.sheetIndex("zjry");                            // -1: no such sheet
//   if (!r.readRows(s, [](int row, const xlsx::Row &cells, int rowsHint) { ...; return true; }))
//       show(r.errorString());                                     // the rows before have been handed over
//
// Cells read: shared strings (rich text runs joined, phonetic runs left out), inline strings, numbers, booleans
// ("TRUE" / "FALSE"), error values as their text, cached results of formulas, and numbers whose format is a date
// format as dates (text form "yyyy-MM-dd", with " HH:mm:ss" when not midnight; the 1904 date system too). Rows and
// cells may be sparse and are placed by their reference (r="C7") where one is given. The OOXML escape _xHHHH_
// gives its character.
//
// The file is treated as hostile, and refused with a reason: a file that is no zip, an entry that inflates beyond
// MaxEntryBytes or more than MaxRatio times its compressed size, more than MaxTotalBytes inflated in all, any DTD
// or entity reference in the XML, malformed XML, a shared-string index out of range, a row or cell reference that
// is malformed, beyond the sheet (1,048,576 rows, 16,384 columns) or not after the one before it, and a sheet
// missing from the container. open() checks the parts it reads and that every sheet is there; a sheet's own
// faults are found as its rows are read, in one pass, so readRows() may stop with an error after it has handed
// over the rows before the fault: its caller says so.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

typedef struct zip zip_t;

namespace xlsx {

// One row's cells as the reader hands them over: the text form of each from column 1 to the last non-empty one,
// held in one buffer (a sheet of a national table has millions of cells), and whether a cell was a number cell (a
// number without a date format, which an ID number typed into a spreadsheet becomes).
class Row
{
public:
    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    QStringView cell(qsizetype i) const
    {
        const qsizetype from = i == 0 ? 0 : m_ends[size_t(i - 1)];
        return QStringView(m_text).mid(from, m_ends[size_t(i)] - from);
    }
    bool isNumber(qsizetype i) const { return m_number[size_t(i)] != 0; }
    QStringList toStringList() const;

private:
    friend class XlsxReader;
    // Text is appended to m_text for the cell in column size() + 1, which endCell closes.
    void endCell(bool number)
    {
        m_ends.push_back(m_text.size());
        m_number.push_back(number ? 1 : 0);
    }
    void clear()
    {
        m_text.resize(0);
        m_ends.clear();
        m_number.clear();
    }
    QString m_text;
    std::vector<qsizetype> m_ends;
    std::vector<unsigned char> m_number;
};

class XlsxReader
{
public:
    struct Limits
    {
        qint64 entryBytes = qint64(2) << 30; // inflated bytes of one entry
        qint64 totalBytes = qint64(6) << 30; // inflated bytes read in all, every pass counted
        qint64 ratio = 250;                  // inflated against compressed size, for entries past 1 MiB
        qint64 sharedStrings = 20'000'000;  // entries of the shared-string table
        qint64 sharedChars = 256'000'000;   // UTF-16 units of all of them: 512 MiB held
    };

    XlsxReader();
    explicit XlsxReader(const Limits &limits);
    ~XlsxReader();
    XlsxReader(const XlsxReader &) = delete;
    XlsxReader &operator=(const XlsxReader &) = delete;

    // Opens and checks a workbook file; false with errorString() set when it cannot be read.
    bool open(const QString &path);
    // The same for the bytes of a file held in memory (kept by the reader).
    bool openData(const QByteArray &bytes);

    QString errorString() const { return m_error; }
    QStringList sheetNames() const;
    // The worksheet of that name, compared without regard to letter case as Excel does; -1 when none.
    int sheetIndex(const QString &name) const;
    // Calls onRow for each row from 1 to the last one holding a non-empty value, with the text forms of its cells
    // from column 1 to its last non-empty one (an empty Row for a row the file leaves out or leaves empty), and
    // the number of rows the sheet's dimension gives (0 when it gives none), for progress. The sheet's XML is
    // parsed on a thread of its own meanwhile; onRow runs on the caller's. onRow returning false stops the
    // reading, an exception out of it too (it is passed on). False with errorString() set when the sheet is
    // damaged or hostile at some point.
    bool readRows(int sheet, const std::function<bool(int row, const Row &cells, int rowsHint)> &onRow);

private:
    struct Sheet
    {
        QString name;
        QString entry; // path inside the container
    };
    class Entry;
    bool openZip(zip_t *zip);
    bool fail(const QString &text);
    bool readRelationships(const QString &entry, std::vector<std::pair<QString, QString>> *targets);
    bool readWorkbook(const QString &entry);
    bool readStyles(const QString &entry);
    bool readSharedStrings(const QString &entry);
    // Parses a sheet, calling deliver for every row with a non-empty cell; false with error set at a fault.
    bool parseSheet(const Sheet &sheet, const std::function<bool(int, Row &&, int)> &deliver, QString *error);

    Limits m_limits;
    QString m_error;
    QByteArray m_data;
    zip_t *m_zip = nullptr;
    qint64 m_inflated = 0;
    bool m_date1904 = false;
    std::vector<bool> m_styleIsDate; // per cellXfs index
    std::vector<char16_t> m_pool;     // the characters of all shared strings
    std::vector<quint32> m_strStart;  // string i is m_pool[m_strStart[i] .. m_strStart[i + 1])
    std::vector<Sheet> m_sheets;
};

} // namespace xlsx
