/*
 * Turns an Excel 97-2003 file into sheets whose cells can be asked for by row and column. open()
 * and openData() take the Workbook stream out of the compound file, then openWorkbookStream() runs
 * a Parser over it: the globals first, for sheet offsets, number formats and shared strings, then
 * the listed worksheets. Texts lie in one character pool that cells refer to by index, and shared
 * string i must be pool string i. Cells are kept sorted by position, which cell() needs for its
 * search. A refusal goes through fail(), which drops what was read and keeps the reason.
 */
#include "exchange/xls/WorkbookReader.h"

#include "exchange/xls/Biff.h"
#include "exchange/xls/LibGsf.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>


#include <algorithm>
#include <new>

namespace xls {

using biff::rd16;
using biff::rd32;

namespace {

// Starts at 1, so a zeroed Stored has none of these kinds yet. KEmptyText is a formula's empty
// text: it is kept in the cell list but reads as an empty cell.
enum StoredKind : uint8_t { KText = 1, KNumber, KBool, KError, KEmptyText };

const char kOleSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

QString errorText(uint8_t code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#ERR");
    }
}

// Reads a record's data and the data of the CONTINUE records attached to it as one sequence. Plain reads cross
// from one record to the next; the characters of a string that go on in a CONTINUE start there with a flags byte.
class Cursor
{
public:
    // Keeps the pointer without copying, so the stream's bytes must outlive the cursor.
    void add(const unsigned char *p, size_t n) { m_chunks.push_back({p, n}); }
    bool u8(unsigned *v)
    {
        unsigned char b;
        if (!raw(&b, 1))
            return false;
        *v = b;
        return true;
    }
    bool u16(unsigned *v)
    {
        unsigned char b[2];
        if (!raw(b, 2))
            return false;
        *v = rd16(b);
        return true;
    }
    bool u32(uint32_t *v)
    {
        unsigned char b[4];
        if (!raw(b, 4))
            return false;
        *v = rd32(b);
        return true;
    }
    bool skip(uint64_t n)
    {
        while (n > 0) {
            if (!settle())
                return false;
            size_t take = static_cast<size_t>(std::min<uint64_t>(n, m_chunks[m_ci].n - m_pos));
            m_pos += take;
            n -= take;
        }
        return true;
    }
    bool raw(unsigned char *out, size_t n)
    {
        while (n > 0) {
            if (!settle())
                return false;
            size_t take = std::min(n, m_chunks[m_ci].n - m_pos);
            std::memcpy(out, m_chunks[m_ci].p + m_pos, take);
            m_pos += take;
            out += take;
            n -= take;
        }
        return true;
    }
    // Appends cch characters to out.
    bool chars(size_t cch, bool high, std::vector<char16_t> &out)
    {
        while (cch > 0) {
            if (m_ci >= m_chunks.size())
                return false;
            size_t avail = m_chunks[m_ci].n - m_pos;
            // The record is used up in the middle of the string. The next one starts with its own
            // flags byte, which may change the width: ten characters can come as 6 single bytes,
            // then a flags byte of 1, then 4 characters of 2 bytes. settle() would cross this
            // border unnoticed, so it is tested here.
            if (avail == 0) {
                ++m_ci;
                m_pos = 0;
                unsigned flags;
                if (!u8(&flags))
                    return false;
                high = flags & 1;
                continue;
            }
            const unsigned char *p = m_chunks[m_ci].p + m_pos;
            if (high) {
                size_t k = std::min(cch, avail / 2);
                if (k == 0)
                    return false; // half a character before the record ends
                for (size_t i = 0; i < k; ++i)
                    out.push_back(static_cast<char16_t>(rd16(p + 2 * i)));
                m_pos += 2 * k;
                cch -= k;
            } else {
                size_t k = std::min(cch, avail);
                for (size_t i = 0; i < k; ++i)
                    out.push_back(static_cast<char16_t>(p[i]));
                m_pos += k;
                cch -= k;
            }
        }
        return true;
    }

private:
    // Moves past used-up and empty chunks. True means that at least one byte can be read at m_pos,
    // so the loops that call it always advance.
    bool settle()
    {
        while (m_ci < m_chunks.size() && m_pos >= m_chunks[m_ci].n) {
            ++m_ci;
            m_pos = 0;
        }
        return m_ci < m_chunks.size();
    }
    struct Chunk
    {
        const unsigned char *p;
        size_t n;
    };
    std::vector<Chunk> m_chunks;
    size_t m_ci = 0;
    size_t m_pos = 0;
};

} // namespace

