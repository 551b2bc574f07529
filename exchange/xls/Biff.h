/*
 * Names the BIFF8 records and converts between their little-endian bytes and C++ values, so that
 * neither side depends on the byte order or alignment of the machine. The rd functions and
 * rkValue() take values apart for reading; Bytes builds them up for writing. The read helpers test
 * no lengths: the caller must know that 2, 4 or 8 bytes are there.
 */
#pragma once
// BIFF8 record identifiers and little-endian helpers shared by the .xls writer and reader (internal).
#include <cstdint>
#include <cstring>
#include <string>

namespace xls::biff {

enum RecordId : uint16_t {
    Formula = 0x0006,
    Eof = 0x000A,
    Date1904 = 0x0022,
    FilePass = 0x002F,
    Font = 0x0031,
    Continue = 0x003C,
    Window1 = 0x003D,
    CodePage = 0x0042,
    WsBool = 0x0081,
    BoundSheet8 = 0x0085,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    RString = 0x00D6,
    Xf = 0x00E0,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    ExtSst = 0x00FF,
    Dimensions = 0x0200,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Window2 = 0x023E,
    Rk = 0x027E,
    Style = 0x0293,
    Format = 0x041E,
    Bof = 0x0809,
    // Older BOF records (BIFF2 to BIFF4), only recognised to name the format in an error.
    Bof2 = 0x0009,
    Bof3 = 0x0209,
    Bof4 = 0x0409,
};

constexpr uint16_t BiffVersion8 = 0x0600;
constexpr uint16_t BiffVersion5 = 0x0500;
constexpr uint16_t BofGlobals = 0x0005;
constexpr uint16_t BofWorksheet = 0x0010;
// Data longer than this has to be split, the rest going into CONTINUE records.
constexpr int MaxRecordData = 8224;

inline uint16_t rd16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}
inline double rdDouble(const unsigned char *p)
{
    uint64_t bits = static_cast<uint64_t>(rd32(p)) | (static_cast<uint64_t>(rd32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
// Unpacks a number stored in 32 bits. Bit 1 marks a signed 30-bit integer, otherwise the upper 30
// bits are the top of a double whose other bits are 0; bit 0 asks for a division by 100. So 0x1EF
// has both bits set: 495 >> 2 is 123, and the result is 1.23.
inline double rkValue(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    if (rk & 1)
        v /= 100.0;
    return v;
}

// Appends little-endian values to a byte string.
struct Bytes
{
    std::string s;
    void u8(unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); }
    void u16(unsigned v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(static_cast<uint32_t>(bits));
        u32(static_cast<uint32_t>(bits >> 32));
    }
    void raw(const void *p, size_t n) { s.append(static_cast<const char *>(p), n); }
    size_t size() const { return s.size(); }
};

} // namespace xls::biff
