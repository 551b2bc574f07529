// corvessa-exchange: the exchange commands of the settings screen without the window, for offices that merge many
// files at once.
//
//   corvessa-exchange [--files DIR] [--yes] export FILE
//   corvessa-exchange [--files DIR] import FILE...     (several .csv files: one import, one summary)
//   corvessa-exchange [--files DIR] clear --yes
//   corvessa-exchange [--files DIR] restore --yes [BACKUP]
//   corvessa-exchange [--files DIR] server init URL        (the office server: schema, divisions, clerks' rights)
//   corvessa-exchange [--files DIR] server copy-to URL     (this office's records to the server)
//   corvessa-exchange [--files DIR] server copy-from URL   (the server's records into this office's database)
//   corvessa-exchange [--files DIR] server import URL FILE...
//   corvessa-exchange [--files DIR] server audit URL [--since DATE]
// URL is a libpq connection string or URL; the password comes from ~/.pgpass or PGPASSFILE, never the command.
//
// Every text the program would show in a message box is printed on standard output as UTF-8, each ending in a
// line break (the carriage returns of the import summary become line breaks). Progress goes to standard error
// when that is a terminal. Nothing is asked: where the program would ask, the command goes on only with --yes.
// Ctrl+C (SIGINT) or SIGTERM stops an import after its current row, keeping the rows before it, and an export
// without writing its file; the command says what it kept.
// Exit status: 0 done, 1 failed (also whenever the window would have shown a warning or an error box), 2 refused or
// wrong use, 130 stopped by a signal.
#include "db/AppShared.h"
#include "db/OpenDatabase.h"
#include "exchange/Commands.h"
#include "exchange/ExchangeProgress.h"
#include "platform/AppError.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "server/ServerCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

enum ExitStatus { ExitDone = 0, ExitFailed = 1, ExitRefused = 2, ExitStopped = 130 };

std::atomic<bool> g_stopRequested{false};

void onSignal(int)
{
    g_stopRequested = true;
}

