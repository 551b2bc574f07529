/*
 * Builds the statistics screen and runs its queries on worker threads, handing the results back to
 * the window's thread. Entering the screen sets the path to the office's home region and asks for
 * the overview; its arrival fills the table, selects the last row, draws the charts and asks for
 * the breakdown of that row. Later moves through the path or the table restart this chain at the
 * step they affect. The selected row and kind steer the charts and the breakdown, while m_current
 * remembers which table the export and print buttons take. The request counters drop answers that
 * a newer request has overtaken.
 */
#include "screens/TFrameStat.h"

#include "db/Regions.h"
#include "db/TPubDB.h"
#include "platform/AppError.h"
#include "platform/Guard.h"
#include "platform/Prompts.h"
#include "screens/StatCharts.h"
#include "screens/StatReport.h"
#include "settings/TRSettings.h"
#include "stats/Breakdowns.h"
#include "stats/Overview.h"
#include "stats/TableExport.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace stats;

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Shared set-up of the overview and breakdown tables: read only, one whole row selected at a time.
// The check list uses a model-based view instead and repeats these settings in the constructor.
QTableWidget *table(QWidget *parent, const char *name)
{
    auto *t = new QTableWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(22);
    t->setAlternatingRowColors(true);
    return t;
}

// Fills a table widget from rows whose first is the header; numbers right-aligned, the total row bold.
void fill(QTableWidget *t, const QList<QStringList> &rows, int firstNumberColumn, const QList<bool> &bold = {})
{
    // clear() removes items and headers but keeps the table's dimensions, so both counts are set
    // anew. The first text row is the header: five text rows make four table rows.
    t->clear();
    t->setRowCount(rows.isEmpty() ? 0 : int(rows.size()) - 1);
    t->setColumnCount(rows.isEmpty() ? 0 : int(rows.first().size()));
    if (rows.isEmpty())
        return;
    t->setHorizontalHeaderLabels(rows.first());
    for (int r = 1; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            if (c >= firstNumberColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The flags are indexed by table row, one less than r. value() answers false past the
            // end of the list, so the empty default leaves the whole table in normal weight.
            if (bold.value(r - 1)) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            t->setItem(r - 1, c, item);
        }
    }
    t->resizeColumnsToContents();
}

// One flag per statistics row in row order, which is the indexing fill() expects for its bold
// rows.
QList<bool> totals(const StatTable &t)
{
    QList<bool> out;
    for (const StatRow &r : t.rows)
        out << r.total;
    return out;
}

// Turns a title into a file name. The path separator is replaced first, as a whole: "A > B"
// becomes "A_B", while the character loop alone would turn its blank, bracket and blank into three
// underscores. The loop then replaces the characters Windows forbids in file names, and blanks.
QString fileNameFor(const QString &title)
{
    QString name = title;
    name.replace(QStringLiteral(" > "), QStringLiteral("_"));
    for (const QChar c : QStringLiteral("\\/:*?\"<>| "))
        name.replace(c, QLatin1Char('_'));
    return name;
}

// The rows of a data check for a view: a national set can hold hundreds of thousands of them, too many for an item
// per cell.
class CheckModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Checks can differ in columns as well as rows, so the whole model is reset rather than
    // changed row by row. The view drops its selection with the reset.
    void setList(const CheckList &list)
    {
        beginResetModel();
        m_list = list;
        endResetModel();
    }
    // The model is a flat table: only the invalid root index has rows and columns, and a cell has
    // no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_list.rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_list.columns.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // The row must exist, which holds for the view's own indexes. A row with fewer cells than
        // there are columns shows blanks at its end.
        return m_list.rows.at(index.row()).cells.value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return m_list.columns.value(section);
    }

private:
    CheckList m_list;
};

} // namespace

