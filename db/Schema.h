#pragma once
// The statements that create the program's database file as the first release made it (version 0): the division
// table xzqh and the four record tables, made from the one table definition. The later versions are the steps of
// db/Migrations, which tools/corvessa-mkdb applies after these. Used by the build, never by the program itself.
#include <QStringList>

namespace schema {

QStringList createStatements();

} // namespace schema
