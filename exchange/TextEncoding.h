#pragma once
// Which encoding an import text file is in, for the formats that may come from other programs: UTF-8 with or
// without a byte-order mark, or code page 936 (GBK / GB18030). A leading UTF-8 mark settles it; otherwise a text
// that is valid UTF-8 is taken as UTF-8 (Chinese in code page 936 is almost never valid UTF-8 of any meaning,
// and plain ASCII reads the same either way), and anything else as code page 936.
#include <QByteArrayView>
#include <QString>

enum class TextEncoding { Utf8WithMark, Utf8, CodePage936 };

TextEncoding detectEncoding(QByteArrayView bytes);
// The encoding as the messages name it: "UTF-8（带BOM）", "UTF-8", "GBK（代码页936）".
QString encodingName(TextEncoding encoding);
// The text of bytes in that encoding, without the mark.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);
