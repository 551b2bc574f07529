#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_programDir;
QString g_filesDir;

QString withSlash(const QString &dir)
{
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    if (!d.endsWith('/'))
        d += '/';
    return d;
}
} // namespace

namespace paths {

QString programDir()
{
    if (g_programDir.isEmpty())
        return withSlash(QCoreApplication::applicationDirPath());
    return g_programDir;
}

void setProgramDir(const QString &dir)
{
    g_programDir = withSlash(dir);
}

QString filesDir()
{
    if (!g_filesDir.isEmpty())
        return g_filesDir;
    return programDir() + "files/";
}

void setFilesDir(const QString &dir)
{
    g_filesDir = dir.isEmpty() ? QString() : withSlash(dir);
}

QString filePath(const QString &name)
{
    return filesDir() + name;
}

} // namespace paths
