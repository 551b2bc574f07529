#pragma once
// A date picker with an optional check box in front of the date. Its ticked state is what the record list's
// condition reads; entry pickers hide the box and stay ticked. Setting the date of a picker that shows its box,
// from the program or by the operator, ticks it.
#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

class TDatePicker : public QWidget
{
    Q_OBJECT
public:
    explicit TDatePicker(QWidget *parent = nullptr);

    QDate date() const;
    void setDate(const QDate &date);

    bool showCheckbox() const { return m_showCheckbox; }
    void setShowCheckbox(bool show);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);

    QCheckBox *checkBox() const { return m_box; }
    QDateEdit *dateEdit() const { return m_edit; }

signals:
    void checkedChanged(bool checked);

private:
    QCheckBox *m_box;
    QDateEdit *m_edit;
    bool m_showCheckbox = false;
    bool m_checked = true;
};
