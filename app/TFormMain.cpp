#include "app/TFormMain.h"

#include "app/ToolbarIcons.h"
#include "app/UpgradeProgress.h"
#include "db/OpenDatabase.h"
#include "db/RecordTables.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "screens/TFrameStat.h"
#include "screens/TFrameZjcs.h"
#include "screens/TFrameZjry.h"
#include "screens/TFrameZjtt.h"
#include "screens/TFrameZjyx.h"
#include "screens/TRecordFrame.h"
#include "settings/TFrameSetting.h"

#include <QApplication>
#include <QFile>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <iterator>

namespace {

struct ToolItem
{
    const char *name;   // toolbar item; a separator when action is null
    const char *action;
    int separatorWidth;
    int image;          // picture of a button (ToolbarIcons.h)
};

const ToolItem kToolItems[] = {
    {"ToolButton6", nullptr, 8, 0}, {"TbZjry", "ActGoZjry", 0, 0},       {"ToolButton5", nullptr, 8, 0},
    {"TbZjcs", "ActGoZjcs", 0, 1},  {"ToolButton4", nullptr, 6, 0},      {"TbZjtt", "ActGoZjtt", 0, 2},
    {"ToolButton3", nullptr, 8, 0}, {"TbZjyx", "ActGoZjyx", 0, 3},       {"ToolButton8", nullptr, 8, 0},
    {"TbStat", "ActGoStat", 0, 6},  {"ToolButton1", nullptr, 8, 0},      {"TbSetting", "ActGoSetting", 0, 4},
    {"ToolButton7", nullptr, 8, 0}, {"TbExit", "ActGoEXit", 0, 5},
};

// Captions of the seven buttons by window width: below 600, 600 to 899; from 900 on the actions' own captions.
const char *const kNarrow[] = {"人员", "场所", "团体", "院校", "统计", "设置", "退出"};
const char *const kMiddle[] = {"教职人员", "活动场所", "宗教团体", "宗教院校", "统计分析", "系统设置", "退出"};
const char *const kButtons[] = {"TbZjry", "TbZjcs", "TbZjtt", "TbZjyx", "TbStat", "TbSetting", "TbExit"};
const char *const kButtonActions[] = {"ActGoZjry", "ActGoZjcs",    "ActGoZjtt", "ActGoZjyx",
                                      "ActGoStat", "ActGoSetting", "ActGoEXit"};
// The buttons locked until the settings are confirmed in this run.
const char *const kLocked[] = {"TbZjry", "TbZjcs", "TbZjtt", "TbZjyx", "TbStat"};

class ToolSeparator : public QWidget
{
public:
    explicit ToolSeparator(int width) { setFixedWidth(width); }
};

} // namespace

QString TFormMain::applicationTitle()
{
    return QStringLiteral("Corvessa");
}

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(applicationTitle());
    setWindowIcon(toolbarIcons::windowIcon());
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(19);
    setFont(font);
    resize(1000, 700);

    struct ActionDef { const char *name; const char *caption; void (TFormMain::*handler)(); };
    const ActionDef actions[] = {
        {"ActGoZjry", "宗教教职人员信息采集", &TFormMain::ActGoZjryExecute},
        {"ActGoZjcs", "宗教活动场所信息采集", &TFormMain::ActGoZjcsExecute},
        {"ActGoZjtt", "宗教团体信息采集", &TFormMain::ActGoZjttExecute},
        {"ActGoZjyx", "宗教院校信息采集", &TFormMain::ActGoZjyxExecute},
        {"ActGoStat", "统计分析", &TFormMain::ActGoStatExecute},
        {"ActGoSetting", "采集系统设置", &TFormMain::ActGoSettingExecute},
        {"ActGoEXit", "退出采集系统", &TFormMain::ActGoEXitExecute},
        {"ActGoSoftHelp", "软件使用说明", &TFormMain::ActGoSoftHelpExecute},
        {"ActGoHelpFillForm", "填表说明", &TFormMain::ActGoHelpFillFormExecute},
    };
    for (const ActionDef &a : actions) {
        auto *action = new QAction(QString::fromUtf8(a.caption), this);
        action->setObjectName(QString::fromLatin1(a.name));
        const auto handler = a.handler;
        connect(action, &QAction::triggered, this, guarded([this, handler](bool) { (this->*handler)(); }));
        m_actions.insert(action->objectName(), action);
    }

    buildToolBar();
    m_stack = new QStackedWidget(this);
    // The screens never hold the window wider or taller than the operator makes it (the toolbar's captions
    // shorten below 900 and 600 pixels); a screen larger than the window scrolls or is cut off.
    m_stack->setMinimumSize(200, 200);
    setCentralWidget(m_stack);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setFixedHeight(19);
    status->setSizeGripEnabled(true);
    setStatusBar(status);

    // Only the settings screen is built before the first show; the others are built when first entered.
    m_frameSetting = new TFrameSetting(m_shared, m_stack);
    m_frameSetting->setObjectName(QStringLiteral("FrameSetting1"));
    m_stack->addWidget(m_frameSetting);

    // On the main window's settings screen the confirm button runs the main window's handler, which calls the
    // screen's own.
    m_frameSetting->setSaveHandler([this] { FrameSetting1BtnSaveClick(); });

    guard::run([this] { FormCreate(); });
}

