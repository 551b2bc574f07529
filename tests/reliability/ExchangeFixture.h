#pragma once
// Files for the reliability tests: a generated data file of clergy records, a program folder the command-line tool
// works in, and a way to read a database without the program's own layer.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace fixture {

// Values of generated clergy record i, in the table's column order without id.
QStringList clergyValues(int i);
// A complete data file with rows clergy records (from record first on) and empty blocks for the other tables, in
// code page 936.
QByteArray clergyDataFile(int rows, int first = 0);
// Writes config.ini for an office of the given level into filesDir.
void writeConfig(const QString &filesDir, const QString &level);
// Path of the command-line tool of the build under test.
QString exchangeTool();
// Runs a query through the engine directly and returns the first column of every row.
QStringList queryColumn(const QString &databasePath, const QString &sql);

// The records of table that neither its search index holds nor wait for it, the index rows of records that are not
// there, and the records both indexed and waiting, as "missing M, stale S, twice T": "missing 0, stale 0, twice 0"
// when every record is indexed or waits, once.
QString searchIndexGap(const QString &databasePath, const QString &table);

} // namespace fixture
