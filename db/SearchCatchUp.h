#pragma once
// Indexes the rows that imports left waiting for the search index (db/Search), on a thread and a database
// connection of its own, a batch of rows per transaction, so that the window stays free and a screen's save waits
// for one batch at most. A search finds the waiting rows meanwhile, only more slowly.
#include "db/TPubDB.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class SearchCatchUp
{
public:
    explicit SearchCatchUp(TPubDB::Location database);
    // Stops after the current batch and waits for it.
    ~SearchCatchUp();
    SearchCatchUp(const SearchCatchUp &) = delete;
    SearchCatchUp &operator=(const SearchCatchUp &) = delete;

    // Starts indexing unless it runs already; on the office server there is no such index, and nothing starts.
    void start();
    // Asks the thread to stop after its current batch, without waiting: a command that writes to the file meanwhile
    // waits for the engine's lock as for any other writer.
    void stop();
    // Whether the thread is at work; false once nothing waits, after stop(), or when the file cannot be written.
    bool running() const { return m_running; }

private:
    void run();
    // Waits up to ms, or less when asked to stop; returns false when asked to stop.
    bool pause(int ms);

    TPubDB::Location m_database;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
};
