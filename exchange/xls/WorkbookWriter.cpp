/*
 * Encodes rows of cells into BIFF8 records as they arrive and writes them out as one compound file
 * at the end. Each row goes straight into the byte buffer of the sheet begun last, while its texts
 * go into one string table shared by all sheets, so a text cell holds just an index. Finishing
 * computes the size of every part first, because the sheet offsets stand near the front of the
 * stream, then writes the parts through libgsf into a temporary file that replaces the target.
 * Sheets are begun before their rows are added, and finishing ends the writer's use. Errors leave
 * as std::runtime_error.
 */
#include "exchange/xls/WorkbookWriter.h"

#include "exchange/xls/Biff.h"
#include "exchange/xls/LibGsf.h"
#include "platform/AppError.h"
#include "platform/SavedFile.h"

#include <QFile>
#include <QFileInfo>


#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace xls {

using biff::Bytes;

namespace {

[[noreturn]] void fail(const QString &text) { throw std::runtime_error(text.toStdString()); }

// XF indexes: 0-14 the built-in style XFs, 15 the default cell XF, then ours.
constexpr unsigned XfDefault = 15;
// These numbers are positions: they must match the order of the xf() calls in globals(), where the
// record written 17th gets index 16.
constexpr unsigned XfDate = 16;
constexpr unsigned XfDateTime = 17;
constexpr unsigned XfWrap = 18;
// Formats from 164 up are the user-defined ones in BIFF; globals() writes a FORMAT record for each
// of these two ids.
constexpr unsigned FmtDate = 164;
constexpr unsigned FmtDateTime = 165;
// A compound file keeps streams below 4,096 bytes in its mini stream; writeStream() pads up to
// this size so that the workbook lies in ordinary sectors.
constexpr size_t MinWorkbookStream = 4096;

// Append-only byte store in 1 MiB chunks: no reallocation copies of big buffers, and an entry that is put with
// putContiguous never crosses a chunk, so it can be read back in place.
class ChunkBuffer
{
public:
    // Must stay 2^20: positions are packed with a shift of 20 and unpacked with ChunkSize - 1 as
    // the mask.
    static constexpr size_t ChunkSize = 1u << 20;

