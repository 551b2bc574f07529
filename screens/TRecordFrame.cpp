// Building a record screen from its table definition, and the focus hooks of its controls.
#include "screens/TRecordFrame.h"

#include "db/RecordTables.h"
#include "platform/Guard.h"
#include "screens/ByteLimit.h"
#include "screens/ListQuery.h"
#include "screens/RegionPickers.h"
#include "screens/RecordSearchBar.h"
#include "screens/TDatePicker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The dense record forms use a smaller face than the main window's 19 pixels, so the clergy form fits 1000 x 700.
constexpr int kFormFontPixels = 14;
constexpr int kTitleFontPixels = 18;

// Runs the help menu from the help link: a click opens it under the link, a right-click at the mouse.
class HelpLinkFilter : public QObject
{
public:
    HelpLinkFilter(QLabel *link, std::function<void(const QPoint &)> open) : QObject(link), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        auto *link = static_cast<QLabel *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            guard::run([&] { m_open(link->mapToGlobal(link->rect().bottomLeft())); });
        else if (mouse->button() == Qt::RightButton)
            guard::run([&] { m_open(mouse->globalPosition().toPoint()); });
        return true;
    }

private:
    std::function<void(const QPoint &)> m_open;
};

bool within(const QWidget *widget, const QWidget *control)
{
    return widget && (widget == control || control->isAncestorOf(widget));
}

} // namespace

TRecordFrame::TRecordFrame(AppShared &shared, const TableDef &table, QWidget *parent)
    : TFrame(shared, parent), m_table(table)
{
    QFont form = font();
    form.setPixelSize(kFormFontPixels);
    setFont(form);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTitlePanel();
    layout->addWidget(findChild<QWidget *>(QStringLiteral("PanelTitle")));

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    buildEntryPanel();
    auto *scroll = new QScrollArea(splitter);
    scroll->setObjectName(QStringLiteral("EntryScroll"));
    scroll->setWidget(m_panelEntry);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The splitter may narrow the form below what its captions and boxes need (a scroll bar takes what it lacks),
    // so that the list can get the room to show its name column.
    scroll->setMinimumWidth(240);
    const int entryWidth = m_table.name == QLatin1String("zjcs") ? 675 : 680;
    const int formWidth = qMin(entryWidth, m_panelEntry->minimumSizeHint().width() +
                                               scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    splitter->addWidget(scroll);
    buildListPanel();
    auto *panelList = findChild<QWidget *>(QStringLiteral("PanelList"));
    splitter->addWidget(panelList);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({formWidth, 1000});

    m_regions = std::make_unique<RegionPickers>(m_shared, control<QComboBox>(QStringLiteral("cbSheng")),
                                                control<QComboBox>(QStringLiteral("cbShi")),
                                                control<QComboBox>(QStringLiteral("cbXian")));
    connectHandlers();
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *old, QWidget *now) { onFocusChanged(old, now); });
}

TRecordFrame::~TRecordFrame()
{
    // Destroying the controls moves the focus, and an editable choice box reports a pick when it loses the focus:
    // no handler of this half-destroyed screen may run then.
    disconnect(m_focusWatch);
    m_focusHooks.clear();
    for (QWidget *entry : std::as_const(m_controls))
        if (auto *combo = qobject_cast<QComboBox *>(entry)) {
            disconnect(combo, &QComboBox::activated, nullptr, nullptr);
            disconnect(combo->lineEdit(), &QLineEdit::textEdited, nullptr, nullptr);
        }
}

QWidget *TRecordFrame::firstControl()
{
    return control(QStringLiteral("cbJiaobie"));
}

