#pragma once
// The machine identifier: the hardware address of the computer's first network adapter, as six upper-case
// hexadecimal pairs joined by "-", or "mac not found".
#include <QString>
#include <QStringList>

// The first adapter's address, or "mac not found".
QString getMacAddress();
// The address of adapter number lana of the list below, or "mac not found".
QString getAdapterAddress(int lana);

namespace mac {
// Network adapters in the order the identifier looks at them: physical adapters first (by name), then the others;
// loopback and adapters without a hardware address are left out. sysClassNet is the kernel's adapter folder.
QStringList adapters(const QString &sysClassNet = QStringLiteral("/sys/class/net"));
// "aa:bb:cc:dd:ee:ff" as "AA-BB-CC-DD-EE-FF"; an empty text for anything that is not six pairs or is all zero.
QString formatAddress(const QString &kernelText);
} // namespace mac
