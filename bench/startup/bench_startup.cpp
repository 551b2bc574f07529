// Start-up: the program's first paint against a bare Qt window's, each started as its own process offscreen,
// in interleaved pairs (ours, bare, ours, bare, ...). Each process ends right after its window's first paint;
// the figure is the wall time from starting the process to its end, median of the pairs.
//
//   bench_startup [pairs]        (default 15)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Run
{
    double wallMs;
    double inProcessMs; // what the process itself counted from main() to its first paint
};

Run runOnce(const QString &program, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        std::exit(1);
    }
    const double wall = double(timer.nsecsElapsed()) / 1e6;
    return {wall, p.readAllStandardOutput().trimmed().toDouble()};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 15;
    const QString dir = QCoreApplication::applicationDirPath();
    QTemporaryDir work;
    const QString files = work.path() + QStringLiteral("/files/");
    QDir().mkpath(files);
    if (!QFile::copy(QStringLiteral(CORVESSA_TEMPLATE_DB), files + QStringLiteral("data.mdb"))) {
        std::fprintf(stderr, "cannot copy the database template\n");
        return 1;
    }
    QFile::setPermissions(files + QStringLiteral("data.mdb"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString ours = dir + QStringLiteral("/startup_ours");
    const QString bare = dir + QStringLiteral("/startup_bare");
    // One of each first, unmeasured, so that neither pays for a cold disk cache alone.
    runOnce(ours, {files});
    runOnce(bare, {});
    std::vector<double> oursWall, bareWall, oursIn, bareIn;
    for (int i = 0; i < pairs; ++i) {
        const Run o = runOnce(ours, {files});
        const Run b = runOnce(bare, {});
        oursWall.push_back(o.wallMs);
        oursIn.push_back(o.inProcessMs);
        bareWall.push_back(b.wallMs);
        bareIn.push_back(b.inProcessMs);
    }
    std::printf("| window | first paint, process start to end (median of %d) | main() to first paint |\n", pairs);
    std::printf("|---|---:|---:|\n");
    std::printf("| corvessa (TFormMain) | %.1f ms | %.1f ms |\n", median(oursWall), median(oursIn));
    std::printf("| bare Qt window | %.1f ms | %.1f ms |\n", median(bareWall), median(bareIn));
    std::printf("| ratio | %.2f x | %.2f x |\n", median(oursWall) / median(bareWall), median(oursIn) / median(bareIn));
    return 0;
}
