#pragma once

// The view models of a machine's row of workspace chips: the row itself (WorkspaceTabsModel),
// the "New workspace" dialog (WorkspaceDialogModel) and the inline unlock row, which is the
// kit's unlock model (WorkspacesUnlockSheetModel). The machine view gives the row its state on
// every change (sync status, document, sessions, selection) and learns of a selection and of
// a deleted workspace through the hooks. UI thread only.

#include "core/session/session_model.h"
#include "core/state/async_value.h"
#include "ui/logic/workspace_chips.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"
#include "ui/workspace/workspace_models.h"

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::state {
class Container;
}

namespace quenmar::ui {

class WorkspaceTabsModel;

// What the chips call besides the workspace sheets' operations.
struct WorkspaceTabsOps
{
    WorkspaceOps sheets;
    std::function<QCoro::Task<>(QString id, QString color)> recolor;
    std::function<QCoro::Task<>(QString id, QString targetId, Side side)> move;
};

// What the row tells the machine view.
struct WorkspaceTabsHooks
{
    std::function<void(const QString &workspaceId)> select;
    // After a removal that succeeded: the document without the removed workspace.
    std::function<void(const WorkspaceDoc &doc)> deleted;
};

// The "New workspace" dialog: the name, the colour and, on an account without a sync key, the
// account password. `confirm` hands a result to the row and asks the sheet to close.
class WorkspaceDialogModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace chips.")
    Q_PROPERTY(bool setup READ setup CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QStringList palette READ palette CONSTANT)

public:
    using Done = std::function<void(NewWorkspace)>;
    WorkspaceDialogModel(bool setup, QString initialColor, Done done, QObject *parent = nullptr);

    bool setup() const { return m_setup; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString color() const { return m_color; }
    void setColor(const QString &color);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool canConfirm() const { return newWorkspaceCanConfirm(m_setup, m_password); }
    QString intro() const;
    QStringList palette() const { return workspacePalette(); }

    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    bool m_setup;
    QString m_name;
    QString m_color;
    QString m_password;
    Done m_done;
};

class WorkspaceTabsModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the machine's workspace services.")
    Q_PROPERTY(QString machineId READ machineId CONSTANT)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    // Waiting sessions of the whole machine, shown on "All" while it is not selected (0: none).
    Q_PROPERTY(int allCount READ allCount NOTIFY changed)
    // One row per workspace, in order, keyed by the workspace's id: workspaceName,
    // workspaceColor (as stored), sessions, waiting (counts) and chosen (the selected one).
    Q_PROPERTY(quenmar::ui::KeyedListModel *chips READ chips CONSTANT)
    // The drag under way, apart from the chips so that a drag does not rebuild them: the
    // dragged chip's id, and the chip marked as the drop target with its side ("before",
    // "after"); empty texts for none.
    Q_PROPERTY(QString draggedId READ draggedId NOTIFY dragChanged)
    Q_PROPERTY(QString markId READ markId NOTIFY dragChanged)
    Q_PROPERTY(QString markSide READ markSide NOTIFY dragChanged)
    Q_PROPERTY(bool showNew READ showNew NOTIFY changed)
    Q_PROPERTY(bool showUnlock READ showUnlock NOTIFY changed)
    Q_PROPERTY(QString unlockNote READ unlockNote NOTIFY changed)
    Q_PROPERTY(bool showUnavailable READ showUnavailable NOTIFY changed)
    Q_PROPERTY(QStringList palette READ palette CONSTANT)
    Q_PROPERTY(quenmar::ui::WorkspacesUnlockSheetModel *unlock READ unlock CONSTANT)

public:
    WorkspaceTabsModel(QString machineId, WorkspaceTabsOps ops, WorkspacesUnlockSheetModel *unlock,
                       QObject *parent = nullptr);

