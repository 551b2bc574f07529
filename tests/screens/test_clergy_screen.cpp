// The clergy screen as the operator works it, through its real controls: religion -> sect -> title, the
// religious-name prompts, the name placeholder, the ID number check on leaving its field, the duplicate test, the
// required fields and the list condition's exclusions.
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"

#include "db/AppShared.h"
#include "db/CitizenId.h"
#include "screens/RegionPickers.h"
#include "screens/TFrameZjry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QString kLengthMessage = QStringLiteral("身份证号长度不对");
const QString kDuplicateMessage = QStringLiteral("该行政区域内，相同教别、派别同一身份证号人员已经录入，请勿重复录入！");
const QString kEmptyMessage = QStringLiteral(
    "除教名、电话、任职情况、宗教教职人员证书颁发单位、证书编号、证书颁发时间、备案机关、备案时间其他不能为空");

QStringList items(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

class TestClergyScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<AppShared> m_shared;
    std::unique_ptr<QWidget> m_window;
    TFrameZjry *m_frame = nullptr;

    template <typename T = QWidget> T *find(const char *name) const
    {
        T *found = m_frame->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QComboBox *combo(const char *name) const { return find<QComboBox>(name); }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(name); }

    // Moves the focus into a control, as a click into it does.
    void enter(const char *name) { find(name)->setFocus(Qt::MouseFocusReason); }
    // Picks an entry of a choice box from its drop-down list with the mouse, as the operator does.
    void choose(const char *name, const QString &text)
    {
        QComboBox *box = combo(name);
        enter(name);
        box->showPopup();
        QAbstractItemView *view = box->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        const int row = box->findText(text);
        QVERIFY2(row >= 0, qPrintable(text));
        const QModelIndex item = view->model()->index(row, box->modelColumn(), view->rootIndex());
        view->scrollTo(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        QTRY_VERIFY(!view->window()->isVisible());
        QCOMPARE(box->currentText(), text);
    }
    // Types text into a field the way an input method commits it (Chinese text comes so, not as key presses).
    void type(const char *name, const QString &text)
    {
        enter(name);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &commit);
    }
    int rows()
    {
        TPubDB &db = *m_shared->PubDB;
        db.Sql = QStringLiteral("select * from zjry");
        db.OpenSql(1);
        const int n = db.Query(1).RecordCount();
        db.Query(1).Close();
        return n;
    }
    // Every required control filled, the title and ID by the operator, the rest as a loaded record would be.
    void fillRecord(const QString &sect, const QString &number)
    {
        choose("cbJiaobie", QStringLiteral("佛教"));
        choose("cbPaibie", sect);
        enter("cbBajzsf");
        combo("cbBajzsf")->setCurrentIndex(0);
        for (const char *region : {"cbSheng", "cbShi", "cbXian"})
            setPickerText(combo(region), QStringLiteral("测试区"));
        edit("EditXingming")->setText(QStringLiteral("张三"));
        for (const char *choice : {"cbXingbie", "cbMinzu", "cbZjjywhcd", "cbShjywhcd"})
            combo(choice)->setCurrentIndex(0);
        edit("EditSfzhm")->setText(number);
        edit("EditYzbm")->setText(QStringLiteral("100000"));
        edit("EditTxdz")->setText(QStringLiteral("北京市西城区"));
        edit("EditHkszd")->setText(QStringLiteral("北京市"));
        enter("EditTxdz");
    }

private slots:
    void init();
    void cleanup();

    void religionSectAndTitles_data();
    void religionSectAndTitles();
    void titlesCatchUpOnEnteringTheTitlePicker();
    void religiousNamePrompt_data();
    void religiousNamePrompt();
    void typedNameHoldingPromptWordIsClearedOnEntering();
    void namePlaceholder_data();
    void namePlaceholder();
    void idNumberCheckOnLeaving_data();
    void idNumberCheckOnLeaving();
    void refusingFieldsDoNotBounceMessages();
    void messageBoxIsNotLeavingTheIdField();
    void duplicateRefusedOtherSectAccepted();
    void requiredFields_data();
    void requiredFields();
    void promptsAddNoListTerm();
    void promptsAreNeverStored_data();
    void promptsAreNeverStored();
};

