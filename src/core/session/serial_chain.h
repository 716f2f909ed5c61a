#pragma once

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace quenmar {

// Runs asynchronous jobs strictly one at a time, in the order they were posted: each job
// finishes (including its own waits) before the next begins. A job that fails loses only
// itself; its error is dropped.
class SerialChain final
{
public:
    using Job = std::function<QCoro::Task<void>()>;

    SerialChain() = default;
    SerialChain(const SerialChain &) = delete;
    SerialChain &operator=(const SerialChain &) = delete;
    ~SerialChain() { *m_alive = false; }

    void post(Job job)
    {
        m_jobs.push_back(std::move(job));
        if (!m_running)
            drain();
    }

    // No job running and none waiting.
    bool idle() const { return !m_running && m_jobs.empty(); }

    // Drops the jobs that have not started yet.
    void clear() { m_jobs.clear(); }

private:
    QCoro::Task<void> drain()
    {
        auto alive = m_alive;
        m_running = true;
        while (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            try {
                co_await job();
            } catch (...) {
                // The job's own frame is lost; the chain goes on.
            }
            if (!*alive)
                co_return;
        }
        m_running = false;
    }

    std::deque<Job> m_jobs;
    bool m_running = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quenmar
