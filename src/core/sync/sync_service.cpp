#include "core/sync/sync_service.h"

#include "core/api/api_client.h"

namespace quenmar {

QCoro::Task<std::optional<SyncKeyRecord>> ApiSyncService::syncKey()
{
    return m_api.syncKey();
}

QCoro::Task<> ApiSyncService::putSyncKey(QString salt, QString wrappedDk, QString password)
{
    return m_api.putSyncKey(std::move(salt), std::move(wrappedDk), std::move(password));
}

QCoro::Task<std::optional<QString>> ApiSyncService::workspaceBlob(QString machineId)
{
    return m_api.workspaceBlob(std::move(machineId));
}

QCoro::Task<> ApiSyncService::putWorkspaceBlob(QString machineId, QString blob)
{
    return m_api.putWorkspaceBlob(std::move(machineId), std::move(blob));
}

QCoro::Task<std::optional<QString>> ApiSyncService::pinnedBlob()
{
    return m_api.pinnedBlob();
}

QCoro::Task<> ApiSyncService::putPinnedBlob(QString blob)
{
    return m_api.putPinnedBlob(std::move(blob));
}

} // namespace quenmar
