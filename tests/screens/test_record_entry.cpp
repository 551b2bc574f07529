// The entry panel of the four record screens, driven through its controls: saving new and changed records, the
// duplicate refusal, the field test, loading, deleting and clearing, the religion change, the postal-code test and
// the typed limits.
#include "RecordScreenFixture.h"

#include "db/ShortDate.h"
#include "platform/Codec.h"
#include "screens/ListQuery.h"
#include "screens/TDatePicker.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Puts each record screen through operator actions and compares the prompts shown, the rows stored
// and the text left in the controls with written-out expectations. Most tests are run by a data
// row that names a table, and each builds a new RecordScreenFixture for it, which supplies the
// frame, the database and the recorded prompts. What a screen must show comes from facts(), while
// the table definition mainly serves to find controls and columns. Prompts pile up in the fixture,
// so a test clears them just before the step whose messages it compares.
const QString kSaved = QStringLiteral("保存成功！");

// Types text as an input method does: one committed character at a time (QTest has no keys for Chinese).
void typeText(QWidget *edit, const QString &text)
{
    // One event for each character lets a limit act between characters, as it does for typed keys:
    // of eleven Chinese characters sent to a 20-byte field, ten go in and the last is refused. The
    // loop goes by UTF-16 units, so a character outside the basic plane would be sent as two
    // halves.
    for (const QChar c : text) {
        QInputMethodEvent event;
        event.setCommitString(QString(c));
        QApplication::sendEvent(edit, &event);
    }
}