    // Splits the data wherever a chunk ends, so what is appended here can only be read back in
    // sequence, through forEachPiece(). A chunk is opened only while bytes remain, so n == 0
    // allocates nothing.
    void append(const void *data, size_t n)
    {
        const char *p = static_cast<const char *>(data);
        while (n > 0) {
            if (m_chunks.empty() || m_used == ChunkSize)
                newChunk();
            size_t take = std::min(n, ChunkSize - m_used);
            std::memcpy(m_chunks.back().get() + m_used, p, take);
            m_used += take;
            m_size += take;
            p += take;
            n -= take;
        }
    }
    // Returns the position (chunk << 20 | offset) of an entry of at most ChunkSize bytes kept in one chunk.
    uint32_t putContiguous(const void *data, size_t n)
    {
        // An entry that does not fit leaves the rest of the chunk unused; m_fill later tells
        // forEachPiece() where the real data ended.
        if (m_chunks.empty() || ChunkSize - m_used < n)
            newChunk();
        // For example, offset 5 in the third chunk gives 2 << 20 | 5 = 2,097,157.
        uint32_t pos = static_cast<uint32_t>(((m_chunks.size() - 1) << 20) | m_used);
        std::memcpy(m_chunks.back().get() + m_used, data, n);
        m_used += n;
        m_size += n;
        return pos;
    }
    // The pointer stays valid as the buffer grows: a new chunk may move the vector's pointers but
    // not the chunks they point to.
    const unsigned char *at(uint32_t pos) const
    {
        return reinterpret_cast<const unsigned char *>(m_chunks[pos >> 20].get()) + (pos & (ChunkSize - 1));
    }
    size_t size() const { return m_size; }
    template <typename F> void forEachPiece(F f) const
    {
        for (size_t i = 0; i < m_chunks.size(); ++i)
            f(m_chunks[i].get(), i + 1 == m_chunks.size() ? m_used : m_fill[i]);
    }

private:
    // The limit of 4,095 chunks keeps the chunk index within the upper 12 bits of a 32-bit
    // position.
    void newChunk()
    {
        if (!m_chunks.empty())
            m_fill.push_back(m_used);
        if (m_chunks.size() >= 4095)
            fail(QStringLiteral("the workbook is too large"));
        m_chunks.emplace_back(new char[ChunkSize]);
        m_used = 0;
    }
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<size_t> m_fill; // bytes used in each full chunk
    // Bytes used in the last chunk, the only one still being filled.
    size_t m_used = 0;
    // Bytes stored in all chunks, without the unused ends that putContiguous() leaves.
    size_t m_size = 0;
};

// The shared string table: unique strings in their unsplit SST form (cch, flags, characters), found again by an
// open-addressing hash table of indexes.
class StringTable
{
public:
    // Returns the index of the string, adding it when it is new. Indexes follow the order of first
    // use, which is also the order in which layoutSst() writes the strings, so they can go into
    // LABELSST records at once.
    uint32_t intern(const QString &s)
    {
        const uint32_t h = hashOf(reinterpret_cast<const char16_t *>(s.utf16()), s.size());
        // Keeps the table at most half full, so the probe below always meets a free slot and ends.
        // With 1,024 slots, the 513th string makes it grow to 2,048. The first call also creates
        // the table here.
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            uint32_t slot = m_slots[i];
            // 0 marks a free slot, which is why slots hold the index plus one.
            if (slot == 0) {
                uint32_t index = add(s, h);
                m_slots[i] = index + 1;
                return index;
            }
            // The stored hash rules out nearly all other strings without touching the pool;
            // equals() settles real collisions.
            if (m_hashes[slot - 1] == h && equals(slot - 1, s))
                return slot - 1;
        }
    }
    uint32_t count() const { return m_count; }
    // The entry of string i: cch, flags (0 = one byte per character, 1 = UTF-16), then the characters.
    const unsigned char *entry(uint32_t i) const { return m_pool.at(m_pos[i]); }

private:
    // FNV-1a taken over UTF-16 units instead of bytes, with the length mixed in at the end.
    static uint32_t hashOf(const char16_t *p, qsizetype n)
    {
        uint32_t h = 2166136261u;
        for (qsizetype i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 16777619u;
        }
        return h ^ static_cast<uint32_t>(n);
    }
    // Stores the string in the narrowest form that holds it: "AB" becomes 02 00 00 41 42, while a
    // single U+5B8B becomes 01 00 01 8B 5B. The count has two bytes, so the length must not exceed
    // 65,535.
    uint32_t add(const QString &s, uint32_t h)
    {
        const qsizetype n = s.size();
        bool wide = false;
        for (QChar c : s)
            if (c.unicode() > 0xFF) {
                wide = true;
                break;
            }
        std::string e;
        e.reserve(3 + static_cast<size_t>(n) * (wide ? 2 : 1));
        e.push_back(static_cast<char>(n & 0xFF));
        e.push_back(static_cast<char>((n >> 8) & 0xFF));
        e.push_back(wide ? 1 : 0);
        for (QChar c : s) {
            e.push_back(static_cast<char>(c.unicode() & 0xFF));
            if (wide)
                e.push_back(static_cast<char>(c.unicode() >> 8));
        }
        m_pos.push_back(m_pool.putContiguous(e.data(), e.size()));
        m_hashes.push_back(h);
        return m_count++;
    }
    // Compares unit by unit against either form. A one-byte entry cannot match a string with a
    // character above 0xFF, since its units never exceed that.
    bool equals(uint32_t i, const QString &s) const
    {
        const unsigned char *e = entry(i);
        if (biff::rd16(e) != s.size())
            return false;
        const bool wide = e[2] & 1;
        const unsigned char *p = e + 3;
        for (qsizetype k = 0; k < s.size(); ++k) {
            unsigned ch = wide ? biff::rd16(p + 2 * k) : p[k];
            if (ch != s[k].unicode())
                return false;
        }
        return true;
    }
    // Doubles the table and places every index anew from its saved hash, without reading the
    // strings. No comparison is needed because the entries are already unique. The size stays a
    // power of two, as the masks require.
    void grow()
    {
        std::vector<uint32_t> table(m_slots.empty() ? 1024 : m_slots.size() * 2, 0);
        size_t mask = table.size() - 1;
        for (uint32_t idx = 0; idx < m_count; ++idx) {
            size_t i = m_hashes[idx] & mask;
            while (table[i] != 0)
                i = (i + 1) & mask;
            table[i] = idx + 1;
        }
        m_slots.swap(table);
    }

    ChunkBuffer m_pool;
    // m_pos and m_hashes run in parallel, one element per string index; m_slots is the hash table
    // that points into them.
    std::vector<uint32_t> m_pos;
    std::vector<uint32_t> m_hashes;
    std::vector<uint32_t> m_slots;
    uint32_t m_count = 0;
};

