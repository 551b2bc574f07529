#pragma once
// Text in code page 936. Files and stored texts of the program are GBK; GB18030 is its superset and writes the
// same bytes for every character that GBK has, so characters outside GBK (rare characters in personal names)
// survive a round trip instead of turning into '?'.
#include <QByteArray>
#include <QString>

namespace codec {

QByteArray toGbk(const QString &text);
QString fromGbk(const QByteArray &bytes);

// Number of bytes the text takes in code page 936 (a Chinese character counts two, ASCII one).
int gbkLength(const QString &text);

// The longest prefix of text whose code-page-936 form has at most maxBytes bytes; never ends in half a character.
QString cutToBytes(const QString &text, int maxBytes);

} // namespace codec
