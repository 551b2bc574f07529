#pragma once
// The text of a data-file or HTML import file, the one place both readers get it from.
//
// The file is read with plain reads, never mapped: a file that another program cuts short while it is read then
// gives a short read and a message, not a crash. The bytes are read as code page 936 (GB18030), with these
// exceptions, decided before any row is imported:
//   - a leading UTF-8 byte-order mark (as Notepad and WPS save it) is skipped, so that it cannot swallow the "["
//     of the first start marker;
//   - a file that is valid UTF-8 and holds anything beyond ASCII is read as UTF-8 (real code-page-936 Chinese is
//     never valid UTF-8: "教" is BD CC, a continuation byte without a lead);
//   - the byte 0x80 is the euro sign, as in Windows' code page 936;
//   - any other byte that code page 936 cannot read becomes undecodableMark(byte), a lone surrogate that no
//     decoded text holds otherwise; the import refuses a row that holds one instead of storing a replacement
//     character that would make two different records equal.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace importtext {

// What stands in the text for a byte that code page 936 cannot read.
inline QChar undecodableMark(unsigned char byte)
{
    return QChar(char16_t(0xDC00 | byte));
}
// Whether text holds an undecodable byte's mark (or any other lone surrogate, which cannot be stored either).
bool holdsUndecodable(QStringView text);

// Bytes decoded as described above (for tests and for callers that hold the bytes already).
QString decode(const QByteArray &bytes);

// The encoding decode() reads bytes in, for the messages that name it: a leading mark with UTF-8 (or ASCII) after
// it, UTF-8 without a mark (plain ASCII included, which reads the same either way), or code page 936.
enum class Encoding { Utf8WithMark, Utf8, CodePage936 };
Encoding encodingOf(QByteArrayView bytes);
// "UTF-8（带BOM）", "UTF-8", "GBK（代码页936）".
QString encodingName(Encoding encoding);

// The text of a file whose bytes are held whole, decoded one piece at a time in the reading the whole file has.
// For a reader that cuts the file at ASCII markers: indexOf finds a marker only where it starts a character, so
// the markers found in the bytes are exactly those of the text ("[" or "|" may also be the second byte of a
// code-page-936 character, "<" and CR never are), and a piece between two of them decodes as it would within the
// whole text. The file's text is then never held whole, only its bytes and one piece.
class PieceDecoder
{
public:
    explicit PieceDecoder(QByteArrayView whole);
    // The bytes after any leading byte-order marks.
    QByteArrayView body() const { return m_body; }
    QString decode(QByteArrayView piece) const;
    // The first occurrence of an ASCII marker in body() from offset from on that starts a character; -1 if none.
    qsizetype indexOf(QByteArrayView marker, qsizetype from) const;

private:
    bool startsCharacter(qsizetype at) const;

    QByteArrayView m_body;
    bool m_utf8 = false;
};

} // namespace importtext