void TestClergyScreen::init()
{
    m_dir = std::make_unique<TestProgramDir>();
    QVERIFY(m_dir->isValid());
    m_dir->writeConfig("[xzqh]\r\nusertype=quanguo\r\n");
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_shared = std::make_unique<AppShared>();
    m_shared->PubDB = std::make_unique<TPubDB>();
    m_shared->Settings = std::make_unique<TRSettings>();
    m_shared->NameList = std::make_unique<QStringList>();
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_frame = new TFrameZjry(*m_shared, m_window.get());
    layout->addWidget(m_frame);
    m_window->resize(1200, 800);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_frame->FrameEnter();
    enter("cbJiaobie");
}

void TestClergyScreen::cleanup()
{
    m_window.reset();
    m_shared.reset();
    m_prompts.reset();
    m_dir.reset();
}

void TestClergyScreen::religionSectAndTitles_data()
{
    QTest::addColumn<QString>("religion");
    QTest::addColumn<QStringList>("sects");
    QTest::addColumn<QStringList>("titlesWithoutSect");
    QTest::addColumn<QString>("sect");
    QTest::addColumn<QStringList>("titlesWithSect");
    QTest::newRow("佛教, 藏传佛教") << "佛教" << QStringList{"汉传佛教", "藏传佛教", "南传佛教"} << QStringList()
                                    << "藏传佛教" << QStringList{"僧人", "活佛"};
    QTest::newRow("佛教, 汉传佛教") << "佛教" << QStringList{"汉传佛教", "藏传佛教", "南传佛教"} << QStringList()
                                    << "汉传佛教" << QStringList{"比丘", "比丘尼"};
    QTest::newRow("道教, 正一派") << "道教" << QStringList{"正一派", "全真派"} << QStringList{"道士"} << "正一派"
                                  << QStringList{"道士"};
    QTest::newRow("道教, 全真派") << "道教" << QStringList{"正一派", "全真派"} << QStringList{"道士"} << "全真派"
                                  << QStringList{"道士"};
    QTest::newRow("伊斯兰教") << "伊斯兰教" << QStringList() << QStringList{"阿訇", "毛拉"} << "" << QStringList();
}

// Choosing a religion empties the sect and title texts (a sect typed and a title chosen before are gone) and lists its
// sects; the titles follow the religion until a sect is chosen, then the sect.
void TestClergyScreen::religionSectAndTitles()
{
    QFETCH(QString, religion);
    QFETCH(QStringList, sects);
    QFETCH(QStringList, titlesWithoutSect);
    QFETCH(QString, sect);
    QFETCH(QStringList, titlesWithSect);

    choose("cbJiaobie", QStringLiteral("天主教"));
    type("cbPaibie", QStringLiteral("某派"));
    choose("cbBajzsf", QStringLiteral("主教"));
    QCOMPARE(combo("cbPaibie")->currentText(), QStringLiteral("某派"));
    choose("cbJiaobie", religion);
    QCOMPARE(items(combo("cbPaibie")), sects);
    QCOMPARE(combo("cbPaibie")->currentText(), QString());
    QCOMPARE(combo("cbBajzsf")->currentText(), QString());
    QCOMPARE(items(combo("cbBajzsf")), titlesWithoutSect);
    if (sect.isEmpty())
        return;
    choose("cbPaibie", sect);
    QCOMPARE(items(combo("cbBajzsf")), titlesWithSect);
}

