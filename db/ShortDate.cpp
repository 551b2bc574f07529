/*
 * Turns dates into one stored text and reads looser forms back into it. Column input passes
 * through normalize(), which hands back a valid yyyy-MM-dd text unchanged and sends the rest
 * through parse() and format(), so 2024/1/5 0:00 becomes 2024-01-05. No state is kept between
 * calls except the compiled pattern.
 */
#include "db/ShortDate.h"

#include <QRegularExpression>

namespace shortdate {

QString format(const QDate &date)
{
    return date.toString(QLatin1String(kFormat));
}

QString format(const QDateTime &dateTime)
{
    if (dateTime.time() == QTime(0, 0))
        return format(dateTime.date());
    return format(dateTime.date()) + ' ' + dateTime.time().toString(QStringLiteral("HH:mm:ss"));
}

QDateTime parse(const QString &text)
{
    // The \2 demands the first separator again: 2024/1/5 matches, 2024-1/5 does not. Ranges are
    // left to the isValid() checks below.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})([-/])(\\d{1,2})\\2(\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid())
        return QDateTime();
    QTime time(0, 0);
    if (m.capturedLength(5) > 0) {
        time = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.capturedLength(7) ? m.captured(7).toInt() : 0);
        if (!time.isValid())
            return QDateTime();
    }
    // UTC has no clock changes, so a time skipped by a local daylight-saving switch still stays
    // valid and unshifted.
    return QDateTime(date, time, Qt::UTC);
}

QString normalize(QStringView text)
{
    // Exchange files carry almost only the stored form itself; it is taken as it is, without the full reading.
    if (text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        int parts[3] = {0, 0, 0};
        const int bounds[3][2] = {{0, 4}, {5, 7}, {8, 10}};
        bool digits = true;
        for (int p = 0; p < 3 && digits; ++p)
            for (int i = bounds[p][0]; i < bounds[p][1] && digits; ++i) {
                const char16_t c = text.at(i).unicode();
                digits = c >= u'0' && c <= u'9';
                // A non-digit spoils the sum, but it also clears digits, which ends both loops and
                // keeps parts from being used.
                parts[p] = parts[p] * 10 + (c - u'0');
            }
        if (digits && QDate(parts[0], parts[1], parts[2]).isValid())
            return text.toString();
    }
    const QDateTime dt = parse(text.toString());
    if (!dt.isValid())
        return QString();
    return format(dt);
}

QString columnValue(QStringView text, bool *noDate)
{
    *noDate = text.trimmed().isEmpty();
    if (*noDate)
        return QString();
    return normalize(text);
}

} // namespace shortdate
