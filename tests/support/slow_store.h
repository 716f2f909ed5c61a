#pragma once

// A key-value store over an in-memory one whose chosen operations first wait on a timer (by
// default every operation, one turn of the event loop, as the real credential store does), so
// that overlapping callers really interleave, or a handler is still running when later events
// arrive. Counts writes.

#include "core/storage/key_value_store.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>

namespace quenmar::testing {

class SlowStore final : public KeyValueStore
{
public:
    enum Operation { Read = 1, Write = 2, Remove = 4, DeleteAll = 8, Every = Read | Write | Remove | DeleteAll };

    explicit SlowStore(int slow = Every, std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : m_slow(slow), m_delay(delay)
    {
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await pause(Read);
        co_return co_await m_inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        co_await pause(Write);
        ++m_writes;
        co_await m_inner.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        co_await pause(Remove);
        co_await m_inner.remove(key);
    }
    QCoro::Task<void> deleteAll() override
    {
        co_await pause(DeleteAll);
        co_await m_inner.deleteAll();
    }

    InMemoryKeyValueStore &inner() { return m_inner; }
    int writes() const { return m_writes; }

private:
    QCoro::Task<void> pause(Operation operation) const
    {
        if (!(m_slow & operation))
            co_return;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(m_delay);
        co_await timer;
    }

    InMemoryKeyValueStore m_inner;
    int m_slow;
    std::chrono::milliseconds m_delay;
    int m_writes = 0;
};

} // namespace quenmar::testing