void TRecordFrame::buildTitlePanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelTitle"));
    panel->setFixedHeight(41);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget#PanelTitle { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 #f4f9fd, stop:1 #d6e8f5); border-bottom: 1px solid #9dbcd6; }"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 0, 12, 0);
    m_title = new QLabel(m_table.screenTitle, panel);
    m_title->setObjectName(QStringLiteral("LabelframeTitle"));
    QFont bold = font();
    bold.setPixelSize(kTitleFontPixels);
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setStyleSheet(QStringLiteral("color: #1f4e79;"));
    m_staHelp = new QLabel(QStringLiteral(" ? 使用帮助"), panel);
    m_staHelp->setObjectName(QStringLiteral("StaHelp"));
    m_staHelp->setCursor(Qt::PointingHandCursor);
    m_staHelp->setStyleSheet(QStringLiteral("color: #0b5cad; text-decoration: underline;"));
    row->addWidget(m_title);
    row->addStretch(1);
    row->addWidget(m_staHelp);

    m_helpMenu = new QMenu(this);
    m_helpMenu->setObjectName(QStringLiteral("PMenuHelp"));
    const struct { const char *name, *caption, *action; } items[] = {
        {"MenuItem1", "软件使用说明", "ActGoSoftHelp"},
        {"N2", "填表说明", "ActGoHelpFillForm"},
    };
    for (const auto &item : items) {
        QAction *entry = m_helpMenu->addAction(QString::fromUtf8(item.caption));
        entry->setObjectName(QString::fromLatin1(item.name));
        const QString target = QString::fromLatin1(item.action);
        // The items run the main window's help actions, found when used: the screen does not know its window.
        connect(entry, &QAction::triggered, this, guarded([this, target](bool) {
                    if (QAction *action = window()->findChild<QAction *>(target))
                        action->trigger();
                }));
    }
    m_staHelp->installEventFilter(new HelpLinkFilter(m_staHelp, [this](const QPoint &at) { m_helpMenu->popup(at); }));
}

QWidget *TRecordFrame::makeControl(const ColumnDef &column)
{
    QWidget *made = nullptr;
    switch (column.kind) {
    case ControlKind::Edit: {
        auto *edit = new QLineEdit(m_panelEntry);
        setByteLimit(edit, column.limit);
        made = edit;
        break;
    }
    case ControlKind::Combo: {
        auto *combo = new QComboBox(m_panelEntry);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(column.choices);
        combo->setCurrentIndex(-1);
        combo->setMaxVisibleItems(20);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(6);
        setByteLimit(combo->lineEdit(), column.limit);
        made = combo;
        break;
    }
    case ControlKind::Date:
        made = new TDatePicker(m_panelEntry);
        break;
    case ControlKind::Memo: {
        auto *memo = new QPlainTextEdit(m_panelEntry);
        memo->setTabChangesFocus(true);
        memo->setFixedHeight(46); // two lines; the clergy form fits 1000 x 700 with its buttons
        made = memo;
        break;
    }
    case ControlKind::None:
        return nullptr;
    }
    made->setObjectName(column.controlName());
    m_controls.insert(made->objectName(), made);
    return made;
}