// Creates and fills the controls first and connects the tables, lists and tabs last. Adding the
// first combo item or the first tab already changes the current index, which would otherwise start
// queries before FrameEnter has set a path.
TFrameStat::TFrameStat(AppShared &shared, QWidget *parent) : TFrame(shared, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);

    auto *top = new QHBoxLayout;
    m_labelPath = new QLabel(this);
    m_labelPath->setObjectName(QStringLiteral("LabelPath"));
    m_labelPath->setTextFormat(Qt::RichText);
    // The link text is the depth number that showPath() wrote into it.
    connect(m_labelPath, &QLabel::linkActivated, this, guarded([this](const QString &link) { goToDepth(link.toInt()); }));
    top->addWidget(m_labelPath);
    m_busyBar = new QProgressBar(this);
    m_busyBar->setObjectName(QStringLiteral("BusyBar"));
    // An empty range makes the bar run without a percentage, since a query reports no progress.
    m_busyBar->setRange(0, 0);
    m_busyBar->setFixedSize(120, 14);
    m_busyBar->setTextVisible(false);
    m_busyBar->hide();
    top->addWidget(m_busyBar);
    top->addStretch(1);
    struct Def { const char *name; const char *caption; void (TFrameStat::*handler)(); };
    const Def buttons[] = {{"BtnRefresh", "刷新", &TFrameStat::BtnRefreshClick},
                           {"BtnExportXls", "导出Excel", &TFrameStat::BtnExportXlsClick},
                           {"BtnExportCsv", "导出CSV", &TFrameStat::BtnExportCsvClick},
                           {"BtnPrint", "打印预览", &TFrameStat::BtnPrintClick},
                           {"BtnPdf", "保存PDF", &TFrameStat::BtnPdfClick}};
    for (const Def &d : buttons) {
        QPushButton *b = button(this, d.name, QString::fromUtf8(d.caption));
        // The lambda outlives the local button array, so it takes a copy of the member pointer and
        // not a reference to d.
        const auto handler = d.handler;
        connect(b, &QPushButton::clicked, this, guarded([this, handler](bool) { (this->*handler)(); }));
        top->addWidget(b);
    }
    layout->addLayout(top);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabStat"));
    layout->addWidget(m_tabs, 1);

    // The statistics tab: the overview above, the breakdown and the charts below.
    auto *statPage = new QSplitter(Qt::Vertical);
    statPage->setObjectName(QStringLiteral("PageStat"));
    m_tableOverview = table(statPage, "TableOverview");
    statPage->addWidget(m_tableOverview);
    auto *lower = new QSplitter(Qt::Horizontal);
    auto *breakdownPanel = new QWidget;
    auto *bl = new QVBoxLayout(breakdownPanel);
    bl->setContentsMargins(0, 0, 0, 0);
    m_cbBreakdown = new QComboBox(breakdownPanel);
    m_cbBreakdown->setObjectName(QStringLiteral("cbBreakdown"));
    // The item order must stay that of breakdownDefs(), because refreshBreakdown() passes the
    // combo index on as the number of the breakdown.
    for (const BreakdownDef &d : breakdownDefs())
        m_cbBreakdown->addItem(d.title);
    bl->addWidget(m_cbBreakdown);
    m_tableBreakdown = table(breakdownPanel, "TableBreakdown");
    bl->addWidget(m_tableBreakdown, 1);
    lower->addWidget(breakdownPanel);
    m_tabCharts = new QTabWidget;
    m_tabCharts->setObjectName(QStringLiteral("TabCharts"));
    // Without its chart module the screen keeps its tables; each chart tab says what is missing.
    QString chartProblem;
    m_charts = statCharts::module(&chartProblem);
    for (auto [view, name, caption] : {std::tuple{&m_chartRegions, "ChartRegions", "按地区"},
                                       std::tuple{&m_chartReligions, "ChartReligions", "按教别"},
                                       std::tuple{&m_chartBreakdown, "ChartBreakdown", "分类"}}) {
        if (m_charts) {
            *view = m_charts->newView();
        } else {
            auto *missing = new QLabel(chartProblem);
            missing->setWordWrap(true);
            missing->setAlignment(Qt::AlignCenter);
            *view = missing;
        }
        (*view)->setObjectName(QString::fromLatin1(name));
        m_tabCharts->addTab(*view, QString::fromUtf8(caption));
    }
    lower->addWidget(m_tabCharts);
    lower->setStretchFactor(0, 2);
    lower->setStretchFactor(1, 3);
    statPage->addWidget(lower);
    statPage->setStretchFactor(0, 1);
    statPage->setStretchFactor(1, 1);
    m_tabs->addTab(statPage, QStringLiteral("统计表"));

    // The data checks: one list per check with its count, the records of the chosen one beside it.
    auto *checkPage = new QSplitter(Qt::Horizontal);
    checkPage->setObjectName(QStringLiteral("PageCheck"));
    m_listChecks = new QListWidget(checkPage);
    m_listChecks->setObjectName(QStringLiteral("ListChecks"));
    checkPage->addWidget(m_listChecks);
    m_tableCheck = new QTableView(checkPage);
    m_tableCheck->setObjectName(QStringLiteral("TableCheck"));
    m_tableCheck->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableCheck->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableCheck->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableCheck->verticalHeader()->hide();
    m_tableCheck->verticalHeader()->setDefaultSectionSize(22);
    m_tableCheck->setAlternatingRowColors(true);
    // A view does not take ownership of its model, so the table is made its parent and deletes it.
    m_checkModel = new CheckModel(m_tableCheck);
    m_tableCheck->setModel(m_checkModel);
    checkPage->addWidget(m_tableCheck);
    checkPage->setStretchFactor(0, 0);
    checkPage->setStretchFactor(1, 1);
    // The list is as wide as its longest title with its count, so that every check reads whole.
    m_listChecks->setMinimumWidth(m_listChecks->fontMetrics().horizontalAdvance(
                                      QStringLiteral("同一县内名称重复（仅空格或大小写不同）（000000）")) + 40);
    m_tabs->addTab(checkPage, QStringLiteral("数据检查"));

    connect(m_tableOverview, &QTableWidget::cellDoubleClicked, this,
            guarded([this](int row, int) { TableOverviewDoubleClick(row); }));
    // Follows the current cell and not the click, so moving with the arrow keys updates the charts
    // and the breakdown too.
    connect(m_tableOverview, &QTableWidget::currentCellChanged, this,
            guarded([this](int row, int column, int, int) { TableOverviewSelect(row, column); }));
    // Only marks the breakdown as the table to export or print; no query depends on its current
    // cell.
    connect(m_tableBreakdown, &QTableWidget::currentCellChanged, this,
            [this](int, int, int, int) { m_current = Current::Breakdown; });
    connect(m_cbBreakdown, &QComboBox::currentIndexChanged, this, guarded([this](int i) { cbBreakdownChange(i); }));
    connect(m_listChecks, &QListWidget::currentRowChanged, this, guarded([this](int i) { ListChecksSelect(i); }));
    connect(m_tableCheck, &QTableView::doubleClicked, this,
            guarded([this](const QModelIndex &index) { TableCheckDoubleClick(index.row()); }));
    // Tab 1 holds the data checks. They run when the tab is opened without valid results, so an
    // operator who only reads the statistics does not wait for them. Going back to tab 0 makes the
    // overview the export source, even if the breakdown was used last.
    connect(m_tabs, &QTabWidget::currentChanged, this, guarded([this](int index) {
                m_current = index == 1 ? Current::Check : Current::Overview;
                if (index == 1 && !m_checksDone)
                    refreshChecks();
            }));
}

