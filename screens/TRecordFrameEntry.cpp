// The entry panel's behaviour: entering the screen, the religion change, the postal-code test, saving, loading,
// deleting and clearing records, help and the blank form.
#include "screens/TRecordFrame.h"

#include "db/JetDialect.h"
#include "db/RecordTables.h"
#include "db/Regions.h"
#include "db/ShortDate.h"
#include "platform/AppError.h"
#include "platform/Guard.h"
#include "platform/Prompts.h"
#include "screens/FormPrinter.h"
#include "screens/ListQuery.h"
#include "screens/RegionPickers.h"
#include "screens/TDatePicker.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// An id taken from the list or EditId goes into a statement as a bare number, so it must be one.
QString idNumber(const QString &text)
{
    bool ok = false;
    const qlonglong id = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("记录编号无效：%1").arg(text));
    return QString::number(id);
}

} // namespace

void TRecordFrame::setEntryDatesToToday()
{
    for (const QString &name : m_table.entryDatePickers)
        if (auto *picker = control<TDatePicker>(name))
            picker->setDate(QDate::currentDate());
}

void TRecordFrame::FrameEnter()
{
    // A loaded record stays as it was loaded: today's dates or the home region put over it would be written by the
    // next "修改并保存" though the operator neither typed nor saw them loaded.
    const bool loaded = !control<QLineEdit>(QStringLiteral("EditId"))->text().isEmpty();
    if (!loaded)
        setEntryDatesToToday();
    m_recordDate->setDate(QDate::currentDate());
    m_recordDate->setChecked(false);
    QStringList region;
    for (QComboBox *picker : {m_regions->province(), m_regions->city(), m_regions->county()})
        region << picker->currentText();
    m_regions->FillRegionPickers();
    if (loaded) {
        setPickerText(m_regions->province(), region[0]);
        setPickerText(m_regions->city(), region[1]);
        setPickerText(m_regions->county(), region[2]);
    }
    m_currentPage = 1;
    queryByPage();
}

void TRecordFrame::cbJiaobieChange()
{
    auto *sect = control<QComboBox>(QStringLiteral("cbPaibie"));
    clearPicker(sect);
    sect->addItems(tables::sectsOf(control<QComboBox>(QStringLiteral("cbJiaobie"))->currentText()));
    sect->setCurrentIndex(-1);
    sect->setEditText(QString());
}

bool TRecordFrame::CheckPostalCode(const QString &text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

void TRecordFrame::EditYzbmExit()
{
    auto *edit = control<QLineEdit>(QStringLiteral("EditYzbm"));
    if (CheckPostalCode(edit->text()))
        return;
    Prompts::instance().information(QStringLiteral("邮政编码不符合要求"));
    edit->setFocus(Qt::OtherFocusReason);
}

QString TRecordFrame::valueOf(const QWidget *entry) const
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(entry))
        return edit->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(entry))
        return combo->currentText();
    // A multi-line box gives its lines joined by LF alone; records keep them joined by CR LF, the break that the
    // data file carries (it drops every LF) and that other offices' programs write.
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(entry))
        return memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (const auto *picker = qobject_cast<const TDatePicker *>(entry))
        return shortdate::format(picker->date());
    return QString();
}

bool TRecordFrame::refusedWhileExchanging()
{
    // The running exchange command holds the database for writing on its own connection; the list and the
    // loading of records go on.
    if (!m_shared.exchangeRunning)
        return false;
    Prompts::instance().information(savingWhileExchangingText());
    return true;
}

QString TRecordFrame::savingWhileExchangingText()
{
    return QStringLiteral("正在进行数据导入导出，请等它结束后再保存或删除记录。");
}

void TRecordFrame::BtnSaveClick()
{
    if (refusedWhileExchanging())
        return;
    control<QLineEdit>(QStringLiteral("EditId"))->clear();
    QStringList terms;
    for (const QString &column : m_table.duplicateColumns)
        // The text the insert would store: " 张三" must meet a stored "张三".
        terms << column + '=' +
                     jet::quoted(TPubDB::InsertedText(valueOf(control(m_table.column(column)->controlName()))));
    TPubDB &db = *m_shared.PubDB;
    db.Sql = QStringLiteral("select * from ") + m_table.name + QStringLiteral(" where ") +
             terms.join(QStringLiteral(" and "));
    db.OpenSql(1);
    const bool exists = db.Query(1).RecordCount() > 0;
    db.Query(1).Close();
    if (exists) {
        Prompts::instance().information(m_table.duplicateMessage);
        return;
    }
    Saveinfo();
}

