#pragma once
// The record list's statements, shared by the four record screens: the list condition read from the screen's
// controls, and the count and page statements of one list page.
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLineEdit;
class QWidget;
class TDatePicker;
class TPubDB;

// A one-line text box for which this returns true adds no term (the clergy screen's prompts).
using AddsNoListTerm = std::function<bool(const QLineEdit *)>;

// The list condition: one " and <term>" per restriction, to follow "where 1=1". recordDate, when ticked, restricts
// to records saved on its day; checkLeft, when ticked, adds a term for every filled text box and choice box and
// every ticked date picker among the direct children of panelEntry, in their order. Every value is a quoted literal.
QString BuildListCondition(const TDatePicker *recordDate, const QCheckBox *checkLeft, const QWidget *panelEntry,
                           const AddsNoListTerm &addsNoTerm = {});

// Runs the count statement (left in db.Sql), stores the number of pages into pageCount (and the number of records
// into recordCount, when given) and returns the page
// statement for page, which it does not run. Pages correctly for order "desc" only: page k holds the pageSize
// largest keys below every key of the pages before it.
QString BuildPagedSelect(TPubDB &db, const QString &table, const QString &key, int pageSize, int page,
                         const QString &order, const QString &condition, const QStringList &selectList,
                         int &pageCount, qint64 *recordCount = nullptr);

// The day term of a date column: datediff('d', column, 'yyyy-MM-dd') = 0, led by the same day as a text range.
QString sameDayTerm(const QString &column, const QDate &date);

// The column a control stands for: its name without the kind prefix (Edit, cb, Dp, Memo), removed wherever it
// occurs, compared without regard to case.
QString columnOfControl(const QWidget *control);
