/*
 * Checks cells, sheet sizes and sheet names against the limits of an Excel 97-2003 sheet, and
 * converts values between numbers, dates, serials and text. The checks return a reason or an empty
 * string, so callers test the result for emptiness. cellText picks numberText or dateText by the
 * cell's kind, while toSerial and fromSerial turn dates into day counts and back. The two format
 * functions tell a reader whether a stored number is a date that belongs in fromSerial. No state
 * is kept between calls.
 */
#include "exchange/xls/XlsCell.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace xls {

namespace {
// From this epoch 1900-03-01 is day 61, Excel's serial for it; earlier dates need a correction of
// one day.
const qint64 kJulian18991230 = QDate(1899, 12, 30).toJulianDay();
const QDate kFirstDate(1900, 1, 1);
const QDate kLastDate(9999, 12, 31);
const QDate kMarch1900(1900, 3, 1);
} // namespace

bool Cell::operator==(const Cell &o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Empty:
        return true;
    case Text:
        return text == o.text;
    case Number:
        return number == o.number;
    // A missing time counts as midnight, so a date without a time equals the same date at 00:00.
    case Date:
        return date == o.date && (time.isValid() ? time : QTime(0, 0)) == (o.time.isValid() ? o.time : QTime(0, 0));
    }
    return false;
}

QString checkSheetSize(qint64 dataRows, int columns)
{
    if (dataRows < 0 || columns < 0)
        return QStringLiteral("negative size");
    if (dataRows > MaxDataRowsPerSheet)
        return QStringLiteral("%1 rows exceed the %2 data rows that an Excel 97-2003 sheet holds below its header")
            .arg(dataRows)
            .arg(MaxDataRowsPerSheet);
    if (columns > MaxColumns)
        return QStringLiteral("%1 columns exceed the %2 columns of an Excel 97-2003 sheet").arg(columns).arg(MaxColumns);
    return QString();
}

QString checkCell(const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Empty:
        return QString();
    case Cell::Text:
        // size() counts UTF-16 units, so a character outside the basic plane takes two.
        if (cell.text.size() > MaxCellChars)
            return QStringLiteral("a text of %1 characters exceeds the %2 characters that an Excel cell holds")
                .arg(cell.text.size())
                .arg(MaxCellChars);
        return QString();
    case Cell::Number:
        if (!std::isfinite(cell.number))
            return QStringLiteral("a number that is not finite cannot be stored in an Excel cell");
        return QString();
    case Cell::Date:
        if (!cell.date.isValid())
            return QStringLiteral("a date cell without a valid date");
        return QString();
    }
    return QStringLiteral("unknown cell kind");
}

QString checkSheetName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("a sheet name cannot be empty");
    if (name.size() > MaxSheetNameChars)
        return QStringLiteral("the sheet name \"%1\" is longer than %2 characters").arg(name).arg(MaxSheetNameChars);
    for (QChar ch : name) {
        // Control characters such as tab and line feed are refused along with the listed ones.
        if (QStringLiteral(":\\/?*[]").contains(ch) || ch.unicode() < 0x20)
            return QStringLiteral("the sheet name \"%1\" contains a character that Excel does not allow").arg(name);
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("the sheet name \"%1\" starts or ends with an apostrophe").arg(name);
    return QString();
}

QString numberText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0)
        return QStringLiteral("0");
    // Shortest round-trip digits in scientific form, then placed into plain decimal notation.
    char buf[64];
    // The shortest form of a double takes at most 24 characters, which leaves room for the
    // terminator.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    *res.ptr = '\0';
    const char *p = buf;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // Collects the digits without the point: 1.25e-03 gives "125" and exponent -3.
    std::string digits;
    while (*p && *p != 'e') {
        if (*p != '.')
            digits.push_back(*p);
        ++p;
    }
    int exponent = 0;
    if (*p == 'e')
        exponent = std::atoi(p + 1);
    // value = 0.d1d2d3... * 10^(exponent+1)
    const int pointPos = exponent + 1; // digits before the decimal point
    std::string out;
    if (negative)
        out.push_back('-');
    // 1.25e-03 has pointPos -2, so two zeros follow "0." and the result is 0.00125.
    if (pointPos <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-pointPos), '0');
        out += digits;
    } else if (pointPos >= static_cast<int>(digits.size())) {
        // 1.1e+17 has digits "11" and pointPos 18, so 16 zeros are appended.
        out += digits;
        out.append(static_cast<size_t>(pointPos) - digits.size(), '0');
    } else {
        // 1.25e+01 has pointPos 2 and is split into "12" and "5", giving 12.5.
        out.append(digits, 0, static_cast<size_t>(pointPos));
        out.push_back('.');
        out.append(digits, static_cast<size_t>(pointPos), std::string::npos);
    }
    return QString::fromLatin1(out.data(), static_cast<int>(out.size()));
}

