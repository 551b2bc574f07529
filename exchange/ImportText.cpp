#include "exchange/ImportText.h"

#include "exchange/ImportRules.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file is read and decoded in pieces of this size, so that its bytes are never held whole beside its text.
constexpr qint64 kPiece = qint64(4) << 20;
constexpr char16_t kReplacement = 0xFFFD;
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shown(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

using Piece = std::function<void(QByteArrayView)>;

// An import file opened for reading, with the warnings the import shows when it cannot be read.
class ImportFile
{
public:
    explicit ImportFile(const QString &fileName) : m_name(fileName)
    {
        if (fileName.isEmpty() || !QFileInfo::exists(fileName))
            return;
        if (QFileInfo(fileName).isDir()) {
            Prompts::instance().warning(QStringLiteral("无法导入%1：这是一个文件夹，不是文件。请选择要导入的数据文件。")
                                            .arg(shown(fileName)));
            return;
        }
        m_fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            Prompts::instance().warning(QStringLiteral("Unable to open file. ") + systemText(errno));
            return;
        }
        struct stat st;
        if (::fstat(m_fd, &st) != 0) {
            Prompts::instance().warning(QStringLiteral("Unable to open file. ") + systemText(errno));
            close();
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            Prompts::instance().warning(
                QStringLiteral("无法导入%1：这不是普通文件（而是设备或管道）。请选择要导入的数据文件。").arg(shown(fileName)));
            close();
            return;
        }
        // The system cannot map an empty file, and the import has always refused one with that warning.
        if (st.st_size <= 0) {
            Prompts::instance().warning(QStringLiteral("Unable to create file mapping. ") + systemText(EINVAL));
            close();
            return;
        }
        m_size = st.st_size;
    }
    ~ImportFile() { close(); }
    ImportFile(const ImportFile &) = delete;
    ImportFile &operator=(const ImportFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }
    const QString &name() const { return m_name; }

    // Reads the whole file from its start, piece by piece. False, with a warning, when a read fails or the file
    // turns out shorter or longer than it was when it was opened (another program is writing it).
    bool readAll(const Piece &piece)
    {
        if (::lseek(m_fd, 0, SEEK_SET) != 0)
            return readFailed(errno);
        QByteArray buffer(int(std::min(kPiece, m_size)), Qt::Uninitialized);
        qint64 done = 0;
        while (done < m_size) {
            const qint64 want = std::min(kPiece, m_size - done);
            qint64 got = 0;
            while (got < want) {
                const ssize_t n = ::read(m_fd, buffer.data() + got, size_t(want - got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return readFailed(errno);
                if (n == 0) {
                    Prompts::instance().warning(
                        QStringLiteral("导入文件%1在读取时变短了（打开时有%2字节，只读到%3字节），可能正被另一个程序改写。"
                                       "未导入任何数据；请等文件写完后重新导入。")
                            .arg(shown(m_name))
                            .arg(m_size)
                            .arg(done + got));
                    return false;
                }
                got += n;
            }
            piece(QByteArrayView(buffer.constData(), got));
            done += got;
        }
        char more;
        ssize_t n;
        while ((n = ::read(m_fd, &more, 1)) < 0 && errno == EINTR) {
        }
        if (n > 0) {
            Prompts::instance().warning(
                QStringLiteral("导入文件%1在读取时变长了（打开时有%2字节），可能正被另一个程序改写。"
                               "未导入任何数据；请等文件写完后重新导入。")
                    .arg(shown(m_name))
                    .arg(m_size));
            return false;
        }
        return true;
    }

private:
    bool readFailed(int error)
    {
        Prompts::instance().warning(QStringLiteral("读取导入文件%1出错：%2").arg(shown(m_name), systemText(error)));
        return false;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QString m_name;
    int m_fd = -1;
    qint64 m_size = 0;
};

// Follows whether the bytes seen so far are valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF)
// and whether any of them is not ASCII. Gives up at the first invalid byte, which in a code-page-936 file is its
// first Chinese character or so.
class Utf8Check
{
public:
    void feed(QByteArrayView bytes)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
        for (qsizetype i = 0; m_valid && i < bytes.size(); ++i) {
            const unsigned c = p[i];
            if (m_need > 0) {
                if (c < m_low || c > m_high) {
                    m_valid = false;
                    break;
                }
                --m_need;
                m_low = 0x80;
                m_high = 0xBF;
                continue;
            }
            if (c < 0x80)
                continue;
            m_nonAscii = true;
            if (c >= 0xC2 && c <= 0xDF)
                expect(1, 0x80, 0xBF);
            else if (c == 0xE0)
                expect(2, 0xA0, 0xBF);
            else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
                expect(2, 0x80, 0xBF);
            else if (c == 0xED)
                expect(2, 0x80, 0x9F);
            else if (c == 0xF0)
                expect(3, 0x90, 0xBF);
            else if (c >= 0xF1 && c <= 0xF3)
                expect(3, 0x80, 0xBF);
            else if (c == 0xF4)
                expect(3, 0x80, 0x8F);
            else
                m_valid = false;
        }
    }
    bool isUtf8Text() const { return m_valid && m_need == 0 && m_nonAscii; }

private:
    void expect(int need, unsigned low, unsigned high)
    {
        m_need = need;
        m_low = low;
        m_high = high;
    }
    bool m_valid = true;
    bool m_nonAscii = false;
    int m_need = 0;
    unsigned m_low = 0x80, m_high = 0xBF;
};

// Code page 936 byte by byte, for a file in which the fast decoder met bytes it could not read: every unit of
// valid form is decoded, 0x80 becomes the euro sign, and every other byte that no character starts with (or a
// unit that names no character) becomes its mark.
class CarefulGb
{
public:
    explicit CarefulGb(QChar *out) : m_out(out) {}

    void feed(QByteArrayView piece, bool last)
    {
        QByteArray work = m_carry + piece.toByteArray();
        m_carry.clear();
        const auto *u = reinterpret_cast<const unsigned char *>(work.constData());
        const qsizetype n = work.size();
        qsizetype run = 0;
        qsizetype i = 0;
        while (i < n) {
            const unsigned b0 = u[i];
            if (b0 < 0x80) {
                ++i;
                continue;
            }
            int length = 0;
            bool cut = false; // the unit goes on in the next piece
            if (b0 >= 0x81 && b0 <= 0xFE) {
                if (i + 1 >= n) {
                    cut = true;
                } else {
                    const unsigned b1 = u[i + 1];
                    if ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFE)) {
                        length = 2;
                    } else if (b1 >= 0x30 && b1 <= 0x39) {
                        if (i + 3 >= n)
                            cut = true;
                        else if (u[i + 2] >= 0x81 && u[i + 2] <= 0xFE && u[i + 3] >= 0x30 && u[i + 3] <= 0x39)
                            length = 4;
                    }
                }
            }
            if (cut && !last) {
                decodeRun(work, run, i);
                m_carry = work.mid(i);
                return;
            }
            if (length > 0) {
                i += length;
                continue;
            }
            decodeRun(work, run, i);
            *m_out++ = b0 == 0x80 ? QChar(char16_t(0x20AC)) : importtext::undecodableMark((unsigned char)b0);
            run = ++i;
        }
        decodeRun(work, run, n);
    }
    QChar *end() const { return m_out; }

private:
    // Units of valid form from..to; a unit of valid form may still name no character (a four-byte unit past the
    // last one assigned), which the decoder gives as a replacement character: those are found one by one.
    void decodeRun(const QByteArray &work, qsizetype from, qsizetype to)
    {
        if (to <= from)
            return;
        QChar *start = m_out;
        m_out = m_decoder.appendToBuffer(m_out, QByteArrayView(work.constData() + from, to - from));
        if (!QStringView(start, m_out).contains(QChar(kReplacement)))
            return;
        m_out = start;
        const auto *u = reinterpret_cast<const unsigned char *>(work.constData());
        static const QByteArray kEncodedReplacement("\x84\x31\xA4\x37");
        for (qsizetype i = from; i < to;) {
            const qsizetype length = u[i] < 0x80 ? 1 : (u[i + 1] >= 0x30 && u[i + 1] <= 0x39) ? 4 : 2;
            const QByteArrayView unit(work.constData() + i, length);
            QChar *at = m_out;
            m_out = m_decoder.appendToBuffer(m_out, unit);
            if (m_out == at + 1 && *at == QChar(kReplacement) && unit != kEncodedReplacement)
                *at = importtext::undecodableMark(u[i]);
            i += length;
        }
    }

    QStringDecoder m_decoder{"GB18030", QStringConverter::Flag::Stateless};
    QByteArray m_carry;
    QChar *m_out;
};

