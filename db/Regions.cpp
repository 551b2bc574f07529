/*
 * Reduces stored region values to their display form and looks up names and codes in xzqh by
 * parent code. Both lookups overwrite Sql and use query slot 1, so a caller must not be reading
 * that slot meanwhile.
 */
#include "db/Regions.h"

#include "db/JetDialect.h"
#include "db/TPubDB.h"
#include "platform/Codec.h"

QString StripRegionCode(const QString &value)
{
    const int colon = value.indexOf(':');
    if (colon < 0)
        return value;
    // Byte position of the colon: the bytes of everything before it.
    if (codec::gbkLength(value.left(colon)) != 6)
        return value;
    return value.mid(colon + 1);
}

void TPubDB::LoadRegionNames(const QString &parentCode, QStringList &nameList)
{
    nameList.clear();
    // The topmost regions have parent 0; RegionCodeOf makes no such substitution for an empty
    // parent.
    const QString parent = parentCode.isEmpty() ? QStringLiteral("0") : parentCode;
    Sql = QStringLiteral("select * from xzqh where parent=") + jet::quoted(parent);
    OpenSql(1);
    TQuery &q = Query(1);
    for (q.First(); !q.Eof(); q.Next())
        nameList << q.AsString(QStringLiteral("name"));
    q.Close();
}

QString TPubDB::RegionCodeOf(const QString &name, const QString &parentCode)
{
    Sql = QStringLiteral("select * from xzqh where name=") + jet::quoted(name) + QStringLiteral(" and parent=") +
          jet::quoted(parentCode);
    OpenSql(1);
    TQuery &q = Query(1);
    // Stays empty when no row matches; of several, the first counts.
    QString code;
    q.First();
    if (!q.Eof())
        code = q.AsString(QStringLiteral("code"));
    q.Close();
    return code;
}
