#include "core/storage/key_value_store.h"

namespace quenmar {

void InMemoryKeyValueStore::check(Operation operation, const QString &key)
{
    static const char *const names[] = {"", "read", "write", "", "remove", "", "", "", "deleteAll"};
    const QString name = QString::fromLatin1(names[operation]);
    m_log << (operation == DeleteAll ? name : name + QLatin1Char(':') + key);
    const bool keyMatches = m_failingKey.isEmpty() || operation == DeleteAll || key == m_failingKey;
    if ((m_failing & operation) && keyMatches)
        throw StoreError(m_failingKind == StoreError::Kind::locked
                             ? QStringLiteral("the credential store is locked")
                             : QStringLiteral("the credential store cannot be reached"),
                         m_failingKind);
}

QCoro::Task<std::optional<QString>> InMemoryKeyValueStore::read(QString key)
{
    check(Read, key);
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<void> InMemoryKeyValueStore::write(QString key, QString value)
{
    check(Write, key);
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemoryKeyValueStore::remove(QString key)
{
    check(Remove, key);
    m_values.remove(key);
    co_return;
}

QCoro::Task<void> InMemoryKeyValueStore::deleteAll()
{
    check(DeleteAll, QString());
    m_values.clear();
    co_return;
}

} // namespace quenmar
