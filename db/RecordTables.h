#pragma once
// The one definition of the four record tables: columns in the database's order, captions, entry controls, typed
// limits (bytes of code page 936), choice lists, and what each record screen and the exchange need to know of them.
// The schema, the entry screens, the record list and the exchange all read it; a column is named here once.
#include <QString>
#include <QStringList>

#include <vector>

enum class ControlKind { Combo, Edit, Date, Memo, None };

struct ColumnDef
{
    QString name;        // column, lower-case pinyin
    QString caption;     // caption beside the entry control; empty when the column has no control
    ControlKind kind;    // entry control kind; None for uqid and record_date
    int limit;           // bytes the operator may type; -1 for no limit
    QStringList choices; // fixed choice list of a choice box (religion and sect lists included)

    bool isDate() const { return kind == ControlKind::Date || name == QLatin1String("record_date"); }
    // Entry control name: kind prefix and the column with its first letter in upper case (cbJiaobie, DpDjsj).
    QString controlName() const;
};

// One control of an entry panel: its place in the form's grid (two halves per row; a wide control spans both) in
// the panel's order. Row -1: a hidden control with no place.
struct EntrySlot
{
    QString control;
    int row;
    int half;  // 0 left, 1 right
    bool wide; // spans both halves
};

struct TableDef
{
    QString name;              // zjtt, zjyx, zjcs, zjry
    QString screenTitle;       // title line of the entry screen, two leading blanks
    QString summaryTitle;      // the table's name in the import summary
    QString nameColumn;        // the column that names a record in the list
    QString nameCaption;       // its caption in the list
    QString keyColumn;         // the key of the duplicate tests: the name, or sfzhm for clergy
    int keyPosition;           // 1-based position of keyColumn in an exchange row (id is position 1)
    QStringList duplicateColumns;
    QString duplicateMessage;
    QString emptyFieldMessage;
    QStringList mayStayEmpty;  // entry controls exempt from the field test
    // The entry panel in its order, which the field test walks; the grid places give the layout and, read row by
    // row, the Tab order. Every entry control of the table is in it once.
    std::vector<EntrySlot> panel;
    QStringList requiredOrder; // the panel's controls that the field test checks, in its order (from panel)
    QStringList entryDatePickers;
    QString listName;          // objectName of the record list
    QString deleteCaption;     // caption of the list's delete menu item
    QString blankForm;         // blank paper form in files/
    QString printButtonName;   // objectName of the "打印空表" button
    bool sectVisible;
    bool hasPostalCode;
    QString exportLabel;       // progress label of the data-file export
    QString importLabel;       // progress label of the data-file import
    QString workbookLabel;     // progress label of the workbook import
    std::vector<ColumnDef> columns; // every column but id, in the database's order

    const ColumnDef *column(const QString &name) const;
    // id and then every column, as the database returns them for "select * from".
    QStringList allColumnNames() const;
};

namespace tables {

// The four record tables in exchange order: zjry, zjcs, zjtt, zjyx.
const std::vector<TableDef> &all();
// Throws AppError for a name that is not a record table.
const TableDef &byName(const QString &name);

// Choice lists shared by the tables.
const QStringList &religions();
// Sects of a religion, empty for every other text.
QStringList sectsOf(const QString &religion);
const QStringList &ethnicGroups();

} // namespace tables