// Reads one Workbook stream into book, driven by run(). The parse methods and storeCell() return
// false with error set; readString() also returns false but leaves the message to its caller.
struct WorkbookReader::Parser
{
    WorkbookReader &book;
    const unsigned char *data;
    size_t size;
    qint64 budget;      // bytes that may still be scanned: each sheet substream is read once in a sound file
    qint64 cellCount = 0;
    QString error;
    ReadError errorKind = ReadError::Damaged;

    struct Rec
    {
        uint16_t id = 0;
        const unsigned char *p = nullptr;
        size_t len = 0;
        size_t offset = 0;
    };

    // Three times the size plus a margin leaves room for a sound file: 100,000 bytes give a budget
    // of 365,536. Sheet offsets that lead to the same records again and again use it up, and
    // next() then stops.
    Parser(WorkbookReader &b, const unsigned char *d, size_t n)
        : book(b), data(d), size(n), budget(static_cast<qint64>(n) * 3 + 65536)
    {
    }

    // Keeps the first message, so a more general one from a caller does not cover the exact cause.
    // Returns false to fit into a return statement.
    bool damaged(const QString &what)
    {
        if (error.isEmpty())
            error = QStringLiteral("the workbook is damaged: %1").arg(what);
        return false;
    }

    // Reads the record at off; false at the end of the stream (ok stays true) or on damage (ok false).
    bool next(size_t &off, Rec &rec, bool &ok)
    {
        ok = true;
        if (off >= size)
            return false;
        // Subtracting from size, which is above off here, cannot wrap as adding to off could.
        if (size - off < 4) {
            ok = damaged(QStringLiteral("a record header is cut off at offset %1").arg(off));
            return false;
        }
        rec.id = rd16(data + off);
        rec.len = rd16(data + off + 2);
        rec.offset = off;
        if (size - off - 4 < rec.len) {
            ok = damaged(QStringLiteral("the record at offset %1 is cut off").arg(off));
            return false;
        }
        rec.p = data + off + 4;
        off += 4 + rec.len;
        budget -= static_cast<qint64>(4 + rec.len);
        if (budget < 0) {
            ok = damaged(QStringLiteral("its sheets overlap"));
            return false;
        }
        return true;
    }

    // A cursor over rec's data from `from` on and over the CONTINUE records that follow it.
    Cursor continued(const Rec &rec, size_t from, size_t &off)
    {
        Cursor c;
        if (from < rec.len)
            c.add(rec.p + from, rec.len - from);
        // Moves off past these records, so next() does not meet them again. Their bytes use up the
        // budget too, which next() tests on its following call.
        while (off + 4 <= size && rd16(data + off) == biff::Continue) {
            size_t len = rd16(data + off + 2);
            if (size - off - 4 < len)
                break; // the next call to next() reports the cut
            c.add(data + off + 4, len);
            off += 4 + len;
            budget -= static_cast<qint64>(4 + len);
        }
        return c;
    }

    // Reads an XLUnicodeString (countBytes 2) or ShortXLUnicodeString (countBytes 1), skipping rich-text runs
    // and phonetic data, into the string pool; returns its index.
    bool readString(Cursor &c, int countBytes, uint32_t *index)
    {
        // Order in the file: character count, flags, run count if bit 3 is set, phonetic size if
        // bit 2 is set, the characters, 4 bytes for each run, the phonetic data. Bit 0 means
        // 16-bit characters.
        unsigned cch = 0, flags = 0;
        if (!(countBytes == 1 ? c.u8(&cch) : c.u16(&cch)) || !c.u8(&flags))
            return false;
        unsigned runs = 0;
        uint32_t ext = 0;
        if ((flags & 0x08) && !c.u16(&runs))
            return false;
        if ((flags & 0x04) && !c.u32(&ext))
            return false;
        if (!c.chars(cch, flags & 1, book.m_pool))
            return false;
        if (!c.skip(4ull * runs) || !c.skip(ext))
            return false;
        // The starts are 32-bit offsets, so the pool has to stay within their range.
        if (book.m_pool.size() >= 0xFFFFFFF0u)
            return false;
        *index = static_cast<uint32_t>(book.m_strStart.size() - 1);
        // This entry is the end of the new string and the start of the next. After a failure the
        // pool may hold characters without an entry, so a caller that goes on has to cut it back,
        // as the FORMAT case does.
        book.m_strStart.push_back(static_cast<uint32_t>(book.m_pool.size()));
        return true;
    }