bool TRecordFrame::emptyRequiredControl()
{
    for (QObject *child : m_panelEntry->children()) {
        auto *entry = qobject_cast<QWidget *>(child);
        if (!entry || !(qobject_cast<QLineEdit *>(entry) || qobject_cast<QComboBox *>(entry) ||
                        qobject_cast<QPlainTextEdit *>(entry)))
            continue;
        if (!valueOf(entry).isEmpty() || m_table.mayStayEmpty.contains(entry->objectName()))
            continue;
        Prompts::instance().information(m_table.emptyFieldMessage);
        entry->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void TRecordFrame::Saveinfo()
{
    if (refusedWhileExchanging())
        return;
    if (emptyRequiredControl())
        return;
    TPubDB &db = *m_shared.PubDB;
    const QString id = control<QLineEdit>(QStringLiteral("EditId"))->text();
    const bool insert = id.isEmpty();
    const QString where = insert ? QString() : QStringLiteral("id=") + idNumber(id);
    if (insert)
        db.InsertInit(m_table.name);
    else
        db.UpdateInit(m_table.name);
    for (const ColumnDef &c : m_table.columns) {
        QString value;
        if (c.name == QLatin1String("uqid"))
            value = m_shared.Settings->UniqueID;
        else if (c.name == QLatin1String("record_date"))
            value = shortdate::format(QDate::currentDate());
        else
            value = valueOf(control(c.controlName()));
        if (insert)
            db.InsertAdd(c.name, value, QStringLiteral("string"));
        else
            db.UpdateAdd(c.name, value, QStringLiteral("string"));
    }
    if (insert)
        db.InsertEnd();
    else
        db.UpdateWhere(where);
    int rows = -1;
    if (db.ExecSql(rows) && !insert && rows == 0) {
        // Another clerk (or another program on the same database) deleted the record after it was loaded.
        Prompts::instance().information(deletedRecordText(QStringLiteral("修改没有保存")));
        emptyControll();
        return;
    }
    if (rows >= 0) {
        Prompts::instance().information(QStringLiteral("保存成功！"));
        if (!insert) {
            // Clearing the panel enters the screen anew, which has just refilled the list from page 1: a second
            // refresh would run the same count and page statements again.
            emptyControll();
            return;
        }
    } else if (!db.refusedAsDuplicate()) {
        // A record that another clerk saved a moment earlier has been refused with the duplicate message already;
        // the list below shows it.
        Prompts::instance().information(QStringLiteral("出错了！"));
    }
    queryByPage();
}

QString TRecordFrame::deletedRecordText(const QString &consequence)
{
    return QStringLiteral("这条记录已被删除（也许是另一位录入人员删的），%1。").arg(consequence);
}

void TRecordFrame::BtnResetClick()
{
    emptyControll();
}

void TRecordFrame::emptyControll()
{
    for (QObject *child : m_panelEntry->children()) {
        if (auto *edit = qobject_cast<QLineEdit *>(child))
            edit->clear();
        else if (auto *combo = qobject_cast<QComboBox *>(child))
            setPickerText(combo, QString());
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(child))
            memo->clear();
        else if (auto *picker = qobject_cast<TDatePicker *>(child))
            picker->setDate(QDate::currentDate());
    }
    FrameEnter();
    m_btnSave->setEnabled(true);
    m_btnUpdate->setEnabled(false);
    // The next record starts at the religion; left on the disabled "修改并保存", the focus would pass to "清空".
    if (isVisible())
        firstControl()->setFocus(Qt::OtherFocusReason);
}

void TRecordFrame::listSelectItem(QTreeWidgetItem *item, bool selected)
{
    if (!item || !selected)
        return;
    TPubDB &db = *m_shared.PubDB;
    db.Sql = QStringLiteral("select * from ") + m_table.name + QStringLiteral(" where id=") + idNumber(item->text(0));
    db.OpenSql(1);
    TQuery &q = db.Query(1);
    q.First();
    if (q.Eof()) {
        q.Close();
        // The list showed a record that has been deleted since: the operator is told, and the list is read anew
        // once this selection event is over (it must not empty the list it is running in).
        Prompts::instance().information(deletedRecordText(QStringLiteral("不能读出")));
        QTimer::singleShot(0, this, [this] { guard::run([this] { queryByPage(); }); });
        return;
    }
    for (QObject *child : m_panelEntry->children()) {
        auto *entry = qobject_cast<QWidget *>(child);
        auto *edit = qobject_cast<QLineEdit *>(child);
        auto *combo = qobject_cast<QComboBox *>(child);
        auto *memo = qobject_cast<QPlainTextEdit *>(child);
        auto *picker = qobject_cast<TDatePicker *>(child);
        if (!edit && !combo && !memo && !picker)
            continue;
        const QString column = columnOfControl(entry);
        const QVariant value = q.FieldByName(column);
        if (value.isNull())
            continue;
        const QString text = TQuery::textOf(value);
        if (edit)
            edit->setText(text);
        else if (combo)
            setPickerText(combo, text);
        else if (memo)
            memo->setPlainText(text);
        else if (const QDateTime when = shortdate::parse(text); when.isValid())
            picker->setDate(when.date());
    }
    for (const char *region : {"sheng", "shi", "xian"}) {
        const QString column = QString::fromLatin1(region);
        if (!q.IsNull(column))
            setPickerText(control<QComboBox>(m_table.column(column)->controlName()),
                          StripRegionCode(q.AsString(column)));
    }
    m_btnUpdate->setEnabled(true);
    q.Close();
}

void TRecordFrame::N1Click()
{
    if (refusedWhileExchanging())
        return;
    if (!Prompts::instance().confirm(QStringLiteral("确认删除吗")))
        return;
    TPubDB &db = *m_shared.PubDB;
    const int count = m_list->selectedItems().size();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *first = nullptr;
        for (int row = 0; row < m_list->topLevelItemCount() && !first; ++row)
            if (m_list->topLevelItem(row)->isSelected())
                first = m_list->topLevelItem(row);
        if (!first)
            break;
        const QString id = first->text(0);
        delete first;
        db.Sql = QStringLiteral("delete from ") + m_table.name + QStringLiteral(" where id=") + idNumber(id);
        db.ExecSql();
    }
    emptyControll();
}

void TRecordFrame::StaHelpClick()
{
    m_helpMenu->popup(m_staHelp->mapToGlobal(m_staHelp->rect().bottomLeft()));
}

void TRecordFrame::BtnPrintClick()
{
    PrintBlankForm(m_table.blankForm);
}
