#include "screens/ByteLimit.h"

#include "platform/Codec.h"

#include <QLineEdit>
#include <QMetaObject>

ByteLimit::ByteLimit(QLineEdit *edit, int limit) : QObject(edit), m_edit(edit), m_limit(limit), m_kept(edit->text())
{
    // A validator cannot tell the operator's typing from a text the program sets (a picked choice, a loaded value),
    // so an edit beyond the limit is undone after the fact. textEdited comes from the operator only, just before
    // textChanged; the undo waits for the line edit to finish its change.
    connect(edit, &QLineEdit::textEdited, this, &ByteLimit::onEdited);
    connect(edit, &QLineEdit::textChanged, this, &ByteLimit::onChanged);
}

void ByteLimit::onEdited(const QString &text)
{
    const int bytes = codec::gbkLength(text);
    m_refused = bytes > m_limit && bytes > codec::gbkLength(m_kept);
    if (m_refused && !m_pending) {
        m_pending = true;
        QMetaObject::invokeMethod(this, &ByteLimit::revert, Qt::QueuedConnection);
    }
}

void ByteLimit::onChanged(const QString &text)
{
    if (!m_refused)
        m_kept = text;
    m_refused = false;
}

void ByteLimit::revert()
{
    m_pending = false;
    if (m_edit->text() == m_kept)
        return;
    const int cursor = m_edit->cursorPosition() - int(m_edit->text().size() - m_kept.size());
    m_edit->setText(m_kept);
    m_edit->setCursorPosition(qBound(0, cursor, int(m_kept.size())));
}

void setByteLimit(QLineEdit *edit, int limit)
{
    if (edit && limit >= 0)
        new ByteLimit(edit, limit);
}