TFrameStat::~TFrameStat() = default;

QWidget *TFrameStat::firstControl()
{
    return m_tableOverview;
}

// Runs work on a pool thread and then done in the window's thread. The worker returns a pair: the
// result and an error text, of which a non-empty text means that done is skipped and the text
// shown. T must be default-constructible for the error case. Since work runs off the window's
// thread, it must take its input by value and leave widgets and members alone; done may use both.
template <typename T>
void TFrameStat::runWork(std::function<T(sqlite3 *)> work, std::function<void(const T &)> done)
{
    using Result = std::pair<T, QString>;
    if (!m_shared.PubDB->handle()) {
        Prompts::instance().information(onServerText());
        return;
    }
    // Copied here, so that the worker does not reach into the shared state.
    const QString database = m_shared.PubDB->databasePath();
    auto *watcher = new QFutureWatcher<Result>(this);
    beginBusy();
    // Connected before setFuture(), so that a query that finishes at once is not missed. Passing
    // this as the context brings the handler into the window's thread.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done] {
        const Result result = watcher->result();
        // The watcher is the sender of the signal being handled, so it may only be deleted once
        // control is back in the event loop.
        watcher->deleteLater();
        if (!result.second.isEmpty())
            Prompts::instance().error(result.second);
        else
            guard::run([&] { done(result.first); });
        // Comes after done, which may start a follow-up query. For the overview the count goes 1,
        // then 2 when the breakdown starts, then back to 1 here, so the busy bar stays up until
        // the breakdown has finished as well.
        endBusy();
    });
    // A connection of the worker's own: the window's connection stays free for the other screens.
    watcher->setFuture(QtConcurrent::run([database, work]() -> Result {
        // Errors are turned into text here, because the message box has to be shown from the
        // window's thread.
        try {
            // The connection is opened and destroyed inside the worker. The result therefore must
            // not refer to anything that belongs to db.
            TPubDB db(database);
            return {work(db.handle()), QString()};
        } catch (const AppError &e) {
            return {T(), e.text()};
        } catch (const std::exception &e) {
            return {T(), QString::fromLocal8Bit(e.what())};
        }
    }));
}

