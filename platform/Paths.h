#pragma once
// Every file of the program is found relative to the program's own folder, under files/.
#include <QString>

namespace paths {

// The program's folder, ending in '/'. Defaults to the executable's folder; tests and the command-line tool
// point it elsewhere.
QString programDir();
void setProgramDir(const QString &dir);

// The folder of the program's modules (plugins loaded when first needed, such as the statistics charts), ending
// in '/': modules/ beside the executable, in a build as installed. Tests, whose executables live elsewhere, point
// it at the build's program folder.
QString modulesDir();
void setModulesDir(const QString &dir);

// The files/ folder, ending in '/'. Normally programDir() + "files/"; the command-line tool can point it elsewhere.
QString filesDir();
void setFilesDir(const QString &dir);

// filesDir() + name.
QString filePath(const QString &name);

// Where the programs keep files/, decided once at start by corvessa and corvessa-exchange alike: the program
// folder's own files/ while this user may write into it (the build, a copy on a USB stick), otherwise -- an
// install under /usr -- the user's data folder (userFilesDir()), laid out from the program folder's files/.
// Returns an empty text, or what went wrong while laying out the user's folder.
QString chooseFilesDir();

// $XDG_DATA_HOME/corvessa/files/, usually ~/.local/share/corvessa/files/.
QString userFilesDir();

// Copies the program folder's files into the user's folder: the database and settings only when missing (they are
// the user's from then on), the documents also when they differ, so that an update brings its new help.
// Returns an empty text, or what went wrong.
QString layOutFiles(const QString &from, const QString &to);

} // namespace paths
