// libFuzzer target for the citizen ID number test. Any bytes, read as UTF-8 and as UTF-16, must neither crash nor
// read out of range, and the verdict must agree with a second opinion built on QDate: a number passes exactly when it
// has 15 or 18 characters, ASCII digits where they are read, a real calendar date, a year from 1800 to 2099 in the
// long form, and the right check character.
#include "db/CitizenId.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool digitsAt(const QString &s, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        if (s.at(i) < QLatin1Char('0') || s.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

bool shouldPass(const QString &s)
{
    const bool longForm = s.size() == 18;
    if (!longForm && s.size() != 15)
        return false;
    if (!digitsAt(s, 6, longForm ? 8 : 6))
        return false;
    const int year = longForm ? s.mid(6, 4).toInt() : 1900 + s.mid(6, 2).toInt();
    const int month = s.mid(longForm ? 10 : 8, 2).toInt();
    const int day = s.mid(longForm ? 12 : 10, 2).toInt();
    if (longForm && (year < 1800 || year > 2099))
        return false;
    if (!QDate::isValid(year, month, day))
        return false;
    if (!longForm)
        return true;
    if (!digitsAt(s, 0, 17))
        return false;
    // Check character by the weights 2^(17-i) mod 11 from which the standard's table comes.
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (s.at(i).unicode() - '0') * ((1 << (17 - i)) % 11);
    const int value = (12 - sum % 11) % 11;
    const QChar due = value == 10 ? QLatin1Char('X') : QLatin1Char(char('0' + value));
    return s.at(17) == due;
}

void checkOne(const QString &number)
{
    const QString verdict = CheckCitizenId(number);
    if (verdict.isEmpty() != shouldPass(number))
        std::abort();
    const QChar c = CitizenIdCheckChar(number);
    if (!c.isNull() && !QStringLiteral("0123456789X").contains(c))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    checkOne(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, (size / 2) * 2);
    checkOne(utf16);
    return 0;
}
