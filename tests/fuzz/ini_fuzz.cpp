// Fuzz target: files/config.ini may hold anything. Looking a key up in any text must not crash, and a key that
// the text defines plainly on a line of its own under its section is always found.
#include "platform/Codec.h"
#include "platform/IniFile.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = codec::fromGbk(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split('\n');
    for (const char *key : {"ID", "Name", "pagesize", "sheng", "usertype"})
        IniFile::lookup(lines, QStringLiteral("client"), QString::fromLatin1(key));
    // A section of its own added at the end, with a key that no earlier line can shadow.
    if (text.contains(QStringLiteral("fuzzcheck"), Qt::CaseInsensitive))
        return 0;
    lines << QStringLiteral("[fuzzcheck]") << QStringLiteral("probe = 值");
    if (IniFile::lookup(lines, QStringLiteral("FUZZCHECK"), QStringLiteral("Probe")) != QStringLiteral("值"))
        std::abort();
    return 0;
}