TFormMain::~TFormMain() = default;

void TFormMain::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolBar->setStyleSheet(QStringLiteral(
        "QToolBar#ToolBar1 { border: 0; spacing: 0; padding: 0; margin: 0; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 #ffffff, stop:1 #87ceeb); }"
        "QToolBar#ToolBar1 QToolButton { font-family: '宋体'; font-size: 14px; font-weight: bold; padding: 0px 1px; margin: 0; "
        "border: 1px solid transparent; border-radius: 3px; }"
        "QToolBar#ToolBar1 QToolButton:hover { border-color: #5a8fb8; background: rgba(255,255,255,120); }"
        "QToolBar#ToolBar1 QToolButton:checked { border-color: #3d6f96; background: rgba(61,111,150,60); }"));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // After addToolBar, which sets the bar's size limits for its area anew.
    m_toolBar->setFixedHeight(41);
    // The items sit in one row of our own, so that their spacing is exactly the separators' widths.
    auto *row = new QWidget(m_toolBar);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 1, 0, 1);
    rowLayout->setSpacing(0);
    // The row never holds the window wider than the operator makes it; buttons beyond its edge are cut off.
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->setMinimumWidth(1);
    m_toolBar->addWidget(row);
    for (const ToolItem &item : kToolItems) {
        QWidget *widget;
        if (!item.action) {
            widget = new ToolSeparator(item.separatorWidth);
        } else {
            auto *button = new QToolButton;
            QAction *action = m_actions.value(QString::fromLatin1(item.action));
            button->setIcon(toolbarIcons::icon(item.image));
            button->setText(action->text());
            button->setCheckable(true);
            button->setAutoRaise(true);
            button->setFixedHeight(38);
            button->setCursor(Qt::PointingHandCursor);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIconSize(QSize(32, 32));
            // Tab stays inside the screen in front: a toolbar button holding the focus would take it out of the
            // screen and back in. The mouse and the actions still work.
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QToolButton::clicked, action, [action] { action->trigger(); });
            widget = button;
        }
        widget->setObjectName(QString::fromLatin1(item.name));
        rowLayout->addWidget(widget);
        m_toolItems << widget;
    }
    rowLayout->addStretch(1);
    for (const char *name : kLocked) {
        m_toolBar->findChild<QToolButton *>(QString::fromLatin1(name))->setEnabled(false);
        m_actions.value(QStringLiteral("ActGo") + QString::fromLatin1(name + 2))->setEnabled(false);
    }
}

void TFormMain::FormCreate()
{
    FormResize();
    ActGoSettingExecute();
    try {
        // Opening a file of an earlier version upgrades it; a long upgrade shows its progress.
        UpgradeProgress progress(this);
        // Null when a configured office server cannot be reached and the operator chose to exit.
        m_shared.PubDB = database::openConfigured();
    } catch (const AppError &e) {
        Prompts::instance().error(e.text());
        return;
    }
    if (!m_shared.PubDB)
        return;
    m_shared.Settings = std::make_unique<TRSettings>();
    m_shared.NameList = std::make_unique<QStringList>();
    // Only a database that cannot be opened ends the program. Settings that cannot be read or written are
    // reported, and the window opens on the values loaded (a key that could not be read holds its repair value).
    try {
        m_shared.Settings->LoadSettings(*m_shared.PubDB);
    } catch (const AppError &e) {
        Prompts::instance().error(e.text());
    }
}

void TFormMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TFormMain::FormResize()
{
    const int width = frameGeometry().width();
    for (int i = 0; i < int(std::size(kButtons)); ++i) {
        auto *button = m_toolBar->findChild<QToolButton *>(QString::fromLatin1(kButtons[i]));
        QString caption;
        if (width < 600)
            caption = QString::fromUtf8(kNarrow[i]);
        else if (width < 900)
            caption = QString::fromUtf8(kMiddle[i]);
        else
            caption = m_actions.value(QString::fromLatin1(kButtonActions[i]))->text();
        button->setText(caption);
        // Each button is as wide as its picture and caption, at most 193 pixels.
        button->ensurePolished();
        const int width = 32 + 4 + QFontMetrics(button->font()).horizontalAdvance(caption) + 8;
        button->setFixedWidth(qMin(width, 193));
    }
}

