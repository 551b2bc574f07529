#pragma once
// One exchange command on a thread of its own, with a database connection of its own (a second TPubDB on the
// same file), so that the window keeps painting and answering while a national file is read or written.
//
// The window thread sees the command only through three things: the progress it reports (kept here and taken by
// the window at its own pace), its questions and messages (shown on the window thread by the Prompts installed
// there, while the command waits for the answer), and its end (finished()).
#include "db/TPubDB.h"
#include "exchange/Commands.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct AppShared;
class ExchangeProgress;
class Prompts;
class QThread;
class TRSettings;

class ExchangeWorker : public QObject
{
    Q_OBJECT
public:
    // The command as the exchange code runs it, on the worker's own shared objects.
    using Command = std::function<exchange::Outcome(AppShared &own, ExchangeProgress &progress)>;

    // What the command showed since the window last looked: each field holds the latest value, or nothing when it
    // did not change.
    struct Shown
    {
        std::optional<QString> label;
        std::optional<int> bar;
        std::optional<QString> figure;
    };

    // window: the window's shared objects; the worker copies the settings and opens the same database file.
    ExchangeWorker(const AppShared &window, Command command, QObject *parent = nullptr);
    // Waits for the command; a question it still waits for is answered Cancel.
    ~ExchangeWorker() override;

    // Starts the command (once). From here until finished(), the Prompts of the program are reachable from the
    // command's thread.
    void start();
    bool isRunning() const { return m_started && !m_done; }
    exchange::Outcome outcome() const { return m_outcome; }

    // Asks the command to stop before its next row (see ExchangeProgress::checkStop). Any thread.
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }

    Shown takeShown();
    // Rows the command has begun so far.
    qint64 rows() const { return m_rows; }

    // Run on the window thread just before each question or message of the command, so that what is shown beside
    // it is the progress reached.
    std::function<void()> beforePrompt;
    // Run on the window thread when the command stops the elapsed-time counter.
    std::function<void()> onStopTimer;

signals:
    void finished();

private:
    class Progress;
    class RelayPrompts;
    struct Pending;

    void run();
    void end();

    std::unique_ptr<Progress> m_progress;
    std::unique_ptr<RelayPrompts> m_prompts;
    std::shared_ptr<Pending> m_pending;
    Command m_command;
    TPubDB::Location m_database;
    int m_pageSize = 30;
    std::unique_ptr<TRSettings> m_settings;
    Prompts *m_previous = nullptr;
    QThread *m_thread = nullptr;
    bool m_started = false;
    bool m_done = false;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_rows{0};
    exchange::Outcome m_outcome = exchange::Outcome::Failed;
};
