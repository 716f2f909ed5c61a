#pragma once

// What the sync key, workspace and pin code needs of the service: the account's wrapped data
// key and the sealed blobs. ApiSyncService forwards to the application's ApiClient; tests
// substitute their own.

#include "core/api/records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quenmar {

class ApiClient;

class SyncService
{
public:
    virtual ~SyncService() = default;
    // The account's record (both fields base64), or nullopt when it has none.
    virtual QCoro::Task<std::optional<SyncKeyRecord>> syncKey() = 0;
    // Replaces the record; the service checks `password` against the account's.
    virtual QCoro::Task<> putSyncKey(QString salt, QString wrappedDk, QString password) = 0;
    virtual QCoro::Task<std::optional<QString>> workspaceBlob(QString machineId) = 0;
    virtual QCoro::Task<> putWorkspaceBlob(QString machineId, QString blob) = 0;
    virtual QCoro::Task<std::optional<QString>> pinnedBlob() = 0;
    virtual QCoro::Task<> putPinnedBlob(QString blob) = 0;
};

// The service through the application's ApiClient, which must outlive it and its calls.
class ApiSyncService final : public SyncService
{
public:
    explicit ApiSyncService(ApiClient &api) : m_api(api) {}

    QCoro::Task<std::optional<SyncKeyRecord>> syncKey() override;
    QCoro::Task<> putSyncKey(QString salt, QString wrappedDk, QString password) override;
    QCoro::Task<std::optional<QString>> workspaceBlob(QString machineId) override;
    QCoro::Task<> putWorkspaceBlob(QString machineId, QString blob) override;
    QCoro::Task<std::optional<QString>> pinnedBlob() override;
    QCoro::Task<> putPinnedBlob(QString blob) override;

private:
    ApiClient &m_api;
};

} // namespace quenmar
