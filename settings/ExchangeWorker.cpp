#include "settings/ExchangeWorker.h"

#include "db/AppShared.h"
#include "exchange/ExchangeProgress.h"
#include "platform/Guard.h"
#include "platform/Prompts.h"
#include "settings/TRSettings.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

// What the command's thread and the window thread share about the questions in flight.
struct ExchangeWorker::Pending
{
    std::mutex mutex;
    std::condition_variable answered;
    // The window is going away: every question, asked or still to come, is answered Cancel at once.
    bool abandoned = false;
};

// The progress as the command reports it: kept until the window takes it, so that a reader that reports every row
// costs the window nothing.
class ExchangeWorker::Progress : public ExchangeProgress
{
public:
    explicit Progress(ExchangeWorker &worker) : m_worker(worker) {}

    void setLabel(const QString &text) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.label = text;
    }
    void setBar(int percent) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.bar = percent;
    }
    void setFigure(const QString &text) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.figure = text;
    }
    void stopTimer() override
    {
        // Queued ahead of any message that follows, so the counter stands still before that message is shown.
        ExchangeWorker *worker = &m_worker;
        QMetaObject::invokeMethod(
            worker,
            [worker] {
                if (worker->onStopTimer)
                    worker->onStopTimer();
            },
            Qt::QueuedConnection);
    }
    void checkStop() override
    {
        if (m_worker.m_stop)
            throw ExchangeCancelled();
        ++m_worker.m_rows;
    }

    Shown take()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_shown, Shown());
    }

private:
    ExchangeWorker &m_worker;
    std::mutex m_mutex;
    Shown m_shown;
};

// The Prompts of the program while a command runs. On the window thread it is the Prompts installed before; on the
// command's thread each question or message is handed to the window thread, and the command waits for the answer.
class ExchangeWorker::RelayPrompts : public Prompts
{
public:
    RelayPrompts(ExchangeWorker &worker, Prompts &target) : m_worker(worker), m_target(target) {}

    void information(const QString &text) override
    {
        relay<bool>(
            [this, text] {
                m_target.information(text);
                return true;
            },
            true);
    }
    void warning(const QString &text) override
    {
        relay<bool>(
            [this, text] {
                m_target.warning(text);
                return true;
            },
            true);
    }
    void error(const QString &text) override
    {
        relay<bool>(
            [this, text] {
                m_target.error(text);
                return true;
            },
            true);
    }
    bool confirm(const QString &text) override
    {
        return relay<bool>([this, text] { return m_target.confirm(text); }, false);
    }
    bool confirmWarning(const QString &text) override
    {
        return relay<bool>([this, text] { return m_target.confirmWarning(text); }, false);
    }
    QString saveFileName(const FileDialogRequest &request) override
    {
        return relay<QString>([this, request] { return m_target.saveFileName(request); }, QString());
    }
    QString openFileName(const FileDialogRequest &request) override
    {
        return relay<QString>([this, request] { return m_target.openFileName(request); }, QString());
    }
    QStringList openFileNames(const FileDialogRequest &request) override
    {
        return relay<QStringList>([this, request] { return m_target.openFileNames(request); }, QStringList());
    }

private:
    template <typename R> R relay(std::function<R()> ask, R cancelled)
    {
        if (QThread::currentThread() == m_worker.thread())
            return ask();
        struct Answer
        {
            R value;
            bool given = false;
        };
        auto answer = std::make_shared<Answer>(Answer{cancelled});
        std::shared_ptr<Pending> pending = m_worker.m_pending;
        ExchangeWorker *worker = &m_worker;
        // Dropped unanswered if the worker is destroyed first; the wait below then ends by the abandonment.
        QMetaObject::invokeMethod(
            worker,
            [worker, pending, answer, ask] {
                if (worker->beforePrompt)
                    worker->beforePrompt();
                R value = ask();
                const std::lock_guard<std::mutex> lock(pending->mutex);
                answer->value = std::move(value);
                answer->given = true;
                pending->answered.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(pending->mutex);
        pending->answered.wait(lock, [&] { return answer->given || pending->abandoned; });
        return answer->given ? answer->value : cancelled;
    }

    ExchangeWorker &m_worker;
    Prompts &m_target;
};

ExchangeWorker::ExchangeWorker(const AppShared &window, Command command, QObject *parent)
    : QObject(parent), m_progress(std::make_unique<Progress>(*this)), m_pending(std::make_shared<Pending>()),
      m_command(std::move(command)), m_database(window.PubDB->location()), m_pageSize(window.PubDB->PageSize),
      m_settings(std::make_unique<TRSettings>(*window.Settings))
{
}

ExchangeWorker::~ExchangeWorker()
{
    if (m_thread) {
        requestStop();
        {
            const std::lock_guard<std::mutex> lock(m_pending->mutex);
            m_pending->abandoned = true;
            m_pending->answered.notify_all();
        }
        m_thread->wait();
        delete m_thread;
    }
    if (m_started && !m_done)
        Prompts::install(m_previous);
}

void ExchangeWorker::start()
{
    if (m_started)
        return;
    m_started = true;
    m_previous = &Prompts::instance();
    m_prompts = std::make_unique<RelayPrompts>(*this, *m_previous);
    Prompts::install(m_prompts.get());
    m_thread = QThread::create([this] { run(); });
    connect(m_thread, &QThread::finished, this, &ExchangeWorker::end);
    m_thread->start();
}

ExchangeWorker::Shown ExchangeWorker::takeShown()
{
    return m_progress->take();
}

void ExchangeWorker::run()
{
    exchange::Outcome outcome = exchange::Outcome::Failed;
    // An error that the command does not handle ends it with its text, as an event handler's would.
    guard::run([&] {
        AppShared own;
        own.PubDB = TPubDB::open(m_database);
        own.PubDB->PageSize = m_pageSize;
        own.Settings = std::make_unique<TRSettings>(*m_settings);
        own.NameList = std::make_unique<QStringList>();
        outcome = m_command(own, *m_progress);
    });
    m_outcome = outcome;
}

void ExchangeWorker::end()
{
    m_thread->wait();
    Prompts::install(m_previous);
    m_done = true;
    emit finished();
}
