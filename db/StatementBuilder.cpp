// The insert and update statement builder of TPubDB: composes Sql one column at a time, each value written as its
// type tag says. Typed or imported text only ever enters as a quoted literal.
#include "db/JetDialect.h"
#include "db/TPubDB.h"
#include "platform/AppError.h"

namespace {

const QString kNameMarker = QStringLiteral("[FieldName]");
const QString kValueMarker = QStringLiteral("[FieldValue]");

// Removes every character with a code of 32 or less from both ends.
QString trimControl(const QString &value)
{
    int b = 0;
    int e = value.size();
    while (b < e && value.at(b).unicode() <= 32)
        ++b;
    while (e > b && value.at(e - 1).unicode() <= 32)
        --e;
    return value.mid(b, e - b);
}

// The builder's own markers: the column-list marker is the first one (only column names stand before it), the
// value-list marker the last one (only the closing parenthesis follows it). Text inside values is never searched.
int nameMarker(const QString &sql)
{
    return sql.indexOf(kNameMarker);
}

int valueMarker(const QString &sql)
{
    return sql.lastIndexOf(kValueMarker);
}

} // namespace

void TPubDB::InsertInit(const QString &table)
{
    Sql = QStringLiteral("insert into ") + table + QStringLiteral(" (") + kNameMarker + QStringLiteral(") values (") +
          kValueMarker + ')';
}

QString TPubDB::InsertedText(const QString &value)
{
    return trimControl(value);
}

void TPubDB::InsertAdd(const QString &name, const QString &value, const QString &tag)
{
    const int n = nameMarker(Sql);
    if (n >= 0)
        Sql.insert(n, name + ',');
    QString written;
    if (tag == QLatin1String("string") || tag == QLatin1String("date"))
        written = jet::quoted(trimControl(value));
    else if (tag == QLatin1String("number") || tag == QLatin1String("string_quoted"))
        written = value;
    else if (tag == QLatin1String("null"))
        written = QStringLiteral("null");
    else
        throw AppError(QStringLiteral("InsertAdd:不能识别的类型标记：%1").arg(tag));
    const int v = valueMarker(Sql);
    if (v >= 0)
        Sql.insert(v, written + ',');
}

void TPubDB::InsertEnd()
{
    int v = valueMarker(Sql);
    if (v >= 0) {
        int start = v;
        while (start > 0 && Sql.at(start - 1) == ',')
            --start;
        Sql.remove(start, v + kValueMarker.size() - start);
    }
    int n = nameMarker(Sql);
    if (n >= 0) {
        int start = n;
        while (start > 0 && Sql.at(start - 1) == ',')
            --start;
        Sql.remove(start, n + kNameMarker.size() - start);
    }
}

void TPubDB::UpdateInit(const QString &table)
{
    Sql = QStringLiteral("update ") + table + QStringLiteral(" set");
}

void TPubDB::UpdateAdd(const QString &name, const QString &value, const QString &tag)
{
    Sql += Sql.endsWith(QLatin1String("set")) ? QStringLiteral(" ") : QStringLiteral(",");
    if (tag == QLatin1String("string") || tag == QLatin1String("date"))
        Sql += name + '=' + jet::quoted(value);
    else if (tag == QLatin1String("number") || tag == QLatin1String("string_quoted"))
        Sql += name + '=' + value;
    else if (tag == QLatin1String("string_append"))
        Sql += name + '=' + name + '+' + jet::quoted(value);
    else
        throw AppError(QStringLiteral("UpdateAdd:不能识别的类型标记：%1").arg(tag));
}

void TPubDB::UpdateWhere(const QString &condition)
{
    Sql += QStringLiteral(" where ") + condition;
}
