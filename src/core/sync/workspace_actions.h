#pragma once

// Reading a machine's workspace document from the service, and the actions that change it.
//
// Every action of one WorkspaceActions runs alone: it waits for the machine's previous action
// to finish, then reads the blob from the service (never a cached document), applies its edit
// and uploads the whole document. So two quick edits both persist, and another device's edit
// saved in between is kept. A blob that does not open, or does not hold a document, is never
// overwritten: every action fails with its error. Two devices saving in the same instant stay
// last-writer-wins (the service keeps no version).
//
// Event-loop thread only. The service and the key reader must outlive the object; calls may
// still run when the object is destroyed and finish against them.

#include "core/sync/sync_key.h"
#include "core/sync/sync_service.h"
#include "core/sync/workspace_doc.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace quenmar {

// A machine's document as this device can read it: nullopt without a data key, the empty
// document when the machine has no blob, else the opened blob. Fails with
// WorkspacesUnreadableException when the blob does not open with the key, with
// SyncFormatError when it is damaged, and with the request's error.
QCoro::Task<std::optional<WorkspaceDoc>> loadWorkspaceDoc(SyncService &service, std::optional<QByteArray> dataKey,
                                                          QString machineId);

class WorkspaceActions final
{
public:
    WorkspaceActions(SyncService &service, DataKeyReader dataKey, QString machineId, SyncNotices notices = {});

    const QString &machineId() const;

    // The first workspace of an account without a data key: sets the key up with `keys`
    // (SyncKeyExistsException when the account has one) and saves a document holding only the
    // new workspace at position 0. Returns its id.
    QCoro::Task<QString> setup(SyncKeys &keys, QString password, QString name, QString color);

    // Each fails with WorkspaceLockedException without a data key, with the blob's error when
    // it cannot be read, and with the request's error; nothing is saved then.
    QCoro::Task<QString> create(QString name, QString color);
    QCoro::Task<> rename(QString workspaceId, QString name);
    QCoro::Task<> recolor(QString workspaceId, QString color);
    QCoro::Task<> remove(QString workspaceId);
    QCoro::Task<> move(QString workspaceId, QString targetId, Side side);
    QCoro::Task<> moveSession(QString sessionId, std::optional<QString> workspaceId);

private:
    struct State;
    using Edit = std::function<WorkspaceDoc(const WorkspaceDoc &)>;
    static QCoro::Task<> editWith(std::shared_ptr<State> s, Edit edit);
    static QCoro::Task<QString> setupWith(std::shared_ptr<State> s, SyncKeys &keys, QString password, QString name,
                                          QString color);

    std::shared_ptr<State> m_state;
};

} // namespace quenmar
