#pragma once
// Every file of the program is found relative to the program's own folder, under files/.
#include <QString>

namespace paths {

// The program's folder, ending in '/'. Defaults to the executable's folder; tests and the command-line tool
// point it elsewhere.
QString programDir();
void setProgramDir(const QString &dir);

// The files/ folder, ending in '/'. Normally programDir() + "files/"; the command-line tool can point it elsewhere.
QString filesDir();
void setFilesDir(const QString &dir);

// filesDir() + name.
QString filePath(const QString &name);

} // namespace paths
