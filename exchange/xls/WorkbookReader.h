#pragma once
// WorkbookReader: reads the cells of an Excel 97-2003 workbook (BIFF8 in an OLE2 compound file, through libgsf),
// whoever wrote it (this program, Excel, LibreOffice). The file is treated as hostile: wrong offsets, truncated
// records, absurd counts, loops and giant dimensions give an error text, never a crash, a hang or an allocation
// out of proportion to the file.
//
//   xls::WorkbookReader r;
//   if (!r.open(path)) { show(r.errorString()); return; }
//   const xls::WorkbookReader::Sheet *s = r.sheet("zjry");     // nullptr: no such sheet
//   for (int row = 2; row <= s->rowCount(); ++row)
//       for (int col = 2; col <= s->columnCount(); ++col) use(s->cellText(row, col));
//
// open() reads the whole workbook at once; a workbook that is damaged anywhere (a record cut short, a sheet
// offset that leads to no sheet, a cell that names a missing shared string) is refused as a whole, so that an
// import never takes in part of a damaged file. Encrypted workbooks and the older BIFF5 (Excel 5.0/95) and
// BIFF2-4 formats are refused with an error text that says so.
//
// Cells read: LABELSST, LABEL, RSTRING, RK, MULRK, NUMBER, BOOLERR, FORMULA (its cached result, with the STRING
// record that follows it), BLANK and MULBLANK (empty). A number cell whose format is a date format (built-in
// formats 14-22, 27-36, 45-47, 50-58, or a format string with d, m, y, h or s outside quotes, brackets and
// escapes) is a Date. Booleans read as "TRUE" / "FALSE", error values as their Excel text ("#N/A", ...).
#include "exchange/xls/XlsCell.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace xls {

class WorkbookReader
{
public:
    // Files and Workbook streams larger than this are refused (no exchange file comes near it).
    static constexpr qint64 MaxInputBytes = 512ll * 1024 * 1024;
    // Cell records beyond this, over the whole workbook, are refused (65,536 x 256 is one full sheet).
    static constexpr qint64 MaxCells = 20'000'000;

    class Sheet
    {
    public:
        QString name() const { return m_name; }
        // The used range counted from row 1 and column 1, as Excel's UsedRange for sheets that start at A1:
        // the last row and the last column that hold a non-empty value. An empty sheet reports 1 x 1.
        int rowCount() const { return m_rows; }
        int columnCount() const { return m_columns; }
        // The cell at a 1-based row and column; Empty outside the sheet or for an empty cell.
        Cell cell(int row, int column) const;
        // The cell's text form (xls::cellText): numbers in plain decimal notation, dates as "yyyy-MM-dd" with
        // " HH:mm:ss" when not midnight, texts unchanged, empty cells and zero-length texts empty.
        QString cellText(int row, int column) const { return xls::cellText(cell(row, column)); }

    private:
        friend class WorkbookReader;
        struct Stored
        {
            uint32_t pos;  // row << 8 | column, 0-based
            uint8_t kind;  // Stored kinds (see WorkbookReader.cpp)
            uint8_t small; // boolean or error code
            uint16_t xf;
            union {
                double number;
                uint32_t string;
            };
        };
        const WorkbookReader *m_book = nullptr;
        QString m_name;
        std::vector<Stored> m_cells; // sorted by pos, one per position
        int m_rows = 1;
        int m_columns = 1;
    };

    WorkbookReader();
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader &) = delete;
    WorkbookReader &operator=(const WorkbookReader &) = delete;

    // Reads a workbook file; false with errorString() set when it cannot be read as an Excel 97-2003 workbook.
    bool open(const QString &path);
    // The same for the bytes of a file held in memory.
    bool openData(const QByteArray &fileBytes);
    // The same for a bare BIFF8 Workbook stream (no compound file around it): for tests and fuzzing.
    bool openWorkbookStream(const QByteArray &stream);

    // What kept a workbook from being read, for a message that tells the operator what is wrong with the file.
    enum class ReadError { None, Missing, Folder, CannotOpen, TooLarge, OutOfMemory, NotWorkbook, OldFormat,
                           Encrypted, Damaged };

    QString errorString() const { return m_error; }
    ReadError readError() const { return m_readError; }
    // The worksheets in workbook order (chart and macro sheets are left out).
    QStringList sheetNames() const;
    // The worksheet of that name, compared without regard to letter case as Excel does; nullptr when none.
    const Sheet *sheet(const QString &name) const;
    const Sheet *sheetAt(int index) const;
    int sheetCount() const { return static_cast<int>(m_sheets.size()); }

private:
    friend class Sheet;
    struct Parser;
    void clear();
    bool extractStream(const QByteArray &fileBytes, QByteArray *stream);
    bool fail(ReadError kind, const QString &text);

    QString m_error;
    ReadError m_readError = ReadError::None;
    std::vector<std::unique_ptr<Sheet>> m_sheets;
    bool m_date1904 = false;
    std::vector<uint8_t> m_xfIsDate;   // per XF index
    std::vector<char16_t> m_pool;      // the characters of all strings
    std::vector<uint32_t> m_strStart;  // string i is m_pool[m_strStart[i] .. m_strStart[i + 1])
    QString stringAt(uint32_t index) const;
};

} // namespace xls