// Shared by the _data functions that run over all four tables. The table name is also the row's
// tag, so a failure report names the screen it happened on.
void addScreens()
{
    QTest::addColumn<QString>("table");
    for (const char *t : {"zjtt", "zjyx", "zjcs", "zjry"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

// The column must belong to the table, as the result of the lookup is used at once. That is why
// tests needing a free text column pick hkszd for zjry and dizhi for the other three.
QString controlOf(const TableDef &def, const QString &column)
{
    return def.column(column)->controlName();
}

// What each screen must show and do, written out here rather than read from the table definition, so that a wrong
// definition fails these tests.
struct ScreenFacts
{
    // Compared exactly, including the two blanks at the front.
    QString title;
    QString duplicateMessage;
    QString emptyFieldMessage;
    // Holds neither date pickers nor the hidden EditId. The order is that of the panel's children,
    // which differs from the tab order.
    QStringList required;     // the field test's order
    // Used from both sides: the panel test takes these out of the panel's controls to arrive at
    // the required ones, and the field test empties them and expects the save to go through. A new
    // entry control that is no date picker has to be entered here or in the required list.
    QStringList mayStayEmpty;
    QStringList tabOrder;     // the form as laid out, row by row, then the buttons
    // A control that is not listed here is not typed into by the limit test. The figures are
    // bytes, not characters, so 20 stands for twenty digits or ten Chinese characters.
    QList<QPair<QString, int>> limits; // bytes the operator may type; -1: none
};

// The table must be one of the four keys, since the result of the search is not compared with the
// end of the hash.
const ScreenFacts &facts(const QString &table)
{
    // Built on the first call and kept until the program ends, which is what lets the function
    // hand out a reference into it.
    static const QHash<QString, ScreenFacts> all{
        {QStringLiteral("zjtt"),
         {QStringLiteral("  宗教团体信息采集表"),
          QStringLiteral("该行政区域内，相同教别该宗教团体名称已经录入，请勿重复录入！"),
          QStringLiteral("请填写全部项目"),
          {"cbXian", "EditMingcheng", "cbLeibie", "EditYwzgdw", "EditDizhi", "EditFzrxm", "EditFzrdh", "EditDjzh",
           "EditDjjg", "EditYzbm", "EditBzrys", "EditSyrys", "EditStdm", "cbSheng", "cbShi", "cbJiaobie"},
          {"EditId", "cbPaibie"},
          {"cbJiaobie", "cbLeibie", "cbSheng", "cbShi", "cbXian", "EditYzbm", "EditMingcheng", "EditDizhi",
           "EditYwzgdw", "EditDjjg", "DpDjsj", "EditDjzh", "EditStdm", "EditFzrxm", "EditFzrdh", "EditBzrys",
           "EditSyrys", "BtnSave"},
          {{"cbJiaobie", -1}, {"EditMingcheng", 150}, {"cbLeibie", 50}, {"EditDizhi", 200}, {"EditYzbm", 6},
           {"EditYwzgdw", 200}, {"EditDjjg", 200}, {"EditDjzh", 50}, {"EditStdm", 50}, {"EditFzrxm", 20},
           {"EditFzrdh", 30}, {"EditBzrys", 18}, {"EditSyrys", 18}}}},
        {QStringLiteral("zjyx"),
         {QStringLiteral("  宗教院校信息采集表"),
          QStringLiteral("该行政区域内，相同教别该院校名称数据已经录入，请勿重复录入！"),
          QStringLiteral("请填写全部项目"),
          {"cbXian", "EditYxmc", "EditPzsljg", "EditZzjss", "EditDizhi", "EditPzbxgm", "EditZxxszs", "EditJzryzs",
           "EditXuezhi", "EditZbdw", "cbPzbxcc", "EditYzbm", "cbSheng", "cbShi", "cbJiaobie", "EditLxdh", "EditYzxm"},
          {"EditId", "cbPaibie"},
          {"cbJiaobie", "cbPzbxcc", "cbSheng", "cbShi", "cbXian", "EditYzbm", "EditYxmc", "EditDizhi", "EditZbdw",
           "EditPzsljg", "DpPzslsj", "EditXuezhi", "EditPzbxgm", "EditZxxszs", "EditJzryzs", "EditZzjss", "EditYzxm",
           "EditLxdh", "BtnSave"},
          {{"cbJiaobie", -1}, {"EditYxmc", 150}, {"EditDizhi", 200}, {"EditYzbm", 6}, {"EditZbdw", 200},
           {"EditPzsljg", 200}, {"EditXuezhi", 10}, {"EditPzbxgm", 50}, {"EditZxxszs", 20}, {"cbPzbxcc", 10},
           {"EditJzryzs", 20}, {"EditZzjss", 20}, {"EditYzxm", 20}, {"EditLxdh", 20}}}},
        {QStringLiteral("zjcs"),
         {QStringLiteral("  宗教活动场所信息采集表"),
          QStringLiteral("该行政区域内，相同教别、派别该活动场所名称已经录入，请勿重复录入！"),
          QStringLiteral("除“登记机关”“登记证号”“登记时间”其他不能为空"),
          {"cbXian", "EditCsmc", "cbLeibie", "EditPzsljg", "EditZdmj", "EditDizhi", "EditFzrxm", "EditFzrdh",
           "EditJzmj", "cbWwbhjb", "cbSheng", "cbShi", "cbJiaobie"},
          {"EditId", "cbPaibie", "EditDjjg", "EditDjzh"},
          {"cbJiaobie", "cbPaibie", "cbSheng", "cbShi", "cbXian", "cbLeibie", "EditCsmc", "EditDizhi", "EditPzsljg",
           "DpPzslsj", "cbWwbhjb", "EditDjjg", "DpDjsj", "EditDjzh", "EditFzrxm", "EditFzrdh", "EditJzmj", "EditZdmj",
           "BtnSave"},
          {{"cbJiaobie", 30}, {"EditCsmc", 150}, {"cbLeibie", 50}, {"EditDizhi", 200}, {"EditPzsljg", 200},
           {"EditDjjg", 200}, {"EditDjzh", 50}, {"EditFzrxm", 20}, {"EditFzrdh", 30}, {"EditJzmj", 18},
           {"EditZdmj", 18}, {"cbWwbhjb", 50}}}},
        {QStringLiteral("zjry"),
         {QStringLiteral("  宗教教职人员信息采集表"),
          QStringLiteral("该行政区域内，相同教别、派别同一身份证号人员已经录入，请勿重复录入！"),
          QStringLiteral("除教名、电话、任职情况、宗教教职人员证书颁发单位、证书编号、证书颁发时间、备案机关、备案时间"
                         "其他不能为空"),
          {"cbJiaobie", "cbSheng", "cbShi", "cbXian", "EditXingming", "cbXingbie", "cbMinzu", "cbBajzsf",
           "cbZjjywhcd", "cbShjywhcd", "EditSfzhm", "EditYzbm", "EditTxdz", "EditHkszd"},
          {"EditId", "cbPaibie", "EditJiaoming", "EditDianhua", "EditZsbfdw", "EditZsbh", "EditBajg", "MemoZjttrzqk",
           "MemoZjhdcsrzqk"},
          {"cbJiaobie", "cbPaibie", "cbSheng", "cbShi", "cbXian", "EditXingming", "EditJiaoming", "DpCsny",
           "cbXingbie", "cbBajzsf", "cbMinzu", "cbZjjywhcd", "cbShjywhcd", "EditSfzhm", "EditYzbm", "EditDianhua",
           "EditTxdz", "EditHkszd", "MemoZjttrzqk", "MemoZjhdcsrzqk", "EditZsbfdw", "EditZsbh", "DpZsbfsj",
           "EditBajg", "DpBasj", "BtnSave"},
          {{"cbJiaobie", 30}, {"EditXingming", 20}, {"EditJiaoming", 50}, {"cbXingbie", 2}, {"cbBajzsf", -1},
           {"cbMinzu", 20}, {"cbZjjywhcd", -1}, {"EditSfzhm", 18}, {"EditYzbm", 6}, {"EditTxdz", -1},
           {"EditDianhua", 30}, {"EditZsbfdw", 200}, {"EditZsbh", 30}, {"EditBajg", 200}}}},
    };
    // The iterator's value() refers to the entry inside the static hash. QHash::value() would
    // return a copy, and the returned reference would dangle.
    return all.find(table).value();
}

} // namespace

// Qt Test pairs a function with the one of the same name ending in _data and runs it once for each
// row added there; a function without such a partner runs once. The class has no members, so one
// row passes nothing to the next through it.
class TestRecordEntry : public QObject
{
    Q_OBJECT
private slots:
    void panelHoldsTheTableControlsInFieldTestOrder_data() { addScreens(); }
    void panelHoldsTheTableControlsInFieldTestOrder();
    void saveNewStoresEveryColumnTrimmedAndListsIt_data() { addScreens(); }
    void saveNewStoresEveryColumnTrimmedAndListsIt();
    void duplicateIsRefusedBeforeAnyFieldTest_data() { addScreens(); }
    void duplicateIsRefusedBeforeAnyFieldTest();
    void fieldTestStopsAtTheFirstEmptyRequiredControl_data() { addScreens(); }
    void fieldTestStopsAtTheFirstEmptyRequiredControl();
    void saveChangesUpdatesUntrimmedWithoutDuplicateTest_data() { addScreens(); }
    void saveChangesUpdatesUntrimmedWithoutDuplicateTest();
    void loadingKeepsControlsForNullAndStripsRegionCodes_data() { addScreens(); }
    void loadingKeepsControlsForNullAndStripsRegionCodes();
    void deleteRemovesTheSelectedRowsAfterConfirmation_data() { addScreens(); }
    void deleteRemovesTheSelectedRowsAfterConfirmation();
    void resetReturnsToTheNewRecordState_data() { addScreens(); }
    void resetReturnsToTheNewRecordState();
    void religionChangeRefillsSectsOnlyForOperatorEdits();
    void postalCodeIsCheckedOnLeavingWithoutALoop_data();
    void postalCodeIsCheckedOnLeavingWithoutALoop();
    void typedLimitsCountCodePage936BytesAndBoundTypingOnly();
    void failedSaveKeepsThePanelAndSaysSo();
    void pasteBeyondTheLimitIsCutAndSaid_data();
    void pasteBeyondTheLimitIsCutAndSaid();
    void typedLimitsAsWrittenOut_data() { addScreens(); }
    void typedLimitsAsWrittenOut();
    void keyboardFlowSavesWithCtrlSAndStartsTheNextRecord_data() { addScreens(); }
    void keyboardFlowSavesWithCtrlSAndStartsTheNextRecord();
};

// Checks the structure of the panel in three ways: the set of entry controls against the table
// definition, their order against the written-out required list, and the path of the Tab key
// against the written-out layout.
void TestRecordEntry::panelHoldsTheTableControlsInFieldTestOrder()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    const TableDef &def = f.def();
    QStringList entryControls;
    // children() gives direct children only, in the order they were put under the panel, so a
    // control placed in a nested container would not be counted. Labels, layouts and other helpers
    // drop out by their name prefix.
    for (QObject *child : f.panelEntry()->children()) {
        const QString name = child->objectName();
        if (name.startsWith(QLatin1String("Edit")) || name.startsWith(QLatin1String("cb")) ||
            name.startsWith(QLatin1String("Dp")) || name.startsWith(QLatin1String("Memo")))
            entryControls << name;
    }
    QStringList expected;
    for (const ColumnDef &c : def.columns)
        if (c.kind != ControlKind::None)
            expected << c.controlName();
    // EditId holds the record's id and comes from no entry in the column list, so it is added by
    // hand.
    expected << QStringLiteral("EditId");
    QCOMPARE(QSet<QString>(entryControls.begin(), entryControls.end()),
             QSet<QString>(expected.begin(), expected.end()));
    // Sets drop duplicates, so two controls sharing one name would pass the comparison above; the
    // sizes tell them apart.
    QCOMPARE(entryControls.size(), expected.size());
    // The field test walks the panel: its required controls come in the order it reports them.
    const ScreenFacts &expect = facts(table);
    // Taken from the panel's own order and not sorted, so moving a control in the creation order
    // fails here even if the set of controls stays the same.
    QStringList required;
    for (const QString &name : entryControls)
        if (!name.startsWith(QLatin1String("Dp")) && !expect.mayStayEmpty.contains(name))
            required << name;
    QCOMPARE(required, expect.required);

    QCOMPARE(f.find<QLabel>(QStringLiteral("LabelframeTitle"))->text(), expect.title);
    // isHidden() tells whether the control itself was hidden. Testing for not visible would also
    // succeed for a control whose window is merely not shown.
    QVERIFY(f.find<QWidget>(QStringLiteral("EditId"))->isHidden());
    QCOMPARE(f.find<QWidget>(QStringLiteral("cbPaibie"))->isHidden(), !def.sectVisible);
    QVERIFY(f.button(def.printButtonName));
    QCOMPARE(f.button(def.printButtonName)->text(), QStringLiteral("打印空表"));
    QVERIFY(!f.button(QStringLiteral("BtnUpdate"))->isEnabled());
    QCOMPARE(f.find<QAction>(QStringLiteral("N1"))->text(), def.deleteCaption);
    // Tab moves through the form as it is laid out, row by row, then to the buttons.
    const QStringList visual = expect.tabOrder;
    f.fillValid(f.key(1)); // the clergy screen keeps the focus in an ID field left empty
    f.find(visual.first())->setFocus();
    QStringList tabbed{visual.first()};
    for (int i = 1; i < visual.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        while (now && !visual.contains(now->objectName()))
            now = now->parentWidget();
        tabbed << (now ? now->objectName() : QStringLiteral("<none>"));
    }
    QCOMPARE(tabbed, visual);
}

void TestRecordEntry::saveNewStoresEveryColumnTrimmedAndListsIt()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    const TableDef &def = f.def();
    // Two blanks before the key and one behind it show that the insert trims, while the control
    // keeps what was typed.
    f.fillValid(QStringLiteral("  ") + f.key(1) + ' ');
    auto *picker = f.find<TDatePicker>(def.entryDatePickers.first());
    // A date other than today tells a picker's stored value apart from the default; the other
    // pickers are left alone and must store the current date.
    picker->setDate(QDate(2003, 4, 5));
    f.button(QStringLiteral("BtnSave"))->click();

    QCOMPARE(f.prompts().texts(), QStringList{kSaved});
    QStringList columns;
    for (const ColumnDef &c : def.columns)
        columns << c.name;
    const auto stored = f.rows(columns);
    QCOMPARE(stored.size(), 1);
    const QStringList row = stored.first();
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnDef &c = def.columns[i];
        // The order of the cases matters. uqid and record_date are filled by the program and not
        // from a control, and the picker that was changed must be caught before the general date
        // case, which expects today. Its column is the object name without the first two letters,
        // in lower case: DpDjsj gives djsj.
        QString expected;
        if (c.name == QLatin1String("uqid"))
            expected = f.shared().Settings->UniqueID;
        else if (c.name == QLatin1String("record_date"))
            expected = shortdate::format(QDate::currentDate());
        else if (c.name == picker->objectName().mid(2).toLower())
            expected = QStringLiteral("2003-04-05");
        else if (c.kind == ControlKind::Date)
            expected = shortdate::format(QDate::currentDate());
        else
            expected = f.text(c.controlName()).trimmed();
        QCOMPARE(row[i], expected);
    }
    // The loop trims the control's text to get its expectation; this line compares with the bare
    // key, independent of what the control holds.
    QCOMPARE(row[columns.indexOf(def.keyColumn)], f.key(1));
    // The panel keeps what was saved, ready for a similar record; the list shows it at the top.
    QCOMPARE(f.text(QStringLiteral("EditId")), QString());
    QCOMPARE(f.text(controlOf(def, def.keyColumn)).left(2), QStringLiteral("  "));
    QCOMPARE(f.list()->topLevelItemCount(), 1);
    // Column 5 of the list carries the table's name column, trimmed as it was stored.
    QCOMPARE(f.list()->topLevelItem(0)->text(5), row[columns.indexOf(def.nameColumn)]);
}