// A sheet being built. The buffer holds finished cell records. rows counts every added row, empty
// ones too, while the first and last values are 0-based, cover only cells that were written, and
// stay -1 until there is one.
struct Sheet
{
    QString name;
    ChunkBuffer cells;
    int rows = 0;
    int firstRow = -1, lastRow = -1, firstCol = -1, lastCol = -1;
};

// Writes id, length and data as one record. It does no splitting into CONTINUE records, so the
// data must fit into a single record.
void record(Bytes &b, uint16_t id, const Bytes &data)
{
    b.u16(id);
    b.u16(static_cast<unsigned>(data.size()));
    b.raw(data.s.data(), data.size());
}

// One character above 0xFF makes the whole string two bytes per character. With shortCount the
// length gets a single byte, so such a string may have at most 255 characters.
void putXLUnicodeString(Bytes &b, const QString &s, bool shortCount)
{
    bool wide = false;
    for (QChar c : s)
        wide = wide || c.unicode() > 0xFF;
    if (shortCount)
        b.u8(static_cast<unsigned>(s.size()));
    else
        b.u16(static_cast<unsigned>(s.size()));
    b.u8(wide ? 1 : 0);
    for (QChar c : s) {
        if (wide)
            b.u16(c.unicode());
        else
            b.u8(c.unicode());
    }
}

// Tries to pack a number into the 4-byte RK form, whose bit 1 means "integer" and bit 0 "divided
// by 100". So 5 becomes 5 << 2 | 2 = 22 and 0.1 becomes 10 << 2 | 3 = 43. On false, *rk is left
// alone and addRow() writes a full NUMBER record.
bool encodeRk(double v, uint32_t *rk)
{
    // The integer form has no negative zero and would drop the sign.
    if (v == 0 && std::signbit(v))
        return false;
    // The bounds are those of a signed 30-bit integer, the room left beside the two flag bits.
    if (v == std::floor(v) && v >= -536870912.0 && v <= 536870911.0) {
        *rk = (static_cast<uint32_t>(static_cast<int32_t>(v)) << 2) | 2u;
        return true;
    }
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // An RK can also hold the top 30 bits of a double. That is exact only if the lower 34 bits are
    // zero, which leaves both flag bits zero as well: 0.5 becomes 0x3FE00000.
    if ((bits & 0x3FFFFFFFFull) == 0) {
        *rk = static_cast<uint32_t>(bits >> 32);
        return true;
    }
    double h = v * 100.0;
    if (std::isfinite(h) && h == std::floor(h) && h >= -536870912.0 && h <= 536870911.0) {
        uint32_t cand = (static_cast<uint32_t>(static_cast<int32_t>(h)) << 2) | 3u;
        // Multiplying by 100 can round, so the form is taken only if decoding gives back exactly
        // the same double.
        if (biff::rkValue(cand) == v) {
            *rk = cand;
            return true;
        }
    }
    return false;
}

// Where the gsf Workbook stream goes; every write is checked.
class StreamOut
{
public:
    // Borrows the output without taking ownership. Counting starts at 0 for each StreamOut,
    // whatever the output already holds.
    explicit StreamOut(GsfOutput *out) : m_gsf(libgsf()), m_out(out) {}
    void write(const void *data, size_t n)
    {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        while (n > 0) {
            size_t take = std::min<size_t>(n, 1u << 20);
            if (!m_gsf.gsf_output_write(m_out, take, p))
                fail(QStringLiteral("writing the workbook failed: %1").arg(errorText()));
            p += take;
            n -= take;
            m_written += take;
        }
    }
    void write(const Bytes &b) { write(b.s.data(), b.size()); }
    size_t written() const { return m_written; }
    QString errorText() const
    {
        const GError *e = m_gsf.gsf_output_error(m_out);
        return e ? QString::fromUtf8(e->message) : QStringLiteral("unknown error");
    }

private:
    const LibGsf &m_gsf;
    GsfOutput *m_out;
    size_t m_written = 0;
};

// Lays the SST out into records of at most 8,224 data bytes: a string's header (count and flags, and its first
// character) never splits; a string whose characters go on in a CONTINUE record restarts there with its flags
// byte. With out == nullptr only the size and the EXTSST buckets are computed.
struct SstLayout
{
    // Both offsets in ext count record headers: the first from the start of the SST record, the
    // second from the start of the SST or CONTINUE record that holds the string.
    size_t totalBytes = 0;                           // records with their headers
    std::vector<std::pair<uint32_t, uint16_t>> ext; // per bucket: offset of the string from the SST start, in-record offset
    unsigned dsst = 8;
};