void TRecordFrame::buildEntryPanel()
{
    m_panelEntry = new QWidget;
    m_panelEntry->setObjectName(QStringLiteral("PanelEntry"));

    // One list gives the panel's order (the field test and the list condition walk it), the grid places and, read
    // row by row, the Tab order.
    for (const EntrySlot &slot : m_table.panel)
        for (const ColumnDef &c : m_table.columns)
            if (c.controlName() == slot.control)
                makeControl(c);
    auto *editId = new QLineEdit(m_panelEntry);
    editId->setObjectName(QStringLiteral("EditId"));
    editId->setVisible(false);
    m_controls.insert(editId->objectName(), editId);

    auto *grid = new QGridLayout(m_panelEntry);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    int row = 0;
    std::vector<const EntrySlot *> placed;
    for (const EntrySlot &slot : m_table.panel) {
        QWidget *entry = control(slot.control);
        const ColumnDef *c = m_table.column(columnOfControl(entry));
        if (!entry || !c)
            continue;
        if (slot.row < 0) {
            entry->setVisible(false);
            continue;
        }
        auto *caption = new QLabel(c->caption, m_panelEntry);
        caption->setObjectName(QStringLiteral("Label") + slot.control);
        caption->setBuddy(entry);
        caption->setWordWrap(false);
        const Qt::Alignment align = Qt::AlignRight | (c->kind == ControlKind::Memo ? Qt::AlignTop : Qt::AlignVCenter);
        caption->setAlignment(align);
        grid->addWidget(caption, slot.row, slot.half * 2, align);
        grid->addWidget(entry, slot.row, slot.half * 2 + 1, 1, slot.wide ? 3 : 1);
        row = qMax(row, slot.row + 1);
        placed.push_back(&slot);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const EntrySlot *a, const EntrySlot *b) {
        return a->row != b->row ? a->row < b->row : a->half < b->half;
    });
    QList<QWidget *> tabOrder;
    for (const EntrySlot *slot : placed)
        tabOrder << control(slot->control);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    const auto button = [this, buttons](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), m_panelEntry);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(104);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch(1);
    m_btnSave = button("BtnSave", "新增并保存");
    m_btnUpdate = button("BtnUpdate", "修改并保存");
    m_btnReset = button("BtnReset", "清空");
    m_btnPrint = button("btnPrint", "打印空表");
    m_btnPrint->setObjectName(m_table.printButtonName);
    buttons->addStretch(1);
    m_btnUpdate->setEnabled(false);
    grid->addItem(new QSpacerItem(0, 4), row++, 0);
    grid->addLayout(buttons, row++, 0, 1, 4);
    grid->setRowStretch(row, 1);
    tabOrder << m_btnSave << m_btnUpdate << m_btnReset << m_btnPrint;
    // A date picker takes part through its own check box and date box.
    QList<QWidget *> chain;
    for (QWidget *w : std::as_const(tabOrder)) {
        if (auto *picker = qobject_cast<TDatePicker *>(w))
            chain << picker->checkBox() << picker->dateEdit();
        else
            chain << w;
    }
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TRecordFrame::buildListPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelList"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);

    auto *group = new QGroupBox(panel);
    group->setObjectName(QStringLiteral("ConditionGroup"));
    auto *lines = new QVBoxLayout(group);
    lines->setContentsMargins(6, 6, 6, 6);
    lines->setSpacing(4);
    auto *first = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("按录入日期查询"), group);
    label->setObjectName(QStringLiteral("Label3"));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred); // its caption is never overlapped
    m_recordDate = new TDatePicker(group);
    m_recordDate->setObjectName(QStringLiteral("RecordDate"));
    m_recordDate->setShowCheckbox(true);
    m_recordDate->setChecked(false);
    first->addWidget(label);
    first->addWidget(m_recordDate);
    first->addStretch(1);
    lines->addLayout(first);

    auto *second = new QHBoxLayout;
    m_checkLeft = new QCheckBox(QStringLiteral("按左边条件查询"), group);
    m_checkLeft->setObjectName(QStringLiteral("CheckLeft"));
    m_checkLeft->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // its caption is never cut
    m_btnQuery = new QPushButton(QStringLiteral("查询"), group);
    m_btnQuery->setObjectName(QStringLiteral("BtnQuery"));
    m_btnQuery->setFixedWidth(60);
    second->addWidget(m_checkLeft);
    second->addWidget(m_btnQuery);
    second->addSpacing(2);
    const auto pager = [group, second](const char *name, const char *caption, const char *tip) {
        auto *b = new QToolButton(group);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(caption));
        b->setToolTip(QString::fromUtf8(tip));
        b->setAutoRaise(true);
        b->setFixedWidth(24);
        second->addWidget(b);
        return b;
    };
    m_goFirst = pager("GoPageFirst", "|<", "第一页");
    m_goPrev = pager("GoPagePrev", "<", "上一页");
    m_goNext = pager("GoPageNext", ">", "下一页");
    m_goLast = pager("GoPageLast", ">|", "最后一页");
    second->addStretch(1);
    lines->addLayout(second);
    buildSearchBar(lines);
    column->addWidget(group);

    m_list = new QTreeWidget(panel);
    m_list->setObjectName(m_table.listName);
    m_list->setColumnCount(6);
    m_list->setHeaderLabels({QStringLiteral("id"), QStringLiteral("序号"), QStringLiteral("省"), QStringLiteral("市"),
                             QStringLiteral("县"), m_table.nameCaption});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // An item style of our own draws the selection too: without the selected rules its text would vanish.
    m_list->setStyleSheet(QStringLiteral(
        "QTreeWidget::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; padding: 1px 3px; }"
        "QTreeWidget::item:selected:active { background: #2f6fb3; color: white; }"
        "QTreeWidget::item:selected:!active { background: #c7dcf0; color: black; }"));
    m_list->setTextElideMode(Qt::ElideRight);
    QHeaderView *header = m_list->header();
    header->setMinimumSectionSize(1);
    header->setStretchLastSection(true);
    // The row number takes six digits (a national office lists 384,000 clergy), the region what four characters
    // need (longer names are cut, the operator can widen them); the name column takes the rest, so that it shows
    // without scrolling.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 1);
    const QFontMetrics metrics(m_list->font());
    int digit = 0; // the font's digits need not be of one width
    for (char c = '0'; c <= '9'; ++c)
        digit = qMax(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    header->resizeSection(1, 6 * digit + 16);
    for (int column : {2, 3, 4})
        header->resizeSection(column, metrics.horizontalAdvance(QStringLiteral("内蒙古自")) + 12);
    column->addWidget(m_list, 1);
    m_list->setItemDelegateForColumn(5, new SearchHighlight([this] { return m_listedSearch; }, m_list));
    // The region and name headers sort the whole list (not the page shown): the list's own sorting stays off.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, guarded([this](int section) { HeaderClick(section); }));

    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *remove = m_listMenu->addAction(m_table.deleteCaption);
    remove->setObjectName(QStringLiteral("N1"));
    connect(remove, &QAction::triggered, this, guarded([this](bool) { N1Click(); }));
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_listMenu->popup(m_list->viewport()->mapToGlobal(at)); });
}

