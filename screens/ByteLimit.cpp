#include "screens/ByteLimit.h"

#include "platform/Codec.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QStatusBar>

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
    const QString now = m_edit->text();
    if (now == m_kept)
        return;
    // The edit replaced the middle of the kept text (a selection, or nothing at the cursor) by what was typed or
    // pasted: keep as much of that as fits, cut after the last whole character, and say so. A text the program
    // set beyond the limit may stay as long as it was.
    // The cursor stands at the end of the new text, so what follows it is the kept text's tail.
    int suffix = int(now.size()) - m_edit->cursorPosition();
    if (suffix < 0 || suffix > m_kept.size() || !m_kept.endsWith(now.right(suffix))) {
        suffix = 0;
        while (suffix < qMin(now.size(), m_kept.size()) &&
               now.at(now.size() - 1 - suffix) == m_kept.at(m_kept.size() - 1 - suffix))
            ++suffix;
    }
    if (suffix > 0 && now.at(now.size() - suffix).isLowSurrogate())
        --suffix;
    const int maxPrefix = int(qMin(now.size(), m_kept.size())) - suffix;
    int prefix = 0;
    while (prefix < maxPrefix && now.at(prefix) == m_kept.at(prefix))
        ++prefix;
    if (prefix > 0 && now.at(prefix - 1).isHighSurrogate())
        --prefix;
    const QString head = now.left(prefix);
    const QString tail = now.right(suffix);
    const QString inserted = now.mid(prefix, now.size() - prefix - suffix);
    const int allowed = qMax(m_limit, codec::gbkLength(m_kept));
    const QString kept = codec::cutToBytes(inserted, allowed - codec::gbkLength(head + tail));
    m_edit->setText(head + kept + tail);
    m_edit->setCursorPosition(int(head.size() + kept.size()));
    if (auto *bar = m_edit->window()->findChild<QStatusBar *>())
        bar->showMessage(QStringLiteral("此项最多%1个字节（一个汉字两个字节），超出的部分未录入").arg(m_limit), 10000);
}

void setByteLimit(QLineEdit *edit, int limit)
{
    if (edit && limit >= 0)
        new ByteLimit(edit, limit);
}
