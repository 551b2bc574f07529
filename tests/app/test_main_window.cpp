// The main window as the operator meets it: toolbar captions by width, switching screens with the caption, the
// record buttons locked until the settings are confirmed, what entering a screen is (a switch, never a Tab cycle
// or a check left behind), exit and help.
#include "OrdinaryUser.h"
#include "ScriptedPrompts.h"
#include "TableRecords.h"
#include "TestProgramDir.h"
#include "WidgetInput.h"

#include "db/CitizenId.h"
#include "db/JetDialect.h"
#include "db/RecordTables.h"
#include "screens/TDatePicker.h"
#include "screens/TFrame.h"
#include "app/TFormMain.h"

#include <QDir>
#include <QPushButton>
#include <QHeaderView>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A day in the past, so a date field that was set to today on entering a screen gives itself away.
// insertComplete() stores the same day as the text "2001-02-03", and the two must stay equal.
const QDate kEarlier(2001, 2, 3);

// The four record screens: toolbar button, screen, table.
void addRecordScreens()
{
    // Two tests share these rows. QFETCH finds the columns by name, so a column renamed here must
    // be renamed there as well.
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("table");
    QTest::newRow("zjry") << "TbZjry" << "FrameZjry1" << "zjry";
    QTest::newRow("zjcs") << "TbZjcs" << "FrameZjcs1" << "zjcs";
    QTest::newRow("zjtt") << "TbZjtt" << "FrameZjtt1" << "zjtt";
    QTest::newRow("zjyx") << "TbZjyx" << "FrameZjyx1" << "zjyx";
}

// The screen itself counts as inside. A null widget, which is what focusWidget() gives when
// nothing has the focus, counts as outside.
bool inside(const QWidget *frame, const QWidget *widget)
{
    return widget && (widget == frame || frame->isAncestorOf(widget));
}

// The number carries the birth date 19491231 in its digits 7 to 14 and ends in the check character
// X. A change of the last character alone makes it invalid.
const char *kValidId = "11010519491231002X";

} // namespace

// Drives a real TFormMain through its named widgets, with ScriptedPrompts answering and recording
// the messages and RecordingShell recording the documents opened. Each test gets its own program
// directory and window from init(), so it may change settings and records without affecting the
// next. Widgets are looked up by object name, which means that a renamed widget shows up when the
// tests run and not when they are compiled.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<TFormMain> m_window;

    // The lookup goes by object name because the captions change with the window's width.
    QToolButton *button(const char *name) { return m_window->findChild<QToolButton *>(QString::fromLatin1(name)); }
    QWidget *front() { return m_window->findChild<QStackedWidget *>()->currentWidget(); }
    // Saving the settings is what unlocks the record buttons, so a test calls this, directly or
    // through openAsNationalOffice(), before it enters another screen.
    void confirmSettings()
    {
        auto *save = m_window->findChild<TFrame *>("FrameSetting1")->findChild<QPushButton *>("BtnSave");
        QVERIFY(save);
        save->click();
    }
    // Confirms a national office, whose region pickers are all enabled, and opens the named screen.
    TFrame *openAsNationalOffice(const QString &tool, const QString &frame)
    {
        // The level has to be chosen before the save, so that the settings confirmed are those of
        // a national office.
        auto *national = m_window->findChild<QRadioButton *>("RadioUtypeQuanguo");
        national->click();
        confirmSettings();
        QTest::mouseClick(button(qPrintable(tool)), Qt::LeftButton);
        auto *screen = m_window->findChild<TFrame *>(frame);
        // QVERIFY returns without a value when it fails, which a function that returns the screen
        // cannot do, so a wrong screen ends the run through qFatal().
        if (front() != screen)
            qFatal("%s is not in front", qPrintable(frame));
        return screen;
    }
    // A complete record of the table straight into the database, every date kEarlier.
    void insertComplete(const QString &table)
    {
        // The value is chosen by column name first and by the column's kind after that, so the
        // named cases must stay ahead of the general ones. A date column gets the fixed day, a
        // column with a choice list gets its first choice, and what remains gets one character of
        // text. A column added to the table definition is therefore filled without a change here,
        // unless it needs a special format.
        const TableDef &def = tables::byName(table);
        QStringList names, values;
        for (const ColumnDef &c : def.columns) {
            QString value;
            if (c.name == QLatin1String("sheng"))
                value = QStringLiteral("北京市");
            else if (c.name == QLatin1String("shi"))
                value = QStringLiteral("市辖区");
            else if (c.name == QLatin1String("xian"))
                value = QStringLiteral("东城区");
            else if (c.name == QLatin1String("sfzhm"))
                value = QString::fromLatin1(kValidId);
            else if (c.name == QLatin1String("yzbm"))
                value = QStringLiteral("100010");
            else if (c.isDate())
                value = QStringLiteral("2001-02-03");
            else if (!c.choices.isEmpty())
                value = c.choices.first();
            else
                value = QStringLiteral("值");
            // Both lists grow in the same pass, so the n-th value belongs to the n-th column name.
            names << c.name;
            values << jet::quoted(value);
        }
        m_window->shared().PubDB->execOrThrow(
            QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(','), values.join(',')));
    }

