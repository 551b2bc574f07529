#pragma once
// CSV exchange: one table a file. The export writes NAME_zjry.csv, NAME_zjcs.csv, NAME_zjtt.csv and
// NAME_zjyx.csv beside the chosen NAME.csv: UTF-8 with a byte-order mark (so that a spreadsheet shows the
// Chinese), a header row of the column names ("select * from" order, id first), one record a row, RFC 4180
// quoting (a field with a comma, a quote or a line break is quoted, quotes doubled), every row ending in CR LF.
// Values are in the data file's text form and are written whole, line breaks included.
//
// The import takes one or several CSV files; each file's header names its table (its column names must all be
// columns of one table, id first). UTF-8 with or without a mark and code page 936 are told apart and the
// encoding found is named in the summary. Every file is read and checked before the first row is imported; as
// with the data file, the import holds the files' bytes and decodes one record at a time, never their whole text.
#include "exchange/ImportRules.h"

#include <QString>
#include <QStringList>

class ExchangeProgress;
class TPubDB;

// The four file names of an export to fileName, tables in exchange order.
QStringList csvExportNames(const QString &fileName);

// Writes the four files and shows the result message. True when all were written.
bool ListExportCsv(TPubDB &db, const QString &fileName, ExchangeProgress &progress);

// Imports the files and shows the import summary. A file that cannot be read, whose header is no table's or
// whose quoting is broken is refused with a message naming it, and nothing is imported.
ImportReport getDataFromCsv(TPubDB &db, const QStringList &fileNames, ExchangeProgress &progress);
