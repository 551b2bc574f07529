// The window's responsiveness while a national import runs: the real main window imports a national data file
// (gen_national, bench/exchange) through "导入数据" on the settings screen, and a timer on the window's thread that
// fires every 10 ms notes the gap between its events. The longest gap is how long the window stood still at worst.
//
//   bench_window [work folder] [scale]
// The folder (default: a temporary one) receives files/data.mdb (a fresh copy of the template), config.ini of a
// national office and national.dat (kept, so a second run imports the same file). The import's own messages are
// answered OK and printed.
#include "app/TFormMain.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "settings/ExchangeCommands.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::exit(1);
}

// Answers the file dialog with the import file and every question with OK; prints what the program shows.
class BenchPrompts : public Prompts
{
public:
    explicit BenchPrompts(QString file) : m_file(std::move(file)) {}
    void information(const QString &text) override { print(text); }
    void warning(const QString &text) override { print(text); }
    void error(const QString &text) override { print(text); }
    bool confirm(const QString &) override { return true; }
    bool confirmWarning(const QString &) override { return true; }
    QString saveFileName(const FileDialogRequest &) override { return QString(); }
    QString openFileName(const FileDialogRequest &) override { return m_file; }

private:
    static void print(QString text)
    {
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::printf("  message:%s\n", qPrintable(text));
        std::fflush(stdout);
    }
    QString m_file;
};

// The gaps between the events of a 10 ms timer on the window's thread.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_gaps.push_back(double(now - m_last) / 1e6);
            m_last = now;
        });
    }
    void start()
    {
        m_gaps.clear();
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    void report(const char *what)
    {
        std::vector<double> g = m_gaps;
        std::sort(g.begin(), g.end());
        const auto at = [&](double q) { return g.empty() ? 0.0 : g[std::min(g.size() - 1, size_t(q * double(g.size())))]; };
        const long over50 = long(std::count_if(g.begin(), g.end(), [](double x) { return x > 50; }));
        std::printf("| %s | %zu | %.1f ms | %.1f ms | %.1f ms | %ld |\n", what, g.size(), at(0.5), at(0.99),
                    g.empty() ? 0.0 : g.back(), over50);
        std::fflush(stdout);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    std::vector<double> m_gaps;
};

void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(TFormMain::applicationTitle());
    const QStringList args = app.arguments();
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder = args.value(1);
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    folder = QDir(folder).absolutePath();
    const QString scale = args.value(2, QStringLiteral("1"));
    const QString files = folder + QStringLiteral("/files/");
    QDir().mkpath(files);
    const QString database = files + QStringLiteral("data.mdb");
    QFile::remove(database);
    QFile::remove(database + QStringLiteral("-wal"));
    QFile::remove(database + QStringLiteral("-shm"));
    if (!QFile::copy(QStringLiteral(CORVESSA_TEMPLATE_DB), database))
        fail(QStringLiteral("cannot copy the database template"));
    QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile config(files + QStringLiteral("config.ini"));
    if (!config.open(QIODevice::WriteOnly) || config.write("[xzqh]\r\nusertype=quanguo\r\n") < 0)
        fail(QStringLiteral("cannot write config.ini"));
    config.close();
    const QString dat = folder + QStringLiteral("/national.dat");
    if (!QFile::exists(dat)) {
        std::printf("generating national.dat (gen_national, scale %s)\n", qPrintable(scale));
        std::fflush(stdout);
        if (QProcess::execute(QStringLiteral(GEN_NATIONAL), {QStringLiteral(CORVESSA_TEMPLATE_DB), folder, scale}) != 0)
            fail(QStringLiteral("gen_national failed"));
    }
    paths::setFilesDir(files);

    BenchPrompts prompts(dat);
    Prompts::install(&prompts);
    TFormMain window;
    if (!window.started())
        fail(QStringLiteral("the program did not start"));
    window.resize(1000, 700);
    window.show();
    waitFor([&] { return window.isVisible(); });
    auto *commands = window.findChild<ExchangeCommands *>();
    auto *import = window.findChild<QPushButton *>(QStringLiteral("BtnImport"));
    if (!commands || !import)
        fail(QStringLiteral("the settings screen has no import"));

    GapMeter meter;
    std::printf("| while | timer events | median gap | 99th percentile | longest gap | gaps over 50 ms |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    // The same timer on the idle window first, for comparison.
    meter.start();
    QElapsedTimer idle;
    idle.start();
    waitFor([&] { return idle.elapsed() >= 2000; });
    meter.stop();
    meter.report("idle window (2 s)");

    QElapsedTimer run;
    meter.start();
    run.start();
    import->click();
    waitFor([&] { return !commands->running(); });
    meter.stop();
    const double seconds = double(run.elapsed()) / 1000;
    meter.report(qPrintable(QStringLiteral("national import (%1 s)").arg(seconds, 0, 'f', 1)));
    Prompts::install(nullptr);
    return 0;
}