void TRecordFrame::connectHandlers()
{
    onOperatorEdit(control<QComboBox>(QStringLiteral("cbJiaobie")), [this] { cbJiaobieChange(); });
    if (m_table.hasPostalCode)
        onControlExit(QStringLiteral("EditYzbm"), [this] { EditYzbmExit(); });
    connect(m_btnSave, &QPushButton::clicked, this, guarded([this](bool) { BtnSaveClick(); }));
    // Ctrl+S is where clerks look for "save"; it works while the focus is anywhere in this screen.
    auto *saveKey = new QShortcut(QKeySequence::Save, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    saveKey->setObjectName(QStringLiteral("SaveShortcut"));
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (m_btnSave->isVisible() && m_btnSave->isEnabled())
            m_btnSave->click();
    });
    m_btnSave->setToolTip(QStringLiteral("新增并保存（Ctrl+S）"));
    connect(m_btnUpdate, &QPushButton::clicked, this, guarded([this](bool) { Saveinfo(); }));
    connect(m_btnReset, &QPushButton::clicked, this, guarded([this](bool) { BtnResetClick(); }));
    connect(m_btnPrint, &QPushButton::clicked, this, guarded([this](bool) { BtnPrintClick(); }));
    connect(m_btnQuery, &QPushButton::clicked, this, guarded([this](bool) { BtnQueryClick(); }));
    connect(m_goFirst, &QToolButton::clicked, this, guarded([this](bool) { GoPageFirstClick(); }));
    connect(m_goPrev, &QToolButton::clicked, this, guarded([this](bool) { GoPagePrevClick(); }));
    connect(m_goNext, &QToolButton::clicked, this, guarded([this](bool) { GoPageNextClick(); }));
    connect(m_goLast, &QToolButton::clicked, this, guarded([this](bool) { GoPageLastClick(); }));
    connect(m_checkLeft, &QCheckBox::clicked, this, guarded([this](bool) { CheckLeftClick(); }));
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guarded([this](const QItemSelection &selected, const QItemSelection &) {
                for (const QItemSelectionRange &range : selected)
                    for (int row = range.top(); row <= range.bottom(); ++row)
                        listSelectItem(m_list->topLevelItem(row), true);
            }));
}

void TRecordFrame::onControlEnter(const QString &name, std::function<void()> handler)
{
    if (QWidget *target = control(name))
        m_focusHooks.push_back({target, true, std::move(handler)});
}

void TRecordFrame::onControlExit(const QString &name, std::function<void()> handler)
{
    if (QWidget *target = control(name))
        m_focusHooks.push_back({target, false, std::move(handler)});
}

void TRecordFrame::onFocusChanged(QWidget *old, QWidget *now)
{
    // Only a move between two controls of this screen counts. A box, a pop-up list or another program taking the
    // focus (and giving it back) is no leaving and no entering, and neither is a switch to another screen: a check
    // that fired then would show its message over the other screen and pull the focus back into a hidden field.
    if (m_inFocusHandler || !within(old, this) || !within(now, this))
        return;
    m_inFocusHandler = true;
    // Leaving first: a check that puts the focus back means the other control was never entered.
    for (const bool entering : {false, true}) {
        if (entering && QApplication::focusWidget() != now)
            break;
        for (const FocusHook &hook : m_focusHooks) {
            if (hook.onEnter != entering)
                continue;
            const bool wasIn = within(old, hook.control);
            const bool isIn = within(now, hook.control);
            if (entering ? (isIn && !wasIn) : (wasIn && !isIn))
                guard::run(hook.handler);
        }
    }
    m_inFocusHandler = false;
}