// Counts running queries, as several can overlap; only the first one shows the bar and the cursor.
// Each call needs one endBusy().
void TFrameStat::beginBusy()
{
    if (m_busy++ == 0) {
        m_busyBar->show();
        setCursor(Qt::BusyCursor);
    }
}

void TFrameStat::endBusy()
{
    if (--m_busy == 0) {
        m_busyBar->hide();
        unsetCursor();
    }
    // Sent after each query, not only the last one. A listener that waits for the screen to come
    // to rest must also look at busy().
    emit workFinished();
}

QString TFrameStat::onServerText()
{
    return QStringLiteral("统计与数据检查只用于本机的数据库（files/data.mdb）；本程序现在使用数据库服务器，"
                          "这里不显示统计。");
}

void TFrameStat::FrameEnter()
{
    // The statistics read the embedded database on connections of their own; on a server they would count the
    // program folder's file instead of the office's records.
    if (!m_shared.PubDB->handle()) {
        Prompts::instance().information(onServerText());
        return;
    }
    // The settings are read again on each entry, so the home region follows them. The path goes
    // back to home, which drops any region the operator had opened before.
    TRSettings &settings = *m_shared.Settings;
    settings.LoadSettings(*m_shared.PubDB);
    m_home = RegionPath::home(m_shared.PubDB->handle(), settings.level(), settings.sheng, settings.shi, settings.xian);
    m_path = m_home;
    // Marks earlier check results as out of date: they are fetched again below if their tab is
    // open, otherwise when it is next opened.
    m_checksDone = false;
    showPath();
    refreshOverview();
    if (m_tabs->currentIndex() == 1)
        refreshChecks();
}

// Joins the region names from the top down without a separator, for instance 江苏省 and 南京市 to
// 江苏省南京市. A home at depth 0 has no names and reads 全国.
QString TFrameStat::officeText() const
{
    if (m_home.depth() == 0)
        return QStringLiteral("全国");
    QString out;
    for (const RegionRef &r : m_home.regions())
        out += r.name;
    return out;
}