// A loaded record sets the religion and sect texts without their handlers; entering the title picker rebuilds its
// list for them, and keeps the title text.
void TestClergyScreen::titlesCatchUpOnEnteringTheTitlePicker()
{
    choose("cbJiaobie", QStringLiteral("道教"));
    setPickerText(combo("cbJiaobie"), QStringLiteral("佛教"));
    setPickerText(combo("cbPaibie"), QStringLiteral("南传佛教"));
    setPickerText(combo("cbBajzsf"), QStringLiteral("帕萨米"));
    QCOMPARE(items(combo("cbBajzsf")), QStringList{"道士"});
    enter("cbBajzsf");
    QCOMPARE(items(combo("cbBajzsf")).size(), 6);
    QCOMPARE(items(combo("cbBajzsf")).at(2), QStringLiteral("帕萨米"));
    QCOMPARE(combo("cbBajzsf")->currentText(), QStringLiteral("帕萨米"));
}

void TestClergyScreen::religiousNamePrompt_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");
    QTest::newRow("法号 becomes 道号") << "佛教" << "" << "道教" << "填写道号";
    QTest::newRow("typed name stays") << "佛教" << "明心" << "道教" << "明心";
    QTest::newRow("基督教 empties a prompt") << "天主教" << "" << "基督教" << "";
    QTest::newRow("基督教 keeps a typed name") << "天主教" << "约翰" << "基督教" << "约翰";
    QTest::newRow("伊斯兰教 prompt") << "基督教" << "" << "伊斯兰教" << "填写经名";
}

void TestClergyScreen::religiousNamePrompt()
{
    QFETCH(QString, first);
    QFETCH(QString, typed);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    choose("cbJiaobie", first);
    if (!typed.isEmpty()) {
        type("EditJiaoming", typed); // entering the field removes the prompt first
        QCOMPARE(edit("EditJiaoming")->text(), typed);
    }
    choose("cbJiaobie", second);
    QCOMPARE(edit("EditJiaoming")->text(), expected);
}

// Only a text that begins with 填写 is a prompt to a change of religion; entering the field takes any text holding
// 填写 for one.
void TestClergyScreen::typedNameHoldingPromptWordIsClearedOnEntering()
{
    choose("cbJiaobie", QStringLiteral("佛教"));
    type("EditJiaoming", QStringLiteral("我填写"));
    choose("cbJiaobie", QStringLiteral("道教"));
    QCOMPARE(edit("EditJiaoming")->text(), QStringLiteral("我填写"));
    enter("EditJiaoming");
    QCOMPARE(edit("EditJiaoming")->text(), QString());
}

void TestClergyScreen::namePlaceholder_data()
{
    QTest::addColumn<QString>("entered");
    QTest::newRow("name field") << "EditXingming";
    QTest::newRow("ID field") << "EditSfzhm";
}

void TestClergyScreen::namePlaceholder()
{
    QFETCH(QString, entered);
    QCOMPARE(edit("EditXingming")->text(), QStringLiteral("身份证用名"));
    enter(qPrintable(entered));
    QCOMPARE(edit("EditXingming")->text(), QString());

    // A typed name is the operator's, also when the ID field is entered afterwards.
    edit("EditSfzhm")->setText(QStringLiteral("11010519491231002X"));
    type("EditXingming", QStringLiteral("身份证用名 张"));
    enter("EditSfzhm");
    QCOMPARE(edit("EditXingming")->text(), QStringLiteral("身份证用名 张"));
}

void TestClergyScreen::idNumberCheckOnLeaving_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message"); // empty: the field may be left
    QTest::newRow("empty") << "" << kLengthMessage;
    QTest::newRow("17 chars") << "11010519491231002" << kLengthMessage;
    QTest::newRow("16 chars") << "1101051949123100" << kLengthMessage;
    QTest::newRow("18 valid") << "11010519491231002X" << "";
    QTest::newRow("15 valid") << "110105491231002" << "";
    QTest::newRow("blanks around") << " 11010519491231002X" << "";
    QTest::newRow("lower-case x") << "11010519491231002x" << CheckCitizenId("11010519491231002x");
    QTest::newRow("Feb 29 1983") << "110105198302290021" << CheckCitizenId("110105198302290021");
    QTest::newRow("15, month 13") << "110105491331002" << CheckCitizenId("110105491331002");
}

