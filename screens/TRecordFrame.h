#pragma once
// The engine of the four record screens: builds the title, entry and list panels of one record table from its
// definition (db/RecordTables.h) and carries the behaviour the screens share: entering the screen, the religion and
// region pickers, the postal-code test, saving new and changed records, loading, deleting and clearing, the paged
// record list with its query, and printing the blank form. TFrameZjtt, TFrameZjyx, TFrameZjcs and TFrameZjry only
// name their table; the clergy screen adds its own rules through the virtual hooks below.
#include "screens/TFrame.h"

#include <QHash>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class RecordSearchBar;
class RegionPickers;
class TDatePicker;
struct ColumnDef;
struct TableDef;

class TRecordFrame : public TFrame
{
    Q_OBJECT
public:
    TRecordFrame(AppShared &shared, const TableDef &table, QWidget *parent);
    ~TRecordFrame() override;

    const TableDef &table() const { return m_table; }
    QWidget *firstControl() override;

    // Handlers of the screen's controls; each control runs its handler inside the error guard.
    void FrameEnter() override;
    virtual void cbJiaobieChange();
    void EditYzbmExit();
    void BtnSaveClick();
    void Saveinfo();
    void BtnResetClick();
    void emptyControll();
    // The record list's selection event (lvQuerylistSelectItem, lvQueryListSelectItem, lvquerylistSelectItem).
    void listSelectItem(QTreeWidgetItem *item, bool selected);
    void N1Click();
    void StaHelpClick();
    void BtnPrintClick();

    void queryByPage();
    void BtnQueryClick();
    void GoPageFirstClick();
    void GoPagePrevClick();
    void GoPageNextClick();
    void GoPageLastClick();
    void CheckLeftClick();
    // BtnSearch or Enter in EditSearch: the list from page 1, and how many records were found in the status bar.
    void BtnSearchClick();

    int CurrentPage() const { return m_currentPage; }
    int LastPage() const { return m_lastPage; }
    // Records of the last list query.
    qint64 FoundCount() const { return m_foundCount; }
    // A click on the header of the list's column: the province, city, county and name columns sort the whole
    // list by their text in pinyin order, from page 1; a second click on the same column reverses the order.
    void HeaderClick(int section);
    // The column the list is sorted by (empty: newest first, by id) and its direction.
    QString SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }

    // True when every character is a decimal digit; an empty text passes.
    static bool CheckPostalCode(const QString &text);
    // The message of a save or delete tried while an exchange command runs.
    static QString savingWhileExchangingText();
    // The message for a record deleted since the list showed it or since it was loaded; consequence says what did
    // not happen ("不能读出", "修改没有保存").
    static QString deletedRecordText(const QString &consequence);

protected:
    // The list condition of queryByPage; by default BuildListCondition with addsNoListTerm.
    virtual QString listCondition();
    // A filled one-line text box for which this is true adds no term to the list condition.
    virtual bool addsNoListTerm(const QLineEdit *edit) const;
    // The value a save writes for an entry control, and the one the field test and the duplicate test look at:
    // its text, or a date as short-date text. The clergy screen stores no prompt.
    virtual QString valueOf(const QWidget *control) const;

    // Runs handler when the focus moves into (or out of) the named control from (or to) another control of the
    // same screen; a message box, another window or another screen taking the focus is neither. Focus moves that a handler makes
    // itself (putting the focus back) run no handler, so two checks cannot bounce the focus between them.
    void onControlEnter(const QString &name, std::function<void()> handler);
    void onControlExit(const QString &name, std::function<void()> handler);

    // The entry controls by objectName (EditMingcheng, cbJiaobie, DpDjsj, MemoZjttrzqk, EditId).
    QWidget *control(const QString &name) const { return m_controls.value(name); }
    template <typename T> T *control(const QString &name) const { return qobject_cast<T *>(control(name)); }

    QWidget *panelEntry() const { return m_panelEntry; }
    QTreeWidget *recordList() const { return m_list; }
    TDatePicker *recordDate() const { return m_recordDate; }
    QCheckBox *checkLeft() const { return m_checkLeft; }
    QPushButton *btnSave() const { return m_btnSave; }
    QPushButton *btnUpdate() const { return m_btnUpdate; }
    RegionPickers &regionPickers() const { return *m_regions; }

private:
    // Shows savingWhileExchangingText and is true while an exchange command runs.
    bool refusedWhileExchanging();
    void buildTitlePanel();
    void buildEntryPanel();
    void buildListPanel();
    QWidget *makeControl(const ColumnDef &column);
    void connectHandlers();
    void onFocusChanged(QWidget *old, QWidget *now);
    void setEntryDatesToToday();
    bool emptyRequiredControl();
    void setPagingButtons();
    void buildSearchBar(QLayout *lines);

    const TableDef &m_table;
    std::unique_ptr<RegionPickers> m_regions;
    QHash<QString, QWidget *> m_controls;
    QWidget *m_panelEntry = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_staHelp = nullptr;
    QMenu *m_helpMenu = nullptr;
    QPushButton *m_btnSave = nullptr;
    QPushButton *m_btnUpdate = nullptr;
    QPushButton *m_btnReset = nullptr;
    QPushButton *m_btnPrint = nullptr;
    TDatePicker *m_recordDate = nullptr;
    QCheckBox *m_checkLeft = nullptr;
    QPushButton *m_btnQuery = nullptr;
    QToolButton *m_goFirst = nullptr;
    QToolButton *m_goPrev = nullptr;
    QToolButton *m_goNext = nullptr;
    QToolButton *m_goLast = nullptr;
    QTreeWidget *m_list = nullptr;
    RecordSearchBar *m_searchBar = nullptr;
    QString m_listedSearch; // the search text of the list shown, for its highlight
    QMenu *m_listMenu = nullptr;

    struct FocusHook
    {
        QWidget *control;
        bool onEnter;
        std::function<void()> handler;
    };
    std::vector<FocusHook> m_focusHooks;
    QMetaObject::Connection m_focusWatch;
    bool m_inFocusHandler = false;

    int m_currentPage = 0;
    int m_lastPage = 0;
    qint64 m_foundCount = 0;
    QString m_sortColumn;
    bool m_sortAscending = true;
};