void TestRecordEntry::duplicateIsRefusedBeforeAnyFieldTest()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    const TableDef &def = f.def();
    f.fillValid(f.key(1));
    f.button(QStringLiteral("BtnSave"))->click();
    f.prompts().clear();
    // A required field emptied: the duplicate test comes first and is the only message.
    QString required;
    // The first required control outside the duplicate columns is taken, because emptying a
    // compared column would make the record a different one and no duplicate. There is no break;
    // the isEmpty() test keeps the first match.
    for (const QString &name : facts(table).required)
        if (required.isEmpty() && !def.duplicateColumns.contains(columnOfControl(f.find(name)), Qt::CaseInsensitive))
            required = name;
    // Put back later, so that the following saves are decided by the key alone and not by an empty
    // field.
    const QString kept = f.text(required);
    f.setText(required, QString());
    f.button(QStringLiteral("BtnSave"))->click();
    QCOMPARE(f.prompts().texts(), QStringList{facts(table).duplicateMessage});
    QCOMPARE(f.rows({QStringLiteral("id")}).size(), 1);
    // The test compares what the insert would store, which has no blanks or tabs around it.
    f.setText(required, kept);
    // The tab matters here: removing blanks only would leave it in place, and the key would then
    // differ from the stored one.
    f.setText(controlOf(def, def.keyColumn), QStringLiteral(" \t") + f.key(1) + QStringLiteral("  "));
    f.prompts().clear();
    f.button(QStringLiteral("BtnSave"))->click();
    QCOMPARE(f.prompts().texts(), QStringList{facts(table).duplicateMessage});
    QCOMPARE(f.rows({QStringLiteral("id")}).size(), 1);

    // Another key in the same region is a new record.
    f.setText(required, kept);
    f.setText(controlOf(def, def.keyColumn), f.key(2));
    f.prompts().clear();
    f.button(QStringLiteral("BtnSave"))->click();
    QCOMPARE(f.prompts().texts(), QStringList{kSaved});
    QCOMPARE(f.rows({QStringLiteral("id")}).size(), 2);
    // The sect is part of the venue and clergy tests only.
    f.setText(QStringLiteral("cbPaibie"), QStringLiteral("藏传佛教"));
    // The panel still holds the record just stored under the second key. With the sect in the
    // comparison this is a third record; without it, a duplicate of the second.
    f.prompts().clear();
    f.button(QStringLiteral("BtnSave"))->click();
    QCOMPARE(f.prompts().texts(), QStringList{def.sectVisible ? kSaved : facts(table).duplicateMessage});
}

