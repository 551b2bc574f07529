// Times what the operator does on the clergy and venue screens of a national office: entering the screen, paging,
// a query by entry date and by a filled field, loading a row, saving a new record and saving changes. The records
// (384,000 clergy, 144,000 venues, 5,500 organisations, 100 schools) come from gen_national (bench/exchange):
// real divisions, valid ID numbers, Chinese names, multi-line posts. They are filled into a copy of the database
// template through one prepared insert per table inside one transaction; the screens then run as in the program,
// offscreen, on that database.
//
//   bench_load [program folder] [scale] [repetitions]
// The folder (default: a temporary one) receives files/data.mdb and config.ini; a folder whose database already
// holds records is measured as it is, so a filled database can be kept and measured again.
#include "db/AppShared.h"
#include "db/CitizenId.h"
#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "screens/RegionPickers.h"
#include "screens/TDatePicker.h"
#include "screens/TFrameZjcs.h"
#include "screens/TFrameZjry.h"
#include "settings/TRSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Prepares a program folder with a filled database and a config.ini, builds the shared objects the
// screens need, and calls the screens' own handlers to time each step. For each table, run drives
// one Screen; measure separates the untimed preparation of a step from the timed call, and report
// prints the result as a table row. Between steps the lists and record counts are compared with
// direct queries, and a mismatch ends the program through fail, so that work not done is not
// reported as fast. The saving steps come last because they change the records that the queries
// before them count.
[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::exit(1);
}

