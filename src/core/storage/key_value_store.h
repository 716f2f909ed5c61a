#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quenmar {

// A failure of the platform's credential store (locked, missing, refused). It is never read
// as an absent value.
class StoreError final : public std::runtime_error
{
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The application's one persistent store: text values under keys made of an area word, a
// colon and a name. Every operation is asynchronous and fails with StoreError; operations on
// one key complete in the order they were issued.
class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;

    // The stored text, or nullopt when the key is absent.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores the text, replacing any earlier value.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removes the key; removing an absent key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // Removes every key of the application.
    virtual QCoro::Task<void> deleteAll() = 0;
};

// A store in memory, for tests and for callers that must not touch the credential store.
// It can be switched to fail every operation, as a locked credential store would.
class InMemoryKeyValueStore final : public KeyValueStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> deleteAll() override;

    void setFailing(bool failing) { m_failing = failing; }
    const QHash<QString, QString> &contents() const { return m_values; }

private:
    void check() const;
    QHash<QString, QString> m_values;
    bool m_failing = false;
};

} // namespace quenmar