// Starts with the last required control and works forward. On zjry, which has 14, the first pass
// empties only EditHkszd; the pass with k = 4 empties the ten from EditXingming on, and the focus
// must land on EditXingming. A control left out of the test, or tested too late, would let the
// focus go to a later one.
void TestRecordEntry::fieldTestStopsAtTheFirstEmptyRequiredControl()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    // Emptying the k-th required control and every one after it must stop at the k-th: the whole panel order.
    for (int k = facts(table).required.size() - 1; k >= 0; --k) {
        // Each pass needs a full panel again, as the one before left its controls empty.
        f.fillValid(f.key(1));
        // Takes the focus off the control where the last pass ended, so the focus found after the
        // click is the work of this save. It is done while the fields are still filled, because
        // leaving an emptied ID field would bring a message and pull the focus back.
        f.find(QStringLiteral("BtnSave"))->setFocus();
        for (int j = k; j < facts(table).required.size(); ++j)
            f.setText(facts(table).required[j], QString());
        f.prompts().clear();
        f.button(QStringLiteral("BtnSave"))->click();
        QCOMPARE(f.prompts().texts(), QStringList{facts(table).emptyFieldMessage});
        QWidget *expected = f.find(facts(table).required[k]);
        // The focus counts as well when it sits in an inner part of the expected control.
        QVERIFY2(QApplication::focusWidget() == expected || expected->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(facts(table).required[k]));
    }
    // None of the refused passes may have written a row.
    QCOMPARE(f.rows({QStringLiteral("id")}).size(), 0);

    // Blanks count as filled, and the controls that may stay empty do.
    f.fillValid(f.key(1));
    // A single blank passes the field test although the insert then trims it to nothing: the test
    // looks at the text as typed.
    f.setText(facts(table).required.last(), QStringLiteral(" "));
    for (const QString &name : facts(table).mayStayEmpty)
        if (name != QLatin1String("EditId"))
            f.setText(name, QString());
    f.prompts().clear();
    f.button(QStringLiteral("BtnSave"))->click();
    QCOMPARE(f.prompts().texts(), QStringList{kSaved});
}