// Runs twice for one workbook, first to measure and then to write. Both runs take the same path
// apart from the output calls, which is what makes the measured offsets hold for the written
// bytes. cstTotal counts text cells with repeats, n the unique strings.
SstLayout layoutSst(const StringTable &st, uint32_t cstTotal, StreamOut *out)
{
    SstLayout lay;
    const uint32_t n = st.count();
    // Strings per EXTSST bucket, chosen so that there are at most 128 buckets: 1,000 strings give
    // 8 per bucket and 125 buckets, 10,000 give 79 and 127. EXTSST thus stays within one record.
    lay.dsst = std::max<unsigned>(8, (n + 127) / 128);
    unsigned char rec[biff::MaxRecordData];
    size_t cur = 0;
    bool first = true;
    // Ends the current record. The first one carries the SST id, all later ones CONTINUE.
    auto flush = [&]() {
        if (out) {
            unsigned char hdr[4] = {static_cast<unsigned char>(first ? biff::Sst & 0xFF : biff::Continue & 0xFF),
                                    static_cast<unsigned char>(first ? biff::Sst >> 8 : biff::Continue >> 8),
                                    static_cast<unsigned char>(cur & 0xFF), static_cast<unsigned char>(cur >> 8)};
            out->write(hdr, 4);
            out->write(rec, cur);
        }
        lay.totalBytes += 4 + cur;
        cur = 0;
        first = false;
    };
    auto put = [&](const unsigned char *p, size_t k) {
        std::memcpy(rec + cur, p, k);
        cur += k;
    };
    unsigned char head[8];
    for (int i = 0; i < 4; ++i) {
        head[i] = static_cast<unsigned char>(cstTotal >> (8 * i));
        head[4 + i] = static_cast<unsigned char>(n >> (8 * i));
    }
    put(head, 8);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char *e = st.entry(i);
        size_t cch = biff::rd16(e);
        const bool wide = e[2] & 1;
        const size_t cs = wide ? 2 : 1;
        // An empty string needs only its 3 header bytes. With 8,221 bytes used it still fits,
        // while a one-character string starts the next record.
        if (cur + 3 + (cch ? cs : 0) > biff::MaxRecordData)
            flush();
        // Noted after the possible flush, so the bucket points to the record where the string
        // really starts. The first string gives 12 and 12: 4 header bytes plus the 8 bytes of
        // counts.
        if (i % lay.dsst == 0)
            lay.ext.emplace_back(static_cast<uint32_t>(lay.totalBytes + 4 + cur), static_cast<uint16_t>(4 + cur));
        put(e, 3);
        const unsigned char *chars = e + 3;
        size_t done = 0;
        while (done < cch) {
            size_t fit = (biff::MaxRecordData - cur) / cs;
            // Also reached with one byte left before a two-byte character; that byte stays unused
            // and the record ends shorter.
            if (fit == 0) {
                flush();
                unsigned char flag = wide ? 1 : 0;
                put(&flag, 1);
                continue;
            }
            size_t take = std::min(cch - done, fit);
            // Taking one unit less is allowed only when more than one fits. With take at 0 nothing
            // would advance and the loop would not end.
            if (wide && done + take < cch && take > 1) {
                unsigned last = biff::rd16(chars + 2 * (done + take - 1));
                if (last >= 0xD800 && last < 0xDC00)
                    --take; // keep a surrogate pair in one record
            }
            put(chars + done * cs, take * cs);
            done += take;
        }
    }
    // The counts are always pending at least, so a workbook without texts still gets an SST
    // record.
    flush();
    return lay;
}

} // namespace

struct WorkbookWriter::Impl
{
    std::vector<std::unique_ptr<Sheet>> sheets;
    StringTable strings;
    // Text cells written over all sheets, repeats included.
    uint32_t sstTotal = 0;
    bool finished = false;

    Sheet &current()
    {
        if (sheets.empty())
            fail(QStringLiteral("addRow before beginSheet"));
        return *sheets.back();
    }
    void check()
    {
        if (finished)
            fail(QStringLiteral("the workbook writer has already finished"));
    }
    Bytes globals(const std::vector<uint32_t> &sheetOffsets, size_t *boundSheetPos) const;
    Bytes sheetHead(const Sheet &s) const;
    Bytes sheetTail(size_t index) const;
    void writeStream(GsfOutput *out);
};

WorkbookWriter::WorkbookWriter() : d(new Impl) {}
WorkbookWriter::~WorkbookWriter() = default;

