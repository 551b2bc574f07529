/*
 * Decides how a text's bytes are to be read and turns them into a QString. detectEncoding looks
 * for the leading mark first and checks the bytes against the UTF-8 rules only without one. Its
 * result goes to decodeText together with the same bytes, which are not examined again there.
 */
#include "exchange/TextEncoding.h"

#include "platform/AppError.h"

#include <QStringDecoder>

namespace {

bool hasUtf8Mark(QByteArrayView bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xEF && uchar(bytes[1]) == 0xBB && uchar(bytes[2]) == 0xBF;
}

bool isValidUtf8(QByteArrayView bytes)
{
    // Checked by hand: a decoder would build the whole text only to be thrown away.
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        // The smallest value that needs this many bytes; anything below it is an overlong form.
        uint min;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // The mask keeps the lead byte's value bits. For E6 95 99 it is 0x0F, so v goes from 6 to
        // 0x195 to 0x6559.
        uint v = c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 gives 0, below 0x80), values past the Unicode range and
        // surrogates.
        if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

} // namespace

TextEncoding detectEncoding(QByteArrayView bytes)
{
    if (hasUtf8Mark(bytes))
        return TextEncoding::Utf8WithMark;
    // Empty input passes the check and counts as UTF-8.
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::CodePage936;
}

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8WithMark:
        return QStringLiteral("UTF-8（带BOM）");
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::CodePage936:
        break;
    }
    return QStringLiteral("GBK（代码页936）");
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    // Needs at least the mark's three bytes, which detectEncoding has made sure of.
    if (encoding == TextEncoding::Utf8WithMark)
        return QString::fromUtf8(bytes.sliced(3));
    if (encoding == TextEncoding::Utf8)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder("GB18030");
    // Whether Qt offers GB18030 depends on its build and platform.
    if (!decoder.isValid())
        throw AppError(QStringLiteral("系统不支持代码页936（GB18030）"));
    return decoder(bytes);
}
