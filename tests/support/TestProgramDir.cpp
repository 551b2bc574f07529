#include "TestProgramDir.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

// ctest names the template; a test program started on its own takes the one of the build it belongs to.
QString TestProgramDir::templateDatabase()
{
    const QString named = qEnvironmentVariable("CORVESSA_TEMPLATE_DB");
    return named.isEmpty() ? QStringLiteral(CORVESSA_BUILD_TEMPLATE_DB) : named;
}

TestProgramDir::TestProgramDir(bool withDatabase)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("files"));
    if (withDatabase)
        QFile::copy(templateDatabase(), filesPath() + QStringLiteral("data.mdb"));
    QFile::setPermissions(filesPath() + QStringLiteral("data.mdb"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    paths::setProgramDir(m_dir.path());
    paths::setFilesDir(QString());
    // The program folder is a copy of files/ only; the modules stay in the build's.
    paths::setModulesDir(QStringLiteral(CORVESSA_BUILD_PROGRAM_DIR "/modules"));
}

TestProgramDir::~TestProgramDir()
{
    // A test may have made files/ read-only; make it removable again.
    QFile::setPermissions(filesPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString TestProgramDir::path() const
{
    return m_dir.path() + '/';
}

QString TestProgramDir::filesPath() const
{
    return path() + QStringLiteral("files/");
}

QByteArray TestProgramDir::configBytes() const
{
    QFile f(file(QStringLiteral("config.ini")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestProgramDir::writeConfig(const QByteArray &gbkBytes) const
{
    QFile f(file(QStringLiteral("config.ini")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(gbkBytes);
}
