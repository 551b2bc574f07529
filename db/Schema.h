#pragma once
// The statements that create the program's database file: the division table xzqh and the four record tables,
// made from the one table definition. Used by the build (tools/corvessa-mkdb), never by the program itself.
#include <QStringList>

namespace schema {

QStringList createStatements();

} // namespace schema