// Writes the path as rich text, where label i stands for depth i. With home at depth 1 and the
// path at depth 3, labels 1 and 2 are links, while 0 lies above the office and 3 is the region on
// show. Names are escaped because the label interprets markup.
void TFrameStat::showPath()
{
    const QStringList labels = m_path.labels();
    QStringList parts;
    for (int i = 0; i < labels.size(); ++i) {
        // Above the office's home region there is nothing of its own to go up to.
        if (i < m_path.depth() && i >= m_home.depth())
            parts << QStringLiteral("<a href=\"%1\">%2</a>").arg(i).arg(labels[i].toHtmlEscaped());
        else
            parts << labels[i].toHtmlEscaped();
    }
    m_labelPath->setText(parts.join(QStringLiteral(" &gt; ")));
}

void TFrameStat::goToDepth(int depth)
{
    // The same range as the links of showPath(). The current depth is refused too, so this does
    // not serve as a refresh.
    if (depth < m_home.depth() || depth >= m_path.depth())
        return;
    m_path = m_path.parent(depth);
    showPath();
    refreshOverview();
}

void TFrameStat::refreshOverview()
{
    // Queries may finish in another order than they were started. If the operator opens a second
    // region while request 1 runs, the counter stands at 2 and the answer to 1 is dropped when it
    // comes.
    const int request = ++m_overviewRequest;
    const RegionPath path = m_path;
    runWork<StatTable>([path](sqlite3 *db) { return overview(db, path); },
                       [this, request](const StatTable &t) {
                           if (request != m_overviewRequest)
                               return;
                           m_overview = t;
                           fill(m_tableOverview, t.textRows(), 1, totals(t));
                           // An empty table gives -1, which breakdownPath() treats as no
                           // selection.
                           m_selectedRow = int(t.rows.size()) - 1;
                           {
                               // Without the block, setting the cell would call
                               // TableOverviewSelect() and draw the charts a second time. The
                               // steps that belong to the selection follow below.
                               const QSignalBlocker block(m_tableOverview);
                               m_tableOverview->setCurrentCell(m_selectedRow, 0);
                           }
                           m_current = Current::Overview;
                           showCharts();
                           refreshBreakdown();
                       });
}

void TFrameStat::TableOverviewSelect(int row, int column)
{
    if (row < 0 || row >= m_overview.rows.size())
        return;
    m_current = Current::Overview;
    // Column 0 holds the region; after it come groups of equal width, one per kind, each with one
    // column more than there are religions. With five religions a group has six columns: 1 to 6
    // give kind 0, 7 to 12 give kind 1. Column 0 belongs to no group and keeps the kind chosen
    // before.
    const int kind = column >= 1 ? (column - 1) / (1 + int(religionColumns().size())) : m_selectedKind;
    // Compared before m_selectedRow is overwritten. The breakdown depends on the row's region and
    // not on the kind, so a move within a row redraws the charts without a new query.
    const bool rowChanged = row != m_selectedRow;
    m_selectedRow = row;
    m_selectedKind = kind;
    showCharts();
    if (rowChanged)
        refreshBreakdown();
}

// Goes one level down into the region of the row. A county has no level below it, and a row with a
// negative region index, which stands for no single region, is ignored.
void TFrameStat::TableOverviewDoubleClick(int row)
{
    if (row < 0 || row >= m_overview.rows.size() || m_path.isCounty())
        return;
    const StatRow &r = m_overview.rows[row];
    if (r.regionIndex < 0)
        return;
    m_path = m_path.child(m_overview.regions[r.regionIndex]);
    showPath();
    refreshOverview();
}

