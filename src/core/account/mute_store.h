#pragma once

#include "core/async/async_mutex.h"
#include "core/storage/key_value_store.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace quenmar {

// The sessions whose "needs you" notices the user silenced, kept under "notify:muted" as a JSON
// list of joined session ids in the order they were muted. The list is per device and
// survives sign-outs.
//
// load() and set() run one at a time, in the order they were called, so a load never lands in
// the middle of a set and two sets never write over each other. isMuted() reads memory only.
// UI thread only; the store must outlive the mute store.
class MuteStore final
{
public:
    static const QString kKey; // "notify:muted"

    explicit MuteStore(KeyValueStore &store) : m_store(store) {}

    // Replaces the set in memory with the stored one. A value that is not a JSON list of texts
    // reads as empty; a failing store reaches the caller and changes nothing.
    QCoro::Task<> load();
    bool isMuted(const QString &machineId, const QString &sessionId) const;
    // Adds (muted) or removes the joined id and writes the whole list. When the write fails,
    // the set in memory goes back to what it was and the failure reaches the caller.
    QCoro::Task<> set(QString machineId, QString sessionId, bool muted);

    QStringList muted() const { return m_muted; }

private:
    KeyValueStore &m_store;
    QStringList m_muted;
    async::AsyncMutex m_lock;
};

} // namespace quenmar