// Skips leading UTF-8 byte-order marks of the first piece.
QByteArrayView withoutBom(QByteArrayView piece, bool &atStart)
{
    if (!atStart)
        return piece;
    atStart = false;
    while (piece.startsWith(kUtf8Bom))
        piece = piece.sliced(kUtf8Bom.size());
    return piece;
}

using Source = std::function<bool(const Piece &)>;

// Decodes what source gives (each call gives the whole content again) into text of at most size units.
QString decodeSource(const Source &source, qint64 size, bool *ok)
{
    *ok = false;
    // Each byte gives at most one UTF-16 unit in every reading below; one more holds the end's line break.
    QString text(qsizetype(size) + 1, Qt::Uninitialized);
    QStringDecoder gb("GB18030");
    if (!gb.isValid())
        throw AppError(QStringLiteral("系统不支持代码页936（GB18030）"));
    Utf8Check utf8;
    bool replaced = false;
    bool atStart = true;
    QChar *out = text.data();
    if (!source([&](QByteArrayView piece) {
            piece = withoutBom(piece, atStart);
            utf8.feed(piece);
            QChar *from = out;
            out = gb.appendToBuffer(out, piece);
            replaced = replaced || QStringView(from, out).contains(QChar(kReplacement));
        }))
        return QString();
    // An incomplete character at the very end is a byte the code page cannot read, but the decoder keeps it back
    // without a word: a line break after it brings it out as a replacement character.
    QChar *from = out;
    out = gb.appendToBuffer(out, QByteArrayView("\n", 1));
    replaced = replaced || QStringView(from, out).contains(QChar(kReplacement));
    --out;

    if (utf8.isUtf8Text()) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        atStart = true;
        out = text.data();
        if (!source([&](QByteArrayView piece) { out = decoder.appendToBuffer(out, withoutBom(piece, atStart)); }))
            return QString();
    } else if (replaced) {
        CarefulGb careful(text.data());
        atStart = true;
        qint64 seen = 0;
        if (!source([&](QByteArrayView piece) {
                seen += piece.size();
                careful.feed(withoutBom(piece, atStart), seen >= size);
            }))
            return QString();
        out = careful.end();
    }
    text.resize(out - text.constData());
    *ok = true;
    return text;
}

} // namespace