void TestRecordEntry::saveChangesUpdatesUntrimmedWithoutDuplicateTest()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    const TableDef &def = f.def();
    const QString key = controlOf(def, def.keyColumn);
    // A column whose text plays no part in finding the record, used to see whether blanks survive
    // an update.
    const QString free = table == QLatin1String("zjry") ? QStringLiteral("hkszd") : QStringLiteral("dizhi");
    f.fillValid(f.key(1));
    f.button(QStringLiteral("BtnSave"))->click();
    f.fillValid(f.key(2));
    f.button(QStringLiteral("BtnSave"))->click();
    // The inserts have already stored this program's uqid and today's date. Overwriting them in
    // both rows makes the later comparison prove that the update writes them anew.
    f.shared().PubDB->execOrThrow(
        QStringLiteral("update %1 set uqid='elsewhere', record_date='2020-01-02'").arg(def.name));
    // The list has to be read again so that the selection works on the rows as changed directly in
    // the database.
    f.button(QStringLiteral("BtnQuery"))->click();

    f.selectRow(1); // the older record
    QCOMPARE(f.text(key), f.key(1));
    QVERIFY(f.button(QStringLiteral("BtnUpdate"))->isEnabled());
    // Read before the save, which clears the panel; the stored row is looked up by it afterwards.
    const QString id = f.text(QStringLiteral("EditId"));
    // Given the other record's key: a save of changes runs no duplicate test, and keeps the blanks.
    f.setText(key, f.key(2));
    f.setText(controlOf(def, free), QStringLiteral(" 改后 "));
    f.prompts().clear();
    f.button(QStringLiteral("BtnUpdate"))->click();
    QCOMPARE(f.prompts().texts(), QStringList{kSaved});
    const auto stored = f.rows({free, def.keyColumn, QStringLiteral("uqid"), QStringLiteral("record_date")},
                               QStringLiteral("id=") + id);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0][0], QStringLiteral(" 改后 "));
    QCOMPARE(stored[0][1], f.key(2));
    QCOMPARE(stored[0][2], f.shared().Settings->UniqueID);
    QCOMPARE(stored[0][3], shortdate::format(QDate::currentDate()));
    // Both rows now carry the second key, which a save of a new record would have refused.
    QCOMPARE(f.rows({QStringLiteral("id")}, def.keyColumn + QStringLiteral("='") + f.key(2) + '\'').size(), 2);
    // The panel is cleared and back in its new-record state.
    QCOMPARE(f.text(QStringLiteral("EditId")), QString());
    QCOMPARE(f.text(key), QString());
    QVERIFY(!f.button(QStringLiteral("BtnUpdate"))->isEnabled());
    QCOMPARE(f.frame()->CurrentPage(), 1);
}

void TestRecordEntry::loadingKeepsControlsForNullAndStripsRegionCodes()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    const TableDef &def = f.def();
    // The picker's name without its first two letters, in lower case, is the column it edits.
    const QString dateColumn = def.entryDatePickers.first().mid(2).toLower();
    const QString freeColumn = table == QLatin1String("zjry") ? QStringLiteral("hkszd") : QStringLiteral("dizhi");
    // This row is complete for the columns under test, and the next one leaves out the sect, the
    // free text and the date. Loading the complete one first gives the controls values that the
    // second load must leave alone.
    f.insertRow({{QStringLiteral("jiaobie"), QStringLiteral("道教")},
                 {QStringLiteral("paibie"), QStringLiteral("全真派")},
                 {QStringLiteral("sheng"), QStringLiteral("110000:北京市")},
                 {QStringLiteral("shi"), QStringLiteral("110100:市辖区")},
                 {QStringLiteral("xian"), QStringLiteral("东城区")},
                 {def.nameColumn, QStringLiteral("甲")},
                 {freeColumn, QStringLiteral("第一条街")},
                 {dateColumn, QStringLiteral("2001-02-03")}});
    f.insertRow({{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
                 {QStringLiteral("sheng"), QStringLiteral("北京市")},
                 {QStringLiteral("shi"), QStringLiteral("市辖区")},
                 {QStringLiteral("xian"), QStringLiteral("1101:西城区")},
                 {def.nameColumn, QStringLiteral("乙")}});
    f.button(QStringLiteral("BtnQuery"))->click();
    // The newest record comes first, so the second row inserted is at index 0. In column 2 the
    // code is already stripped: 110000:北京市 and 北京市 look the same in the list.
    QCOMPARE(f.listColumn(5), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    QCOMPARE(f.listColumn(2), (QStringList{QStringLiteral("北京市"), QStringLiteral("北京市")}));

    f.selectRow(1);
    QCOMPARE(f.text(QStringLiteral("cbJiaobie")), QStringLiteral("道教"));
    QCOMPARE(f.text(QStringLiteral("cbPaibie")), QStringLiteral("全真派"));
    QCOMPARE(f.text(QStringLiteral("cbSheng")), QStringLiteral("北京市"));
    QCOMPARE(f.text(QStringLiteral("cbShi")), QStringLiteral("市辖区"));
    QCOMPARE(f.text(controlOf(def, freeColumn)), QStringLiteral("第一条街"));
    QCOMPARE(f.find<TDatePicker>(def.entryDatePickers.first())->date(), QDate(2001, 2, 3));
    QCOMPARE(f.text(QStringLiteral("EditId")), f.list()->topLevelItem(1)->text(0));
    // Loading sets texts without the cascade: the county list of the home city stays.
    const int counties = f.find<QComboBox>(QStringLiteral("cbXian"))->count();
    // With an empty list the later comparison of counts would prove nothing.
    QVERIFY(counties > 0);

    f.selectRow(0);
    QCOMPARE(f.text(QStringLiteral("cbJiaobie")), QStringLiteral("佛教"));
    QCOMPARE(f.text(QStringLiteral("cbPaibie")), QStringLiteral("全真派")); // NULL keeps the earlier value
    QCOMPARE(f.text(controlOf(def, freeColumn)), QStringLiteral("第一条街"));
    QCOMPARE(f.find<TDatePicker>(def.entryDatePickers.first())->date(), QDate(2001, 2, 3));
    QCOMPARE(f.text(QStringLiteral("cbXian")), QStringLiteral("1101:西城区")); // not a six-character code
    QCOMPARE(f.find<QComboBox>(QStringLiteral("cbXian"))->count(), counties);
    // A loaded record can be saved as a change or, with the other button, as a new record, so both
    // stay enabled.
    QVERIFY(f.button(QStringLiteral("BtnUpdate"))->isEnabled());
    QVERIFY(f.button(QStringLiteral("BtnSave"))->isEnabled());
}

void TestRecordEntry::deleteRemovesTheSelectedRowsAfterConfirmation()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    f.insertRows(5);
    f.button(QStringLiteral("BtnQuery"))->click();
    QTreeWidget *list = f.list();
    for (int r : {0, 2, 3})
        list->topLevelItem(r)->setSelected(true);
    // Taken before anything is deleted. With ids 5, 4, 3, 2, 1 from the top, the selected rows are
    // 5, 3 and 2, and ids[1] = 4 and ids[4] = 1 must remain.
    const QStringList ids = f.listColumn(0);

    f.prompts().answerConfirm(false);
    f.frame()->N1Click();
    QCOMPARE(f.rows({QStringLiteral("id")}).size(), 5);

    // Points the panel at a record that is not selected. Its survival shows that deletion goes by
    // the selection and not by EditId, and the emptied field shows that the panel was cleared.
    f.setText(QStringLiteral("EditId"), ids[4]);
    f.prompts().clear();
    f.prompts().answerConfirm(true);
    f.find<QAction>(QStringLiteral("N1"))->trigger();
    QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("确认删除吗")});
    // The table gives the survivors oldest first, the list below gives them newest first, hence
    // the opposite order of the two expectations.
    QCOMPARE(f.rows({QStringLiteral("id")}), (QList<QStringList>{{ids[4]}, {ids[1]}}));
    QCOMPARE(f.listColumn(0), (QStringList{ids[1], ids[4]}));
    QCOMPARE(f.text(QStringLiteral("EditId")), QString());

    // OK with nothing selected deletes nothing and still clears the panel.
    list->clearSelection();
    f.setText(QStringLiteral("EditId"), ids[4]);
    f.find<QAction>(QStringLiteral("N1"))->trigger();
    QCOMPARE(f.rows({QStringLiteral("id")}).size(), 2);
    QCOMPARE(f.text(QStringLiteral("EditId")), QString());
}

