#pragma once

#include "core/errors/errors.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace quenmar {

// A failure of the platform's credential store (locked, missing, refused). It is never read
// as an absent value. Its text form is the message.
class StoreError final : public MessageError
{
public:
    // `locked`: the store is there but locked (the login keyring); the user can unlock it.
    enum class Kind { failed, locked };
    explicit StoreError(QString message, Kind kind = Kind::failed) : MessageError(std::move(message)), m_kind(kind) {}
    QString typeName() const override { return QStringLiteral("StoreError"); }
    QString toString() const override { return message(); }
    bool locked() const { return m_kind == Kind::locked; }

private:
    Kind m_kind;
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
// It can be switched to fail every operation, as a locked credential store would, or only
// some kinds of operation, or only those on one key; a failing operation changes nothing.
class InMemoryKeyValueStore final : public KeyValueStore
{
public:
    enum Operation { Read = 1, Write = 2, Remove = 4, DeleteAll = 8, Every = 15 };

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> deleteAll() override;

    // Every operation fails (true) or none does (false).
    void setFailing(bool failing) { setFailing(failing ? Every : 0); }
    // The operations in `operations` (a combination of Operation) fail; with `key` given only
    // those on that key do (deleteAll fails whenever DeleteAll is set).
    void setFailing(int operations, const QString &key = QString())
    {
        m_failing = operations;
        m_failingKey = key;
    }
    // How the failing operations fail: locked (the default), or failed (a store that cannot be
    // reached).
    void setFailingKind(StoreError::Kind kind) { m_failingKind = kind; }
    const QHash<QString, QString> &contents() const { return m_values; }
    // Operations tried so far, as "read:<key>", "write:<key>", "remove:<key>" or "deleteAll".
    const QStringList &log() const { return m_log; }

private:
    void check(Operation operation, const QString &key);
    QHash<QString, QString> m_values;
    QStringList m_log;
    int m_failing = 0;
    QString m_failingKey;
    StoreError::Kind m_failingKind = StoreError::Kind::locked;
};

} // namespace quenmar
