#include "db/SearchCatchUp.h"

#include "db/RecordTables.h"
#include "db/Search.h"
#include "platform/AppError.h"

#include <chrono>
#include <memory>

namespace {

// Another program's import holds the write lock for seconds at a time; a batch that cannot get it is tried again
// after a pause, a few times, and then left for the next start.
constexpr int kRetryPauseMs = 2000;
constexpr int kAttempts = 5;

} // namespace

SearchCatchUp::SearchCatchUp(TPubDB::Location database) : m_database(std::move(database)) {}

SearchCatchUp::~SearchCatchUp()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void SearchCatchUp::start()
{
    if (!m_database.server.isEmpty() || m_running)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void SearchCatchUp::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

bool SearchCatchUp::pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void SearchCatchUp::run()
{
    try {
        std::unique_ptr<TPubDB> db = TPubDB::open(m_database);
        int failures = 0;
        for (const TableDef &table : tables::all()) {
            while (!m_stop) {
                qint64 done = 0;
                try {
                    db->beginBatch();
                    done = search::indexPending(db->handle(), table.name, search::kCatchUpRows);
                    db->commitBatch();
                    failures = 0;
                } catch (const AppError &) {
                    db->rollbackBatch();
                    if (++failures >= kAttempts || !pause(kRetryPauseMs))
                        break;
                    continue;
                }
                if (done == 0)
                    break;
            }
            if (m_stop || failures >= kAttempts)
                break;
        }
    } catch (const AppError &) {
        // A file that cannot be opened here cannot be searched either; the window says so where it matters.
    }
    m_running = false;
}