void TestRecordEntry::resetReturnsToTheNewRecordState()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    const TableDef &def = f.def();
    f.insertRows(1);
    f.button(QStringLiteral("BtnQuery"))->click();
    // Done before the row is loaded: loading leaves a control alone where its column is NULL, so
    // filling first gives the reset something to clear in each control.
    f.fillValid(f.key(1));
    f.selectRow(0);
    auto *picker = f.find<TDatePicker>(def.entryDatePickers.first());
    picker->setDate(QDate(1999, 9, 9));
    QVERIFY(f.button(QStringLiteral("BtnUpdate"))->isEnabled());
    // The reset must empty the religion's text and yet keep the entries it is picked from.
    const int religions = f.find<QComboBox>(QStringLiteral("cbJiaobie"))->count();

    f.button(QStringLiteral("BtnReset"))->click();
    for (const ColumnDef &c : def.columns) {
        if (c.kind == ControlKind::None || c.kind == ControlKind::Date)
            continue;
        const bool region = c.name == QLatin1String("sheng") || c.name == QLatin1String("shi") ||
                            c.name == QLatin1String("xian");
        // The region pickers come back with the home region of the settings.
        QCOMPARE(f.text(c.controlName()).isEmpty(), !region);
    }
    QCOMPARE(f.text(QStringLiteral("EditId")), QString());
    QCOMPARE(picker->date(), QDate::currentDate());
    QCOMPARE(f.find<QComboBox>(QStringLiteral("cbJiaobie"))->count(), religions);
    QVERIFY(!f.button(QStringLiteral("BtnUpdate"))->isEnabled());
    QVERIFY(f.button(QStringLiteral("BtnSave"))->isEnabled());
    QVERIFY(f.prompts().texts().isEmpty());
}

void TestRecordEntry::religionChangeRefillsSectsOnlyForOperatorEdits()
{
    RecordScreenFixture f(QStringLiteral("zjcs"));
    auto *religion = f.find<QComboBox>(QStringLiteral("cbJiaobie"));
    auto *sect = f.find<QComboBox>(QStringLiteral("cbPaibie"));
    const auto items = [sect] {
        QStringList out;
        for (int i = 0; i < sect->count(); ++i)
            out << sect->itemText(i);
        return out;
    };
    // Picking from the list, as the operator does.
    religion->setCurrentIndex(religion->findText(QStringLiteral("道教")));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test sends it itself.
    emit religion->activated(religion->currentIndex());
    QCOMPARE(items(), (QStringList{QStringLiteral("正一派"), QStringLiteral("全真派")}));
    // Gives the sect a text, so that the next change of religion has something to empty.
    sect->setEditText(QStringLiteral("全真派"));
    religion->setCurrentIndex(religion->findText(QStringLiteral("佛教")));
    emit religion->activated(religion->currentIndex());
    QCOMPARE(items().size(), 3);
    QCOMPARE(sect->currentText(), QString());
    // Typing a religion without sects empties the list.
    religion->lineEdit()->selectAll();
    // With everything selected, the first committed character replaces the old text and the others
    // follow it.
    typeText(religion->lineEdit(), QStringLiteral("基督教"));
    QCOMPARE(items(), QStringList());

    // Loading a record sets the religion without the handler: the sect list stays.
    f.insertRow({{QStringLiteral("jiaobie"), QStringLiteral("道教")}, {QStringLiteral("csmc"), QStringLiteral("观")}});
    religion->setCurrentIndex(religion->findText(QStringLiteral("佛教")));
    emit religion->activated(religion->currentIndex());
    f.button(QStringLiteral("BtnQuery"))->click();
    f.selectRow(0);
    QCOMPARE(religion->currentText(), QStringLiteral("道教"));
    // 道教 has two sects and 佛教 three. Three entries under 道教 show that loading did not run the
    // handler.
    QCOMPARE(items().size(), 3);
}

