#pragma once

// The failures of the sync key, the workspace documents and the pins. Each text form is fixed;
// those that begin "Exception: " are shown to the user without that prefix.

#include "core/errors/errors.h"

#include <QString>

namespace quenmar {

// Setup refused: the account already has a wrapped data key (found before setup, or another
// device's key found when the one just sent was read back).
class SyncKeyExistsException final : public Error
{
public:
    QString typeName() const override { return QStringLiteral("SyncKeyExistsException"); }
    QString toString() const override;
};

// A re-wrap after a password change: the old password did not open the wrapped data key.
class WorkspaceRewrapException final : public Error
{
public:
    QString typeName() const override { return QStringLiteral("WorkspaceRewrapException"); }
    QString toString() const override;
};

// A stored blob does not open with this device's data key (sealed under another key, or for
// another machine, or altered).
class WorkspacesUnreadableException final : public Error
{
public:
    QString typeName() const override { return QStringLiteral("WorkspacesUnreadableException"); }
    QString toString() const override;
};

// A change was asked for while this device holds no data key.
class WorkspaceLockedException final : public Error
{
public:
    QString typeName() const override { return QStringLiteral("WorkspaceLockedException"); }
    QString toString() const override { return QStringLiteral("Workspaces are locked"); }
};

// Stored sync data that is damaged: a blob or key record that is not base64, or a blob that
// opens but holds no valid document (UTF-8, JSON, shape). The detail names the problem, never
// the content.
class SyncFormatError final : public Error
{
public:
    explicit SyncFormatError(QString detail) : m_detail(std::move(detail)) {}
    QString detail() const { return m_detail; }
    QString typeName() const override { return QStringLiteral("FormatException"); }
    QString toString() const override { return QStringLiteral("FormatException: ") + m_detail; }

private:
    QString m_detail;
};

} // namespace quenmar
