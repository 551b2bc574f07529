// The record list: one page of the screen's table, newest first, restricted by the entry date and the entry panel.
#include "screens/TRecordFrame.h"

#include "db/RecordTables.h"
#include "db/Regions.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"
#include "screens/ListQuery.h"
#include "screens/TDatePicker.h"

#include <QCheckBox>
#include <QToolButton>
#include <QTreeWidget>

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
    const QString condition = listCondition();
    int lastPage = 0;
    const QString page =
        BuildPagedSelect(db, m_table.name, QStringLiteral("id"), pageSize, m_currentPage, QStringLiteral("desc"),
                         condition,
                         {QStringLiteral("id"), QStringLiteral("sheng"), QStringLiteral("shi"), QStringLiteral("xian"),
                          m_table.nameColumn},
                         lastPage);
    m_lastPage = lastPage;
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
