#include "storage/key_value_store.h"

namespace quenmar {

void InMemoryKeyValueStore::check() const
{
    if (m_failing)
        throw StoreError(QStringLiteral("the credential store is locked"));
}

QCoro::Task<std::optional<QString>> InMemoryKeyValueStore::read(QString key)
{
    check();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<void> InMemoryKeyValueStore::write(QString key, QString value)
{
    check();
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemoryKeyValueStore::remove(QString key)
{
    check();
    m_values.remove(key);
    co_return;
}

QCoro::Task<void> InMemoryKeyValueStore::deleteAll()
{
    check();
    m_values.clear();
    co_return;
}

} // namespace quenmar
