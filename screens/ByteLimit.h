#pragma once
// Typed limits in bytes of code page 936: typing and pasting may not make a text longer than the limit. A text the
// program put there (a picked choice, a loaded value) may be longer; the operator can still shorten it.
#include <QValidator>

class QLineEdit;

class ByteLimitValidator : public QValidator
{
public:
    ByteLimitValidator(QLineEdit *edit, int limit);
    State validate(QString &input, int &pos) const override;

private:
    QLineEdit *m_edit;
    int m_limit;
};

// Puts the limit on a one-line text box (or the line edit of an editable choice box); a negative limit does nothing.
void setByteLimit(QLineEdit *edit, int limit);
