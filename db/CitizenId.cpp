#include "db/CitizenId.h"

#include <array>

namespace {

// The operator sees these texts exactly; the first value is the offending part of the number, the second (length
// message only) the count of characters.
const char16_t kLengthMessage[] = u"身份证号不是15位或18位(%1, 实际位数:%2)";
const char16_t kCenturyMessage[] = u"身份证号码无效:18位证号的年份前两位必须在18-20之间(%1)";
const char16_t kMonthMessage[] = u"身份证号码无效:月份必须在01-12之间(%1)";
const char16_t kDayMessage[] = u"身份证号码无效:日期无效,不能为零或超出当月最大值(%1)";
const char16_t kCheckCharMessage[] = u"身份证号码无效:校验位(第18位)错:(%1)";
// A letter, a blank, a sign or a full-width digit where a number is read.
const char16_t kYearNotDigits[] = u"身份证号码无效:年份必须是数字(%1)";
const char16_t kMonthNotDigits[] = u"身份证号码无效:月份必须是数字(%1)";
const char16_t kDayNotDigits[] = u"身份证号码无效:日期必须是数字(%1)";
const char16_t kBodyNotDigits[] = u"身份证号码无效:前17位必须是数字(%1)";

constexpr std::array<int, 17> kWeights{7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr char kCheckChars[] = "10X98765432";

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text)
{
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// Only called on text that allDigits accepted, so no sign, blank or other digit form is read.
int digitsValue(QStringView text)
{
    int value = 0;
    for (QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

QString filled(const char16_t *message, const QString &value)
{
    return QString::fromUtf16(message).arg(value);
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return isLeapYear(year) ? 29 : 28;
    default:
        return 31;
    }
}

} // namespace

QChar CitizenIdCheckChar(const QString &number)
{
    if (number.size() < 17)
        return QChar();
    const QStringView body = QStringView(number).left(17);
    if (!allDigits(body))
        return QChar();
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (body[i].unicode() - u'0') * kWeights[i];
    return QLatin1Char(kCheckChars[sum % 11]);
}

QString CheckCitizenId(const QString &number)
{
    const qsizetype length = number.size();
    if (length != 15 && length != 18)
        return QString::fromUtf16(kLengthMessage).arg(number, QString::number(length));
    const bool longForm = length == 18;
    const QStringView text(number);

    // Positions 7 to 10 (long form) or 7 to 8 (short form, the year 19xx).
    const QStringView yearText = text.mid(6, longForm ? 4 : 2);
    if (!allDigits(yearText))
        return filled(kYearNotDigits, yearText.toString());
    if (longForm) {
        const QStringView century = text.mid(6, 2);
        const int c = digitsValue(century);
        if (c < 18 || c > 20)
            return filled(kCenturyMessage, century.toString());
    }
    const int year = longForm ? digitsValue(yearText) : 1900 + digitsValue(yearText);

    const QStringView monthText = text.mid(longForm ? 10 : 8, 2);
    if (!allDigits(monthText))
        return filled(kMonthNotDigits, monthText.toString());
    const int month = digitsValue(monthText);
    if (month < 1 || month > 12)
        return filled(kMonthMessage, monthText.toString());

    const QStringView dayText = text.mid(longForm ? 12 : 10, 2);
    if (!allDigits(dayText))
        return filled(kDayNotDigits, dayText.toString());
    const int day = digitsValue(dayText);
    if (day < 1 || day > daysInMonth(year, month))
        return filled(kDayMessage, dayText.toString());

    if (longForm) {
        if (!allDigits(text.left(17)))
            return filled(kBodyNotDigits, number);
        // Exact comparison: a lower-case x does not stand for X.
        if (number.at(17) != CitizenIdCheckChar(number))
            return filled(kCheckCharMessage, number);
    }
    return QString();
}