private slots:
    void init()
    {
        // The window comes last because its constructor already reads the settings and the
        // database from the directory and may show messages, as the tests of missing or faulty
        // files rely on.
        m_dir = std::make_unique<TestProgramDir>();
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_shell = std::make_unique<RecordingShell>();
        m_window = std::make_unique<TFormMain>();
        m_window->show();
        // Focus and geometry are tested later, and both need a window that is really on the
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // Released in the reverse order of init(), so that the prompts, the shell and the
        // directory outlast the window that uses them.
        m_window.reset();
        m_shell.reset();
        m_prompts.reset();
        m_dir.reset();
    }

    void startsOnTheSettingsScreenWithRecordButtonsLocked()
    {
        QVERIFY(m_window->started());
        QCOMPARE(front()->objectName(), QStringLiteral("FrameSetting1"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvessa--采集系统设置"));
        QVERIFY(button("TbSetting")->isChecked());
        for (const char *name : {"TbZjry", "TbZjcs", "TbZjtt", "TbZjyx", "TbStat"})
            QVERIFY2(!button(name)->isEnabled(), name);
        QVERIFY(button("TbSetting")->isEnabled() && button("TbExit")->isEnabled());
        // The locked buttons show their pictures as they are, not greyed.
        for (const char *name : {"TbZjry", "TbSetting"}) {
            const QIcon icon = button(name)->icon();
            const QImage normal = icon.pixmap(32, QIcon::Normal).toImage();
            QCOMPARE(normal.size(), QSize(32, 32));
            // For an icon without a picture of its own for the disabled mode Qt derives a greyed
            // one, which would differ from the normal picture here.
            QCOMPARE(icon.pixmap(32, QIcon::Disabled).toImage(), normal);
            // Two empty pictures would also be equal, so the normal one must differ from a fully
            // transparent image of the same size and format.
            QImage blank(normal.size(), normal.format());
            blank.fill(Qt::transparent);
            QVERIFY2(normal != blank, name);
        }
        // The other screens are built when first entered, not before the first paint.
        QCOMPARE(m_window->findChildren<TFrame *>().size(), 1);
        QCOMPARE(m_window->findChild<QToolBar *>("ToolBar1")->height(), 41);
        const QStringList separators{"ToolButton6", "ToolButton5", "ToolButton4", "ToolButton3", "ToolButton8",
                                     "ToolButton1", "ToolButton7"};
        // Only the presence of the separators is tested, not their order or position.
        for (const QString &name : separators)
            QVERIFY2(m_window->findChild<QWidget *>(name), qPrintable(name));
    }

    void confirmingUnlocksAndOpensTheClergyScreen()
    {
        // Complete settings from an earlier run do not unlock anything by themselves.
        confirmSettings();
        for (const char *name : {"TbZjry", "TbZjcs", "TbZjtt", "TbZjyx", "TbStat"})
            QVERIFY2(button(name)->isEnabled(), name);
        QCOMPARE(front()->objectName(), QStringLiteral("FrameZjry1"));
        QVERIFY(button("TbZjry")->isChecked());
        QVERIFY(!button("TbSetting")->isChecked());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvessa--宗教教职人员信息采集"));
        QVERIFY(QFile::exists(m_dir->file("config.ini")));

        button("TbZjtt")->click();
        QCOMPARE(front()->objectName(), QStringLiteral("FrameZjtt1"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvessa--宗教团体信息采集"));
    }

    // The statistics button sits between the schools' and the settings' buttons and opens its screen; a row of a
    // data check opens the record on its own screen.
    void statisticsOpenAndShowACheckedRecord()
    {
        QVERIFY(button("TbZjyx")->x() < button("TbStat")->x() && button("TbStat")->x() < button("TbSetting")->x());
        QCOMPARE(button("TbStat")->text(), QStringLiteral("统计分析"));
        insertComplete(QStringLiteral("zjry"));
        // The number differs from kValidId in the last character alone, 1 in place of X, so the
        // check character no longer fits and the record turns up in the check list.
        m_window->shared().PubDB->execOrThrow(QStringLiteral("update zjry set sfzhm = '110105194912310021'"));
        openAsNationalOffice(QStringLiteral("TbStat"), QStringLiteral("FrameStat1"));
        QVERIFY(button("TbStat")->isChecked());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvessa--统计分析"));
        auto *stat = m_window->findChild<TFrame *>("FrameStat1");
        stat->findChild<QTabWidget *>("TabStat")->setCurrentIndex(1);
        auto *list = stat->findChild<QTableView *>("TableCheck");
        // The row may arrive after the tab has changed, so QTRY_COMPARE goes on processing events
        // until the count is 1 or its time runs out.
        QTRY_COMPARE(list->model()->rowCount(), 1);
        // Emitting the signal saves working out where the row lies for a real double click. The
        // record opened is then identified twice: by its faulty number and by the id in column 1
        // of the same row.
        emit list->doubleClicked(list->model()->index(0, 0));
        QCOMPARE(front()->objectName(), QStringLiteral("FrameZjry1"));
        QVERIFY(button("TbZjry")->isChecked());
        QCOMPARE(front()->findChild<QLineEdit *>("EditSfzhm")->text(), QStringLiteral("110105194912310021"));
        QCOMPARE(front()->findChild<QLineEdit *>("EditId")->text(), list->model()->index(0, 1).data().toString());
    }

    // The rows lie on both sides of each limit: 599 and 600 for the short captions, 899 and 900
    // for the long ones. The exit caption changes only at 900 and the statistics caption only at
    // 600, so one row cannot stand for all buttons.
    void captionsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("clergy");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QString>("stat");
        QTest::newRow("599") << 599 << "人员" << "设置" << "退出" << "统计";
        QTest::newRow("600") << 600 << "教职人员" << "系统设置" << "退出" << "统计分析";
        QTest::newRow("899") << 899 << "教职人员" << "系统设置" << "退出" << "统计分析";
        QTest::newRow("900") << 900 << "宗教教职人员信息采集" << "采集系统设置" << "退出采集系统" << "统计分析";
    }
    void captionsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, clergy);
        QFETCH(QString, setting);
        QFETCH(QString, exit);
        QFETCH(QString, stat);
        // A minimum size set on the window could otherwise keep it from shrinking to 599.
        m_window->setMinimumSize(0, 0);
        // The bands are of the outer width, frame included.
        const int frame = m_window->frameGeometry().width() - m_window->width();
        // resize() sets the inner width. If the frame adds 2 pixels, an outer width of 600 needs
        // resize(598, 600).
        m_window->resize(width - frame, 600);
        // The window system may apply the new size with a delay, so the outer width is waited for
        // before the captions are read.
        QTRY_COMPARE(m_window->frameGeometry().width(), width);
        QCOMPARE(button("TbZjry")->text(), clergy);
        QCOMPARE(button("TbSetting")->text(), setting);
        QCOMPARE(button("TbExit")->text(), exit);
        QCOMPARE(button("TbStat")->text(), stat);
        // A resize changes the buttons, not the window caption.
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvessa--采集系统设置"));
        // A switch uses the caption in force.
        button("TbSetting")->click();
        QCOMPARE(m_window->windowTitle(), "Corvessa--" + setting);
    }

    // Tab runs round the screen in front and never through the toolbar, so a cycle is no entering: the dates and
    // the picked province stay.
    void tabStaysInsideTheScreenAndEntersNothing_data() { addRecordScreens(); }
    void tabStaysInsideTheScreenAndEntersNothing()
    {
        QFETCH(QString, tool);
        QFETCH(QString, frame);
        QFETCH(QString, table);
        TFrame *screen = openAsNationalOffice(tool, frame);
        const TableDef &def = tables::byName(table);
        auto *picker = screen->findChild<TDatePicker *>(def.entryDatePickers.first());
        // Entering a screen in its new-record state sets its dates to today, so a date of 2001
        // that is still there at the end shows that no entering took place.
        picker->setDate(kEarlier);
        auto *province = screen->findChild<QComboBox *>("cbSheng");
        input::choose(province, QStringLiteral("北京市"));
        // A screen without this field skips the step. Where the field exists, a valid number lets
        // Tab move on without a message.
        if (auto *id = screen->findChild<QLineEdit *>("EditSfzhm"))
            id->setText(QString::fromLatin1(kValidId)); // the ID field keeps an empty number
        screen->findChild<QWidget *>("cbJiaobie")->setFocus(Qt::TabFocusReason);
        bool cameBack = false;
        // The number of steps must be larger than the number of Tab stops on the longest screen;
        // if it is not, cameBack stays false and the test fails.
        for (int i = 0; i < 120; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY2(inside(screen, now), qPrintable(QStringLiteral("Tab %1 went to %2").arg(i).arg(
                                                  now ? now->objectName() : QStringLiteral("nothing"))));
            // The focus may sit on the combo box or on a widget within it, and inside() accepts
            // both.
            cameBack = cameBack || inside(screen->findChild<QWidget *>("cbJiaobie"), now);
        }
        QVERIFY(cameBack);
        QCOMPARE(picker->date(), kEarlier);
        QCOMPARE(province->currentText(), QStringLiteral("北京市"));
        QVERIFY(m_prompts->shown.isEmpty());
        // NoFocus keeps a button out of the Tab chain and also leaves the focus where it is when
        // the button is clicked.
        for (const char *name : {"TbZjry", "TbZjcs", "TbZjtt", "TbZjyx", "TbSetting", "TbExit"})
            QCOMPARE(button(name)->focusPolicy(), Qt::NoFocus);
    }

    // Coming back to a screen that shows a loaded record keeps the record as it was loaded, so that a save of
    // changes writes no date or region the operator neither typed nor saw; a screen in its new-record state still
    // takes today's dates on entering.
    void returningKeepsALoadedRecord_data() { addRecordScreens(); }
    void returningKeepsALoadedRecord()
    {
        QFETCH(QString, tool);
        QFETCH(QString, frame);
        QFETCH(QString, table);
        TFrame *screen = openAsNationalOffice(tool, frame);
        const TableDef &def = tables::byName(table);
        insertComplete(table);
        // Read before the screen loads the record, as the state that the table must still have
        // after the save.
        const QList<QStringList> before = tableRecords(*m_window->shared().PubDB, table);
        screen->findChild<QPushButton *>("BtnQuery")->click();
        auto *list = screen->findChild<QTreeWidget *>(def.listName);
        // Making the row current loads the record into the form, which the filled EditId confirms.
        // Without a loaded record, coming back would count as a new entry and set the dates.
        list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(!screen->findChild<QLineEdit *>("EditId")->text().isEmpty());

        // Any other screen would do. The zjtt screen needs a different one because it cannot be
        // left for itself.
        const QString elsewhere = tool == QLatin1String("TbZjtt") ? "TbZjyx" : "TbZjtt";
        QTest::mouseClick(button(qPrintable(elsewhere)), Qt::LeftButton);
        QTest::mouseClick(button(qPrintable(tool)), Qt::LeftButton);
        QCOMPARE(front(), screen);
        for (const QString &name : def.entryDatePickers)
            QCOMPARE(screen->findChild<TDatePicker *>(name)->date(), kEarlier);
        QCOMPARE(screen->findChild<QComboBox *>("cbXian")->currentText(), QStringLiteral("东城区"));
        // No field was touched since the record was loaded, so a difference found below can only
        // come from leaving and coming back or from the save itself.
        screen->findChild<QPushButton *>("BtnUpdate")->click();
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("保存成功！")});
        QList<QStringList> after = tableRecords(*m_window->shared().PubDB, table);
        QCOMPARE(after.size(), 1);
        // Only the machine and the day of the save change.
        for (const int column : {int(def.columns.size()) - 2, int(def.columns.size()) - 1})
            after[0][column] = before[0][column];
        QCOMPARE(after, before);

        // The cleared screen is in its new-record state: entering it again sets today.
        auto *picker = screen->findChild<TDatePicker *>(def.entryDatePickers.first());
        // The date is moved away from today first; otherwise the last comparison could pass
        // without the screen having set anything.
        picker->setDate(kEarlier);
        QTest::mouseClick(button(qPrintable(elsewhere)), Qt::LeftButton);
        QTest::mouseClick(button(qPrintable(tool)), Qt::LeftButton);
        QCOMPARE(picker->date(), QDate::currentDate());
    }

    // Switching away from a field holding a refused value: the switch happens without the field's check, and the
    // keys typed next go into the screen now in front.
    void switchingAwayFromARefusedFieldRunsNoCheck_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Each text is one that its field refuses when it is left in the usual way: 123 is too
        // short for an ID number, and 12a has a letter in a postal code.
        QTest::newRow("ID number") << "TbZjry" << "FrameZjry1" << "EditSfzhm" << "123";
        QTest::newRow("postal code") << "TbZjtt" << "FrameZjtt1" << "EditYzbm" << "12a";
    }
    void switchingAwayFromARefusedFieldRunsNoCheck()
    {
        QFETCH(QString, tool);
        QFETCH(QString, frame);
        QFETCH(QString, field);
        QFETCH(QString, text);
        TFrame *screen = openAsNationalOffice(tool, frame);
        auto *edit = screen->findChild<QLineEdit *>(field);
        input::type(edit, text);
        // The field must have the focus at the moment of the click, or there would be no check for
        // the switch to suppress.
        QVERIFY(edit->hasFocus());
        QTest::mouseClick(button("TbZjcs"), Qt::LeftButton);
        // A check that ran would have left a message here.
        QVERIFY(m_prompts->shown.isEmpty());
        auto *venues = m_window->findChild<TFrame *>("FrameZjcs1");
        QCOMPARE(front(), venues);
        // The key goes to whichever widget really has the focus and not to a widget picked by the
        // test. Focus left behind in the old field would therefore put the x there, and both
        // comparisons at the end would fail.
        QWidget *now = QApplication::focusWidget();
        QVERIFY(now && now->isVisible() && inside(venues->findChild<QWidget *>("cbJiaobie"), now));
        QTest::keyClicks(now, "x");
        QCOMPARE(edit->text(), text);
        QCOMPARE(venues->findChild<QComboBox *>("cbJiaobie")->currentText(), QStringLiteral("x"));
    }

    // At the designed window size and at a larger one, each record screen with a filled list and a selected row:
    // the name column is in view, the query captions are whole, and the form's buttons are within the form's view
    // without scrolling.
    void recordScreensFitTheWindow_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1000, 700), QSize(1280, 800)})
            for (const char *t : {"zjry", "zjcs", "zjtt", "zjyx"}) {
                const QString table = QString::fromLatin1(t);
                // The object names follow from the table name: zjry gives the suffix Zjry, and
                // with it TbZjry and FrameZjry1.
                const QString suffix = table.left(1).toUpper() + table.mid(1);
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(table).arg(size.width()).arg(size.height())))
                    << "Tb" + suffix << "Frame" + suffix + "1" << table << size;
            }
    }
    void recordScreensFitTheWindow()
    {
        QFETCH(QString, tool);
        QFETCH(QString, frame);
        QFETCH(QString, table);
        QFETCH(QSize, size);
        // The size is set before the screen is entered, so the screen is built and first laid out
        // at the size under test.
        m_window->resize(size);
        TFrame *screen = openAsNationalOffice(tool, frame);
        for (int i = 0; i < 3; ++i)
            insertComplete(table);
        // Long region names, as a national office's list holds them.
        m_window->shared().PubDB->execOrThrow(
            QStringLiteral("update %1 set sheng='内蒙古自治区', shi='呼伦贝尔市', xian='鄂温克族自治旗'").arg(table));
        // The query has to follow the update, so that the list is filled with the long region
        // names.
        screen->findChild<QPushButton *>("BtnQuery")->click();
        auto *list = screen->findChild<QTreeWidget *>(tables::byName(table).listName);
        list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        // Six characters of the name show.
        const int nameWidth = QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("宗教活动场所"));
        // Section 5 is the name column. The position is relative to the viewport, so it turns
        // negative when the column's start is scrolled out on the left.
        const int nameStart = list->header()->sectionViewportPosition(5);
        QVERIFY2(nameStart >= 0 && nameStart + nameWidth <= list->viewport()->width(),
                 qPrintable(QStringLiteral("name column at %1 of %2").arg(nameStart).arg(list->viewport()->width())));
        for (const char *name : {"CheckLeft", "Label3"}) {
            auto *caption = screen->findChild<QWidget *>(name);
            // A width below the size hint would cut the caption's text.
            QVERIFY2(caption->width() >= caption->sizeHint().width(), name);
        }
        auto *scroll = screen->findChild<QScrollArea *>("EntryScroll");
        // The screens do not all have the same buttons, and the print button is looked for under
        // two spellings, so a name that a screen lacks is passed over.
        for (const char *name : {"BtnSave", "BtnUpdate", "BtnReset", "btnPrint", "BtnPrint"}) {
            auto *button = screen->findChild<QPushButton *>(name);
            if (!button)
                continue;
            // Mapped into the viewport's coordinates, a button that needs scrolling lies partly or
            // wholly outside the viewport. In a viewport 600 high, a button 25 high at y 590 would
            // end at 615 and fail.
            const QRect at(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            QVERIFY2(scroll->viewport()->rect().contains(at), name);
        }
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        // The selected row's name stands out from its background, with the focus in the list and elsewhere.
        for (const bool listHasFocus : {true, false}) {
            if (listHasFocus)
                list->setFocus();
            else
                screen->findChild<QWidget *>("cbJiaobie")->setFocus();
            // The change of focus is painted only once its events have been handled.
            QCoreApplication::processEvents();
            const QImage image = list->viewport()->grab().toImage();
            // The area measured is the part of row 0 that holds the name, starting 4 pixels into
            // the column. One pixel at the top and two at the bottom are left out, so that lines
            // along the row's edge do not count as contrast.
            const QRect cell = list->visualItemRect(list->topLevelItem(0))
                                   .intersected(QRect(nameStart + 4, 0, nameWidth, image.height()))
                                   .adjusted(0, 1, 0, -2);
            // The starting values are the wrong way round so that the first pixel sets both. A
            // cell of one colour gives a difference of 0; text of gray 20 on a background of 200
            // gives 180 and passes, while 100 on 200 gives 100 and fails.
            int darkest = 255, lightest = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const int gray = qGray(image.pixel(x, y));
                    darkest = qMin(darkest, gray);
                    lightest = qMax(lightest, gray);
                }
            QVERIFY2(lightest - darkest > 120, qPrintable(QStringLiteral("focus in list %1: %2..%3")
                                                              .arg(listHasFocus).arg(darkest).arg(lightest)));
        }
    }

    // The splitter gives the list more room: the form narrows below its width and scrolls instead of being cut.
    void splitterWidensTheList()
    {
        TFrame *screen = openAsNationalOffice("TbZjry", "FrameZjry1");
        auto *splitter = screen->findChild<QSplitter *>("Splitter1");
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        // The two sizes add up to what the panes already have, so setSizes() has nothing to share
        // out and the first pane gets exactly 300.
        splitter->setSizes({300, total - 300});
        QCOMPARE(splitter->sizes().value(0), 300);
        auto *scroll = screen->findChild<QScrollArea *>("EntryScroll");
        // The scroll range follows from the layout, which is brought up to date while events are
        // processed.
        QCoreApplication::processEvents();
        // A maximum above 0 means that the form is wider than the viewport that shows it.
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    }

    // Narrower than designed: the list's date caption stays whole at 899 pixels, and at 599 the clergy form
    // scrolls sideways instead of being cut.
    void narrowWindowsScrollInsteadOfCutting()
    {
        m_window->setMinimumSize(0, 0);
        TFrame *screen = openAsNationalOffice("TbZjry", "FrameZjry1");
        // These are inner widths, unlike those in captionsFollowTheWidth(), which take off the
        // frame.
        m_window->resize(899, 700);
        QCoreApplication::processEvents();
        auto *caption = screen->findChild<QWidget *>("Label3");
        QVERIFY(caption->width() >= caption->sizeHint().width());
        m_window->resize(599, 700);
        QCoreApplication::processEvents();
        auto *scroll = screen->findChild<QScrollArea *>("EntryScroll");
        QVERIFY(scroll->horizontalScrollBar()->isVisible());
    }

    void exitAsksFirst()
    {
        // The answer is set before the click because the question is asked and answered while
        // click() is still running.
        m_prompts->answerConfirm(false);
        button("TbExit")->click();
        QCOMPARE(m_prompts->texts(ScriptedPrompts::Confirm), QStringList{QStringLiteral("确实要退出系统吗？")});
        QVERIFY(m_window->isVisible());
        m_prompts->answerConfirm(true);
        button("TbExit")->click();
        QVERIFY(!m_window->isVisible());
    }

    void helpOpensTheDocumentsOrSaysWhatIsMissing()
    {
        auto *softHelp = m_window->findChild<QAction *>("ActGoSoftHelp");
        auto *fillHelp = m_window->findChild<QAction *>("ActGoHelpFillForm");
        // Neither document exists in the test directory at first, so both actions show their
        // message and nothing reaches the shell.
        softHelp->trigger();
        fillHelp->trigger();
        QCOMPARE(m_prompts->texts(), (QStringList{QStringLiteral("帮助件不存在，请检查系统是否完整"),
                                                  QStringLiteral("填表说明文件不存在，请检查系统是否完整")}));
        QVERIFY(m_shell->opened.isEmpty());

        // Empty files are enough, as the actions are tested only for finding the files and passing
        // on their paths.
        for (const char *name : {"help.html", "fillIntro.html"}) {
            QFile f(m_dir->file(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Without this the two messages from the first round would still be in the list that must
        // be empty below.
        m_prompts->clear();
        softHelp->trigger();
        fillHelp->trigger();
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(m_shell->opened, (QStringList{m_dir->file("help.html"), m_dir->file("fillIntro.html")}));
    }

    void settingsFaultsAreShownAndTheWindowStillOpens_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unreadable config.ini") << "unreadable";
        QTest::newRow("config.ini is a folder") << "folder";
    }
    void settingsFaultsAreShownAndTheWindowStillOpens()
    {
        // The unreadable case relies on file permissions being enforced, which does not hold for
        // root on Unix systems.
        CORVESSA_AS_ORDINARY_USER();
        QFETCH(QString, fault);
        // The window from init() has already read good settings. It is dropped so that the one
        // built below meets the faulty config.ini during its own start.
        m_window.reset();
        if (fault == QLatin1String("unreadable")) {
            m_dir->writeConfig("[xzqh]\r\nusertype=sheng\r\n");
            // With the write permission alone the file still exists and its content is well
            // formed, but it cannot be opened for reading.
            QFile::setPermissions(m_dir->file("config.ini"), QFileDevice::WriteOwner);
        } else {
            // A file of that name has to go first, because mkdir() fails while the name is taken.
            QFile::remove(m_dir->file("config.ini"));
            QVERIFY(QDir(m_dir->filesPath()).mkdir(QStringLiteral("config.ini")));
        }
        // Messages from the first window are cleared, so the errors read below come from the
        // second one.
        m_prompts->clear();
        TFormMain window;
        QVERIFY(window.started());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList errors = m_prompts->texts(ScriptedPrompts::Error);
        QVERIFY(!errors.isEmpty());
        QVERIFY2(errors.first().contains(QStringLiteral("config.ini")), qPrintable(errors.join('|')));
        QCOMPARE(window.findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("FrameSetting1"));
        // The window holds the repair values of a file that could not be read, not its level "sheng".
        QCOMPARE(window.shared().Settings->usertype, QStringLiteral("xian"));
        QCOMPARE(window.shared().Settings->sheng, QStringLiteral("-"));
        QCOMPARE(window.shared().PubDB->PageSize, 30);
    }

    void missingDatabaseIsNamedAndTheProgramDoesNotStart()
    {
        // The window must let go of the database before the file can be removed on systems that
        // lock open files.
        m_window.reset();
        QFile::remove(m_dir->file("data.mdb"));
        m_prompts->clear();
        TFormMain window;
        // A missing database stops the start, whereas a faulty config.ini does not. Exactly one
        // message is expected, an error with the full path of the file.
        QVERIFY(!window.started());
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown.first().kind, ScriptedPrompts::Error);
        QVERIFY(m_prompts->shown.first().text.contains(m_dir->file("data.mdb")));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