// The region the breakdown covers: that of the selected overview row, or the whole path on show
// when no row is selected or the row has no region of its own.
RegionPath TFrameStat::breakdownPath() const
{
    if (m_selectedRow >= 0 && m_selectedRow < m_overview.rows.size()) {
        const StatRow &r = m_overview.rows[m_selectedRow];
        if (r.regionIndex >= 0)
            return m_path.child(m_overview.regions[r.regionIndex]);
    }
    return m_path;
}

void TFrameStat::cbBreakdownChange(int)
{
    m_current = Current::Breakdown;
    refreshBreakdown();
}

void TFrameStat::refreshBreakdown()
{
    // A counter separate from the overview's, as the breakdown is also refreshed alone. Running
    // down the overview with the arrow keys starts a query per row, and only the answer for the
    // latest one is shown.
    const int request = ++m_breakdownRequest;
    const RegionPath path = breakdownPath();
    // An empty combo box reports -1, which is raised to 0 to keep the index from being negative.
    const int index = std::max(0, m_cbBreakdown->currentIndex());
    runWork<StatTable>([path, index](sqlite3 *db) { return breakdown(db, index, path, QDate::currentDate()); },
                       [this, request](const StatTable &t) {
                           if (request != m_breakdownRequest)
                               return;
                           m_breakdown = t;
                           fill(m_tableBreakdown, t.textRows(), 1, totals(t));
                           if (m_charts)
                               m_charts->show(m_chartBreakdown, statCharts::breakdownBars(t));
                       });
}

// Draws from the overview already in memory and starts no query, so m_overview and the selection
// must be set before the call. Without the chart module there is nothing to draw on.
void TFrameStat::showCharts()
{
    if (m_overview.rows.isEmpty() || !m_charts)
        return;
    m_charts->show(m_chartRegions, statCharts::regionBars(m_overview, m_selectedKind, m_selectedRow));
    m_charts->show(m_chartReligions, statCharts::religionPie(m_overview, m_selectedRow, m_selectedKind));
}

// The checks take no path, so moving up or down the regions leaves their lists valid; entering the
// screen or refreshing it renews them.
void TFrameStat::refreshChecks()
{
    runWork<QList<CheckList>>([](sqlite3 *db) { return dataChecks(db, QDate::currentDate()); },
                              [this](const QList<CheckList> &lists) {
                                  m_checks = lists;
                                  m_checksDone = true;
                                  // Setting the row would otherwise call ListChecksSelect() and
                                  // make the checks the export source, even if the operator has
                                  // meanwhile gone back to the statistics tab. The chosen check
                                  // keeps its place in the list and is shown directly below.
                                  const QSignalBlocker block(m_listChecks);
                                  m_listChecks->clear();
                                  for (const CheckList &l : lists)
                                      m_listChecks->addItem(QStringLiteral("%1（%2）").arg(l.title).arg(l.rows.size()));
                                  m_listChecks->setCurrentRow(m_currentCheck);
                                  showCheck(m_currentCheck);
                              });
}

void TFrameStat::ListChecksSelect(int index)
{
    // The list reports -1 when it has no current row; the check chosen last then stays in force.
    if (index < 0)
        return;
    m_current = Current::Check;
    m_currentCheck = index;
    showCheck(index);
}

void TFrameStat::showCheck(int index)
{
    if (index < 0 || index >= m_checks.size())
        return;
    // The cast holds because the constructor sets m_checkModel to a CheckModel and nothing
    // replaces it. The member has the base type because CheckModel is known only in this file.
    static_cast<CheckModel *>(m_checkModel)->setList(m_checks[index]);
    // Sized by the first rows only: measuring every row of a long list would take seconds.
    m_tableCheck->horizontalHeader()->setResizeContentsPrecision(50);
    m_tableCheck->resizeColumnsToContents();
}