    // Judges by the first record. The text is empty for a BIFF8 BOF, but also for a record that is
    // no BOF or too short to tell; parseGlobals() refuses those itself.
    QString versionError(const Rec &rec)
    {
        if (rec.id == biff::Bof2 || rec.id == biff::Bof3 || rec.id == biff::Bof4)
            return QStringLiteral("the workbook is in an Excel 2.x-4.0 format; only Excel 97-2003 (BIFF8) "
                                  "workbooks can be read");
        if (rec.id == biff::Bof && rec.len >= 2 && rd16(rec.p) == biff::BiffVersion5)
            return QStringLiteral("the workbook is in the Excel 5.0/95 format (BIFF5); only Excel 97-2003 (BIFF8) "
                                  "workbooks can be read");
        if (rec.id == biff::Bof && rec.len >= 4 && rd16(rec.p) != biff::BiffVersion8)
            return QStringLiteral("the workbook has an unknown BIFF version 0x%1").arg(rd16(rec.p), 4, 16, QLatin1Char('0'));
        return QString();
    }

    struct SheetRef
    {
        QString name;
        uint32_t offset;
    };

    // Reads up to the first EOF record. refs gets the worksheets in file order, xfFormats the
    // number formats of the XF records in the order by which cells refer to them, and formats
    // whether a format code defined in the file is a date format.
    bool parseGlobals(std::vector<SheetRef> &refs, std::vector<unsigned> &xfFormats, QHash<unsigned, bool> &formats)
    {
        size_t off = 0;
        Rec rec;
        bool ok;
        if (!next(off, rec, ok))
            return ok ? damaged(QStringLiteral("the Workbook stream is empty")) : false;
        QString v = versionError(rec);
        if (!v.isEmpty()) {
            error = v;
            // The text is not empty here, so a record other than BOF is one of the three older
            // kinds.
            const bool older = rec.id != biff::Bof || (rec.len >= 2 && rd16(rec.p) == biff::BiffVersion5);
            errorKind = older ? ReadError::OldFormat : ReadError::Damaged;
            return false;
        }
        if (rec.id != biff::Bof || rec.len < 4) {
            errorKind = ReadError::NotWorkbook;
            error = QStringLiteral("the Workbook stream does not start with a BIFF8 BOF record; this is not an "
                                   "Excel 97-2003 workbook");
            return false;
        }
        if (rd16(rec.p + 2) != biff::BofGlobals)
            return damaged(QStringLiteral("the Workbook stream does not start with the workbook globals"));
        bool haveSst = false;
        while (true) {
            if (!next(off, rec, ok))
                return ok ? damaged(QStringLiteral("the workbook globals have no EOF record")) : false;
            switch (rec.id) {
            case biff::Eof:
                return true;
            // What follows this record is encrypted, so reading stops before it could be mistaken
            // for damage.
            case biff::FilePass:
                error = QStringLiteral("the workbook is encrypted (protected by a password); it cannot be read");
                errorKind = ReadError::Encrypted;
                return false;
            case biff::Date1904:
                if (rec.len >= 2)
                    book.m_date1904 = rd16(rec.p) == 1;
                break;
            case biff::Format:
                if (rec.len >= 2) {
                    Cursor c;
                    c.add(rec.p + 2, rec.len - 2);
                    // The string goes through the pool just to be decoded and is then taken out
                    // again. LABELSST cells use their number directly as pool index, so a format
                    // code or sheet name left in front of the shared strings would shift them.
                    const size_t mark = book.m_pool.size();
                    uint32_t idx;
                    if (readString(c, 2, &idx)) {
                        std::u16string f(book.m_pool.begin() + book.m_strStart[idx], book.m_pool.end());
                        formats.insert(rd16(rec.p), isDateFormatCode(QStringView(f.data(), qsizetype(f.size()))));
                        book.m_pool.resize(mark);
                        book.m_strStart.pop_back();
                    } else {
                        // No start entry was added on failure, so only the characters are removed.
                        // The format is passed over and the workbook is still read.
                        book.m_pool.resize(mark);
                    }
                }
                break;
            case biff::Xf:
                // Cells hold a 16-bit index into this list, so an entry past 65,536 could not be
                // referred to.
                if (rec.len >= 4 && xfFormats.size() < 65536)
                    xfFormats.push_back(rd16(rec.p + 2));
                break;
            case biff::BoundSheet8:
                if (rec.len >= 8) {
                    if (refs.size() >= 65535)
                        return damaged(QStringLiteral("it claims too many sheets"));
                    // Byte 4, the visibility, is not looked at, so hidden sheets are read as well.
                    // Type 0 is a worksheet; charts and macro sheets do not get into refs.
                    const uint32_t pos = rd32(rec.p);
                    const unsigned type = rec.p[5];
                    Cursor c;
                    c.add(rec.p + 6, rec.len - 6);
                    const size_t mark = book.m_pool.size();
                    uint32_t idx;
                    if (!readString(c, 1, &idx))
                        return damaged(QStringLiteral("a sheet name is cut off"));
                    QString name = book.stringAt(idx);
                    book.m_pool.resize(mark);
                    book.m_strStart.pop_back();
                    if (type == 0)
                        refs.push_back({name, pos});
                }
                break;
            case biff::Sst:
                // A second table would add its strings behind the first, where the numbers in the
                // cells do not point, so it is passed over.
                if (!haveSst) {
                    haveSst = true;
                    if (!parseSst(rec, off))
                        return false;
                }
                break;
            default:
                break;
            }
        }
    }

