/*
 * Turns the state of a screen's controls into the SQL text of its record list. BuildListCondition
 * collects the terms, with columnOfControl naming the column and sameDayTerm writing the date
 * test. BuildPagedSelect puts that condition into a count, which it runs itself through query 1 of
 * db, and into the page statement it hands back for the caller to run.
 */
#include "screens/ListQuery.h"

#include "db/JetDialect.h"
#include "db/ShortDate.h"
#include "db/TPubDB.h"
#include "screens/TDatePicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

QString sameDayTerm(const QString &column, const QDate &date)
{
    // Dates are stored as "yyyy-MM-dd" text with an optional time, so the day is also a text range. The range
    // comes first: the engine can take it from an index (record_date has one) and it spares the day-difference
    // function for all the rows of other days, which on a national office's clergy table is the difference between
    // an instant and seconds.
    const QString day = jet::quoted(shortdate::format(date));
    // For 2024-02-29 the range is >='2024-02-29' and <'2024-03-01', so a stored '2024-02-29 10:15'
    // falls inside it as text. addDays takes care of month and year ends.
    return QStringLiteral("%1>=%2 and %1<%3 and datediff('d',%1,%2)=0")
        .arg(column, day, jet::quoted(shortdate::format(date.addDays(1))));
}

QString columnOfControl(const QWidget *control)
{
    QString prefix;
    if (qobject_cast<const QLineEdit *>(control))
        prefix = QStringLiteral("Edit");
    else if (qobject_cast<const QComboBox *>(control))
        prefix = QStringLiteral("cb");
    else if (qobject_cast<const TDatePicker *>(control))
        prefix = QStringLiteral("Dp");
    else if (qobject_cast<const QPlainTextEdit *>(control))
        prefix = QStringLiteral("Memo");
    QString name = control->objectName();
    if (!prefix.isEmpty())
        name.remove(prefix, Qt::CaseInsensitive);
    return name;
}

QString BuildListCondition(const TDatePicker *recordDate, const QCheckBox *checkLeft, const QWidget *panelEntry,
                           const AddsNoListTerm &addsNoTerm)
{
    QString condition;
    // Each term brings its own leading " and ", so the condition may stay empty and still follow
    // "where 1=1".
    const auto add = [&condition](const QString &term) { condition += QStringLiteral(" and ") + term; };
    if (recordDate->checked())
        add(sameDayTerm(QStringLiteral("record_date"), recordDate->date()));
    if (!checkLeft->isChecked())
        return condition;
    for (const QObject *child : panelEntry->children()) {
        if (const auto *edit = qobject_cast<const QLineEdit *>(child)) {
            if (edit->text().isEmpty() || edit->objectName() == QLatin1String("EditId"))
                continue;
            // An empty std::function is the default argument and calling it would throw, hence the
            // test before the call.
            if (addsNoTerm && addsNoTerm(edit))
                continue;
            add(columnOfControl(edit) + '=' + jet::quoted(edit->text()));
        } else if (const auto *combo = qobject_cast<const QComboBox *>(child)) {
            if (!combo->currentText().isEmpty())
                add(columnOfControl(combo) + '=' + jet::quoted(combo->currentText()));
        } else if (const auto *picker = qobject_cast<const TDatePicker *>(child)) {
            if (picker->checked())
                add(sameDayTerm(columnOfControl(picker), picker->date()));
        }
    }
    return condition;
}

QString BuildPagedSelect(TPubDB &db, const QString &table, const QString &key, int pageSize, int page,
                         const QString &order, const QString &condition, const QStringList &selectList,
                         int &pageCount, qint64 *recordCount)
{
    // Joined with + and later passed to arg() together with the other texts, so a percent sign
    // typed by the operator is not taken for a place marker.
    const QString where = QStringLiteral(" where 1=1") + condition;
    db.Sql = QStringLiteral("select count(%1) as num from %2%3").arg(key, table, where);
    db.OpenSql(1);
    TQuery &q = db.Query(1);
    q.First();
    const qint64 count = q.Eof() ? 0 : q.FieldByName(QStringLiteral("num")).toLongLong();
    q.Close();
    // Rounds up: with a pageSize of 20, 41 records give 60 / 20 = 3 pages and 40 give 59 / 20 = 2.
    // pageSize must be above zero.
    pageCount = count <= 0 ? 0 : int((count + pageSize - 1) / pageSize);
    if (recordCount)
        *recordCount = qMax<qint64>(0, count);

    const QString orderBy = QStringLiteral(" order by %1 %2").arg(key, order);
    const QString head = QStringLiteral("select top %1 %2 from %3").arg(pageSize).arg(selectList.join(','), table);
    if (page <= 1)
        return head + where + orderBy;
    // Page 3 of 20 skips 40 records: the inner select takes the 40 largest keys, their minimum is
    // the last key of page 2, and the page is the next 20 keys below it. The cast comes before the
    // multiplication so that it is done in 64 bits.
    const qint64 skipped = qint64(page - 1) * pageSize;
    const QString bound = QStringLiteral("(select min(tmpcol) from (select top %1 %2 as tmpcol from %3%4%5))")
                              .arg(skipped)
                              .arg(key, table, where, orderBy);
    // The condition is repeated here because the bound limits the key alone; without it, records
    // outside the search would fill the page. A page past the last one comes out empty, as no
    // matching key lies below the smallest.
    return head + QStringLiteral(" where ") + key + '<' + bound + condition + orderBy;
}
