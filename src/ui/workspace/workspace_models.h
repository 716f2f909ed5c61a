#pragma once

// The view models of the workspace sheets of one machine: the list (WorkspacesListModel), the
// create form (WorkspaceCreateModel), the rename form (WorkspaceRenameModel); the unlock sheet is
// the kit's (WorkspacesUnlockSheetModel). Each takes what it calls as functions; the make*
// functions wire them to the application's container. UI thread only.

#include "core/state/async_value.h"
#include "core/sync/sync_key.h"
#include "core/sync/workspace_doc.h"
#include "ui/kit/fleet_parts.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QColor>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::state {
class Container;
}

namespace quenmar::ui {

class WorkspaceCreateModel;
class WorkspaceRenameModel;

// What the workspace sheets call for one machine.
struct WorkspaceOps
{
    std::function<void()> reloadStatus;
    std::function<void()> reloadDoc;
    std::function<QCoro::Task<QString>(QString password, QString name, QString color)> setup;
    std::function<QCoro::Task<QString>(QString name, QString color)> create;
    std::function<QCoro::Task<>(QString id, QString name)> rename;
    std::function<QCoro::Task<>(QString id)> remove;
    std::function<WorkspacesUnlockSheetModel *()> unlockSheet;
    // A create form that follows the sync status (the caller owns it).
    std::function<WorkspaceCreateModel *()> createSheet;
};

// workspaceColor for the views: the colour of a stored text, `fallback` when it is not one.
class QzWorkspaceColor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QColor of(const QString &text, const QColor &fallback) const;
    Q_INVOKABLE QStringList presets() const;
};

// The list of a machine's workspaces; the first case that applies: the status failed, this
// device cannot read the document, the status is locked, the list.
class WorkspacesListModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the machine's workspace services.")
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)
    // One row per workspace in the document's order, keyed by the workspace's id:
    // workspaceName (as shown) and workspaceColor (as stored).
    Q_PROPERTY(quenmar::ui::KeyedListModel *rows READ rows CONSTANT)

public:
    WorkspacesListModel(QString machineId, WorkspaceOps ops, QObject *parent = nullptr);

    void setSyncStatus(const state::AsyncValue<SyncStatus> &status);
    void setDoc(const state::AsyncValue<std::optional<WorkspaceDoc>> &doc);
    void setUnreadable(bool unreadable);

    // "failed", "unreadable", "locked" or "list".
    QString mode() const;
    QString failureLine() const;
    KeyedListModel *rows() const { return m_rows; }

    Q_INVOKABLE void retry();
    // The unlock sheet closed with `result`: on true the status (and for an unreadable
    // document the document) are fetched again.
    Q_INVOKABLE void unlockClosed(const QVariant &result);
    Q_INVOKABLE quenmar::ui::WorkspacesUnlockSheetModel *unlockSheet() const;
    Q_INVOKABLE quenmar::ui::WorkspaceCreateModel *createSheet() const;
    Q_INVOKABLE quenmar::ui::WorkspaceRenameModel *renameSheet(const QString &workspaceId) const;
    // After the confirmation; "Could not delete the workspace." while the list lives.
    Q_INVOKABLE void remove(const QString &workspaceId);

Q_SIGNALS:
    void changed();
    void toast(const QString &text);

private:
    std::optional<Workspace> workspace(const QString &id) const;
    // The rows' list from the document now.
    void updateRows();

    QString m_machineId;
    WorkspaceOps m_ops;
    KeyedListModel *m_rows;
    state::AsyncValue<SyncStatus> m_status;
    state::AsyncValue<std::optional<WorkspaceDoc>> m_doc;
    bool m_unreadable = false;
};

// The create form. While the sync status is not known it shows a spinner ("loading"), so the
// first workspace of an account without a key always asks for the password; a status that
// cannot be fetched shows its failure with "Try again".
class WorkspaceCreateModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by WorkspacesListModel or the machine screen.")
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(bool needsSetup READ needsSetup NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY changed)

public:
    WorkspaceCreateModel(WorkspaceOps ops, QObject *parent = nullptr);

    void setSyncStatus(const state::AsyncValue<SyncStatus> &status);

    // "loading", "failed" or "form".
    QString phase() const;
    bool needsSetup() const;
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString color() const { return m_color; }
    void setColor(const QString &color);

    Q_INVOKABLE void retryStatus();
    Q_INVOKABLE void save();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    WorkspaceOps m_ops;
    state::AsyncValue<SyncStatus> m_status;
    QString m_name;
    QString m_password;
    QString m_color;
};

// The rename form: an empty name does nothing; a failure is a toast and the sheet stays.
class WorkspaceRenameModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by WorkspacesListModel.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    WorkspaceRenameModel(WorkspaceOps ops, QString workspaceId, QString name, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    Q_INVOKABLE void save();

Q_SIGNALS:
    void nameChanged();
    void closeRequested();
    void toast(const QString &text);

private:
    WorkspaceOps m_ops;
    QString m_id;
    QString m_name;
};

// ---- in the application -----------------------------------------------------------------------

WorkspaceOps makeWorkspaceOps(state::Container &container, const QString &machineId);
std::unique_ptr<WorkspacesListModel> makeWorkspacesListModel(state::Container &container, const QString &machineId);
// A create form that follows the sync status itself.
std::unique_ptr<WorkspaceCreateModel> makeWorkspaceCreateModel(state::Container &container, const QString &machineId);

} // namespace quenmar::ui