    void setHooks(WorkspaceTabsHooks hooks) { m_hooks = std::move(hooks); }
    void setSyncStatus(const state::AsyncValue<SyncStatus> &status);
    void setDoc(const state::AsyncValue<std::optional<WorkspaceDoc>> &doc);
    void setUnreadable(bool unreadable);
    void setSessions(const QList<SessionViewPtr> &sessions);
    void setSelected(const QString &workspaceId);

    QString machineId() const { return m_machineId; }
    bool allSelected() const { return m_selected == QLatin1String(kAllWorkspaces); }
    int allCount() const;
    KeyedListModel *chips() const { return m_chips; }
    QString draggedId() const { return m_dragged.value_or(QString()); }
    QString markId() const { return m_hint ? m_hint->first : QString(); }
    QString markSide() const;
    bool showNew() const { return plan().newChip; }
    bool showUnlock() const { return plan().unlockRow; }
    QString unlockNote() const { return plan().unlockNote; }
    bool showUnavailable() const { return plan().unavailable; }
    QStringList palette() const { return workspacePalette(); }
    WorkspacesUnlockSheetModel *unlock() const { return m_unlock; }

    // Selection, and the failed status asked for again.
    Q_INVOKABLE void select(const QString &workspaceId);
    Q_INVOKABLE void retryStatus();

    // Dragging a chip: its id while the drag runs, the side marked on the chip under it.
    // `grabX`: where the chip was grabbed, from its left edge (the drag image's hot spot).
    Q_INVOKABLE void dragStarted(const QString &workspaceId, double grabX);
    Q_INVOKABLE void dragEnded();
    // The pointer at `x` in a chip's coordinates; the dragged image's left edge lies at x minus
    // the grab point of a chip dragged from this row (the pointer itself for anything else).
    Q_INVOKABLE void hover(const QString &targetId, double x, double width);
    Q_INVOKABLE void leave(const QString &targetId);
    Q_INVOKABLE void drop(const QString &draggedId, const QString &targetId, double x, double width);

    // The dialog for a new workspace; QML owns it once handed over.
    Q_INVOKABLE quenmar::ui::WorkspaceDialogModel *newDialog();
    Q_INVOKABLE void recolor(const QString &workspaceId, const QString &color);
    Q_INVOKABLE bool canRename(const QString &text) const { return !text.trimmed().isEmpty(); }
    // After the confirmation.
    Q_INVOKABLE void rename(const QString &workspaceId, const QString &text);
    Q_INVOKABLE void remove(const QString &workspaceId);
    Q_INVOKABLE QString deleteTitle(const QString &workspaceId) const;
    // The unlock row's key opened: the status and the document are read again.
    Q_INVOKABLE void unlocked();

Q_SIGNALS:
    void changed();
    void dragChanged();
    // A failure of a workspace action, in the user's words.
    void toast(const QString &text);

private:
    ChipRowPlan plan() const;
    // The chips' rows from the state now.
    void updateChips();
    double imageLeft(const QString &draggedId, double x) const;
    QList<Workspace> ordered() const;
    // Runs a workspace action; a failure becomes a toast while the row lives.
    void act(std::function<QCoro::Task<>()> action, std::function<void()> onSuccess = {});
    void created(NewWorkspace result, bool setup);

    QString m_machineId;
    WorkspaceTabsOps m_ops;
    WorkspacesUnlockSheetModel *m_unlock;
    KeyedListModel *m_chips;
    WorkspaceTabsHooks m_hooks;
    state::AsyncValue<SyncStatus> m_status;
    state::AsyncValue<std::optional<WorkspaceDoc>> m_doc;
    bool m_unreadable = false;
    QList<SessionViewPtr> m_sessions;
    QString m_selected = QString::fromLatin1(kAllWorkspaces);
    std::optional<QString> m_dragged;
    double m_grabX = 0;
    std::optional<std::pair<QString, Side>> m_hint;
};

std::unique_ptr<WorkspaceTabsModel> makeWorkspaceTabsModel(state::Container &container, const QString &machineId);

} // namespace quenmar::ui