    // Number of shared strings read. They come first in the pool, LABEL and formula texts after
    // them. It stays 0 without a table, and a LABELSST cell is then reported as damage.
    uint32_t sstCount = 0;

    bool parseSst(const Rec &rec, size_t &off)
    {
        if (rec.len < 8)
            return damaged(QStringLiteral("the shared string table is cut off"));
        const uint32_t unique = rd32(rec.p + 4);
        Cursor c = continued(rec, 8, off);
        // Never trust the count for memory: each string takes at least 3 bytes of the file.
        book.m_strStart.reserve(book.m_strStart.size() + std::min<size_t>(unique, size / 3));
        for (uint32_t i = 0; i < unique; ++i) {
            uint32_t idx;
            if (!readString(c, 2, &idx))
                return damaged(QStringLiteral("the shared string table is cut off at string %1 of %2").arg(i).arg(unique));
            sstCount = i + 1;
        }
        return true;
    }

    // Packs the zero-based row and column into one number that sorts by row, then column: row 2,
    // column 3 gives 2 * 256 + 3 = 515. The column has to fit into the low 8 bits, so its test
    // comes first. cellCount runs on over the sheets of the workbook and counts repeated positions
    // too.
    bool storeCell(Sheet &s, unsigned row, unsigned col, unsigned xf, Sheet::Stored st)
    {
        if (col >= static_cast<unsigned>(MaxColumns))
            return damaged(QStringLiteral("sheet \"%1\" has a cell beyond column %2").arg(s.m_name).arg(MaxColumns));
        if (++cellCount > MaxCells)
            return damaged(QStringLiteral("it holds more than %1 cells").arg(MaxCells));
        st.pos = (static_cast<uint32_t>(row) << 8) | col;
        st.xf = static_cast<uint16_t>(xf);
        s.m_cells.push_back(st);
        return true;
    }

    static Sheet::Stored number(double v)
    {
        Sheet::Stored st{};
        st.kind = KNumber;
        st.number = v;
        return st;
    }

