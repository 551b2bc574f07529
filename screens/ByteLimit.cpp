#include "screens/ByteLimit.h"

#include "platform/Codec.h"

#include <QLineEdit>

ByteLimitValidator::ByteLimitValidator(QLineEdit *edit, int limit) : QValidator(edit), m_edit(edit), m_limit(limit) {}

QValidator::State ByteLimitValidator::validate(QString &input, int &) const
{
    const int bytes = codec::gbkLength(input);
    if (bytes <= m_limit || bytes <= codec::gbkLength(m_edit->text()))
        return Acceptable;
    return Invalid;
}

void setByteLimit(QLineEdit *edit, int limit)
{
    if (edit && limit >= 0)
        edit->setValidator(new ByteLimitValidator(edit, limit));
}