// All checks come before the sheet is added, so a refused name leaves the workbook as it was.
// Names that differ only in case count as equal.
void WorkbookWriter::beginSheet(const QString &name)
{
    d->check();
    QString err = checkSheetName(name);
    if (!err.isEmpty())
        fail(err);
    for (const auto &s : d->sheets)
        if (s->name.compare(name, Qt::CaseInsensitive) == 0)
            fail(QStringLiteral("the workbook already has a sheet named \"%1\"").arg(name));
    auto s = std::make_unique<Sheet>();
    s->name = name;
    d->sheets.push_back(std::move(s));
}

int WorkbookWriter::rowCount() const { return d->sheets.empty() ? 0 : d->sheets.back()->rows; }

// Adds one row to the sheet begun last. All cells are checked before the first is encoded, so a
// refused cell leaves neither half a row nor stray strings behind.
void WorkbookWriter::addRow(const std::vector<Cell> &cells)
{
    d->check();
    Sheet &s = d->current();
    if (s.rows >= MaxRowsPerSheet)
        fail(QStringLiteral("the sheet \"%1\" is full: an Excel 97-2003 sheet holds %2 rows")
                 .arg(s.name)
                 .arg(MaxRowsPerSheet));
    if (cells.size() > static_cast<size_t>(MaxColumns))
        fail(QStringLiteral("a row of %1 cells exceeds the %2 columns of an Excel 97-2003 sheet")
                 .arg(cells.size())
                 .arg(MaxColumns));
    for (const Cell &c : cells) {
        QString err = checkCell(c);
        if (!err.isEmpty())
            fail(QStringLiteral("sheet \"%1\", row %2: %3").arg(s.name).arg(s.rows + 1).arg(err));
    }
    // Records count rows from 0, the error text above from 1.
    const unsigned row = static_cast<unsigned>(s.rows);
    Bytes b;
    for (size_t ci = 0; ci < cells.size(); ++ci) {
        const Cell &c = cells[ci];
        const unsigned col = static_cast<unsigned>(ci);
        double num = 0;
        unsigned xf = XfDefault;
        QString text;
        bool isText = false, isNumber = false;
        switch (c.kind) {
        case Cell::Empty:
            break;
        case Cell::Text:
            isText = !c.text.isEmpty();
            text = c.text;
            break;
        case Cell::Number:
            isNumber = true;
            num = c.number;
            break;
        case Cell::Date:
            // Before 1900-03-01 Excel and LibreOffice give the same serial different dates (Excel counts a
            // 1900-02-29); a text keeps the value the same for every reader.
            if (c.date >= QDate(1900, 3, 1) && toSerial(c.date, c.time, &num)) {
                // A date without a time, or at midnight, gets the plain date format; any other
                // time selects the format with hours.
                isNumber = true;
                xf = (c.time.isValid() && c.time != QTime(0, 0)) ? XfDateTime : XfDate;
            } else {
                isText = true;
                text = dateText(c.date, c.time);
            }
            break;
        }
        // Empty cells and empty texts get no record, but they still take up their column, as col
        // comes from the position in the vector.
        if (!isText && !isNumber)
            continue;
        if (isText) {
            uint32_t isst = d->strings.intern(text);
            ++d->sstTotal;
            b.u16(biff::LabelSst);
            // The length counts what follows it: row, column and XF at 2 bytes each plus the
            // 4-byte index. NUMBER has 14 because its value takes 8.
            b.u16(10);
            b.u16(row);
            b.u16(col);
            // Excel shows a line break inside a cell only when the cell's format wraps text.
            b.u16(text.contains(QLatin1Char('\n')) ? XfWrap : XfDefault);
            b.u32(isst);
        } else {
            uint32_t rk;
            if (encodeRk(num, &rk)) {
                b.u16(biff::Rk);
                b.u16(10);
                b.u16(row);
                b.u16(col);
                b.u16(xf);
                b.u32(rk);
            } else {
                b.u16(biff::Number);
                b.u16(14);
                b.u16(row);
                b.u16(col);
                b.u16(xf);
                b.f64(num);
            }
        }
        // The used range grows only with cells that were written. Rows arrive in ascending order,
        // so lastRow can simply be overwritten, while columns need comparing.
        if (s.firstRow < 0)
            s.firstRow = static_cast<int>(row);
        s.lastRow = static_cast<int>(row);
        if (s.firstCol < 0 || static_cast<int>(col) < s.firstCol)
            s.firstCol = static_cast<int>(col);
        if (static_cast<int>(col) > s.lastCol)
            s.lastCol = static_cast<int>(col);
    }
    if (b.size())
        s.cells.append(b.s.data(), b.size());
    // Counts rows without any cell too, so an empty vector leaves a blank row in the sheet.
    ++s.rows;
}