    bool parseSheet(Sheet &s, uint32_t start)
    {
        size_t off = start;
        Rec rec;
        bool ok;
        if (start >= size || !next(off, rec, ok) || rec.id != biff::Bof || rec.len < 4
            || rd16(rec.p) != biff::BiffVersion8)
            return damaged(QStringLiteral("the sheet \"%1\" does not start where the workbook says").arg(s.m_name));
        // Counts the open substreams: a BOF adds one, an EOF takes one away, and at 0 the sheet
        // itself has ended.
        int depth = 1;
        long pendingString = -1; // index in s.m_cells of a FORMULA whose text result follows in a STRING record
        while (true) {
            if (!next(off, rec, ok))
                return ok ? damaged(QStringLiteral("the sheet \"%1\" has no EOF record").arg(s.m_name)) : false;
            if (rec.id == biff::Bof) {
                ++depth; // an embedded chart; its records are not cells of this sheet
                if (depth > 64)
                    return damaged(QStringLiteral("substreams nest too deep"));
                continue;
            }
            if (rec.id == biff::Eof) {
                if (--depth == 0)
                    break;
                continue;
            }
            if (depth > 1)
                continue;
            const unsigned char *p = rec.p;
            const size_t n = rec.len;
            switch (rec.id) {
            // The records for a single cell open alike: row at byte 0, column at 2, XF index at 4,
            // content from 6. Storing another cell ends the wait for a STRING record.
            case biff::Number:
                if (n < 14)
                    return damaged(QStringLiteral("a NUMBER record is too short"));
                pendingString = -1;
                if (!storeCell(s, rd16(p), rd16(p + 2), rd16(p + 4), number(biff::rdDouble(p + 6))))
                    return false;
                break;
            case biff::Rk:
                if (n < 10)
                    return damaged(QStringLiteral("an RK record is too short"));
                pendingString = -1;
                if (!storeCell(s, rd16(p), rd16(p + 2), rd16(p + 4), number(biff::rkValue(rd32(p + 6)))))
                    return false;
                break;
            case biff::MulRk: {
                if (n < 6)
                    return damaged(QStringLiteral("a MULRK record is too short"));
                pendingString = -1;
                const unsigned row = rd16(p), first = rd16(p + 2);
                // After the row and first column come 6 bytes a cell (XF index and RK value), then
                // the last column in 2 bytes, which is not read. The count follows from the
                // length: 24 bytes give (24 - 6) / 6 = 3 cells, at offsets 4, 10 and 16.
                const size_t count = (n - 6) / 6;
                for (size_t i = 0; i < count; ++i) {
                    const unsigned char *q = p + 4 + 6 * i;
                    if (!storeCell(s, row, first + static_cast<unsigned>(i), rd16(q), number(biff::rkValue(rd32(q + 2)))))
                        return false;
                }
                break;
            }
            case biff::LabelSst: {
                if (n < 10)
                    return damaged(QStringLiteral("a LABELSST record is too short"));
                pendingString = -1;
                const uint32_t isst = rd32(p + 6);
                // The number serves as pool index unchanged. Without this test it could reach a
                // LABEL text behind the table or run past the last string.
                if (isst >= sstCount)
                    return damaged(QStringLiteral("a cell refers to shared string %1 of %2").arg(isst).arg(sstCount));
                Sheet::Stored st{};
                st.kind = KText;
                st.string = isst;
                if (!storeCell(s, rd16(p), rd16(p + 2), rd16(p + 4), st))
                    return false;
                break;
            }
            case biff::Label:
            case biff::RString: {
                if (n < 6)
                    return damaged(QStringLiteral("a LABEL record is too short"));
                pendingString = -1;
                Cursor c = continued(rec, 6, off);
                Sheet::Stored st{};
                st.kind = KText;
                if (!readString(c, 2, &st.string))
                    return damaged(QStringLiteral("a LABEL record is cut off"));
                if (!storeCell(s, rd16(p), rd16(p + 2), rd16(p + 4), st))
                    return false;
                break;
            }
            case biff::BoolErr: {
                if (n < 8)
                    return damaged(QStringLiteral("a BOOLERR record is too short"));
                pendingString = -1;
                Sheet::Stored st{};
                // Byte 7 tells an error code from a truth value; byte 6 holds either.
                st.kind = p[7] ? KError : KBool;
                st.small = p[6];
                if (!storeCell(s, rd16(p), rd16(p + 2), rd16(p + 4), st))
                    return false;
                break;
            }
            case biff::Formula: {
                if (n < 20)
                    return damaged(QStringLiteral("a FORMULA record is too short"));
                pendingString = -1;
                Sheet::Stored st{};
                // Bytes 6 to 13 hold the result as a double. Top bits of 0xFFFF would make it a
                // NaN, and the format uses them to mark a result that is not a number: byte 6 then
                // gives its kind and byte 8 the truth value or error code.
                if (rd16(p + 12) == 0xFFFF) {
                    switch (p[6]) {
                    case 0:
                        st.kind = KEmptyText; // until its STRING record comes
                        // The cell is stored further down, so the present size is the index it
                        // will get. That index stays right because sorting waits for the end of
                        // the sheet.
                        pendingString = static_cast<long>(s.m_cells.size());
                        break;
                    case 1:
                        st.kind = KBool;
                        st.small = p[8];
                        break;
                    case 2:
                        st.kind = KError;
                        st.small = p[8];
                        break;
                    default:
                        st.kind = KEmptyText;
                        break;
                    }
                } else {
                    st = number(biff::rdDouble(p + 6));
                }
                if (!storeCell(s, rd16(p), rd16(p + 2), rd16(p + 4), st)) {
                    return false;
                }
                break;
            }
            case biff::String: {
                // Taken before the test, so that the CONTINUE records are passed over even when no
                // formula waits for the text.
                Cursor c = continued(rec, 0, off);
                if (pendingString < 0)
                    break;
                uint32_t idx;
                if (!readString(c, 2, &idx))
                    return damaged(QStringLiteral("a STRING record is cut off"));
                s.m_cells[static_cast<size_t>(pendingString)].kind = KText;
                s.m_cells[static_cast<size_t>(pendingString)].string = idx;
                pendingString = -1;
                break;
            }
            // Blank cells are not stored: they read the same as a position without a record, and
            // formatting alone does not widen the used range.
            case biff::Blank:
            case biff::MulBlank:
                pendingString = -1;
                break;
            default:
                break; // SHRFMLA, ARRAY, TABLE and the rest: a pending STRING may still follow
            }
        }
        // One value per position, the last record of a position winning, then the used range.
        const auto byPos = [](const Sheet::Stored &a, const Sheet::Stored &b) { return a.pos < b.pos; };
        // The sort has to be stable: records of one position keep their file order, so the loop
        // below can let the last one win.
        if (!std::is_sorted(s.m_cells.begin(), s.m_cells.end(), byPos))
            std::stable_sort(s.m_cells.begin(), s.m_cells.end(), byPos);
        // w is the number of cells kept. Positions 5, 7, 7, 9 become 5, 7, 9: the second 7
        // overwrites the first at index 1, and 9 goes to index 2.
        size_t w = 0;
        for (size_t i = 0; i < s.m_cells.size(); ++i) {
            if (w > 0 && s.m_cells[w - 1].pos == s.m_cells[i].pos)
                s.m_cells[w - 1] = s.m_cells[i];
            else
                s.m_cells[w++] = s.m_cells[i];
        }
        s.m_cells.resize(w);
        s.m_cells.shrink_to_fit();
        unsigned maxRow = 0, maxCol = 0;
        for (const Sheet::Stored &st : s.m_cells) {
            // Empty texts stay in the list but do not count for the used range. A pooled string is
            // empty when its start equals the next start.
            if (st.kind == KEmptyText)
                continue;
            if (st.kind == KText && book.m_strStart[st.string] == book.m_strStart[st.string + 1])
                continue;
            maxRow = std::max(maxRow, st.pos >> 8);
            maxCol = std::max(maxCol, st.pos & 0xFF);
        }
        // Counted from row 1 and column 1: a single cell at position 515 gives 3 rows and 4
        // columns. A sheet without values gives 1 and 1, the same as one with a value in A1 alone,
        // so the size does not tell an empty sheet.
        s.m_rows = static_cast<int>(maxRow) + 1;
        s.m_columns = static_cast<int>(maxCol) + 1;
        return true;
    }

