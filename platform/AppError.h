#pragma once
// An error that carries the text to show the operator. Every event handler runs inside a guard (platform/Guard.h)
// that shows this text in an error box, so an error ends its event and the program goes on.
#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
