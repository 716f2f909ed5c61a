#pragma once

// What the workspace unlock row and its sheet need of the application state: the unlock
// function and the reload that follows a successful unlock. The application implements it
// over its data-key, sync-status and workspace-document providers; tests pass a fake.
//
// Lifetime: views hold it through a shared pointer, and an unlock may still run after the
// view that started it is gone, so an implementation must not depend on any view.

#include <QCoro/QCoroTask>
#include <QString>

namespace quenmar {

class WorkspaceUnlocker
{
public:
    virtual ~WorkspaceUnlocker() = default;

    // Unwraps the account's data key with `password`, exactly as typed, and keeps it on this
    // device: true. An account that has no key yet gets one, made and wrapped under that
    // password as the first workspace's setup does. false when the password does not open the
    // key, or the service refuses it for a new one (nothing is written then). A failing
    // request throws.
    virtual QCoro::Task<bool> unlock(QString password) = 0;

    // Loads the sync status and every machine's workspace document again, now with the
    // unlocked key.
    virtual void reloadWorkspaces() = 0;
};

} // namespace quenmar