// Builds the workbook-wide records up to the BOUNDSHEET8 entries; writeStream() adds the string
// table and the EOF. Missing offsets are written as 0 in the same 4 bytes, so a first call with
// none gives the final size. boundSheetPos receives the position of the first BOUNDSHEET8.
Bytes WorkbookWriter::Impl::globals(const std::vector<uint32_t> &sheetOffsets, size_t *boundSheetPos) const
{
    Bytes g;
    {
        Bytes r;
        r.u16(biff::BiffVersion8);
        r.u16(biff::BofGlobals);
        r.u16(0x0DBB); // build
        r.u16(0x07CC); // year
        r.u32(0);
        r.u32(6);
        record(g, biff::Bof, r);
    }
    {
        Bytes r;
        r.u16(1200); // UTF-16
        record(g, biff::CodePage, r);
    }
    {
        Bytes r;
        r.u16(0);
        r.u16(0);
        r.u16(0x3A5C);
        r.u16(0x23BE);
        r.u16(0x0038);
        r.u16(0); // active sheet
        r.u16(0); // first visible tab
        r.u16(1); // selected tabs
        r.u16(0x0258);
        record(g, biff::Window1, r);
    }
    {
        Bytes r;
        // 0 selects the 1900 date system, on which the limit of 1900-03-01 in addRow() rests.
        r.u16(0);
        record(g, biff::Date1904, r);
    }
    // Five fonts (index 4 is never used by Excel's numbering, so five records give 0, 1, 2, 3 and 5).
    for (int i = 0; i < 5; ++i) {
        Bytes r;
        r.u16(240);    // 12 pt
        r.u16(0);      // attributes
        r.u16(0x7FFF); // automatic colour
        r.u16(400);    // normal weight
        r.u16(0);
        r.u8(0);
        r.u8(0);
        r.u8(0x86); // GB2312 character set
        r.u8(0);
        putXLUnicodeString(r, QString::fromUtf8("宋体"), true);
        record(g, biff::Font, r);
    }
    const std::pair<unsigned, const char *> formats[] = {{FmtDate, "yyyy-mm-dd"}, {FmtDateTime, "yyyy-mm-dd hh:mm:ss"}};
    for (const auto &f : formats) {
        Bytes r;
        r.u16(f.first);
        putXLUnicodeString(r, QString::fromLatin1(f.second), false);
        record(g, biff::Format, r);
    }
    // The 15 built-in style XFs and the default cell XF, as Excel writes them, then ours.
    auto xf = [&g](unsigned font, unsigned fmt, unsigned flags, unsigned align, unsigned used) {
        Bytes r;
        r.u16(font);
        r.u16(fmt);
        r.u16(flags);
        r.u8(align);
        r.u8(0);
        r.u8(0);
        r.u8(used);
        r.u32(0);
        r.u32(0);
        r.u16(0x20C0);
        record(g, biff::Xf, r);
    };
    xf(0, 0, 0xFFF5, 0x20, 0x00);
    xf(1, 0, 0xFFF5, 0x20, 0xF4);
    xf(1, 0, 0xFFF5, 0x20, 0xF4);
    xf(2, 0, 0xFFF5, 0x20, 0xF4);
    xf(2, 0, 0xFFF5, 0x20, 0xF4);
    for (int i = 5; i < 15; ++i)
        xf(0, 0, 0xFFF5, 0x20, 0xF4);
    xf(0, 0, 0x0001, 0x20, 0x00);          // 15: default cell
    xf(0, FmtDate, 0x0001, 0x20, 0x04);     // 16: date
    xf(0, FmtDateTime, 0x0001, 0x20, 0x04); // 17: date and time
    // 0x28 is the 0x20 of the other XFs plus the wrap bit 0x08.
    xf(0, 0, 0x0001, 0x28, 0x10);          // 18: wrapped text
    {
        Bytes r;
        r.u16(0x8000); // built-in style "Normal" on XF 0
        r.u8(0);
        r.u8(0xFF);
        record(g, biff::Style, r);
    }
    *boundSheetPos = g.size();
    for (size_t i = 0; i < sheets.size(); ++i) {
        Bytes r;
        r.u32(i < sheetOffsets.size() ? sheetOffsets[i] : 0);
        r.u8(0); // visible
        r.u8(0); // worksheet
        putXLUnicodeString(r, sheets[i]->name, true);
        record(g, biff::BoundSheet8, r);
    }
    return g;
}

