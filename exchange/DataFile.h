#pragma once
// The data file (.dat): the program's own text format. Each table is a block between "[table:name]" and
// "[tableend:name]": a header line of the column names and one line per record, fields joined by "||", every
// line ending in CR LF. In a value a CR becomes "<br>" and an LF is dropped; nothing else is escaped.
#include "exchange/ImportRules.h"

#include <QString>

namespace importtext {
class PieceDecoder;
}
class ExchangeProgress;
class ExportFile;
class TPubDB;
struct TableDef;

// Writes the four tables into fileName and shows the result message. True when the file was written.
bool ListExportTxt(TPubDB &db, const QString &fileName, ExchangeProgress &progress);
// Writes the block of one table for the rows of statement.
void dbTabToTxtTab(TPubDB &db, const QString &statement, const QString &table, ExportFile &out,
                   ExchangeProgress &progress);

// Imports a data file and shows the import summary. Errors that end the import early are thrown as AppError;
// the rows imported before them stay.
ImportReport getDataFromTxt(TPubDB &db, const QString &fileName, ExchangeProgress &progress);
// Imports the first block of one table from the whole file text. Removes the text's LFs in place.
ImportCounts TxtTabToDbTab(ImportSession &session, const TableDef &table, const importtext::PieceDecoder &text,
                           ExchangeProgress &progress);

// The progress figure shared by the data-file writer and reader: "34%[1/3]".
QString progressFigure(int percent, int done, int total);
// Percentage, rounded up, of done out of total.
int percentDone(qint64 done, qint64 total);
