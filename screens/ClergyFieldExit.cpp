#include "screens/ClergyFieldExit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

namespace {

int s_restoring = 0;

// Counts up for a scope, also when a check throws: a flag left set would switch the checks off for good.
struct Raised
{
    explicit Raised(int &counter) : m_counter(counter) { ++m_counter; }
    ~Raised() { --m_counter; }
    int &m_counter;
};

} // namespace

ClergyFieldExit::ClergyFieldExit(QWidget *field, std::function<void()> check)
    : QObject(field), m_field(field), m_check(std::move(check))
{
    field->installEventFilter(this);
}

bool ClergyFieldExit::restoringFocus()
{
    return s_restoring > 0;
}

void ClergyFieldExit::focusBack()
{
    if (!m_field)
        return;
    const Raised restoring(s_restoring);
    m_field->setFocus(Qt::OtherFocusReason);
}

bool ClergyFieldExit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::FocusOut)
        return false;
    const auto reason = static_cast<QFocusEvent *>(event)->reason();
    // Another window (a message box among them) or a pop-up took the focus only for a while.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    const QWidget *next = QApplication::focusWidget();
    if (next && next->window() != m_field->window())
        return false;
    // The focus left because another field's check pulled it back to itself, or this check is already running.
    if (m_running > 0 || restoringFocus())
        return false;
    // A field hidden with the focus in it (the operator switched screens) is not being left for another control.
    if (!m_field->isVisible())
        return false;
    const Raised running(m_running);
    m_check();
    return false;
}
