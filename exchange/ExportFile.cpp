/*
 * Gathers export output as bytes in one buffer and hands it to a SavedFile in large chunks, which
 * takes the target's place at commit(). Text comes in either as whole lines or as pieces closed by
 * endLine(); both share the buffer, so calls appear in the file in the order they are made.
 * Database text is converted from UTF-8 straight to GB18030 through a table of characters already
 * met, with a slower decoder for malformed bytes. The reporting functions at the end create the
 * files, run the caller's writer, commit, and turn errors into a message.
 */
#include "exchange/ExportFile.h"

#include "exchange/ExchangeProgress.h"
#include "exchange/RowSource.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"

#include <algorithm>

namespace {
// One megabyte, the fill level at which the buffer is written out.
constexpr qsizetype kFlushBytes = qsizetype(1) << 20;
}

ExportFile::ExportFile(const QString &fileName) : m_file(fileName), m_encoder("GB18030")
{
    if (!m_encoder.isValid())
        throw AppError(QStringLiteral("系统不支持代码页936（GB18030）"));
    // The extra 4096 bytes let the line that crosses the flush limit fit, as a rule, without the
    // buffer growing.
    m_buffer.reserve(kFlushBytes + 4096);
}

// Reserves the encoder's upper bound plus two bytes for CR LF, encodes in place, then cuts the
// buffer back to what was really used. The same pattern serves appendText and writeUtf8Line.
void ExportFile::writeLine(QStringView line)
{
    const qsizetype used = m_buffer.size();
    m_buffer.resize(used + m_encoder.requiredSpace(line.size()) + 2);
    char *end = m_encoder.appendToBuffer(m_buffer.data() + used, line);
    *end++ = '\r';
    *end++ = '\n';
    m_buffer.resize(end - m_buffer.constData());
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

// Does not flush by itself; a line built from pieces stays in the buffer until endLine() checks
// the size.
void ExportFile::appendText(QStringView text)
{
    const qsizetype used = m_buffer.size();
    m_buffer.resize(used + m_encoder.requiredSpace(text.size()));
    char *end = m_encoder.appendToBuffer(m_buffer.data() + used, text);
    m_buffer.resize(end - m_buffer.constData());
}

void ExportFile::endLine()
{
    m_buffer.append("\r\n", 2);
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

// Returns the position after the bytes written, so the caller can chain calls. The caller must
// have made room at out, as nothing is checked here.
char *ExportFile::appendCodePoint(char32_t c, char *out)
{
    // Characters beyond the basic plane are encoded afresh each time as a surrogate pair, U+20000
    // as D840 DC00, because the table has no entry for them.
    if (c >= 0x10000) {
        const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
        return m_encoder.appendToBuffer(out, QStringView(pair, 2));
    }
    // The table of 65536 entries is made at the first character that needs it, so exports of pure
    // ASCII do without it.
    if (m_bmp.empty())
        m_bmp.resize(0x10000);
    Encoded &e = m_bmp[c];
    if (e.size == 0) {
        char bytes[16];
        const char16_t unit = char16_t(c);
        char *end = m_encoder.appendToBuffer(bytes, QStringView(&unit, 1));
        const qsizetype n = end - bytes;
        // An entry holds four bytes at most; a result of another length is passed on without being
        // stored.
        if (n < 1 || n > 4)
            return std::copy(bytes, end, out); // never seen for GB18030; not kept
        e.size = quint8(n);
        std::copy(bytes, end, e.bytes);
    }
    return std::copy(e.bytes, e.bytes + e.size, out);
}

void ExportFile::appendUtf8(QByteArrayView utf8, bool breaksAsTags)
{
    // The start of this value is remembered so that a malformed sequence can take back everything
    // written for it.
    const qsizetype used = m_buffer.size();
    // At most four bytes out for each byte in: "<br>" for a CR, four code-page bytes for a two-byte character.
    m_buffer.resize(used + 4 * utf8.size());
    char *out = m_buffer.data() + used;
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    const auto *end = p + utf8.size();
    while (p < end) {
        const uchar b = *p;
        // ASCII has the same single byte in UTF-8 and GB18030 and is copied without a lookup. With
        // breaksAsTags, CR LF comes out as one "<br>", since the CR makes the tag and the LF is
        // dropped.
        if (b < 0x80) {
            if (breaksAsTags && b == '\r')
                out = std::copy_n("<br>", 4, out);
            else if (!breaksAsTags || b != '\n')
                *out++ = char(b);
            ++p;
            continue;
        }
        int n;
        char32_t c;
        // The lead byte gives the length and the top bits. C0 and C1 could start only overlong
        // forms, and bytes from F5 up lie past U+10FFFF, so both fall to the invalid case.
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            c = b & 0x07;
        } else {
            n = 0;
            c = 0;
        }
        // The length is tested first so that a sequence cut off at the end is not read past. For
        // E4 B8 AD, c goes from 4 to 0x138 to 0x4E2D.
        bool valid = n > 0 && end - p >= n;
        for (int i = 1; valid && i < n; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            c = (c << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (valid && n == 3)
            valid = c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
        if (valid && n == 4)
            valid = c >= 0x10000 && c <= 0x10FFFF;
        if (!valid) {
            // Bytes that are not UTF-8 take the decoder's own way (replacement characters), as writeLine would.
            m_buffer.resize(used);
            appendDecoded(utf8, breaksAsTags);
            return;
        }
        p += n;
        out = appendCodePoint(c, out);
    }
    m_buffer.resize(out - m_buffer.constData());
}

void ExportFile::appendDecoded(QByteArrayView utf8, bool breaksAsTags)
{
    // Gives line breaks the same treatment as the fast path, but on decoded text, so both ways
    // agree on them.
    QString text = QString::fromUtf8(utf8);
    if (breaksAsTags) {
        text.remove(QLatin1Char('\n'));
        text.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    }
    appendText(text);
}

QString exportSelect(const QString &table)
{
    return QStringLiteral("select * from ") + table + QStringLiteral(" order by id");
}

void appendColumn(ExportFile &out, const RowSource &rows, int column, bool breaksAsTags)
{
    // A real number has the program's own text form; everything else is the engine's text of the value.
    if (rows.isReal(column))
        out.appendText(rows.text(column));
    else
        out.appendUtf8(rows.rawUtf8(column), breaksAsTags);
}

void ExportFile::writeUtf8Line(QStringView line)
{
    const qsizetype used = m_buffer.size();
    m_buffer.resize(used + m_utf8.requiredSpace(line.size()) + 2);
    char *end = m_utf8.appendToBuffer(m_buffer.data() + used, line);
    *end++ = '\r';
    *end++ = '\n';
    m_buffer.resize(end - m_buffer.constData());
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

void ExportFile::writeBytes(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

// resize(0) keeps the allocated memory for the next chunk.
void ExportFile::flush()
{
    if (m_buffer.isEmpty())
        return;
    m_file.write(m_buffer);
    m_buffer.resize(0);
}

// The rest of the buffer must reach the file before it replaces the target, or the end of the
// export would be missing.
void ExportFile::commit()
{
    flush();
    m_file.commit();
}

bool writeExportReported(const QString &fileName, const std::function<void(ExportFile &)> &write)
{
    return writeExportsReported(QStringList{fileName},
                                [&](std::vector<std::unique_ptr<ExportFile>> &out) { write(*out.front()); });
}

// The files are created before write() runs, so one that cannot be created stops the export before
// any row is read. Leaving the try block by an exception destroys them uncommitted. A stop is
// caught ahead of the general handler, which would otherwise report it as a failure.
bool writeExportsReported(const QStringList &fileNames,
                          const std::function<void(std::vector<std::unique_ptr<ExportFile>> &)> &write)
{
    try {
        std::vector<std::unique_ptr<ExportFile>> out;
        for (const QString &name : fileNames)
            out.push_back(std::make_unique<ExportFile>(name));
        write(out);
        for (auto &file : out)
            file->commit();
    } catch (const ExchangeCancelled &) {
        // Stopped by the operator: no file and no message of the writer's; the command says so.
        throw;
    } catch (const std::exception &e) {
        // An AppError carries its text as a QString; other exceptions give bytes in the system's
        // local encoding, which must be decoded.
        const auto *app = dynamic_cast<const AppError *>(&e);
        Prompts::instance().information(QStringLiteral("输出文件出错！") +
                                        (app ? app->text() : QString::fromLocal8Bit(e.what())));
        return false;
    }
    Prompts::instance().information(QStringLiteral("输出文件成功！"));
    return true;
}
