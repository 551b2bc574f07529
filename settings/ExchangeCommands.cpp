#include "settings/ExchangeCommands.h"

#include "db/AppShared.h"
#include "db/Search.h"
#include "exchange/Commands.h"
#include "exchange/ExchangeProgress.h"
#include "platform/AppError.h"
#include "platform/Guard.h"
#include "platform/Prompts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

void setText(QWidget *widget, const QString &text)
{
    if (widget)
        widget->setProperty("text", text);
}

// How often the window takes the command's progress: often enough to look live, seldom enough to cost nothing.
constexpr int kProgressMs = 100;
// The indexing of waiting rows begins a little after the window opens, not to slow its first moments.
constexpr int kCatchUpDelayMs = 1500;
// The rate is that of the last few seconds, and its text changes at most twice a second.
constexpr qint64 kRateWindowMs = 5000;
constexpr qint64 kRateTextMs = 500;
// A table's time left is guessed only once it has run this long.
constexpr qint64 kEstimateAfterMs = 2000;

QString durationText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1秒").arg(seconds);
    return QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60);
}

} // namespace

ExchangeCommands::ExchangeCommands(QWidget *frame, AppShared &shared) : QObject(frame), m_frame(frame), m_shared(shared)
{
    m_btnImport = frame->findChild<QPushButton *>(QStringLiteral("BtnImport"));
    m_btnExport = frame->findChild<QPushButton *>(QStringLiteral("BtnExport"));
    m_button1 = frame->findChild<QPushButton *>(QStringLiteral("Button1"));
    m_btnCancel = frame->findChild<QPushButton *>(QStringLiteral("BtnCancel"));
    m_staticTextP = frame->findChild<QLabel *>(QStringLiteral("StaticTextP"));
    m_progressBar1 = frame->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    m_staticText = frame->findChild<QLabel *>(QStringLiteral("StaticText"));
    m_staticText1 = frame->findChild<QLabel *>(QStringLiteral("StaticText1"));
    m_staticTextRate = frame->findChild<QLabel *>(QStringLiteral("StaticTextRate"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [g = guarded([this] { Timer1Timer(); })] { g(); });
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(kProgressMs);
    connect(m_progressTimer, &QTimer::timeout, this, [this] { showProgress(); });
    if (m_btnExport)
        connect(m_btnExport, &QAbstractButton::clicked, this, guarded([this](bool) { BtnExportClick(); }));
    if (m_btnImport)
        connect(m_btnImport, &QAbstractButton::clicked, this, guarded([this](bool) { BtnImportClick(); }));
    if (m_button1)
        connect(m_button1, &QAbstractButton::clicked, this, guarded([this](bool) { Button1Click(); }));
    if (m_btnCancel) {
        connect(m_btnCancel, &QAbstractButton::clicked, this, guarded([this](bool) { BtnCancelClick(); }));
        m_btnCancel->hide();
    }
    // Rows another program imported may wait for the search index: they are indexed once the window is up.
    QTimer::singleShot(kCatchUpDelayMs, this, [this] {
        if (!m_worker)
            startCatchUp();
    });
}

void ExchangeCommands::startCatchUp()
{
    // Most of the time nothing waits (an export, a clearing, a start after the window's own imports): then no
    // thread and no second connection.
    try {
        sqlite3 *db = m_shared.PubDB ? m_shared.PubDB->handle() : nullptr;
        if (!db || !search::anyWaiting(db))
            return;
    } catch (const AppError &) {
        return; // a file that cannot be read here is reported where the screens read it
    }
    if (!m_catchUp)
        m_catchUp = std::make_unique<SearchCatchUp>(m_shared.PubDB->location());
    if (m_catchUp)
        m_catchUp->start();
}

ExchangeCommands::~ExchangeCommands()
{
    // The worker stops its command and answers a question still open with Cancel. The window's shared objects may
    // be gone already (the main window's members go before its child widgets), so they are not touched here.
    m_worker.reset();
    m_catchUp.reset();
}

QString ExchangeCommands::busyText()
{
    return QStringLiteral("正在进行数据导入导出，请等待它结束，或按“取消”停止后再试。");
}

QString ExchangeCommands::closeQuestion()
{
    return QStringLiteral("数据导入导出尚未结束，确实要停止并退出吗？已导入的数据会保留，未完成的导出不会写出文件。");
}

bool ExchangeCommands::running() const
{
    return m_worker && m_worker->isRunning();
}

bool ExchangeCommands::mayStart()
{
    if (!m_shared.ready())
        return false;
    if (running()) {
        Prompts::instance().information(busyText());
        return false;
    }
    return true;
}

bool ExchangeCommands::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the window under a running command stops it first (after a question); the window closes when the
    // command has ended and said what it kept.
    if (event->type() == QEvent::Close && running()) {
        event->ignore();
        if (!m_closeWhenDone && Prompts::instance().confirm(closeQuestion())) {
            m_closeWhenDone = true;
            m_worker->requestStop();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ExchangeCommands::startCounter()
{
    ElapsedSeconds = 0;
    Timer1->start();
    if (m_staticText1)
        m_staticText1->setVisible(true);
}

void ExchangeCommands::Timer1Timer()
{
    ++ElapsedSeconds;
    setText(m_staticText1, exchange::elapsedText(ElapsedSeconds));
}

void ExchangeCommands::start(ExchangeWorker::Command command, bool stoppable)
{
    if (m_catchUp)
        m_catchUp->stop();
    m_worker = std::make_unique<ExchangeWorker>(m_shared, std::move(command));
    m_worker->beforePrompt = [this] { showProgress(); };
    m_worker->onStopTimer = [this] { Timer1->stop(); };
    connect(m_worker.get(), &ExchangeWorker::finished, this, &ExchangeCommands::commandEnded);
    m_shared.exchangeRunning = true;
    m_closeWhenDone = false;
    if (QWidget *window = m_frame->window())
        window->installEventFilter(this);
    if (m_btnCancel) {
        m_btnCancel->setEnabled(true);
        m_btnCancel->setVisible(stoppable);
    }
    m_commandClock.start();
    m_tableStartMs = 0;
    m_tablePercent = 0;
    m_rateShownMs = -1;
    m_samples.clear();
    setText(m_staticTextRate, QString());
    m_progressTimer->start();
    m_worker->start();
}

void ExchangeCommands::commandEnded()
{
    showProgress();
    showRate(true);
    m_progressTimer->stop();
    // Whatever way the command ended, the counter stands still.
    Timer1->stop();
    if (m_btnCancel)
        m_btnCancel->hide();
    if (QWidget *window = m_frame->window())
        window->removeEventFilter(this);
    m_shared.exchangeRunning = false;
    // The worker is still emitting its signal.
    m_worker.release()->deleteLater();
    // An import's rows wait for the search index.
    startCatchUp();
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        if (QWidget *window = m_frame->window())
            window->close();
    }
}

void ExchangeCommands::showProgress()
{
    if (!m_worker)
        return;
    const ExchangeWorker::Shown shown = m_worker->takeShown();
    const qint64 now = m_commandClock.elapsed();
    if (shown.label) {
        setText(m_staticTextP, *shown.label);
        m_tableStartMs = now;
        m_tablePercent = 0;
    }
    if (shown.bar) {
        if (m_progressBar1)
            m_progressBar1->setValue(*shown.bar);
        // A bar that goes back is the next table's.
        if (*shown.bar < m_tablePercent)
            m_tableStartMs = now;
        m_tablePercent = *shown.bar;
    }
    if (shown.figure)
        setText(m_staticText, *shown.figure);
    showRate(false);
}

void ExchangeCommands::showRate(bool ended)
{
    if (!m_worker || !m_staticTextRate)
        return;
    const qint64 now = m_commandClock.elapsed();
    const qint64 rows = m_worker->rows();
    if (ended) {
        // The whole command's figure stays.
        const QString text = rows > 0 ? QStringLiteral("共%1条，平均每秒%2条")
                                            .arg(rows)
                                            .arg(qint64(double(rows) * 1000 / double(qMax<qint64>(now, 1))))
                                      : QString();
        setText(m_staticTextRate, text);
        return;
    }
    m_samples.emplace_back(now, rows);
    while (m_samples.size() > 2 && now - m_samples.front().first > kRateWindowMs)
        m_samples.pop_front();
    if (m_worker->stopRequested() || (m_rateShownMs >= 0 && now - m_rateShownMs < kRateTextMs))
        return;
    const qint64 spanMs = now - m_samples.front().first;
    if (spanMs < 1000)
        return;
    m_rateShownMs = now;
    const qint64 perSecond = (rows - m_samples.front().second) * 1000 / spanMs;
    QString text = QStringLiteral("每秒%1条").arg(perSecond);
    // The current table's share done so far, over the time it took, gives the rest of the table.
    const qint64 tableMs = now - m_tableStartMs;
    if (m_tablePercent > 0 && m_tablePercent < 100 && tableMs >= kEstimateAfterMs) {
        const qint64 leftMs = tableMs * (100 - m_tablePercent) / m_tablePercent;
        text += QStringLiteral("，本表约剩") + durationText((leftMs + 999) / 1000);
    }
    setText(m_staticTextRate, text);
}

void ExchangeCommands::BtnExportClick()
{
    if (!mayStart())
        return;
    const QString fileName = Prompts::instance().saveFileName(
        FileDialogRequest{exchange::proposedExportName(*m_shared.Settings), exchange::dialogFilter(),
                          exchange::dialogDefaultExtension()});
    if (fileName.isEmpty())
        return;
    startCounter();
    start(
        [fileName](AppShared &own, ExchangeProgress &progress) { return exchange::exportTo(own, fileName, progress); },
        true);
}

void ExchangeCommands::BtnImportClick()
{
    if (!mayStart() || !exchange::importAllowed(*m_shared.Settings))
        return;
    const QStringList fileNames = Prompts::instance().openFileNames(
        FileDialogRequest{QString(), exchange::dialogFilter(), exchange::dialogDefaultExtension()});
    if (fileNames.isEmpty())
        return;
    startCounter();
    start([fileNames](AppShared &own,
                      ExchangeProgress &progress) { return exchange::importFiles(own, fileNames, progress); },
          true);
}

void ExchangeCommands::Button1Click()
{
    if (!mayStart())
        return;
    // Four statements: nothing to stop in between.
    start([](AppShared &own, ExchangeProgress &progress) { return exchange::clearRecords(own, progress); }, false);
}

void ExchangeCommands::BtnCancelClick()
{
    if (!running())
        return;
    m_worker->requestStop();
    if (m_btnCancel)
        m_btnCancel->setEnabled(false);
    setText(m_staticTextRate, QStringLiteral("正在停止……"));
}