// One record of a CSV file as gen_national writes it: fields separated by commas, a field with a comma, a quote or
// a line break in double quotes with inner quotes doubled.
bool readCsvRecord(const QString &text, qsizetype &at, QStringList &fields)
{
    // at is the caller's position in the text and is left just behind the record read, so calling
    // again with the same variable walks through the file. The result is false only when no text
    // is left.
    fields.clear();
    if (at >= text.size())
        return false;
    QString field;
    bool quoted = false;
    while (at < text.size()) {
        const QChar c = text.at(at++);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row inside a quoted field stand for one, and a single quote ends
                // the quoted part: "a ""b"", c",d is read as the fields a "b", c and d. Commas and
                // line breaks met while quoted is true are ordinary text.
                if (at < text.size() && text.at(at) == QLatin1Char('"')) {
                    field += c;
                    ++at;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            // The line feed is consumed as well, so after the final line break at equals the text
            // size and the next call returns false instead of yielding an empty record.
            break;
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here; this also covers a last record without
    // a line break.
    fields << field;
    return true;
}

// Returns -1 if the query cannot run, for example because the table does not exist. main asks for
// more than 0, so such a file counts as not filled.
qint64 count(sqlite3 *db, const QString &table)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = "select count(*) from " + table.toUtf8();
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        fail(QStringLiteral("%1: %2").arg(QString::fromLatin1(sql), QString::fromUtf8(error)));
}

// Loads the generated CSV of every table into the database: one prepared insert per table, one transaction.
void fill(const QString &database, const QString &csvDir)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(database.toUtf8().constData(), &db) != SQLITE_OK)
        fail(QStringLiteral("cannot open ") + database);
    // One transaction covers all tables. If fail ends the program halfway, nothing is committed,
    // and the next run finds no clergy records and fills the database again.
    exec(db, "begin");
    for (const TableDef &t : tables::all()) {
        QFile file(csvDir + QLatin1Char('/') + t.name + QStringLiteral(".csv"));
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read ") + file.fileName());
        const QString text = QString::fromUtf8(file.readAll());
        qsizetype at = 0;
        QStringList header, fields;
        // The first record names the columns, and the insert is built from it: a header of a,b
        // gives (a,b) and (?,?). The order of columns in the CSV file therefore does not matter.
        readCsvRecord(text, at, header);
        QStringList marks;
        for (int i = 0; i < header.size(); ++i)
            marks << QStringLiteral("?");
        const QByteArray sql = QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(t.name, header.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                                   .toUtf8();
        sqlite3_stmt *insert = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
        // Looked up once per column, not once per value. A header name the table definition does
        // not know gives no ColumnDef and is treated as text.
        std::vector<bool> dates;
        for (const QString &name : header) {
            const ColumnDef *c = t.column(name);
            dates.push_back(c && c->isDate());
        }
        qint64 rows = 0;
        while (readCsvRecord(text, at, fields)) {
            // A short record would leave the previous record's values bound in the remaining
            // columns, since sqlite3_reset does not clear them.
            if (fields.size() != header.size())
                fail(QStringLiteral("%1: a record of %2 fields").arg(t.name).arg(fields.size()));
            for (int i = 0; i < fields.size(); ++i) {
                // An empty date is stored as NULL, while other empty fields are stored as empty
                // text.
                if (dates[size_t(i)] && fields.at(i).isEmpty()) {
                    sqlite3_bind_null(insert, i + 1);
                } else {
                    const QByteArray utf8 = fields.at(i).toUtf8();
                    sqlite3_bind_text(insert, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                }
            }
            if (sqlite3_step(insert) != SQLITE_DONE)
                fail(QString::fromUtf8(sqlite3_errmsg(db)));
            // A statement that has been stepped must be reset before SQLite accepts new bindings
            // for it.
            sqlite3_reset(insert);
            ++rows;
        }
        sqlite3_finalize(insert);
        std::printf("  %s: %lld rows\n", qPrintable(t.name), static_cast<long long>(rows));
    }
    // No "analyze": an office's database never gets the engine's statistics, so the plans measured here are its own.
    exec(db, "commit");
    sqlite3_close(db);
}

// Both in milliseconds. The worst run stands beside the median because a single slow run, often
// the first, would not show in the median.
struct Figures
{
    double median = 0, worst = 0;
};

// Runs prepare (untimed) and step (timed) reps times.
Figures measure(int reps, const std::function<void()> &prepare, const std::function<void()> &step)
{
    // reps must be at least 1, as the median and the worst run are both taken from this list.
    std::vector<double> ms;
    for (int i = 0; i < reps; ++i) {
        // A step that needs no preparation passes nullptr, which makes an empty function.
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        step();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Let the list repaint and pending events run outside the timed step, as between two clicks.
        QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    // Nine repetitions give index 4, the true median; for an even number this is the upper of the
    // two middle times.
    return {ms[ms.size() / 2], ms.back()};
}

// The four cells match the table header main prints. Flushing shows each row as soon as its step
// is done, even when the output goes to a file or a pipe.
void report(const QString &screen, const QString &step, const Figures &f)
{
    std::printf("| %s | %s | %.1f ms | %.1f ms |\n", qPrintable(screen), qPrintable(step), f.median, f.worst);
    std::fflush(stdout);
}

// The screen and the few controls the operator's steps touch.
class Screen
{
public:
    // zjry gets the clergy frame, and a different table name gets TFrameZjcs. m_def is a
    // reference, so the table definition must outlive the Screen. The events are processed here so
    // that the first showing and layout do not fall into the first timed step.
    Screen(AppShared &shared, const QString &table) : m_def(tables::byName(table))
    {
        if (table == QLatin1String("zjry"))
            m_frame = std::make_unique<TFrameZjry>(shared, nullptr);
        else
            m_frame = std::make_unique<TFrameZjcs>(shared, nullptr);
        m_frame->resize(1000, 660);
        m_frame->show();
        QCoreApplication::processEvents();
    }

    TRecordFrame &frame() const { return *m_frame; }
    const TableDef &def() const { return m_def; }
    // Looks a control up by its object name and gives null if there is none of that name and type.
    template <typename T = QWidget> T *find(const QString &name) const { return m_frame->findChild<T *>(name); }
    QTreeWidget *list() const { return find<QTreeWidget>(m_def.listName); }

    // Picks the setter by the control's actual type. A name that is not found, or a control of
    // another type, is passed over without a message.
    void setText(const QString &control, const QString &value) const
    {
        QWidget *w = find(control);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(value);
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            setPickerText(combo, value);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
            memo->setPlainText(value);
    }

    // Fills the entry panel with a record that passes the field test and the duplicate test: serial makes its key
    // new.
    void fillNew(int serial) const
    {
        // The tests run from the particular to the general: a column with a fixed value gets it
        // even if it also has choices, then come memos, the first choice of a list, and last a
        // plain text. Date columns keep what the panel shows.
        for (const ColumnDef &c : m_def.columns) {
            if (c.kind == ControlKind::None || c.kind == ControlKind::Date)
                continue;
            QString value;
            if (c.name == QLatin1String("sheng"))
                value = QStringLiteral("北京市");
            else if (c.name == QLatin1String("shi"))
                value = QStringLiteral("市辖区");
            else if (c.name == QLatin1String("xian"))
                value = QStringLiteral("东城区");
            else if (c.name == QLatin1String("sfzhm")) {
                // The body is 14 fixed digits and the serial in three, 17 in all, and the check
                // character completes the 18. Serial 7 gives 11010119900101007 before the check
                // character. Serials repeat after 1,000, so one run can make at most that many
                // different numbers.
                const QString body = QStringLiteral("11010119900101") + QStringLiteral("%1").arg(serial % 1000, 3, 10,
                                                                                                QLatin1Char('0'));
                value = body + CitizenIdCheckChar(body);
            } else if (c.name == m_def.keyColumn)
                value = QStringLiteral("东城区新建场所%1").arg(serial);
            else if (c.name == QLatin1String("yzbm"))
                value = QStringLiteral("100010");
            else if (c.name == QLatin1String("paibie"))
                value = QStringLiteral("汉传佛教");
            else if (c.name == QLatin1String("jiaobie"))
                value = QStringLiteral("佛教");
            else if (c.kind == ControlKind::Memo)
                value = QStringLiteral("北京市佛教协会 理事\n东城区佛教协会 副会长");
            else if (!c.choices.isEmpty())
                value = c.choices.first();
            else
                value = QStringLiteral("东城区民族宗教事务局");
            setText(c.controlName(), value);
        }
        // Replaces the general text by a person's name where the name is not the key. Where it is
        // the key, the value with the serial has to stay, or the records would be duplicates.
        if (m_def.nameColumn != m_def.keyColumn)
            setText(m_def.column(m_def.nameColumn)->controlName(), QStringLiteral("张明"));
    }

    void selectRow(int r) const
    {
        QTreeWidgetItem *item = list()->topLevelItem(r);
        if (!item)
            fail(QStringLiteral("%1: the list has no row %2").arg(m_def.name).arg(r));
        // Clearing first makes the row newly selected even if it was the selected one before, so
        // that repeated runs on one row do the same work.
        list()->clearSelection();
        list()->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

private:
    const TableDef &m_def;
    std::unique_ptr<TRecordFrame> m_frame;
};

// Gives an empty string both for a query without rows and for an empty value.
QString firstValue(TPubDB &db, const QString &sql)
{
    auto c = db.openCursor(sql);
    return c->next() ? c->text(0) : QString();
}

// A timed query that showed the wrong rows would have measured nothing.
void expectListRows(const Screen &s, const TPubDB &db, const QString &rows)
{
    // 30 is the page size main writes into config.ini, and the two must change together. For 526
    // matching rows the list has to show 30, for 7 matching rows 7.
    const int shown = s.list()->topLevelItemCount();
    if (shown != std::min(rows.toInt(), 30))
        fail(QStringLiteral("%1: the list shows %2 rows of %3 (%4)").arg(s.def().name).arg(shown).arg(rows, db.Sql));
}

void run(AppShared &shared, const QString &table, int reps)
{
    Screen s(shared, table);
    TRecordFrame &f = s.frame();
    TPubDB &db = *shared.PubDB;
    const QString title = s.def().screenTitle.trimmed();
    auto *recordDate = s.find<TDatePicker>(QStringLiteral("RecordDate"));
    auto *checkLeft = s.find<QCheckBox>(QStringLiteral("CheckLeft"));
    if (!recordDate || !checkLeft)
        fail(QStringLiteral("the list's query controls are missing"));

    report(title, QStringLiteral("entering the screen (FrameEnter)"), measure(reps, nullptr, [&] { f.FrameEnter(); }));
    // The untimed part goes back to page 1 each time; without it the second run would time the
    // step from page 2 to 3.
    report(title, QStringLiteral("next page (1 → 2)"), measure(reps, [&] { f.GoPageFirstClick(); },
                                                              [&] { f.GoPageNextClick(); }));
    report(title, QStringLiteral("last page (%1)").arg(f.LastPage()),
           measure(reps, [&] { f.GoPageFirstClick(); }, [&] { f.GoPageLastClick(); }));
    report(title, QStringLiteral("first page, from the last"),
           measure(reps, [&] { f.GoPageLastClick(); }, [&] { f.GoPageFirstClick(); }));

    // A day with records: the entry date of a record in the middle of the table.
    const QDate day = QDate::fromString(
        firstValue(db, QStringLiteral("select record_date from %1 where id = (select max(id) / 2 from %1)").arg(table)),
        QStringLiteral("yyyy-MM-dd"));
    // Counted with a separate statement, so that expectListRows can hold the screen's result
    // against a figure the screen did not produce.
    const QString dayRows = firstValue(
        db, QStringLiteral("select count(*) from %1 where record_date = '%2'").arg(table, day.toString(Qt::ISODate)));
    report(title, QStringLiteral("query by entry date (%1 rows)").arg(dayRows), measure(reps, [&] {
               recordDate->setDate(day);
               recordDate->setChecked(true);
           },
                                                                                     [&] { f.BtnQueryClick(); }));
    expectListRows(s, db, dayRows);
    // Left ticked, the date would narrow the field queries below and their row counts would no
    // longer agree.
    recordDate->setChecked(false);

    // A query by one filled field: the panel cleared, the field filled, "按左边条件查询" ticked.
    const auto byField = [&](const QString &column) {
        // The value comes from a record a third of the way through the ids, so the query finds
        // something: with a highest id of 384,000 this is id 128,000.
        const QString value =
            firstValue(db, QStringLiteral("select %1 from %2 where id = (select max(id) / 3 from %2)").arg(column, table));
        const QString rows =
            firstValue(db, QStringLiteral("select count(*) from %1 where %2 = '%3'").arg(table, column, value));
        report(title, QStringLiteral("query by %1 (%2 rows)").arg(s.def().column(column)->caption, rows),
               measure(reps, [&] {
                   // Ticking the box unticks the entry panel's date pickers, which the reset had ticked.
                   if (checkLeft->isChecked())
                       checkLeft->click();
                   // The reset has to come before the value is filled in, or it would wipe it. The
                   // box is ticked last by click, which also emits clicked as a user's click does;
                   // setChecked would not.
                   f.emptyControll();
                   s.setText(s.def().column(column)->controlName(), value);
                   checkLeft->click();
               },
                       [&] { f.BtnQueryClick(); }));
        expectListRows(s, db, rows);
        // The last repetition left the box ticked, so this click unticks it and the next step
        // starts without a left-side condition.
        checkLeft->click();
        f.emptyControll();
    };
    byField(s.def().nameColumn);
    if (s.def().keyColumn != s.def().nameColumn)
        byField(s.def().keyColumn);

    f.GoPageFirstClick();
    // Goes through the first ten rows in turn, so that successive runs load different records.
    int row = 0;
    report(title, QStringLiteral("loading a row (selecting it in the list)"),
           measure(reps, [&] { s.list()->clearSelection(); }, [&] { s.selectRow(row++ % 10); }));

    // Shared by both saving steps. With nine repetitions the new records use 1 to 9 and the
    // changed names 10 to 18, so each change writes a name that differs from the one before.
    int serial = 0;
    const QString before = firstValue(db, QStringLiteral("select count(*) from ") + table);
    report(title, QStringLiteral("saving a new record (新增并保存)"),
           measure(reps, [&] { s.fillNew(++serial); }, [&] { f.BtnSaveClick(); }));
    // A save refused by one of the screen's tests would return quickly and look like a good time,
    // so the table must have grown by exactly reps records.
    if (firstValue(db, QStringLiteral("select count(*) from ") + table).toLongLong() != before.toLongLong() + reps)
        fail(QStringLiteral("%1: not every new record was saved").arg(table));
    report(title, QStringLiteral("saving changes (修改并保存)"), measure(reps, [&] {
               // Selecting the row and typing the name belong to the preparation; only the saving
               // itself is timed.
               s.selectRow(3);
               s.setText(s.def().column(s.def().nameColumn)->controlName(), QStringLiteral("改名%1").arg(++serial));
           },
                                                                             [&] { f.Saveinfo(); }));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, because Qt chooses its platform plugin
    // there. A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Created only when no folder is given, and held to the end of main because the folder is
    // deleted with the object.
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder = args.value(1);
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    const double scale = args.size() > 2 ? args.at(2).toDouble() : 1.0;
    const int reps = args.size() > 3 ? args.at(3).toInt() : 9;
    const QString files = folder + QStringLiteral("/files/");
    const QString database = files + QStringLiteral("data.mdb");
    QDir().mkpath(files);

    bool filled = false;
    if (QFile::exists(database)) {
        sqlite3 *db = nullptr;
        // Opened read-only, so that looking for records changes nothing in a database that is to
        // be measured as it is.
        sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        filled = count(db, QStringLiteral("zjry")) > 0;
        sqlite3_close(db);
    }
    if (!filled) {
        // QFile::copy does not overwrite, so an existing file without records has to go first.
        QFile::remove(database);
        if (!QFile::copy(QStringLiteral(CORVESSA_TEMPLATE_DB), database))
            fail(QStringLiteral("cannot copy the database template"));
        QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString generated = folder + QStringLiteral("/generated");
        QElapsedTimer timer;
        timer.start();
        std::printf("generating the records (gen_national, scale %g)\n", scale);
        std::fflush(stdout);
        // Waits for the generator to finish. A generator that cannot be started or crashes also
        // gives a value other than 0 and stops the run here.
        const int rc = QProcess::execute(QStringLiteral(GEN_NATIONAL),
                                         {QStringLiteral(CORVESSA_TEMPLATE_DB), generated, QString::number(scale)});
        if (rc != 0)
            fail(QStringLiteral("gen_national failed"));
        // restart returns the time spent generating and starts the clock again, so the figure
        // printed after fill covers the filling alone.
        std::printf("  %.1f s\nfilling %s\n", double(timer.restart()) / 1000, qPrintable(database));
        fill(database, generated);
        std::printf("  %.1f s\n", double(timer.elapsed()) / 1000);
        QDir(generated).removeRecursively();
    }

    // Written on each run, also beside a kept database, so the page size is the same for all
    // measurements.
    QFile config(files + QStringLiteral("config.ini"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write config.ini"));
    config.write(codec::toGbk(QStringLiteral("[client]\r\nID=0001\r\nName=国家宗教事务局\r\npagesize=30\r\n"
                                             "[xzqh]\r\nusertype=quanguo\r\n")));
    config.close();
    // Must precede the creation of TPubDB and the settings below, which are given no path of their
    // own.
    paths::setProgramDir(folder + QLatin1Char('/'));

    AppShared shared;
    shared.PubDB = std::make_unique<TPubDB>();
    shared.Settings = std::make_unique<TRSettings>();
    // The settings are loaded with PubDB already in place, and the page size printed below is read
    // from it only afterwards.
    shared.Settings->LoadSettings(*shared.PubDB);
    shared.NameList = std::make_unique<QStringList>();
    std::printf("\n%d repetitions each, page size %d\n\n| screen | step | median | worst |\n|---|---|---:|---:|\n",
                reps, shared.PubDB->PageSize);
    for (const char *table : {"zjry", "zjcs"})
        run(shared, QString::fromLatin1(table), reps);
    return 0;
}
