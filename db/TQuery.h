#pragma once
// A read-only snapshot of a whole result, held on the program's side, with an exact row count and row navigation.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class TQuery
{
public:
    bool Active() const { return m_active; }
    void Close();

    int RecordCount() const { return int(m_rows.size()); }
    bool Eof() const { return !m_active || m_pos >= int(m_rows.size()); }
    void First() { m_pos = 0; }
    void Next() { ++m_pos; }
    void Last() { m_pos = m_rows.empty() ? 0 : int(m_rows.size()) - 1; }
    void MoveBy(int rows);
    int RecNo() const { return m_pos + 1; }

    int FieldCount() const { return m_names.size(); }
    const QStringList &FieldNames() const { return m_names; }
    // Value of the current row's column; the column name is matched without regard to case.
    // Throws AppError for an unknown column or when there is no current row.
    QVariant FieldByName(const QString &name) const;
    QVariant Field(int column) const;
    bool IsNull(const QString &name) const { return FieldByName(name).isNull(); }
    // Text form of a value: empty for a null, numbers in plain decimal notation, texts unchanged.
    QString AsString(const QString &name) const { return textOf(FieldByName(name)); }
    QString AsString(int column) const { return textOf(Field(column)); }

    static QString textOf(const QVariant &value);

private:
    friend class TPubDB;
    int columnIndex(const QString &name) const;

    bool m_active = false;
    QStringList m_names;
    std::vector<std::vector<QVariant>> m_rows;
    int m_pos = 0;
};
