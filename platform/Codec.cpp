/*
 * Converts between QString and GB18030 bytes, and measures and cuts text by its encoded length.
 */
#include "platform/Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace codec {

QByteArray toGbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString fromGbk(const QByteArray &bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}

int gbkLength(const QString &text)
{
    return toGbk(text).size();
}

QString cutToBytes(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    // No UTF-16 unit takes more than four bytes, so short texts skip the encoding.
    if (text.size() * 4 <= maxBytes || gbkLength(text) <= maxBytes)
        return text;
    QStringEncoder encoder("GB18030");
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair is encoded whole. "a中b" cut to 3 bytes gives "a中": 1 + 2 fit, b would
        // make 4.
        int len = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const int charBytes = QByteArray(encoder.encode(QStringView(text).mid(i, len))).size();
        if (bytes + charBytes > maxBytes)
            break;
        bytes += charBytes;
        i += len;
    }
    return text.left(i);
}

} // namespace codec
