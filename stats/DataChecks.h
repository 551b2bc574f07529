#pragma once
// The data checks: records that need a second look, one list per check. Every row names its table and id so that
// the screen can open the record.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace stats {

struct CheckRow
{
    QString table;
    qint64 id = 0;
    QStringList cells; // as CheckList::columns
};

struct CheckList
{
    QString title;
    QStringList columns;
    QList<CheckRow> rows;

    QList<QStringList> textRows() const;
};

enum Check {
    BadCitizenId,      // the ID number fails the ID check
    BirthDateMismatch, // csny is another day than the ID number's birth date
    SexMismatch,       // 男/女 against the ID number's sex digit
    IdInSeveralRegions,// one ID number registered under more than one county
    NameTwiceInCounty, // two organisations (or schools, or venues) of one county whose names differ at most in
                       // blanks or letter case
    FutureDate,        // a date after today
    RequiredEmpty,     // a field that the entry screen requires is empty or blank
    CheckCount
};

// All checks over every record of the database, in the order of Check.
QList<CheckList> dataChecks(sqlite3 *db, const QDate &today);

// A name as the duplicate check compares it: without any blank, letters case-folded.
QString nameKey(const QString &name);

} // namespace stats