void TestClergyScreen::idNumberCheckOnLeaving()
{
    QFETCH(QString, number);
    QFETCH(QString, message);
    QVERIFY(!message.startsWith(QStringLiteral("身份证号不是"))); // the length never reaches CheckCitizenId here
    type("EditSfzhm", number);
    m_prompts->clear();
    enter("EditTxdz");
    QCOMPARE(m_prompts->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(edit("EditSfzhm")->hasFocus(), !message.isEmpty());
    QCOMPARE(edit("EditTxdz")->hasFocus(), message.isEmpty());
    QCOMPARE(edit("EditSfzhm")->text(), number); // the blanks stay in the field
}

// The ID field and the postal-code field both refuse their text. Leaving either for the other shows one message
// and puts the focus back; the focus move back must not set off the other check.
void TestClergyScreen::refusingFieldsDoNotBounceMessages()
{
    type("EditYzbm", QStringLiteral("abc"));
    QCOMPARE(m_prompts->texts(), QStringList());
    // Left for the ID field: the postal check refuses and takes the focus back, the ID field was never entered.
    m_prompts->clear();
    enter("EditSfzhm");
    QCOMPARE(m_prompts->texts(), QStringList{"邮政编码不符合要求"});
    QVERIFY(edit("EditYzbm")->hasFocus());

    edit("EditYzbm")->clear();
    type("EditSfzhm", QStringLiteral("123"));
    edit("EditYzbm")->setText(QStringLiteral("abc"));
    m_prompts->clear();
    enter("EditYzbm");
    QCOMPARE(m_prompts->texts(), QStringList{kLengthMessage});
    QVERIFY(edit("EditSfzhm")->hasFocus());
}

// A message box (or any other window) taking the focus from the ID field is no leaving: no check, no message.
void TestClergyScreen::messageBoxIsNotLeavingTheIdField()
{
    type("EditSfzhm", QStringLiteral("123"));
    m_prompts->clear();
    // The box is closed only once it holds the focus, so that the focus has really left the ID field for it.
    bool boxHadFocus = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isAncestorOf(QApplication::focusWidget())) {
            boxHadFocus = true;
            box->accept();
        }
    });
    closer.start(10);
    QMessageBox::information(m_window.get(), QStringLiteral("提示"), QStringLiteral("别的消息"));
    closer.stop();
    QVERIFY(boxHadFocus);
    QCOMPARE(m_prompts->texts(), QStringList());
}

void TestClergyScreen::duplicateRefusedOtherSectAccepted()
{
    fillRecord(QStringLiteral("汉传佛教"), QStringLiteral("11010519491231002X"));
    m_prompts->clear();
    find<QPushButton>("BtnSave")->click();
    QCOMPARE(m_prompts->texts(), QStringList{"保存成功！"});
    QCOMPARE(rows(), 1);

    m_prompts->clear();
    find<QPushButton>("BtnSave")->click();
    QCOMPARE(m_prompts->texts(), QStringList{kDuplicateMessage});
    QCOMPARE(rows(), 1);

    // The same person under another sect of the same religion is another record.
    choose("cbPaibie", QStringLiteral("藏传佛教"));
    choose("cbBajzsf", QStringLiteral("僧人"));
    m_prompts->clear();
    find<QPushButton>("BtnSave")->click();
    QCOMPARE(m_prompts->texts(), QStringList{"保存成功！"});
    QCOMPARE(rows(), 2);
}