void TestRecordEntry::postalCodeIsCheckedOnLeavingWithoutALoop_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("refused");
    QTest::newRow("zjtt letters") << "zjtt" << "12a4" << true;
    QTest::newRow("zjyx blank") << "zjyx" << "12 4" << true;
    // QChar::isDigit() accepts a full-width digit, so this row fails a check that relies on it;
    // only plain 0 to 9 may pass.
    QTest::newRow("zjry full-width digit") << "zjry" << QStringLiteral("１2") << true;
    // Four digits are let through: leaving the box tests the kind of characters, not their number.
    QTest::newRow("zjtt short") << "zjtt" << "1234" << false;
    QTest::newRow("zjry empty") << "zjry" << "" << false;
}

void TestRecordEntry::postalCodeIsCheckedOnLeavingWithoutALoop()
{
    QFETCH(QString, table);
    QFETCH(QString, code);
    QFETCH(bool, refused);
    RecordScreenFixture f(table);
    auto *postal = f.find<QLineEdit>(QStringLiteral("EditYzbm"));
    // The neighbour has an exit check of its own on the clergy screen; neither may hand the focus back and forth.
    QWidget *other = f.find(table == QLatin1String("zjry") ? QStringLiteral("EditTxdz") : QStringLiteral("EditDizhi"));
    postal->setFocus();
    QCOMPARE(QApplication::focusWidget(), postal);
    postal->setText(code);
    other->setFocus();
    // The exact list matters, since a focus passed back and forth would show the message more than
    // once.
    QCOMPARE(f.prompts().texts(), refused ? QStringList{QStringLiteral("邮政编码不符合要求")} : QStringList());
    QCOMPARE(QApplication::focusWidget(), refused ? static_cast<QWidget *>(postal) : other);

    // A message box or another window taking the focus is no leaving of the box.
    f.prompts().clear();
    // For a refused code the box still holds the bad text, so a check run by the change of window
    // would show up as a prompt.
    postal->setFocus();
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(f.prompts().texts().isEmpty());
    elsewhere.close();
    // Coming back to the screen gives the focus back to it, which must not set off the check
    // either.
    f.frame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.frame()));
    QVERIFY(f.prompts().texts().isEmpty());
}

void TestRecordEntry::typedLimitsCountCodePage936BytesAndBoundTypingOnly()
{
    RecordScreenFixture f(QStringLiteral("zjyx"));
    // Plain characters go in as real key presses, Chinese ones as input method commits. Queued
    // events are run before the caller reads the text.
    const auto typed = [](QWidget *edit, const QString &text, bool chinese) {
        if (chinese)
            typeText(edit, text);
        else
            QTest::keyClicks(edit, text);
        QCoreApplication::processEvents();
    };
    auto *postal = f.find<QLineEdit>(QStringLiteral("EditYzbm"));
    typed(postal, QStringLiteral("12345678"), false);
    QCOMPARE(postal->text(), QStringLiteral("123456"));
    auto *head = f.find<QLineEdit>(QStringLiteral("EditYzxm")); // 20 bytes: ten Chinese characters
    typed(head, QStringLiteral("一二三四五六七八九十甲"), true);
    QCOMPARE(head->text(), QStringLiteral("一二三四五六七八九十"));
    // Nine characters take 18 bytes, so a and b still fit and c is refused. Setting the text from
    // code is not what the limit is tested on.
    head->setText(QStringLiteral("一二三四五六七八九"));
    typed(head, QStringLiteral("abc"), false);
    QCOMPARE(head->text(), QStringLiteral("一二三四五六七八九ab"));
    // Typing in the middle keeps the text around the cursor.
    head->setText(QStringLiteral("一二三四五六七八九十"));
    head->setCursorPosition(2);
    typed(head, QStringLiteral("x"), false);
    // The field is full at 20 bytes, so the key is refused. Cutting the end off instead would have
    // let x in and lost the last character.
    QCOMPARE(head->text(), QStringLiteral("一二三四五六七八九十"));
    QCOMPARE(head->cursorPosition(), 2);

    // A choice longer than the limit is taken whole, can be shortened but not lengthened, and is stored whole.
    auto *level = f.find<QComboBox>(QStringLiteral("cbPzbxcc"));
    level->setCurrentIndex(0);
    // Nine full-width characters make 18 bytes against a limit of 10. After the backspace it is
    // 16, still over, and yet the shortening has to be accepted.
    QCOMPARE(level->currentText(), QStringLiteral("高等（本科及以上）"));
    // Puts the cursor at the end with nothing selected; with a selection, the key would replace
    // text instead of lengthening it.
    level->lineEdit()->end(false);
    typed(level->lineEdit(), QStringLiteral("x"), false);
    QCOMPARE(level->currentText(), QStringLiteral("高等（本科及以上）"));
    QTest::keyClick(level->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(level->currentText(), QStringLiteral("高等（本科及以上"));
    f.fillValid(f.key(1));
    // fillValid() may have put another value into the box, so the long choice is made again before
    // the save.
    level->setCurrentIndex(0);
    f.button(QStringLiteral("BtnSave"))->click();
    QCOMPARE(f.rows({QStringLiteral("pzbxcc")}), (QList<QStringList>{{QStringLiteral("高等（本科及以上）")}}));
}

void TestRecordEntry::failedSaveKeepsThePanelAndSaysSo()
{
    RecordScreenFixture f(QStringLiteral("zjtt"));
    // Filled before the row is loaded, so that columns the row leaves NULL still have text and the
    // save gets past the field test to the database.
    f.fillValid(f.key(1));
    f.insertRows(1);
    f.button(QStringLiteral("BtnQuery"))->click();
    f.selectRow(0);
    f.setText(QStringLiteral("EditMingcheng"), QStringLiteral("新名"));
    // The database refuses writes: the statement is shown, then the failure, and the panel stays.
    QCOMPARE(sqlite3_exec(f.shared().PubDB->handle(),
                          "create trigger refuse before update on zjtt begin select raise(abort, 'refused'); end",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    f.prompts().clear();
    f.button(QStringLiteral("BtnUpdate"))->click();
    const QStringList shown = f.prompts().texts();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].startsWith(QLatin1String("update zjtt set")));
    QCOMPARE(shown[1], QStringLiteral("出错了！"));
    QCOMPARE(f.text(QStringLiteral("EditMingcheng")), QStringLiteral("新名"));
    // The id stays as well, so the panel still belongs to the record and the operator can try the
    // change again.
    QVERIFY(!f.text(QStringLiteral("EditId")).isEmpty());
}

void TestRecordEntry::pasteBeyondTheLimitIsCutAndSaid_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    // EditYzxm takes 20 bytes: ten Chinese characters.
    QTest::newRow("into an empty field") << "" << 0 << "一二三四五六七八九十甲乙" << "一二三四五六七八九十";
    QTest::newRow("at the end") << "一二三" << 3 << "四五六七八九十甲乙" << "一二三四五六七八九十";
    // Three characters take 6 of 20 bytes and leave room for seven more: 甲 to 庚 go in at the
    // cursor, 辛 is dropped, and 二三 behind the cursor stays.
    QTest::newRow("in the middle") << "一二三" << 1 << "甲乙丙丁戊己庚辛" << "一甲乙丙丁戊己庚二三";
    // 17 bytes are free, so a to q go in before the old abc. The paste begins like the existing
    // text, so finding the inserted part by comparing old and new from the front would place it
    // wrongly.
    QTest::newRow("repeating the text at the start") << "abc" << 0 << "abcdefghijklmnopqrstu" << "abcdefghijklmnopqabc";
    // Nine Chinese characters and one letter make 19 bytes. The free byte cannot hold half of 十,
    // so nothing is added. The cursor is 10 because it counts characters.
    QTest::newRow("half a character left") << "一二三四五六七八九a" << 10 << "十" << "一二三四五六七八九a";
}