void TFormMain::switchFrame(TFrame *frame)
{
    m_stack->setCurrentWidget(frame);
    frame->setEnabled(true);
    QString name = frame->objectName();
    name.chop(1);
    name.replace(QStringLiteral("Frame"), QStringLiteral("Tb"), Qt::CaseInsensitive);
    for (QWidget *item : m_toolItems) {
        auto *button = qobject_cast<QToolButton *>(item);
        if (item->objectName() == name) {
            if (button) {
                button->setChecked(true);
                setWindowTitle(applicationTitle() + QStringLiteral("--") + button->text());
            }
        } else if (button) {
            button->setChecked(false);
        }
    }
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The first show enters the screen in front (the settings screen), by then all shared objects exist.
    if (!m_entered && !event->spontaneous())
        guard::run([this] { enterFrame(qobject_cast<TFrame *>(m_stack->currentWidget())); });
}

void TFormMain::enterFrame(TFrame *frame)
{
    // Entering is the switch to another screen and the first show, nothing else: a message box, a Tab cycle or a
    // click back into the screen after a box moves the focus but enters nothing.
    if (!frame || frame == m_entered || !m_shared.ready())
        return;
    m_entered = frame;
    frame->FrameEnter();
}

void TFormMain::goTo(TFrame *frame)
{
    switchFrame(frame);
    if (!m_shared.ready())
        return;
    if (QWidget *control = frame->firstControl())
        control->setFocus(Qt::OtherFocusReason);
    enterFrame(frame);
}

template <class Frame>
Frame *TFormMain::built(Frame *&frame, const char *name)
{
    if (!frame) {
        frame = new Frame(m_shared, m_stack);
        frame->setObjectName(QString::fromLatin1(name));
        m_stack->addWidget(frame);
    }
    return frame;
}

TFrameZjry *TFormMain::clergyScreen() { return built(m_frameZjry, "FrameZjry1"); }
TFrameZjcs *TFormMain::venueScreen() { return built(m_frameZjcs, "FrameZjcs1"); }
TFrameZjtt *TFormMain::organisationScreen() { return built(m_frameZjtt, "FrameZjtt1"); }
TFrameZjyx *TFormMain::schoolScreen() { return built(m_frameZjyx, "FrameZjyx1"); }

TFrameStat *TFormMain::statScreen()
{
    if (!m_frameStat) {
        built(m_frameStat, "FrameStat1")
            ->setOpenRecordHandler([this](const QString &table, qint64 id) { openRecord(table, id); });
    }
    return m_frameStat;
}

void TFormMain::ActGoZjryExecute() { goTo(clergyScreen()); }
void TFormMain::ActGoZjcsExecute() { goTo(venueScreen()); }
void TFormMain::ActGoZjttExecute() { goTo(organisationScreen()); }
void TFormMain::ActGoZjyxExecute() { goTo(schoolScreen()); }
void TFormMain::ActGoStatExecute() { goTo(statScreen()); }

void TFormMain::openRecord(const QString &table, qint64 id)
{
    TRecordFrame *screen = nullptr;
    if (table == QLatin1String("zjry"))
        screen = clergyScreen();
    else if (table == QLatin1String("zjcs"))
        screen = venueScreen();
    else if (table == QLatin1String("zjtt"))
        screen = organisationScreen();
    else if (table == QLatin1String("zjyx"))
        screen = schoolScreen();
    if (!screen)
        return;
    goTo(screen);
    // Loaded as a row picked in the screen's record list.
    QTreeWidgetItem row;
    row.setText(0, QString::number(id));
    screen->listSelectItem(&row, true);
}

void TFormMain::ActGoSettingExecute()
{
    switchFrame(m_frameSetting);
    if (QWidget *control = m_frameSetting->firstControl())
        control->setFocus(Qt::OtherFocusReason);
    // Inside FormCreate the window is not shown yet: its first show enters the screen.
    if (isVisible())
        enterFrame(m_frameSetting);
}

void TFormMain::ActGoEXitExecute()
{
    if (!Prompts::instance().confirm(QStringLiteral("确实要退出系统吗？")))
        return;
    // Under a running exchange command the window closes only once the command has stopped (the settings screen
    // asks and stops it); the program ends with the window.
    if (close())
        qApp->quit();
}

void TFormMain::openHelp(const QString &file, const QString &missingMessage)
{
    const QString path = paths::filePath(file);
    if (QFile::exists(path))
        Shell::instance().openDocument(path);
    else
        Prompts::instance().information(missingMessage);
}

void TFormMain::ActGoSoftHelpExecute()
{
    openHelp(QStringLiteral("help.html"), QStringLiteral("帮助件不存在，请检查系统是否完整"));
}

void TFormMain::ActGoHelpFillFormExecute()
{
    openHelp(QStringLiteral("fillIntro.html"), QStringLiteral("填表说明文件不存在，请检查系统是否完整"));
}

void TFormMain::FrameSetting1BtnSaveClick()
{
    m_frameSetting->BtnSaveClick();
    for (const char *name : kLocked) {
        m_toolBar->findChild<QToolButton *>(QString::fromLatin1(name))->setEnabled(true);
        m_actions.value(QStringLiteral("ActGo") + QString::fromLatin1(name + 2))->setEnabled(true);
    }
    ActGoZjryExecute();
}
