/*
 * Decides which folders the program reads and writes. programDir(), modulesDir() and filesDir()
 * return a folder set earlier, or else one derived from the application's folder, with a closing
 * slash. chooseFilesDir() may switch the files folder to a per-user one and fill it with copies,
 * so a path built before that call can point elsewhere.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString g_programDir;
QString g_modulesDir;
QString g_filesDir;

QString withSlash(const QString &dir)
{
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    // cleanPath drops a closing slash except on a root, so "/" must not become "//".
    if (!d.endsWith('/'))
        d += '/';
    return d;
}

// A files/ folder that does not exist yet belongs to the program folder when that can be written, as in a build.
bool writableHere(const QString &programDir)
{
    const QFileInfo files(programDir + QStringLiteral("files"));
    if (files.exists())
        return files.isDir() && files.isWritable();
    return QFileInfo(programDir).isWritable();
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    return fa.readAll() == fb.readAll();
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

QString modulesDir()
{
    // Based on the application's folder, so setProgramDir() does not move it.
    if (g_modulesDir.isEmpty())
        return withSlash(QCoreApplication::applicationDirPath()) + QStringLiteral("modules/");
    return g_modulesDir;
}

void setModulesDir(const QString &dir)
{
    g_modulesDir = withSlash(dir);
}

QString filesDir()
{
    if (!g_filesDir.isEmpty())
        return g_filesDir;
    return programDir() + "files/";
}

void setFilesDir(const QString &dir)
{
    // withSlash() would turn an empty string into the current directory; a null string here makes
    // filesDir() follow programDir() again.
    g_filesDir = dir.isEmpty() ? QString() : withSlash(dir);
}

QString filePath(const QString &name)
{
    return filesDir() + name;
}

QString userFilesDir()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/corvessa/files"));
}

QString chooseFilesDir()
{
    if (writableHere(programDir())) {
        setFilesDir(QString());
        return QString();
    }
    const QString user = userFilesDir();
    setFilesDir(user);
    // The user folder stays chosen even when this returns an error text; a null string means
    // success.
    return layOutFiles(programDir() + QStringLiteral("files/"), user);
}

QString layOutFiles(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return QStringLiteral("无法建立文件夹 %1").arg(to);
    const QDir source(from);
    for (const QFileInfo &file : source.entryInfoList(QDir::Files | QDir::Readable)) {
        const QString target = QDir(to).filePath(file.fileName());
        const bool document = file.suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
        if (QFileInfo::exists(target)) {
            // An existing file that is not .html keeps the user's content; an .html one is
            // replaced when its bytes differ, and is removed first since QFile::copy does not
            // overwrite.
            if (!document || sameBytes(file.filePath(), target))
                continue;
            QFile::remove(target);
        }
        // QFile::copy lets the copy's owner write, even where the installed file is read-only.
        if (!QFile::copy(file.filePath(), target))
            return QStringLiteral("无法把 %1 复制到 %2").arg(file.filePath(), to);
    }
    return QString();
}

} // namespace paths
