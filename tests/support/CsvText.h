#pragma once
// CSV records as the peer spreadsheet programs write them (RFC 4180: fields quoted when needed, doubled quotes,
// line breaks inside quotes), for the tests that compare a peer's reading of our files with the database.
#include <QList>
#include <QString>
#include <QStringList>

inline QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += text[++i];
            else
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = pending = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            pending = true;
        } else if (c == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            pending = false;
        } else if (c != QLatin1Char('\r')) {
            field += c;
            pending = true;
        }
    }
    if (pending) {
        row << field;
        rows << row;
    }
    // An empty sheet comes out as one empty line.
    while (!rows.isEmpty() && rows.last().size() == 1 && rows.last().first().isEmpty())
        rows.removeLast();
    return rows;
}