// The view shows the model without sorting or filtering, so its row number is also the index into
// the check's rows. The table name and id of that row go to the handler, which is empty until
// setOpenRecordHandler() is called.
void TFrameStat::TableCheckDoubleClick(int row)
{
    if (m_currentCheck >= m_checks.size() || row < 0 || row >= m_checks[m_currentCheck].rows.size())
        return;
    const CheckRow &r = m_checks[m_currentCheck].rows[row];
    if (m_openRecord)
        m_openRecord(r.table, r.id);
}

// The rows come with the header first, the form fill() reads as well. Before the first results
// arrive they come from empty tables, and for the checks the list is simply empty.
QList<QStringList> TFrameStat::currentRows() const
{
    switch (m_current) {
    case Current::Overview:
        return m_overview.textRows();
    case Current::Breakdown:
        return m_breakdown.textRows();
    case Current::Check:
        return m_currentCheck < m_checks.size() ? m_checks[m_currentCheck].textRows() : QList<QStringList>{};
    }
    return {};
}

QString TFrameStat::currentTitle() const
{
    switch (m_current) {
    case Current::Overview:
        return m_overview.title + QStringLiteral(" 统计");
    case Current::Breakdown:
        return m_breakdown.title;
    case Current::Check:
        return m_currentCheck < m_checks.size() ? QStringLiteral("数据检查 ") + m_checks[m_currentCheck].title
                                                : QString();
    }
    return {};
}

// Gathers title, office, date and rows by value, so that later queries do not change a report
// already made.
StatReport TFrameStat::currentReport() const
{
    return StatReport{currentTitle(), officeText(), QDate::currentDate(), currentRows()};
}

void TFrameStat::BtnExportXlsClick()
{
    const QString path = Prompts::instance().saveFileName(
        {fileNameFor(currentTitle()) + QStringLiteral(".xls"), QStringLiteral("Excel 文件|*.xls"), QStringLiteral(".xls")});
    // No path came back from the dialog, so nothing is written and no message appears.
    if (path.isEmpty())
        return;
    writeXls(path, currentTitle(), currentRows(), m_current == Current::Check ? 1 << 20 : 1);
    Prompts::instance().information(QStringLiteral("导出完成：") + path);
}

void TFrameStat::BtnExportCsvClick()
{
    const QString path = Prompts::instance().saveFileName(
        {fileNameFor(currentTitle()) + QStringLiteral(".csv"), QStringLiteral("CSV 文件|*.csv"), QStringLiteral(".csv")});
    if (path.isEmpty())
        return;
    writeCsv(path, currentRows());
    Prompts::instance().information(QStringLiteral("导出完成：") + path);
}

void TFrameStat::BtnPrintClick()
{
    // One snapshot serves the whole preview: queries may finish while the dialog is open, but the
    // pages keep the figures it was opened with.
    const StatReport report = currentReport();
    QPrinter printer(QPrinter::HighResolution);
    setUpA4(&printer);
    printer.setDocName(report.title);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印预览"));
    // The dialog asks for the pages again whenever it has to redraw them, for example after a
    // change of page layout. Capturing the report by reference works because exec() returns before
    // the report goes out of scope.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            guarded([&report](QPrinter *p) { report.print(p); }));
    preview.exec();
}

void TFrameStat::BtnPdfClick()
{
    // Taken before the file dialog, so that the suggested name and the saved pages come from the
    // same table.
    const StatReport report = currentReport();
    const QString path = Prompts::instance().saveFileName(
        {fileNameFor(report.title) + QStringLiteral(".pdf"), QStringLiteral("PDF 文件|*.pdf"), QStringLiteral(".pdf")});
    if (path.isEmpty())
        return;
    report.savePdf(path);
    Prompts::instance().information(QStringLiteral("导出完成：") + path);
}

// Queries the path on show again without reading the settings or returning to home. If the checks
// are not on screen they are only marked out of date, and run when their tab is next opened.
void TFrameStat::BtnRefreshClick()
{
    refreshOverview();
    if (m_tabs->currentIndex() == 1)
        refreshChecks();
    else
        m_checksDone = false;
}
