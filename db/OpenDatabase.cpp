/*
 * Turns the server setting into an open database. An empty setting leads straight to the embedded
 * file; otherwise the server is tried at most twice, and a failure that a typed password cannot
 * cure is put to the operator. A null result means the operator chose to stop, so callers must
 * check for it.
 */
#include "db/OpenDatabase.h"

#include "db/PgConnection.h"
#include "db/TPubDB.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"

namespace database {

QString configuredServer()
{
    try {
        return IniFile(paths::filePath(QStringLiteral("config.ini")))
            .readString(QStringLiteral("database"), QStringLiteral("server"), QString())
            .trimmed();
    } catch (const AppError &) {
        return QString();
    }
}

QString serverFailedText(const QString &failure)
{
    return failure + QStringLiteral("\n\n按“确定”改用本机的数据库（files/data.mdb）继续工作，按“取消”退出程序。");
}

std::unique_ptr<TPubDB> openConfigured()
{
    const QString server = configuredServer();
    if (server.isEmpty())
        return std::make_unique<TPubDB>();
    // Null means no password has been typed yet. If the box gives back null, the failure goes on
    // to the choice below instead of a second try.
    QString password;
    for (;;) {
        try {
            return TPubDB::onServer(server, password);
        } catch (const pg::Error &e) {
            // Asked once: a wrong password typed is a failure like any other, with the server's reason.
            if (e.needsPassword() && password.isNull()) {
                password = Prompts::instance().password(
                    QStringLiteral("请输入数据库服务器 %1 的密码：").arg(pg::Connection::describe(server)));
                if (!password.isNull())
                    continue;
            }
            if (!Prompts::instance().confirmWarning(serverFailedText(e.text())))
                return nullptr;
            return std::make_unique<TPubDB>();
        }
    }
}

} // namespace database
