#include "core/async/serial_chain.h"

#include "core/async/spawn.h"

namespace quenmar::async {

SerialChain::~SerialChain()
{
    m_queue->alive = false;
    m_queue->jobs.clear();
}

void SerialChain::post(Job job)
{
    m_queue->jobs.push_back(std::move(job));
    if (!m_queue->running)
        spawn(drain(m_queue), ignoreError); // drain catches every job's failure itself
}

QCoro::Task<void> SerialChain::drain(std::shared_ptr<Queue> queue)
{
    queue->running = true;
    while (queue->alive && !queue->jobs.empty()) {
        Job job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
        try {
            co_await job();
        } catch (...) {
            // The job's own work is lost; the chain goes on.
        }
    }
    queue->running = false;
}

} // namespace quenmar::async