QString dateText(const QDate &d, const QTime &t)
{
    QString s = d.toString(QStringLiteral("yyyy-MM-dd"));
    if (t.isValid() && t != QTime(0, 0))
        s += t.toString(QStringLiteral(" HH:mm:ss"));
    return s;
}

QString cellText(const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Empty:
        return QString();
    case Cell::Text:
        return cell.text;
    case Cell::Number:
        return numberText(cell.number);
    case Cell::Date:
        return dateText(cell.date, cell.time);
    }
    return QString();
}

bool toSerial(const QDate &d, const QTime &t, double *serial)
{
    if (!d.isValid() || d < kFirstDate || d > kLastDate)
        return false;
    qint64 days = d.toJulianDay() - kJulian18991230;
    // 1900-01-01 lies two days after the epoch and becomes 1; 1900-02-28 becomes 59, so 60 is
    // never produced.
    if (d < kMarch1900)
        days -= 1; // Excel counts a 1900-02-29 that did not exist
    double v = static_cast<double>(days);
    if (t.isValid())
        v += t.msecsSinceStartOfDay() / 86400000.0;
    *serial = v;
    return true;
}

bool fromSerial(double serial, bool date1904, QDate *d, QTime *t)
{
    if (!std::isfinite(serial) || serial < 0)
        return false;
    const double maxSerial = date1904 ? 2957003.0 : 2958466.0; // the day after 9999-12-31
    // This bound also keeps the integer conversion of dayPart in range.
    if (serial >= maxSerial)
        return false;
    double dayPart = std::floor(serial);
    // Rounds to whole seconds, because most times of day have no exact binary fraction.
    qint64 secs = std::llround((serial - dayPart) * 86400.0);
    qint64 day = static_cast<qint64>(dayPart);
    // Rounding can fill the day: 1.999999 gives 86400 seconds, which becomes day 2 at midnight.
    if (secs >= 86400) {
        secs -= 86400;
        day += 1;
    }
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(day);
    } else {
        // Tested after the carry, so 59.999999 is refused too.
        if (day == 60)
            return false; // the fictitious 1900-02-29
        if (day >= 1 && day < 60)
            date = QDate(1899, 12, 31).addDays(day);
        else
            date = QDate(1899, 12, 30).addDays(day); // day 0 as LibreOffice shows it
    }
    // The carry can also pass the last date, so the result is checked again before the outputs are
    // set.
    if (!date.isValid() || date > kLastDate)
        return false;
    *d = date;
    *t = QTime(0, 0).addSecs(static_cast<int>(secs));
    return true;
}

bool isBuiltInDateFormat(unsigned ifmt)
{
    return (ifmt >= 14 && ifmt <= 22) || (ifmt >= 27 && ifmt <= 36) || (ifmt >= 45 && ifmt <= 47)
        || (ifmt >= 50 && ifmt <= 58);
}

bool isDateFormatCode(QStringView f)
{
    for (qsizetype i = 0; i < f.size(); ++i) {
        char16_t ch = f[i].unicode();
        switch (ch) {
        case u'"':
            ++i;
            // Stops on the closing quote, which the loop's own increment then passes; an unclosed
            // quote ends the scan.
            while (i < f.size() && f[i] != QLatin1Char('"'))
                ++i;
            break;
        case u'\\':
        case u'_':
        case u'*':
            ++i;
            break;
        case u'[':
            // Skips the d of [Red]; [h]:mm still counts as a date format through its mm.
            while (i < f.size() && f[i] != QLatin1Char(']'))
                ++i;
            break;
        default:
            // Setting bit 0x20 folds capitals to lower case, so D and d match alike.
            switch (ch | 0x20) {
            case u'd':
            case u'm':
            case u'y':
            case u'h':
            case u's':
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

} // namespace xls