// Its size is the same for every sheet, whatever the sheet holds.
Bytes WorkbookWriter::Impl::sheetHead(const Sheet &s) const
{
    Bytes h;
    {
        Bytes r;
        r.u16(biff::BiffVersion8);
        r.u16(biff::BofWorksheet);
        r.u16(0x0DBB);
        r.u16(0x07CC);
        r.u32(0);
        r.u32(6);
        record(h, biff::Bof, r);
    }
    {
        Bytes r;
        r.u16(0x04C1);
        record(h, biff::WsBool, r);
    }
    {
        Bytes r;
        // The last row and column are stored one past the end: cells from A1 to C10 give 0, 10, 0,
        // 3. A sheet without cells gives zeros.
        const bool any = s.firstRow >= 0;
        r.u32(any ? static_cast<uint32_t>(s.firstRow) : 0);
        r.u32(any ? static_cast<uint32_t>(s.lastRow + 1) : 0);
        r.u16(any ? static_cast<unsigned>(s.firstCol) : 0);
        r.u16(any ? static_cast<unsigned>(s.lastCol + 1) : 0);
        r.u16(0);
        record(h, biff::Dimensions, r);
    }
    return h;
}

// Only the first sheet is marked as selected, in step with the active sheet 0 and the single
// selected tab in WINDOW1.
Bytes WorkbookWriter::Impl::sheetTail(size_t index) const
{
    Bytes t;
    {
        Bytes r;
        r.u16(index == 0 ? 0x06B6 : 0x00B6); // the first sheet is the selected, active one
        r.u16(0);
        r.u16(0);
        r.u32(64);
        r.u16(0);
        r.u16(0);
        r.u32(0);
        record(t, biff::Window2, r);
    }
    t.u16(biff::Eof);
    t.u16(0);
    return t;
}

void WorkbookWriter::Impl::writeStream(GsfOutput *gout)
{
    // Layout: globals, then each sheet; the BOUNDSHEET8 offsets are known once the sizes are.
    size_t bsPos = 0;
    Bytes head = globals({}, &bsPos);
    const SstLayout sst = layoutSst(strings, sstTotal, nullptr);
    // Record header, bucket size, then 8 bytes per bucket. The 4 added in the next line are the
    // EOF record.
    const size_t extSize = 4 + 2 + 8 * sst.ext.size();
    const size_t globalsSize = head.size() + sst.totalBytes + extSize + 4;
    std::vector<uint32_t> offsets;
    size_t pos = globalsSize;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // BOUNDSHEET8 holds a 32-bit offset, so no sheet may start beyond that range.
        if (pos > 0xFFFFFFF0u)
            fail(QStringLiteral("the workbook is too large"));
        offsets.push_back(static_cast<uint32_t>(pos));
        pos += sheetHead(*sheets[i]).size() + sheets[i]->cells.size() + sheetTail(i).size();
    }
    // Same length as the first time, now with the real offsets.
    head = globals(offsets, &bsPos);

    StreamOut out(gout);
    out.write(head);
    const size_t sstStart = out.written();
    layoutSst(strings, sstTotal, &out);
    {
        Bytes r;
        r.u16(sst.dsst);
        for (const auto &b : sst.ext) {
            // Turns an offset within the SST into one within the stream: an SST at 1,500 puts the
            // first string at 1,512.
            r.u32(static_cast<uint32_t>(sstStart + b.first));
            r.u16(b.second);
            r.u16(0);
        }
        Bytes e;
        record(e, biff::ExtSst, r);
        out.write(e);
    }
    {
        Bytes e;
        e.u16(biff::Eof);
        e.u16(0);
        out.write(e);
    }
    // Every sheet offset was derived from globalsSize, so a difference here would make all of them
    // point to the wrong place. Failing now happens before the target file is replaced.
    if (out.written() != globalsSize)
        fail(QStringLiteral("internal error: workbook globals laid out at %1 bytes, written %2")
                 .arg(globalsSize)
                 .arg(out.written()));
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (out.written() != offsets[i])
            fail(QStringLiteral("internal error: sheet offset mismatch"));
        out.write(sheetHead(*sheets[i]));
        sheets[i]->cells.forEachPiece([&out](const char *p, size_t n) { out.write(p, n); });
        out.write(sheetTail(i));
    }
    if (out.written() < MinWorkbookStream) {
        // The zeros come after the last sheet's EOF and belong to no record.
        std::string pad(MinWorkbookStream - out.written(), '\0');
        out.write(pad.data(), pad.size());
    }
}