    // The globals come first because they give the sheets' offsets and the shared strings. A fault
    // in one sheet refuses the whole workbook.
    bool run()
    {
        std::vector<SheetRef> refs;
        std::vector<unsigned> xfFormats;
        QHash<unsigned, bool> formats;
        if (!parseGlobals(refs, xfFormats, formats))
            return false;
        book.m_xfIsDate.resize(xfFormats.size());
        for (size_t i = 0; i < xfFormats.size(); ++i) {
            auto it = formats.constFind(xfFormats[i]);
            // A format code defined in the file takes precedence over the built-in meaning of its
            // number.
            book.m_xfIsDate[i] = it != formats.constEnd() ? *it : isBuiltInDateFormat(xfFormats[i]);
        }
        for (const SheetRef &ref : refs) {
            auto s = std::make_unique<Sheet>();
            // The sheet goes back to the reader for its strings and date formats, so it is usable
            // only while that reader lives and holds this workbook.
            s->m_book = &book;
            s->m_name = ref.name;
            if (!parseSheet(*s, ref.offset))
                return false;
            book.m_sheets.push_back(std::move(s));
        }
        return true;
    }
};

WorkbookReader::WorkbookReader() { clear(); }
WorkbookReader::~WorkbookReader() = default;

void WorkbookReader::clear()
{
    m_error.clear();
    m_readError = ReadError::None;
    m_sheets.clear();
    m_date1904 = false;
    m_xfIsDate.clear();
    m_pool.clear();
    m_pool.shrink_to_fit();
    // n strings have n + 1 starts, so an empty pool has the one start 0; readString() and
    // stringAt() count on it.
    m_strStart.assign(1, 0);
}

// Drops the sheets and texts read so far, so a refused workbook shows no part of its content. The
// date settings may stay, as no sheet is left to use them.
bool WorkbookReader::fail(ReadError kind, const QString &text)
{
    m_sheets.clear();
    m_pool.clear();
    m_pool.shrink_to_fit();
    m_strStart.assign(1, 0);
    m_error = text;
    m_readError = kind;
    return false;
}