namespace importtext {

bool holdsUndecodable(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QString decode(const QByteArray &bytes)
{
    bool ok = false;
    return decodeSource([&](const Piece &piece) {
        piece(QByteArrayView(bytes));
        return true;
    }, bytes.size(), &ok);
}

Encoding encodingOf(QByteArrayView bytes)
{
    const bool mark = bytes.startsWith(QByteArrayView(kUtf8Bom));
    Utf8Check utf8;
    utf8.feed(mark ? bytes.sliced(3) : bytes);
    if (utf8.isUtf8Text())
        return mark ? Encoding::Utf8WithMark : Encoding::Utf8;
    // Without anything beyond ASCII both readings agree.
    const bool plain = std::all_of(bytes.begin() + (mark ? 3 : 0), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (plain)
        return mark ? Encoding::Utf8WithMark : Encoding::Utf8;
    return Encoding::CodePage936;
}

PieceDecoder::PieceDecoder(QByteArrayView whole) : m_body(whole), m_utf8(encodingOf(whole) != Encoding::CodePage936)
{
    bool atStart = true;
    m_body = withoutBom(m_body, atStart);
}

QString PieceDecoder::decode(QByteArrayView piece) const
{
    if (m_utf8)
        return QString::fromUtf8(piece);
    QString text(piece.size() + 1, Qt::Uninitialized);
    QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
    QChar *out = gb.appendToBuffer(text.data(), piece);
    // As at the end of a whole file: a line break brings out an incomplete last character.
    out = gb.appendToBuffer(out, QByteArrayView("\n", 1)) - 1;
    if (QStringView(text.constData(), out).contains(QChar(kReplacement))) {
        CarefulGb careful(text.data());
        careful.feed(piece, true);
        out = careful.end();
    }
    text.resize(out - text.constData());
    return text;
}

qsizetype PieceDecoder::indexOf(QByteArrayView marker, qsizetype from) const
{
    for (qsizetype at = m_body.indexOf(marker, from); at >= 0; at = m_body.indexOf(marker, at + 1))
        if (m_utf8 || startsCharacter(at))
            return at;
    return -1;
}

bool PieceDecoder::startsCharacter(qsizetype at) const
{
    // A byte below 0x30 is never inside a code-page-936 character: walk from the last one before at, unit by unit
    // as the decoder reads them (a byte that starts no valid unit is a unit of its own).
    const auto *u = reinterpret_cast<const unsigned char *>(m_body.data());
    const qsizetype n = m_body.size();
    qsizetype i = at;
    while (i > 0 && u[i - 1] >= 0x30)
        --i;
    while (i < at) {
        const unsigned b0 = u[i];
        qsizetype length = 1;
        if (b0 >= 0x81 && b0 <= 0xFE && i + 1 < n) {
            const unsigned b1 = u[i + 1];
            if ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFE))
                length = 2;
            else if (b1 >= 0x30 && b1 <= 0x39 && i + 3 < n && u[i + 2] >= 0x81 && u[i + 2] <= 0xFE && u[i + 3] >= 0x30 &&
                     u[i + 3] <= 0x39)
                length = 4;
        }
        i += length;
    }
    return i == at;
}

QString encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8WithMark:
        return QStringLiteral("UTF-8（带BOM）");
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::CodePage936:
        break;
    }
    return QStringLiteral("GBK（代码页936）");
}

} // namespace importtext

