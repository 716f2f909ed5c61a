#pragma once

// Runs asynchronous jobs strictly one at a time, in the order they were posted: each job
// finishes, its own waits included, before the next one starts.
//
// Threading: one thread (the application's event loop). `post()` starts the first job at once
// when the chain is idle, inside the call; later jobs start when the one before them ends.
//
// Lifetime: the chain must outlive the jobs it runs only as far as their own captures go; when
// it is destroyed while a job runs, that job finishes on its own and no later job starts.
// `clear()` drops the jobs that have not started.
//
// Never: runs two jobs at once, reorders them, or lets one job's failure reach the caller or
// the next job: a job that fails loses only itself, and its error is dropped.

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace quenmar::async {

class SerialChain final
{
public:
    using Job = std::function<QCoro::Task<void>()>;

    SerialChain() = default;
    SerialChain(const SerialChain &) = delete;
    SerialChain &operator=(const SerialChain &) = delete;
    ~SerialChain();

    void post(Job job);
    // No job running and none waiting.
    bool idle() const { return !m_queue->running && m_queue->jobs.empty(); }
    // Drops the jobs that have not started yet.
    void clear() { m_queue->jobs.clear(); }

private:
    struct Queue
    {
        std::deque<Job> jobs;
        bool running = false;
        bool alive = true;
    };
    static QCoro::Task<void> drain(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
};

} // namespace quenmar::async