namespace {
// GsfOutfile derives from GsfOutput (its first member). GSF_OUTPUT() would check that through GObject's type
// system, whose functions are only reached through the loaded library.
GsfOutput *asOutput(GsfOutfile *outfile)
{
    return reinterpret_cast<GsfOutput *>(outfile);
}

// Owns the gsf objects and the temporary file until the workbook is complete.
struct GsfWrite
{
    GsfOutput *sink = nullptr;
    GsfOutfile *ole = nullptr;
    GsfOutput *stream = nullptr;
    FILE *file = nullptr;
    const LibGsf &gsf = libgsf();
    // Releases from the inside out: the stream lives in the compound file, which writes to the
    // sink, which writes to the FILE. This also runs when finish() leaves by an exception.
    ~GsfWrite()
    {
        if (stream)
            gsf.g_object_unref(stream);
        if (ole)
            gsf.g_object_unref(ole);
        if (sink)
            gsf.g_object_unref(sink);
        if (file)
            std::fclose(file);
    }
};
} // namespace

// Writes the workbook to path. The target is replaced only by the commit at the end, after every
// write, flush and close has succeeded.
void WorkbookWriter::finish(const QString &path)
{
    d->check();
    if (d->sheets.empty())
        fail(QStringLiteral("a workbook needs at least one sheet"));
    // Set before any writing, so the writer cannot be used again even if the rest fails.
    d->finished = true;
    // The library first: when it cannot be loaded, no temporary file is begun.
    const LibGsf &gsf = libgsf();

    // The temporary file, its mode, the sync and the rename over the target are SavedFile's; the compound file
    // library writes into a handle of its own on the same file.
    std::unique_ptr<SavedFile> saved;
    try {
        saved = std::make_unique<SavedFile>(path);
    } catch (const AppError &e) {
        fail(e.text());
    }
    GsfWrite w;
    // A duplicate, so that closing w.file leaves SavedFile's own handle open for the commit.
    const int fd = ::dup(saved->handle());
    w.file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!w.file) {
        // Without a FILE nothing owns the duplicate yet, so it is closed by hand.
        if (fd >= 0)
            ::close(fd);
        fail(QStringLiteral("cannot open the temporary file"));
    }
    const QByteArray tmpName = QFile::encodeName(saved->temporaryPath());
    // TRUE tells the sink to leave the FILE open when it closes, so flushing and closing it stay
    // in this method, where their errors are checked.
    w.sink = gsf.gsf_output_stdio_new_FILE(tmpName.constData(), w.file, TRUE);
    if (!w.sink)
        fail(QStringLiteral("cannot open the output"));
    w.ole = gsf.gsf_outfile_msole_new(w.sink);
    if (!w.ole)
        fail(QStringLiteral("cannot create the compound file"));
    w.stream = gsf.gsf_outfile_new_child(w.ole, "Workbook", FALSE);
    if (!w.stream)
        fail(QStringLiteral("cannot create the Workbook stream"));

    d->writeStream(w.stream);

    // Closing goes from the inside out: the compound file can write its directory and allocation
    // tables only once its stream is complete.
    if (!gsf.gsf_output_close(w.stream))
        fail(QStringLiteral("writing the workbook failed: %1").arg(StreamOut(w.stream).errorText()));
    if (!gsf.gsf_output_close(asOutput(w.ole)))
        fail(QStringLiteral("writing the workbook failed: %1").arg(StreamOut(asOutput(w.ole)).errorText()));
    // The sink may already be closed along with the compound file; the test avoids closing it
    // twice.
    if (!gsf.gsf_output_is_closed(w.sink) && !gsf.gsf_output_close(w.sink))
        fail(QStringLiteral("writing the workbook failed: %1").arg(StreamOut(w.sink).errorText()));
    // Buffered bytes may reach the disk only now, so a full disk can first show here. errno is
    // saved before building the message can change it.
    if (std::fflush(w.file) != 0) {
        const int e = errno;
        fail(QStringLiteral("writing the workbook failed: %1").arg(QString::fromLocal8Bit(std::strerror(e))));
    }
    const int rc = std::fclose(w.file);
    // Cleared before the result is tested, because fclose() ends the FILE even when it fails and
    // the destructor must not close it again.
    w.file = nullptr;
    if (rc != 0) {
        const int e = errno;
        fail(QStringLiteral("writing the workbook failed: %1").arg(QString::fromLocal8Bit(std::strerror(e))));
    }
    // An AppError is turned into the same exception type as the other failures of this class.
    try {
        saved->commit();
    } catch (const AppError &e) {
        fail(e.text());
    }
}

} // namespace xls