QByteArray ReadWholeFile(const QString &fileName, bool *readOk)
{
    if (readOk)
        *readOk = false;
    ImportFile file(fileName);
    if (!file.isOpen())
        return QByteArray();
    QByteArray bytes;
    try {
        bytes.reserve(qsizetype(file.size()));
    } catch (const std::bad_alloc &) {
        Prompts::instance().warning(QStringLiteral("内存不足，无法读入导入文件%1（%2字节）。").arg(shown(fileName)).arg(file.size()));
        return QByteArray();
    }
    if (!file.readAll([&](QByteArrayView piece) { bytes.append(piece); }))
        return QByteArray();
    if (readOk)
        *readOk = true;
    return bytes;
}

QString readWholeText(const QString &fileName, bool *readOk)
{
    if (readOk)
        *readOk = false;
    ImportFile file(fileName);
    if (!file.isOpen())
        return QString();
    bool ok = false;
    QString text;
    try {
        text = decodeSource([&](const Piece &piece) { return file.readAll(piece); }, file.size(), &ok);
    } catch (const std::bad_alloc &) {
        Prompts::instance().warning(QStringLiteral("内存不足，无法读入导入文件%1（%2字节）。").arg(shown(fileName)).arg(file.size()));
        return QString();
    }
    if (readOk)
        *readOk = ok;
    return text;
}
