#include "OrdinaryUser.h"
#include "TestProgramDir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace ordinaryUser {

namespace {

// The account, created when missing. Several test programs may start at once, and useradd refuses while another
// holds the password file's lock, so a failed attempt is retried for a while.
const passwd *account(QString *why)
{
    const QByteArray name = accountName().toLocal8Bit();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (const passwd *pw = ::getpwnam(name.constData()))
            return pw;
        QProcess add;
        add.setProcessChannelMode(QProcess::MergedChannels);
        add.start(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                              QStringLiteral("--user-group"), QStringLiteral("--shell"),
                                              QStringLiteral("/usr/sbin/nologin"), accountName()});
        if (!add.waitForFinished(60000)) {
            *why = QStringLiteral("useradd could not be run: ") + add.errorString();
            return nullptr;
        }
        *why = QString::fromLocal8Bit(add.readAll()).trimmed();
        QThread::msleep(50);
    }
    return nullptr;
}

} // namespace

QString accountName()
{
    return QStringLiteral("corvessa-test");
}

bool accountIds(uint *uid, uint *gid, QString *why)
{
    const passwd *pw = account(why);
    if (!pw)
        return false;
    *uid = pw->pw_uid;
    *gid = pw->pw_gid;
    return true;
}

bool isPrivileged()
{
    return ::geteuid() == 0;
}

bool runCurrentCaseInChild()
{
    if (!isPrivileged())
        return false;
    const char *file = __FILE__;
    QString why;
    const passwd *pw = account(&why);
    if (!pw) {
        QTest::qFail(qPrintable(QStringLiteral("no ordinary user %1 to run this case as: %2").arg(accountName(), why)),
                     file, __LINE__);
        return true;
    }
    const uint uid = pw->pw_uid;
    const uint gid = pw->pw_gid;

    // The child's own temporary folder and home, which the ordinary user owns.
    QTemporaryDir home;
    if (!home.isValid() || ::chown(QFile::encodeName(home.path()).constData(), uid, gid) != 0) {
        QTest::qFail("cannot make a temporary folder for the ordinary user", file, __LINE__);
        return true;
    }
    // The build tree may lie under a folder the ordinary user cannot enter (a clone in root's home, as in CI):
    // the child gets its own copy of the template database.
    const QString templateCopy = home.filePath(QStringLiteral("template.mdb"));
    if (!QFile::copy(TestProgramDir::templateDatabase(), templateCopy) ||
        ::chown(QFile::encodeName(templateCopy).constData(), uid, gid) != 0) {
        QTest::qFail("cannot hand the template database to the ordinary user", file, __LINE__);
        return true;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVESSA_TEMPLATE_DB"), templateCopy);
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("USER"), accountName());
    env.insert(QStringLiteral("LOGNAME"), accountName());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // A crash in the child is reported by its signal; a debugger's stack dump of every thread only buries it.
    env.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));

    QString testCase = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag(); tag && *tag)
        testCase += ':' + QString::fromUtf8(tag);

    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                 QStringLiteral("--clear-groups"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                 testCase});
    const bool finished = child.waitForFinished(600000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("as %1 (uid %2) the case failed:\n%3")
                                    .arg(accountName())
                                    .arg(uid)
                                    .arg(finished ? output : output + QStringLiteral("\n(did not finish)"))),
                     file, __LINE__);
        return true;
    }
    // A skip in the child is a skip here, with its reason.
    static const QRegularExpression skip(QStringLiteral("^SKIP\\s*:\\s*(.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = skip.match(output);
    if (m.hasMatch()) {
        QTest::qSkip(qPrintable(QStringLiteral("as %1: %2").arg(accountName(), m.captured(1).trimmed())), file,
                     __LINE__);
        return true;
    }
    const QString passed = QStringLiteral("PASS   : %1::%2(")
                               .arg(QString::fromLatin1(QTest::testObject()->metaObject()->className()),
                                    QString::fromLatin1(QTest::currentTestFunction()));
    if (!output.contains(passed)) {
        QTest::qFail(qPrintable(QStringLiteral("as %1 the case did not run:\n%2").arg(accountName(), output)), file,
                     __LINE__);
        return true;
    }
    return true;
}

} // namespace ordinaryUser
