#pragma once

#include "core/storage/key_value_store.h"

#include <QString>

#include <memory>

namespace quenmar {

// The application's key-value store in the platform's secure credential store (QtKeychain):
// each key is one item filed under one fixed service name, the value its secret text.
//
// On Linux the items live in the Secret Service's default collection. A locked or missing
// keyring is always an error, never an absent value: before "not found" is believed, the
// Secret Service must answer, its default collection must exist and be unlocked, and no locked
// item may carry the key. Nothing is ever kept in the clear as a fallback.
//
// Operations run one at a time in the order they were issued, so a later write of a key always
// wins over an earlier one, even when the callers do not await them. Pending operations keep
// running when the store object itself is destroyed.
class SecureStore final : public KeyValueStore
{
public:
    static constexpr const char *kDefaultService = "quenmar";

    explicit SecureStore(QString service = QString::fromLatin1(kDefaultService));
    ~SecureStore() override;

    SecureStore(const SecureStore &) = delete;
    SecureStore &operator=(const SecureStore &) = delete;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // Removes every item filed under this store's service name and nothing else.
    QCoro::Task<void> deleteAll() override;

    QString service() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace quenmar
