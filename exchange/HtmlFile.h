#pragma once
// The HTML exchange file: one page with the four tables as <table id="name"> blocks, the header row holding the
// column names, one row per record. Values are written as they stand, unescaped, since other offices read the
// file by cutting it at "<tr>", "<td>" and "</td>".
#include "exchange/ImportRules.h"

#include <QString>
#include <QStringList>

namespace importtext {
class PieceDecoder;
}
class ExchangeProgress;
class ExportFile;
class TPubDB;
struct TableDef;

// Writes the four tables into fileName and shows the result message. True when the file was written. progress is
// only asked whether to stop.
bool ListExportHtml(TPubDB &db, const QString &fileName, ExchangeProgress &progress);
bool ListExportHtml(TPubDB &db, const QString &fileName);
// Writes the block of one table for the rows of statement.
void dbTabToHtmlTab(TPubDB &db, const QString &statement, const QString &table, ExportFile &out,
                    ExchangeProgress &progress);

// Imports an HTML exchange file and shows the import summary. Errors that end the import early are thrown as
// AppError; the rows imported before them stay. progress is only asked whether to stop.
ImportReport getDataFromHtml(TPubDB &db, const QString &fileName, ExchangeProgress &progress);
ImportCounts HtmlTabToDbTab(ImportSession &session, const TableDef &table, const importtext::PieceDecoder &text,
                            ExchangeProgress &progress);

// The pieces of text between the occurrences of separator: n occurrences give n + 1 pieces, empty ones included.
QStringList SplitText(const QString &text, const QString &separator);
