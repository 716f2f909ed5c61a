#include "core/sync/workspace_actions.h"

#include "core/async/async_mutex.h"
#include "core/sync/sync_errors.h"

#include <utility>

namespace quenmar {

QCoro::Task<std::optional<WorkspaceDoc>> loadWorkspaceDoc(SyncService &service, std::optional<QByteArray> dataKey,
                                                          QString machineId)
{
    if (!dataKey)
        co_return std::nullopt;
    const std::optional<QString> blob = co_await service.workspaceBlob(machineId);
    if (!blob)
        co_return WorkspaceDoc{};
    auto doc = decryptWorkspaceBlob(*dataKey, machineId, *blob);
    if (!doc)
        throw WorkspacesUnreadableException();
    co_return doc;
}

struct WorkspaceActions::State
{
    SyncService &service;
    DataKeyReader dataKey;
    QString machineId;
    SyncNotices notices;
    async::AsyncMutex lock{};

    void saved() const
    {
        if (notices.workspaceDocChanged)
            notices.workspaceDocChanged(machineId);
    }
};

WorkspaceActions::WorkspaceActions(SyncService &service, DataKeyReader dataKey, QString machineId, SyncNotices notices)
    : m_state(std::make_shared<State>(State{service, std::move(dataKey), std::move(machineId), std::move(notices)}))
{
}

const QString &WorkspaceActions::machineId() const
{
    return m_state->machineId;
}

QCoro::Task<> WorkspaceActions::editWith(std::shared_ptr<State> s, Edit edit)
{
    const auto held = co_await s->lock.lock();
    const std::optional<QByteArray> dataKey = co_await s->dataKey();
    if (!dataKey)
        throw WorkspaceLockedException();
    const std::optional<WorkspaceDoc> current = co_await loadWorkspaceDoc(s->service, dataKey, s->machineId);
    const WorkspaceDoc next = edit(*current);
    co_await s->service.putWorkspaceBlob(s->machineId, encryptWorkspaceBlob(*dataKey, s->machineId, next));
    s->saved();
}

QCoro::Task<QString> WorkspaceActions::setupWith(std::shared_ptr<State> s, SyncKeys &keys, QString password,
                                                 QString name, QString color)
{
    const QByteArray dataKey = co_await keys.setUp(std::move(password));
    const auto held = co_await s->lock.lock();
    const QString id = newWorkspaceId();
    const WorkspaceDoc doc = addWorkspaceDoc(WorkspaceDoc{}, name, color, id);
    co_await s->service.putWorkspaceBlob(s->machineId, encryptWorkspaceBlob(dataKey, s->machineId, doc));
    s->saved();
    co_return id;
}

QCoro::Task<QString> WorkspaceActions::setup(SyncKeys &keys, QString password, QString name, QString color)
{
    return setupWith(m_state, keys, std::move(password), std::move(name), std::move(color));
}

QCoro::Task<QString> WorkspaceActions::create(QString name, QString color)
{
    const QString id = newWorkspaceId();
    // A named function object: GCC 12 destroys a temporary one passed into a coroutine from a
    // co_await expression twice.
    Edit add = [=](const WorkspaceDoc &doc) { return addWorkspaceDoc(doc, name, color, id); };
    co_await editWith(m_state, std::move(add));
    co_return id;
}

QCoro::Task<> WorkspaceActions::rename(QString workspaceId, QString name)
{
    return editWith(m_state, [=](const WorkspaceDoc &doc) { return renameWorkspaceDoc(doc, workspaceId, name); });
}

QCoro::Task<> WorkspaceActions::recolor(QString workspaceId, QString color)
{
    return editWith(m_state, [=](const WorkspaceDoc &doc) { return recolorWorkspaceDoc(doc, workspaceId, color); });
}

QCoro::Task<> WorkspaceActions::remove(QString workspaceId)
{
    return editWith(m_state, [=](const WorkspaceDoc &doc) { return removeWorkspaceDoc(doc, workspaceId); });
}

QCoro::Task<> WorkspaceActions::move(QString workspaceId, QString targetId, Side side)
{
    return editWith(m_state,
                    [=](const WorkspaceDoc &doc) { return moveWorkspaceDoc(doc, workspaceId, targetId, side); });
}

QCoro::Task<> WorkspaceActions::moveSession(QString sessionId, std::optional<QString> workspaceId)
{
    return editWith(m_state, [=](const WorkspaceDoc &doc) { return setWorkspaceMember(doc, sessionId, workspaceId); });
}

} // namespace quenmar
