/*
 * Combines a date field with an optional tick that says whether the date counts. The box's toggled
 * signal is the path by which a changed tick reaches m_checked and the listeners of
 * checkedChanged. While the box is shown, choosing or setting a date also ticks it.
 */
#include "screens/TDatePicker.h"

#include "db/ShortDate.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace {

// Tab leaves the picker, as it leaves every other entry control; the arrow keys move between year, month and day.
class DateEdit : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

} // namespace

TDatePicker::TDatePicker(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_box = new QCheckBox(this);
    m_box->setObjectName(QStringLiteral("checkBox"));
    m_box->setVisible(false);
    m_box->setChecked(true);
    m_edit = new DateEdit(QDate::currentDate(), this);
    m_edit->setObjectName(QStringLiteral("dateEdit"));
    m_edit->setDisplayFormat(QString::fromLatin1(shortdate::kFormat));
    m_edit->setCalendarPopup(true);
    layout->addWidget(m_box);
    layout->addWidget(m_edit, 1);

    // Connected after the box got its first tick, so construction emits no checkedChanged.
    connect(m_box, &QCheckBox::toggled, this, [this](bool on) {
        m_checked = on;
        emit checkedChanged(on);
    });
    // The operator choosing a date means the date is wanted.
    connect(m_edit, &QDateEdit::userDateChanged, this, [this](const QDate &) {
        if (m_showCheckbox)
            setChecked(true);
    });
}

QDate TDatePicker::date() const
{
    return m_edit->date();
}

void TDatePicker::setDate(const QDate &date)
{
    {
        // Keeps the userDateChanged handler out of a date set by the program. The tick is set
        // explicitly below, which also covers setting the date already shown, for which no signal
        // would come.
        const QSignalBlocker block(m_edit);
        m_edit->setDate(date);
    }
    if (m_showCheckbox)
        setChecked(true);
}

void TDatePicker::setShowCheckbox(bool show)
{
    m_showCheckbox = show;
    m_box->setVisible(show);
}

void TDatePicker::setChecked(bool checked)
{
    // A box already in the wanted state emits no toggled, so m_checked is set directly and
    // listeners hear nothing. Otherwise the toggled handler does both.
    if (m_box->isChecked() == checked) {
        m_checked = checked;
        return;
    }
    m_box->setChecked(checked);
}
