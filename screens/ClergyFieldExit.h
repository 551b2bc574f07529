#pragma once
// Runs a check when the operator leaves a field for another control of the same window, the way a field's exit
// event behaves. Losing the focus to another window, to a message box or to a pop-up menu is not leaving: the
// operator comes back to the same field, and a box shown by a check must not set off the check again.
//
// A check that refuses the text puts the focus back into its field. While it does so (restoringFocus() is true)
// the focus leaves whatever control the operator had moved to; exit checks of other fields skip that leave, so two
// refusing fields cannot hand the focus and their messages back and forth for ever.
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class ClergyFieldExit : public QObject
{
    Q_OBJECT
public:
    // check runs on each real leave of field; the watch belongs to the field.
    ClergyFieldExit(QWidget *field, std::function<void()> check);

    // Puts the focus back into the watched field without counting it as a leave of the control that had it.
    void focusBack();

    static bool restoringFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_field;
    std::function<void()> m_check;
    int m_running = 0;
};
