#pragma once
// The exchange commands as the settings screen and the command-line tool both run them, from the moment a file
// name is chosen: the format by the name's ending, the overwrite question, the writers and readers, the
// clearing of the record tables. Questions and messages go through Prompts.
#include <QString>
#include <QStringList>

struct AppShared;
class TPubDB;
class ExchangeProgress;
class TRSettings;

namespace exchange {

enum class Format { DataFile, Html, Workbook, Xlsx, Csv };

// How a command ended.
enum class Outcome {
    Done,    // the command did its work
    Failed,  // it ended with an error, or some of its work was refused by the database
    Declined, // the operator answered Cancel to its question
    Cancelled // the operator stopped it while it ran (ExchangeCancelled); what it kept has been said
};

// The filter and default extension of both file dialogs.
QString dialogFilter();
QString dialogDefaultExtension();
// The export name the save dialog proposes: "全国性宗教团体" for the national office, otherwise the display forms of
// the home province, city and county joined by "_".
QString proposedExportName(const TRSettings &settings);
// "耗时:" and the seconds right-aligned in three places ("%3d"), then "秒".
QString elapsedText(int seconds);

// The format an export or import file name asks for: an ending ".xlsx" is today's workbook and ".csv" a CSV file
// (letter case aside for both), an ending of exactly "xls" the .xls workbook, of exactly "html" an HTML page,
// anything else a data file.
Format formatOf(const QString &fileName);

// Whether the settings' level may import (a county office may not).
bool importAllowed(const TRSettings &settings);

// The export into fileName: the empty-name check, the refusal of the database's own files, the overwrite question
// (for every format), then the writer. Stopped through progress.checkStop, it writes no file, leaves an earlier one
// as it was and says so.
Outcome exportTo(AppShared &shared, const QString &fileName, ExchangeProgress &progress);
// The import of fileName by the reader of its format. Stopped through progress.checkStop, it keeps the rows before
// the stop and says how many it imported.
Outcome importFrom(AppShared &shared, const QString &fileName, ExchangeProgress &progress);
// The import of several CSV files in one run, with one summary.
Outcome importFromCsv(AppShared &shared, const QStringList &fileNames, ExchangeProgress &progress);
// The import of the files picked in the open dialog: the CSV files among them together, where the first of them
// stands, every other file by itself. The worst outcome of them.
Outcome importFiles(AppShared &shared, const QStringList &fileNames, ExchangeProgress &progress);
// The clearing command: the question, a consistent copy of the database into files/data.mdb.bak (an earlier copy
// holding records the database no longer has is kept under a dated name), the four deletes in one transaction.
// Nothing is deleted when the copy cannot be made. On an office server: servercmd::clearServer after the question.
Outcome clearRecords(AppShared &shared, ExchangeProgress &progress);
// Empties the four record tables of an embedded database, with their search index and sort keys, in one
// transaction. Empty on success; otherwise the reason, and every table as it was.
QString emptyEmbeddedRecords(TPubDB &db, ExchangeProgress &progress);
// Moves the file backup aside under a dated name beside it (never over another); that name. Throws AppError.
QString setAsideBackup(const QString &backup);

// The backup of the database at database: database + ".bak".
QString backupPath(const QString &database);
// Puts backup back in place of the database file at database, after a question and only while no other program
// has the database open. A log beside the database file is set aside under a dated name first.
Outcome restoreBackup(const QString &database, const QString &backup);

} // namespace exchange
