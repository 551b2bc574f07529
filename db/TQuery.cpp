/*
 * Moves through a result held in memory and turns its values into text. Reading by name finds the
 * column's position first, then goes through the same checked read as reading by position.
 */
#include "db/TQuery.h"

#include "platform/AppError.h"

#include <cmath>

void TQuery::Close()
{
    m_active = false;
    m_rows.clear();
    m_names.clear();
    m_pos = 0;
}

void TQuery::MoveBy(int rows)
{
    // The upper bound is one past the last row: with 10 rows, moving 5 from position 8 stops at
    // 10, where Eof() is true.
    m_pos = qBound(0, m_pos + rows, int(m_rows.size()));
}

int TQuery::columnIndex(const QString &name) const
{
    // Of columns with the same name, the first wins.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TQuery::FieldByName(const QString &name) const
{
    const int c = columnIndex(name);
    if (c < 0)
        throw AppError(QStringLiteral("查询结果中没有字段 %1").arg(name));
    return Field(c);
}

QVariant TQuery::Field(int column) const
{
    if (Eof())
        throw AppError(QStringLiteral("查询结果没有当前记录"));
    if (column < 0 || column >= m_names.size())
        throw AppError(QStringLiteral("查询结果中没有第 %1 个字段").arg(column + 1));
    return m_rows[m_pos][column];
}

QString TQuery::textOf(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(value.toLongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e18)
            return QString::number(qint64(d));
        QString s = QString::number(d, 'f', 15);
        // 2.5 arrives as 2.500000000000000 and is cut to 2.5; requiring the point keeps the zeros
        // of a whole number such as 1e20.
        while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
            s.chop(1);
        return s;
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}
