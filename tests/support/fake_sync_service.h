#pragma once

// A SyncService in memory for tests. Every call gives the event loop a turn before it answers,
// as a request would, so calls started together interleave. A test can make a kind of call
// fail, hold calls of a kind until it releases them, and run code right after a put (to play
// another device).

#include "core/errors/errors.h"
#include "core/sync/sync_service.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace quenmar::testing {

class FakeSyncService final : public QObject, public SyncService
{
    Q_OBJECT

public:
    enum class Call { syncKey, putSyncKey, workspaceBlob, putWorkspaceBlob, pinnedBlob, putPinnedBlob };

    std::optional<SyncKeyRecord> record;
    QStringList passwordsSent;
    QHash<QString, QString> workspaceBlobs; // machine id -> blob
    std::optional<QString> pinned;
    QList<Call> calls;
    QSet<Call> failing;                 // these calls fail with ApiError 500
    QSet<Call> holding;                 // these calls wait for release()
    std::function<void(Call)> afterPut; // runs right after a put was stored
    // When set, a key put with another password is refused as the service refuses it.
    std::optional<QString> accountPassword;

    int count(Call call) const { return int(calls.count(call)); }
    int held() const { return m_held; }
    void release() { Q_EMIT released(); }

    QCoro::Task<std::optional<SyncKeyRecord>> syncKey() override
    {
        co_await answer(Call::syncKey);
        // A copy: QCoro moves from a non-const lvalue that is co_returned.
        co_return std::optional<SyncKeyRecord>(record);
    }
    QCoro::Task<> putSyncKey(QString salt, QString wrappedDk, QString password) override
    {
        co_await answer(Call::putSyncKey);
        if (accountPassword && password != *accountPassword)
            throw ApiError(401, QStringLiteral("bad credentials"));
        record = SyncKeyRecord{salt, wrappedDk};
        passwordsSent.append(password);
        stored(Call::putSyncKey);
    }
    QCoro::Task<std::optional<QString>> workspaceBlob(QString machineId) override
    {
        co_await answer(Call::workspaceBlob);
        const auto it = workspaceBlobs.constFind(machineId);
        co_return it == workspaceBlobs.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> putWorkspaceBlob(QString machineId, QString blob) override
    {
        co_await answer(Call::putWorkspaceBlob);
        workspaceBlobs.insert(machineId, blob);
        stored(Call::putWorkspaceBlob);
    }
    QCoro::Task<std::optional<QString>> pinnedBlob() override
    {
        co_await answer(Call::pinnedBlob);
        co_return std::optional<QString>(pinned);
    }
    QCoro::Task<> putPinnedBlob(QString blob) override
    {
        co_await answer(Call::putPinnedBlob);
        pinned = blob;
        stored(Call::putPinnedBlob);
    }

Q_SIGNALS:
    void released();

private:
    QCoro::Task<> answer(Call call)
    {
        calls.append(call);
        if (holding.contains(call)) {
            ++m_held;
            co_await qCoro(this, &FakeSyncService::released);
            --m_held;
        } else {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        if (failing.contains(call))
            throw ApiError(500, QStringLiteral("error"));
    }
    void stored(Call call)
    {
        if (afterPut)
            afterPut(call);
    }

    int m_held = 0;
};

} // namespace quenmar::testing
