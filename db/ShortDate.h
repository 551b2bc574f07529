#pragma once
// The program's one short-date text: "yyyy-MM-dd", with " HH:mm:ss" when a stored time is not midnight.
// On input the older forms that exchange files from other offices carry are accepted too:
// yyyy-M-d and yyyy/M/d, each with an optional H:mm or H:mm:ss time.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace shortdate {

inline constexpr const char *kFormat = "yyyy-MM-dd";

QString format(const QDate &date);
// Date alone at midnight, date and time otherwise.
QString format(const QDateTime &dateTime);

// Parses a short-date text (blanks around are ignored). Returns an invalid QDateTime for anything else.
QDateTime parse(const QString &text);

// The canonical stored form of a recognised text, or a null QString when the text is not a date.
QString normalize(QStringView text);

// What a date column stores for an assigned text: nothing (*noDate set) for an empty or blank text, the stored
// form of a recognised short date, and a null QString for any other text, which the statement must refuse.
QString columnValue(QStringView text, bool *noDate);

} // namespace shortdate
