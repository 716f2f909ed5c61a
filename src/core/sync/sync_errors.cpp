#include "core/sync/sync_errors.h"

namespace quenmar {

QString SyncKeyExistsException::toString() const
{
    return QStringLiteral("Exception: This account already has workspaces \u2014 unlock them with your account "
                          "password instead of setting them up again.");
}

QString WorkspaceRewrapException::toString() const
{
    return QStringLiteral("Exception: Password changed, but re-encrypting your workspace key failed. Keep your old "
                          "password to recover workspaces on other devices, or change your password again to retry.");
}

QString WorkspacesUnreadableException::toString() const
{
    return QStringLiteral("Exception: These workspaces were encrypted with a different key. Unlock with your "
                          "account password to get this device back in step.");
}

} // namespace quenmar
