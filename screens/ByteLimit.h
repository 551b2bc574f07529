#pragma once
// Typed limits in bytes of code page 936: typing, pasting or an input method may not make a text longer than the
// limit. A text the program put there (a picked choice, a loaded value) may be longer; the operator can still
// shorten it.
#include <QObject>

class QLineEdit;

class ByteLimit : public QObject
{
public:
    ByteLimit(QLineEdit *edit, int limit);

private:
    void onEdited(const QString &text);
    void onChanged(const QString &text);
    void revert();

    QLineEdit *m_edit;
    int m_limit;
    QString m_kept;          // the last text within the limit, or set by the program
    bool m_refused = false;  // the change being reported is an edit beyond the limit
    bool m_pending = false;  // a revert to m_kept is on its way
};

// Puts the limit on a one-line text box (or the line edit of an editable choice box); a negative limit does nothing.
void setByteLimit(QLineEdit *edit, int limit);
