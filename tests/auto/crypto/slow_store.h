#pragma once

// A key-value store whose every operation waits one turn of the event loop, as the real
// credential store does, so that overlapping callers really interleave. Counts writes.

#include "core/storage/key_value_store.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace quenmar::testing {

class SlowStore final : public KeyValueStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await turn();
        co_return co_await m_inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        co_await turn();
        ++m_writes;
        co_await m_inner.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        co_await turn();
        co_await m_inner.remove(key);
    }
    QCoro::Task<void> deleteAll() override
    {
        co_await turn();
        co_await m_inner.deleteAll();
    }

    InMemoryKeyValueStore &inner() { return m_inner; }
    int writes() const { return m_writes; }

private:
    static QCoro::Task<void> turn()
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }

    InMemoryKeyValueStore m_inner;
    int m_writes = 0;
};

} // namespace quenmar::testing
