// The record list: one page of the screen's table, newest first, restricted by the entry date and the entry panel.
#include "screens/TRecordFrame.h"

#include "db/RecordTables.h"
#include "db/Regions.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"
#include "db/Search.h"
#include "db/SortKeys.h"
#include "platform/Guard.h"
#include "screens/ListQuery.h"
#include "screens/RecordSearchBar.h"
#include "screens/TDatePicker.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLayout>
#include <QScopeGuard>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

QString TRecordFrame::listCondition()
{
    return BuildListCondition(m_recordDate, m_checkLeft, m_panelEntry,
                              [this](const QLineEdit *edit) { return addsNoListTerm(edit); });
}

bool TRecordFrame::addsNoListTerm(const QLineEdit *) const
{
    return false;
}

void TRecordFrame::queryByPage()
{
    TPubDB &db = *m_shared.PubDB;
    const int pageSize = db.pageSize();
    // The search restricts the list beside the entry-date and left-side conditions.
    const QString searchText = m_searchBar->text();
    const QString others = listCondition();
    const bool waiting = !searchText.trimmed().isEmpty() && db.handle() && search::hasWaiting(db.handle(), m_table.name);
    const QString condition = others + search::listCondition(m_table.name, searchText, !others.isEmpty(), waiting);
    int lastPage = 0;
    const QStringList selectList{QStringLiteral("id"), QStringLiteral("sheng"), QStringLiteral("shi"),
                                 QStringLiteral("xian"), m_table.nameColumn};
    if (!m_sortColumn.isEmpty()) {
        // The first sort after an import makes the keys of every record it brought: seconds at national scale.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        sortkeys::fillMissing(db, m_table.name);
    }
    QString page = BuildPagedSelect(db, m_table.name, QStringLiteral("id"), pageSize, m_currentPage,
                                    QStringLiteral("desc"), condition, selectList, lastPage, &m_foundCount);
    bool reversed = false;
    if (!m_sortColumn.isEmpty())
        page = sortkeys::pageStatement(m_table.name, m_sortColumn, m_sortAscending, m_currentPage, pageSize,
                                       m_foundCount, condition, selectList, &reversed);
    m_lastPage = lastPage;
    m_listedSearch = searchText;
    db.Sql = page;
    db.StartPage = 1;
    m_list->clear();
    bool opened = true;
    try {
        db.OpenSql(1);
    } catch (const AppError &) {
        opened = false;
        Prompts::instance().information(QStringLiteral("查询出错") + page);
    }
    if (opened) {
        TQuery &q = db.Query(1);
        QList<QTreeWidgetItem *> items;
        for (q.First(); !q.Eof() && items.size() < pageSize; q.Next()) {
            auto *item = new QTreeWidgetItem;
            item->setText(0, q.AsString(QStringLiteral("id")));
            item->setText(1, QString::number(qint64(pageSize) * (m_currentPage - 1) + items.size() + 1));
            item->setText(2, StripRegionCode(q.AsString(QStringLiteral("sheng")).trimmed()));
            item->setText(3, StripRegionCode(q.AsString(QStringLiteral("shi")).trimmed()));
            item->setText(4, StripRegionCode(q.AsString(QStringLiteral("xian")).trimmed()));
            item->setText(5, q.AsString(m_table.nameColumn).trimmed());
            items << item;
        }
        // A page read from the far end of the order comes in reverse; its row numbers are its places in the list.
        if (reversed) {
            std::reverse(items.begin(), items.end());
            for (int i = 0; i < items.size(); ++i)
                items.at(i)->setText(1, QString::number(qint64(pageSize) * (m_currentPage - 1) + i + 1));
        }
        m_list->addTopLevelItems(items);
        q.Close();
    }
    setPagingButtons();
}

void TRecordFrame::setPagingButtons()
{
    m_goPrev->setEnabled(m_currentPage > 1);
    m_goNext->setEnabled(m_currentPage < m_lastPage);
    m_goFirst->setEnabled(m_currentPage != 1);
    m_goLast->setEnabled(m_currentPage != m_lastPage && m_lastPage > 1);
}

void TRecordFrame::BtnQueryClick()
{
    m_currentPage = 1;
    queryByPage();
}

void TRecordFrame::buildSearchBar(QLayout *lines)
{
    m_searchBar = new RecordSearchBar(lines->parentWidget());
    lines->addWidget(m_searchBar);
    // The search reads the embedded database's own index of the records' texts; an office server has none, so
    // the bar is not offered there (its text stays empty and adds no condition).
    m_searchBar->setVisible(m_shared.PubDB && m_shared.PubDB->handle());
    m_searchBar->onSearch(guarded([this] { BtnSearchClick(); }));
}

void TRecordFrame::BtnSearchClick()
{
    m_currentPage = 1;
    queryByPage();
    if (auto *main = qobject_cast<QMainWindow *>(window()))
        main->statusBar()->showMessage(RecordSearchBar::foundMessage(m_foundCount));
}

void TRecordFrame::HeaderClick(int section)
{
    const QStringList columns = sortkeys::sortedColumns(m_table.name);
    // The order tables are the embedded database's; an office server's list keeps its order by id.
    const bool sortable = section >= 2 && section - 2 < columns.size() && m_shared.PubDB->handle();
    if (sortable) {
        const QString column = columns.at(section - 2);
        m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
        m_sortColumn = column;
    }
    // The header moves its indicator to any section clicked: it shows the list's order again.
    QHeaderView *header = m_list->header();
    header->setSortIndicatorShown(!m_sortColumn.isEmpty());
    if (!m_sortColumn.isEmpty())
        header->setSortIndicator(2 + int(columns.indexOf(m_sortColumn)),
                                 m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (!sortable)
        return;
    m_currentPage = 1;
    queryByPage();
}

void TRecordFrame::GoPageFirstClick()
{
    m_currentPage = 1;
    queryByPage();
}

void TRecordFrame::GoPagePrevClick()
{
    m_currentPage = m_currentPage - 1;
    queryByPage();
}

void TRecordFrame::GoPageNextClick()
{
    m_currentPage = m_currentPage + 1;
    queryByPage();
}

void TRecordFrame::GoPageLastClick()
{
    m_currentPage = m_lastPage;
    queryByPage();
}

void TRecordFrame::CheckLeftClick()
{
    const bool on = m_checkLeft->isChecked();
    for (const QString &name : m_table.entryDatePickers) {
        auto *picker = control<TDatePicker>(name);
        if (!picker)
            continue;
        picker->setShowCheckbox(on);
        if (on)
            picker->setChecked(false);
    }
}