void printOut(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray bytes = out.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printErr(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

class ConsolePrompts : public Prompts
{
public:
    explicit ConsolePrompts(bool yes) : m_yes(yes) {}
    void information(const QString &text) override { printOut(text); }
    void warning(const QString &text) override
    {
        ++m_warnings;
        printOut(text);
    }
    void error(const QString &text) override
    {
        ++m_warnings;
        printOut(text);
    }
    // Warning and error boxes the window would have shown.
    int warnings() const { return m_warnings; }
    bool confirm(const QString &text) override { return answer(text); }
    bool confirmWarning(const QString &text) override { return answer(text); }
    QString saveFileName(const FileDialogRequest &) override { return QString(); }
    QString openFileName(const FileDialogRequest &) override { return QString(); }

private:
    bool answer(const QString &text)
    {
        printOut(text);
        if (!m_yes)
            printErr(QStringLiteral("未执行：需要确认时请加 --yes"));
        return m_yes;
    }
    bool m_yes;
    int m_warnings = 0;
};

class ConsoleProgress : public ExchangeProgress
{
public:
    ConsoleProgress() : m_terminal(::isatty(STDERR_FILENO) == 1) {}
    ~ConsoleProgress() override { endLine(); }
    void setLabel(const QString &text) override
    {
        m_label = text;
        show(QString());
    }
    void setFigure(const QString &text) override { show(text); }
    void checkStop() override
    {
        if (g_stopRequested)
            throw ExchangeCancelled();
    }
    void file(const QString &name)
    {
        if (!m_terminal)
            return;
        endLine();
        printErr(name);
    }

private:
    void show(const QString &figure)
    {
        if (!m_terminal)
            return;
        const QByteArray line = ("\r\033[K" + m_label + QLatin1Char(' ') + figure).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        m_open = true;
    }
    void endLine()
    {
        if (m_open)
            std::fputc('\n', stderr);
        m_open = false;
    }
    bool m_terminal;
    bool m_open = false;
    QString m_label;
};

int usage()
{
    printErr(QStringLiteral("用法: corvessa-exchange [--files DIR] [--yes] export FILE\n"
                            "      corvessa-exchange [--files DIR] import FILE...\n"
                            "      corvessa-exchange [--files DIR] clear --yes\n"
                            "      corvessa-exchange [--files DIR] restore --yes [BACKUP]\n"
                            "      corvessa-exchange [--files DIR] server init|copy-to|copy-from URL\n"
                            "      corvessa-exchange [--files DIR] server import URL FILE...\n"
                            "      corvessa-exchange [--files DIR] server audit URL [--since DATE]"));
    return ExitRefused;
}

// server SUB URL ...: the words each server command takes.
bool serverUsageOk(const QStringList &rest)
{
    if (rest.size() < 2)
        return false;
    const QString &sub = rest.first();
    if (sub == QLatin1String("init") || sub == QLatin1String("copy-to") || sub == QLatin1String("copy-from"))
        return rest.size() == 2;
    if (sub == QLatin1String("import"))
        return rest.size() >= 3;
    if (sub == QLatin1String("audit"))
        return rest.size() == 2 || (rest.size() == 4 && rest.at(2) == QLatin1String("--since"));
    return false;
}

int statusOf(exchange::Outcome outcome)
{
    switch (outcome) {
    case exchange::Outcome::Done:
        return ExitDone;
    case exchange::Outcome::Declined:
        return ExitRefused;
    case exchange::Outcome::Cancelled:
        return ExitStopped;
    case exchange::Outcome::Failed:
        break;
    }
    return ExitFailed;
}

// Runs one command, turning an error that ends it into its printed text.
template <typename F> int run(F &&command)
{
    try {
        return statusOf(command());
    } catch (const AppError &e) {
        printOut(e.text());
    } catch (const std::exception &e) {
        printOut(QString::fromLocal8Bit(e.what()));
    }
    return ExitFailed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool yes = false;
    QString filesDir;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--yes")) {
            yes = true;
        } else if (a == QLatin1String("--files")) {
            if (i + 1 >= args.size())
                return usage();
            filesDir = args.at(++i);
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage();
            return ExitDone;
        } else {
            rest << a;
        }
    }
    if (rest.isEmpty())
        return usage();
    const QString command = rest.takeFirst();
    if (!((command == QLatin1String("export") && rest.size() == 1) ||
          (command == QLatin1String("import") && !rest.isEmpty()) ||
          (command == QLatin1String("clear") && rest.isEmpty()) ||
          (command == QLatin1String("restore") && rest.size() <= 1) ||
          (command == QLatin1String("server") && serverUsageOk(rest))))
        return usage();

    if (!filesDir.isEmpty()) {
        if (!QFileInfo(filesDir).isDir()) {
            printErr(QStringLiteral("没有文件夹 %1").arg(filesDir));
            return ExitFailed;
        }
        paths::setFilesDir(QDir(filesDir).absolutePath() + QLatin1Char('/'));
    } else if (const QString problem = paths::chooseFilesDir(); !problem.isEmpty()) {
        printErr(problem);
        return ExitFailed;
    }
    ConsolePrompts prompts(yes);
    Prompts::install(&prompts);

    // The restore works on the database file itself, which need not open as the program's database (a copy laid
    // over it beside an earlier log may be damaged); the settings play no part in it.
    if (command == QLatin1String("restore")) {
        const QString database = paths::filePath(QStringLiteral("data.mdb"));
        const QString backup = rest.isEmpty() ? exchange::backupPath(database) : rest.first();
        const int status = run([&] { return exchange::restoreBackup(database, backup); });
        Prompts::install(nullptr);
        return status;
    }

    AppShared shared;
    try {
        // An office server of config.ini, or the embedded database; a server that cannot be reached ends the
        // command with its reason (the desktop program's offer to go on without it is no answer for a script).
        // The server commands work between this office's own database and the server they name.
        const QString server = command == QLatin1String("server") ? QString() : database::configuredServer();
        shared.PubDB = server.isEmpty() ? std::make_unique<TPubDB>() : TPubDB::onServer(server);
        shared.Settings = std::make_unique<TRSettings>();
        shared.Settings->LoadSettings(*shared.PubDB);
        shared.NameList = std::make_unique<QStringList>();
    } catch (const AppError &e) {
        printOut(e.text());
        Prompts::install(nullptr);
        return ExitFailed;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    ConsoleProgress progress;
    int status = ExitDone;
    if (command == QLatin1String("export")) {
        status = run([&] { return exchange::exportTo(shared, rest.first(), progress); });
    } else if (command == QLatin1String("server")) {
        const QString sub = rest.at(0);
        const QString url = rest.at(1);
        if (sub == QLatin1String("init")) {
            status = run([&] { return servercmd::init(shared, url); });
        } else if (sub == QLatin1String("copy-to")) {
            status = run([&] { return servercmd::copyTo(shared, url, progress); });
        } else if (sub == QLatin1String("copy-from")) {
            status = run([&] { return servercmd::copyFrom(shared, url, progress); });
        } else if (sub == QLatin1String("audit")) {
            status = run([&] { return servercmd::audit(url, rest.size() == 4 ? rest.at(3) : QString()); });
        } else if (!exchange::importAllowed(*shared.Settings)) {
            printErr(QStringLiteral("县级用户不能导入数据（见 %1 的 usertype）")
                         .arg(paths::filePath(QStringLiteral("config.ini"))));
            status = ExitRefused;
        } else {
            status = run([&] { return servercmd::importFiles(shared, url, rest.mid(2), progress); });
        }
    } else if (command == QLatin1String("import")) {
        if (!exchange::importAllowed(*shared.Settings)) {
            // Named in full: installed under /usr, the settings are in the user's data folder.
            printErr(QStringLiteral("县级用户不能导入数据（见 %1 的 usertype）")
                         .arg(paths::filePath(QStringLiteral("config.ini"))));
            status = ExitRefused;
        } else {
            // CSV files come one table each: given together they are one import with one summary.
            const bool allCsv = std::all_of(rest.cbegin(), rest.cend(), [](const QString &f) {
                return exchange::formatOf(f) == exchange::Format::Csv;
            });
            if (allCsv && rest.size() > 1) {
                status = run([&] { return exchange::importFromCsv(shared, rest, progress); });
                rest.clear();
            }
            for (const QString &file : rest) {
                progress.file(file);
                status = std::max(status, run([&] { return exchange::importFrom(shared, file, progress); }));
                if (g_stopRequested)
                    break;
            }
        }
    } else {
        status = run([&] { return exchange::clearRecords(shared, progress); });
    }
    Prompts::install(nullptr);
    // Whatever the window would have warned about (a file cut short, a refused header) is no success.
    if (prompts.warnings() > 0)
        status = std::max(status, int(ExitFailed));
    return status;
}
