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
    return QDateTime(date, time, Qt::UTC);
}

QString normalize(const QString &text)
{
    const QDateTime dt = parse(text);
    if (!dt.isValid())
        return QString();
    return format(dt);
}

} // namespace shortdate
