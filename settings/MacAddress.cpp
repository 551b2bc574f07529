/*
 * Turns the kernel's address files into the identifier text. getMacAddress asks getAdapterAddress
 * for number 0, which indexes the list from adapters. Building that list and looking up an entry
 * both go through readAddress and formatAddress, where an empty string means no usable address.
 * Nothing is cached, so each call scans the folder again.
 */
#include "settings/MacAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kNotFound = QStringLiteral("mac not found");

QString readAddress(const QString &adapterDir)
{
    QFile f(adapterDir + QStringLiteral("/address"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // The file ends in a newline; untrimmed, the sixth pair would have three characters and fail
    // the size test.
    return mac::formatAddress(QString::fromLatin1(f.readAll()).trimmed());
}

} // namespace

namespace mac {

QString formatAddress(const QString &kernelText)
{
    const QStringList pairs = kernelText.split(':');
    if (pairs.size() != 6)
        return QString();
    bool allZero = true;
    for (const QString &p : pairs) {
        bool ok = false;
        const int v = p.toInt(&ok, 16);
        // toInt alone would also accept "a" or "0x1f".
        if (!ok || p.size() != 2)
            return QString();
        allZero = allZero && v == 0;
    }
    if (allZero)
        return QString();
    return pairs.join('-').toUpper();
}

QStringList adapters(const QString &sysClassNet)
{
    QDir dir(sysClassNet);
    QStringList physical;
    QStringList other;
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString path = dir.filePath(name);
        if (name == QLatin1String("lo") || readAddress(path).isEmpty())
            continue;
        // A physical adapter has a device behind it; bridges, tunnels and virtual pairs do not.
        if (QFileInfo::exists(path + QStringLiteral("/device")))
            physical << path;
        else
            other << path;
    }
    return physical + other;
}

} // namespace mac

QString getAdapterAddress(int lana)
{
    const QStringList list = mac::adapters();
    if (lana < 0 || lana >= list.size())
        return kNotFound;
    // Read again, so an adapter that vanished since the listing gives an empty text here.
    const QString address = readAddress(list.at(lana));
    return address.isEmpty() ? kNotFound : address;
}

QString getMacAddress()
{
    if (mac::adapters().isEmpty())
        return kNotFound;
    return getAdapterAddress(0);
}