QString WorkbookReader::stringAt(uint32_t index) const
{
    // Texts "ab" and "c" have the starts 0, 2 and 3, so index 1 gives the characters from 2 up to
    // 3. The last start is an end only, hence the + 1.
    if (index + 1 >= m_strStart.size())
        return QString();
    const uint32_t a = m_strStart[index], b = m_strStart[index + 1];
    return QString(reinterpret_cast<const QChar *>(m_pool.data() + a), static_cast<qsizetype>(b - a));
}

// False means refused, with the reason kept in the reader. When libgsf cannot be loaded, the
// AppError thrown in extractStream() passes through to the caller instead.
bool WorkbookReader::open(const QString &path)
{
    clear();
    QFile f(path);
    if (!QFileInfo::exists(path))
        return fail(ReadError::Missing, QStringLiteral("%1 does not exist").arg(path));
    if (QFileInfo(path).isDir())
        return fail(ReadError::Folder, QStringLiteral("%1 is a folder, not a workbook").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        return fail(ReadError::CannotOpen, QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
    if (f.size() > MaxInputBytes)
        return fail(ReadError::TooLarge, QStringLiteral("%1 is too large for an exchange workbook").arg(path));
    QByteArray bytes;
    try {
        bytes = f.readAll();
    } catch (const std::bad_alloc &) {
        return fail(ReadError::OutOfMemory, QStringLiteral("not enough memory to read %1").arg(path));
    }
    // readAll() reports a failed read only through error(); without this test a partly read file
    // could pass for a damaged workbook.
    if (f.error() != QFileDevice::NoError)
        return fail(ReadError::CannotOpen, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    f.close();
    QByteArray stream;
    if (!extractStream(bytes, &stream))
        return false;
    bytes = QByteArray(); // only the Workbook stream is needed from here on
    return openWorkbookStream(stream);
}

bool WorkbookReader::openData(const QByteArray &fileBytes)
{
    clear();
    QByteArray stream;
    if (!extractStream(fileBytes, &stream))
        return false;
    return openWorkbookStream(stream);
}

// Copies the Workbook stream of the compound file into out. The libgsf objects are counted by
// hand, so an exit added here has to release those still held: input, ole or stream.
bool WorkbookReader::extractStream(const QByteArray &fileBytes, QByteArray *out)
{
    // Tested before libgsf() is called, so a file of another kind is refused without loading the
    // library.
    if (fileBytes.size() < 512 || std::memcmp(fileBytes.constData(), kOleSignature, 8) != 0)
        return fail(ReadError::NotWorkbook, QStringLiteral("the file is not an Excel 97-2003 workbook (it is not an OLE2 compound file)"));
    if (fileBytes.size() > MaxInputBytes)
        return fail(ReadError::TooLarge, QStringLiteral("the file is too large for an exchange workbook"));

    const LibGsf &gsf = libgsf();
    // FALSE leaves the ownership of the bytes with fileBytes, which has to outlive the objects
    // made from it.
    GsfInput *input = gsf.gsf_input_memory_new(reinterpret_cast<const guint8 *>(fileBytes.constData()),
                                           fileBytes.size(), FALSE);
    if (!input)
        return fail(ReadError::Damaged, QStringLiteral("the file cannot be read"));
    GError *err = nullptr;
    GsfInfile *ole = gsf.gsf_infile_msole_new(input, &err);
    // The compound file takes its own reference to the input, so this one can go whether or not
    // opening worked.
    gsf.g_object_unref(input);
    if (!ole) {
        QString why = err ? QString::fromUtf8(err->message) : QString();
        if (err)
            gsf.g_error_free(err);
        return fail(ReadError::Damaged, QStringLiteral("the compound file is damaged (%1)").arg(why));
    }
    if (err)
        gsf.g_error_free(err);

    GsfInput *stream = nullptr;
    bool biff5 = false;
    const int children = std::min(gsf.gsf_infile_num_children(ole), 4096);
    for (int i = 0; i < children && !stream; ++i) {
        const char *name = gsf.gsf_infile_name_by_index(ole, i);
        if (!name)
            continue;
        const QString n = QString::fromUtf8(name);
        // The search ends at the Workbook stream. A Book stream counts as the older format only
        // when no Workbook stream is found.
        if (n.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0)
            stream = gsf.gsf_infile_child_by_index(ole, i);
        else if (n.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)
            biff5 = true;
    }
    gsf.g_object_unref(ole);
    if (!stream) {
        if (biff5)
            return fail(ReadError::OldFormat, QStringLiteral("the workbook is in the Excel 5.0/95 format (BIFF5); only Excel 97-2003 "
                                       "(BIFF8) workbooks can be read"));
        return fail(ReadError::NotWorkbook, QStringLiteral("the file holds no Excel workbook (no Workbook stream)"));
    }
    const gsf_off_t streamSize = gsf.gsf_input_size(stream);
    // A stream cannot be longer than the file around it, so a larger claim is refused before
    // memory is taken for it.
    if (streamSize < 0 || streamSize > fileBytes.size()) {
        gsf.g_object_unref(stream);
        return fail(ReadError::Damaged, QStringLiteral("the compound file is damaged (the Workbook stream claims %1 bytes)").arg(streamSize));
    }
    QByteArray wb;
    try {
        wb.resize(static_cast<qsizetype>(streamSize));
    } catch (const std::bad_alloc &) {
        gsf.g_object_unref(stream);
        return fail(ReadError::OutOfMemory, QStringLiteral("not enough memory to read the workbook"));
    }
    gsf_off_t done = 0;
    while (done < streamSize) {
        // A stream of 150,000 bytes is read as 65,536, 65,536 and 18,928. An empty one skips the
        // loop, and the parser reports it.
        const size_t take = static_cast<size_t>(std::min<gsf_off_t>(streamSize - done, 65536));
        if (!gsf.gsf_input_read(stream, take, reinterpret_cast<guint8 *>(wb.data()) + done)) {
            gsf.g_object_unref(stream);
            return fail(ReadError::Damaged, QStringLiteral("the compound file is damaged (the Workbook stream cannot be read)"));
        }
        done += static_cast<gsf_off_t>(take);
    }
    gsf.g_object_unref(stream);
    *out = wb;
    return true;
}

// Cells and texts are copied out of the stream, so the caller may drop it once this returns.
bool WorkbookReader::openWorkbookStream(const QByteArray &stream)
{
    clear();
    if (stream.size() > MaxInputBytes)
        return fail(ReadError::TooLarge, QStringLiteral("the workbook is too large for an exchange workbook"));
    try {
        Parser p(*this, reinterpret_cast<const unsigned char *>(stream.constData()), static_cast<size_t>(stream.size()));
        if (!p.run())
            return fail(p.errorKind, p.error.isEmpty() ? QStringLiteral("the workbook is damaged") : p.error);
    } catch (const std::bad_alloc &) {
        return fail(ReadError::OutOfMemory, QStringLiteral("not enough memory to read the workbook"));
    }
    return true;
}

QStringList WorkbookReader::sheetNames() const
{
    QStringList names;
    for (const auto &s : m_sheets)
        names << s->m_name;
    return names;
}

// Gives the first sheet of that name in file order, ignoring case, or null when there is none.
const WorkbookReader::Sheet *WorkbookReader::sheet(const QString &name) const
{
    for (const auto &s : m_sheets)
        if (s->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

// index counts from 0, unlike the rows and columns of cell(); outside the range the result is
// null.
const WorkbookReader::Sheet *WorkbookReader::sheetAt(int index) const
{
    return index >= 0 && index < sheetCount() ? m_sheets[static_cast<size_t>(index)].get() : nullptr;
}

// Rows and columns count from 1, and a position out of range or without a value gives an empty
// Cell. Row 3, column 4 becomes 2 * 256 + 3 = 515, the number storeCell() made.
Cell WorkbookReader::Sheet::cell(int row, int column) const
{
    if (row < 1 || row > MaxRowsPerSheet || column < 1 || column > MaxColumns)
        return Cell();
    const uint32_t pos = (static_cast<uint32_t>(row - 1) << 8) | static_cast<uint32_t>(column - 1);
    // The binary search needs the order and the single value per position that parseSheet()
    // leaves.
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), pos,
                               [](const Stored &s, uint32_t p) { return s.pos < p; });
    if (it == m_cells.end() || it->pos != pos)
        return Cell();
    switch (it->kind) {
    case KText:
        return Cell::fromText(m_book->stringAt(it->string));
    case KNumber: {
        // A date is stored as a number, and the cell's format alone tells them apart. A number
        // that fromSerial() does not accept, or whose XF index is not in the list, comes out as a
        // plain number.
        if (it->xf < m_book->m_xfIsDate.size() && m_book->m_xfIsDate[it->xf]) {
            QDate d;
            QTime t;
            if (fromSerial(it->number, m_book->m_date1904, &d, &t))
                return Cell::fromDate(d, t);
        }
        return Cell::fromNumber(it->number);
    }
    case KBool:
        return Cell::fromText(it->small ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    case KError:
        return Cell::fromText(errorText(it->small));
    default:
        return Cell();
    }
}

} // namespace xls