// A paste longer than the field's limit keeps what fits, up to the last whole character, and the status bar says
// the rest was left out.
void TestRecordEntry::pasteBeyondTheLimitIsCutAndSaid()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    RecordScreenFixture f(QStringLiteral("zjyx"));
    // The bar is a child of the frame, which owns and deletes it; the message about the cut is
    // expected there.
    auto *bar = new QStatusBar(f.frame());
    auto *edit = f.find<QLineEdit>(QStringLiteral("EditYzxm"));
    edit->setText(before);
    edit->setFocus();
    edit->setCursorPosition(cursor);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(edit->text(), after);
    // The text behind the cursor is not touched, so the cursor must stand that many characters
    // before the end. In the middle case that is 10 - (3 - 1) = 8. The cast gives QCOMPARE the
    // same type on both sides.
    QCOMPARE(edit->cursorPosition(), int(after.size() - (before.size() - cursor)));
    QCOMPARE(bar->currentMessage(), QStringLiteral("此项最多20个字节（一个汉字两个字节），超出的部分未录入"));
    // A paste that fits says nothing.
    bar->clearMessage();
    edit->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("一二"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(edit->text(), QStringLiteral("一二"));
    QCOMPARE(bar->currentMessage(), QString());
}

// Ctrl+S saves a new record from wherever the focus is in the screen; after "修改并保存" the focus waits at the
// religion, where the next record starts, not on "清空".
void TestRecordEntry::keyboardFlowSavesWithCtrlSAndStartsTheNextRecord()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    const TableDef &def = f.def();
    f.fillValid(f.key(1));
    QWidget *address = f.find(controlOf(def, table == QLatin1String("zjry") ? "hkszd" : "dizhi"));
    address->setFocus();
    QTest::keyClick(address, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.prompts().texts(), QStringList{kSaved});
    QCOMPARE(f.rows({QStringLiteral("id")}).size(), 1);

    // The save has put the new record at the top of the list, so it can be selected without a
    // query.
    f.selectRow(0);
    auto *update = f.button(QStringLiteral("BtnUpdate"));
    update->setFocus();
    f.prompts().clear();
    // The save disables this button while it has the focus, and Qt then passes the focus on to the
    // next widget in the tab order. The screen has to set the focus itself for the check below to
    // hold.
    QTest::keyClick(update, Qt::Key_Space);
    QCOMPARE(f.prompts().texts(), QStringList{kSaved});
    QWidget *religion = f.find(QStringLiteral("cbJiaobie"));
    QWidget *now = QApplication::focusWidget();
    QVERIFY2(now == religion || religion->isAncestorOf(now), qPrintable(now ? now->objectName() : "nothing"));
}

// Typing digits one key at a time stops at each control's limit; a control without one takes a long text whole.
void TestRecordEntry::typedLimitsAsWrittenOut()
{
    QFETCH(QString, table);
    RecordScreenFixture f(table);
    for (const auto &[name, limit] : facts(table).limits) {
        QWidget *entry = f.find(name);
        QVERIFY2(entry, qPrintable(name));
        auto *combo = qobject_cast<QComboBox *>(entry);
        // A choice box is typed into through its line edit, so the boxes listed in limits must be
        // editable.
        QLineEdit *edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(entry);
        edit->clear();
        // Three more than the limit shows that typing stops there: EditYzbm gets nine digits and
        // keeps six. Without a limit, 250 is more than the largest limit in use, 200, so one set
        // by mistake would show.
        const int typed = limit < 0 ? 250 : limit + 3;
        QTest::keyClicks(edit, QString(typed, QLatin1Char('1')));
        QCoreApplication::processEvents();
        // A digit is one byte in code page 936, so the number of characters can be compared with
        // the limit in bytes.
        QCOMPARE(edit->text().size(), limit < 0 ? typed : limit);
    }
}

// Supplies main() with a QApplication, which the widgets need, and runs the test functions. The
// moc output is included after it because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TestRecordEntry)
#include "test_record_entry.moc"