void TestClergyScreen::requiredFields_data()
{
    QTest::addColumn<QString>("emptied");
    QTest::addColumn<bool>("required");
    for (const char *name : {"cbJiaobie", "cbSheng", "cbShi", "cbXian", "EditXingming", "cbXingbie", "cbMinzu",
                             "cbBajzsf", "cbZjjywhcd", "cbShjywhcd", "EditSfzhm", "EditYzbm", "EditTxdz", "EditHkszd"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    for (const char *name : {"cbPaibie", "EditJiaoming", "EditDianhua", "EditZsbfdw", "EditZsbh", "EditBajg",
                             "MemoZjttrzqk", "MemoZjhdcsrzqk"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

// With one control emptied: a required one stops the save with the clergy message and gets the focus, an exempt
// one does not. The exempt ones are all empty in every row, so only the emptied control can stop the save.
void TestClergyScreen::requiredFields()
{
    QFETCH(QString, emptied);
    QFETCH(bool, required);
    fillRecord(QStringLiteral("汉传佛教"), QStringLiteral("11010519491231002X"));
    edit("EditJiaoming")->clear();
    QWidget *control = m_frame->findChild<QWidget *>(emptied);
    QVERIFY(control);
    if (auto *box = qobject_cast<QComboBox *>(control))
        setPickerText(box, QString());
    else if (auto *line = qobject_cast<QLineEdit *>(control))
        line->clear();
    else
        qobject_cast<QPlainTextEdit *>(control)->clear();
    m_prompts->clear();
    find<QPushButton>("BtnSave")->click();
    if (required) {
        QCOMPARE(m_prompts->texts(), QStringList{kEmptyMessage});
        QVERIFY(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(rows(), 0);
    } else {
        QCOMPARE(m_prompts->texts(), QStringList{"保存成功！"});
        QCOMPARE(rows(), 1);
    }
}

// "按左边条件查询" with the prompt and the placeholder in their fields: neither restricts the list; a typed name does.
void TestClergyScreen::promptsAddNoListTerm()
{
    fillRecord(QStringLiteral("汉传佛教"), QStringLiteral("11010519491231002X"));
    find<QPushButton>("BtnSave")->click();
    QCOMPARE(rows(), 1);
    find<QPushButton>("BtnReset")->click();
    choose("cbJiaobie", QStringLiteral("佛教"));
    QCOMPARE(edit("EditJiaoming")->text(), QStringLiteral("填写法号"));
    edit("EditXingming")->setText(QStringLiteral("身份证用名"));
    auto *list = m_frame->findChild<QTreeWidget *>(QStringLiteral("lvquerylist"));
    QVERIFY(list);
    find<QCheckBox>("CheckLeft")->click();
    find<QPushButton>("BtnQuery")->click();
    QCOMPARE(list->topLevelItemCount(), 1);

    edit("EditXingming")->setText(QStringLiteral("李四"));
    find<QPushButton>("BtnQuery")->click();
    QCOMPARE(list->topLevelItemCount(), 0);
}

void TestClergyScreen::promptsAreNeverStored_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    // The religion put its prompt into a field the operator never entered.
    QTest::newRow("religious-name prompt") << "EditJiaoming" << "填写法号" << "保存成功！";
    QTest::newRow("name placeholder") << "EditXingming" << "身份证用名" << kEmptyMessage;
}

// A prompt is the program's text, not a value: the religious name is stored empty, and a name field holding its
// placeholder counts as empty for the required-field rule (the focus going there clears it).
void TestClergyScreen::promptsAreNeverStored()
{
    QFETCH(QString, field);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    fillRecord(QStringLiteral("汉传佛教"), QStringLiteral("11010519491231002X"));
    auto *control = edit(qPrintable(field));
    if (control->text() != shown)
        control->setText(shown);
    m_prompts->clear();
    find<QPushButton>("BtnSave")->click();
    QCOMPARE(m_prompts->texts(), QStringList{message});
    TPubDB &db = *m_shared->PubDB;
    db.Sql = QStringLiteral("select jiaoming, xingming from zjry");
    db.OpenSql(1);
    QStringList stored;
    for (db.Query(1).First(); !db.Query(1).Eof(); db.Query(1).Next())
        stored << db.Query(1).AsString(QStringLiteral("jiaoming")) << db.Query(1).AsString(QStringLiteral("xingming"));
    db.Query(1).Close();
    if (message == QStringLiteral("保存成功！")) {
        QCOMPARE(stored, (QStringList{QString(), QStringLiteral("张三")}));
    } else {
        QCOMPARE(stored, QStringList());
        QVERIFY(control->hasFocus());
        QCOMPARE(control->text(), QString());
    }
}

QTEST_MAIN(TestClergyScreen)
#include "test_clergy_screen.moc"
