#pragma once

#include "core/async/async_mutex.h"
#include "core/storage/key_value_store.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace quenmar {

// A remembered launch: the command as started (empty: a plain shell) and the working directory
// as typed (empty: the home directory).
struct Launch
{
    QString cmd;
    QString cwd;
    bool operator==(const Launch &) const = default;
};

// The four most recent distinct launches per machine, newest first, under "launch:recent" as a
// JSON object of machine id to a list of {"cmd", "cwd"}. Nothing is kept in memory: every call
// reads the stored value. Reading is lenient (entries and items of the wrong shape are skipped;
// text that is not a JSON object reads as no history) and neither call fails.
//
// recent() and remember() run one at a time in the order they were called, so a remember never
// reads a value another one is about to replace. UI thread only; the store must outlive it.
class LaunchHistory final
{
public:
    static const QString kKey; // "launch:recent"
    static constexpr int kKept = 4;

    explicit LaunchHistory(KeyValueStore &store) : m_store(store) {}

    QCoro::Task<QList<Launch>> recent(QString machineId);
    // Puts the launch first in the machine's list (dropping an equal one further down), keeps
    // four, and writes the whole value; a failed write is ignored. When the stored value could
    // not be read at all (the store failed), nothing is written, so the other machines'
    // history is not lost.
    QCoro::Task<> remember(QString machineId, QString cmd, QString cwd);

private:
    KeyValueStore &m_store;
    async::AsyncMutex m_lock;
};

} // namespace quenmar
