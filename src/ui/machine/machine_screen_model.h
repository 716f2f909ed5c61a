#pragma once

// The machine screen's view model: everything the page of one machine shows, derived from the
// fleet and the sync status on every change, and the one piece of its own state, the chosen
// workspace tab. Its actions: choose a tab, try again, start a new session (then open it, after
// moving it into the open workspace when one is open), and the models of the sheets the page
// opens. The page's parts (session rows, the waiting field, the vitals strip, the machine's
// actions) are models it owns and feeds. Navigation and toasts go out only while the model
// lives. UI thread only.

#include "core/state/async_value.h"
#include "core/sync/fleet.h"
#include "core/sync/sync_key.h"
#include "ui/chat/ask_models.h"
#include "ui/logic/console_prefs.h"
#include "ui/machine/machine_logic.h"
#include "ui/machine/machine_models.h"
#include "ui/sessions/new_session_model.h"
#include "ui/sessions/session_rows.h"
#include "ui/sessions/vitals_strip_model.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"
#include "ui/workspace/workspace_models.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quenmar::state {
class Container;
}

namespace quenmar::ui {

// One tab of the strip.
struct MachineTab
{
    enum class Kind { all, unlock, unavailable, workspace, create };
    Kind kind = Kind::all;
    QString id; // the workspace id ("__all__" for All)
    QString label;
    int count = -1; // -1: no count shown
    QString color;  // the workspace's stored colour, for workspace tabs
    bool selected = false;
    int waiting = 0;
    bool operator==(const MachineTab &) const = default;
};

// What the screen shows for a fleet, a sync status and a chosen tab.
struct MachineScreenView
{
    Machine machine;
    MachineConn conn = MachineConn::connecting;
    QString openTab;
    QList<SessionViewPtr> all;     // orderForMachine
    QList<SessionViewPtr> shown;   // of the open tab
    QList<SessionViewPtr> waiting; // shown and waiting, only while connected
    QList<SessionViewPtr> rows;    // shown and not waiting
    QList<MachineTab> tabs;
    QString emptyTitle; // when nothing is shown: "Nothing in this workspace." or "Nothing is running here."
    QString emptyLine;
    bool red = false; // the header's ground
};

MachineScreenView machineScreenView(const QString &machineId, const FleetState &fleet,
                                    const state::AsyncValue<SyncStatus> &sync, bool unreadable,
                                    const QString &chosenTab);

// "Last seen <age> ago. Its sessions keep running on the box; they show up here when it
// reconnects."
QString offlineSentence(const std::optional<int64_t> &lastSeenMs, int64_t nowMs);

// What the screen calls.
struct MachineScreenOps
{
    // Awaits the machine's engine and starts the session there.
    std::function<QCoro::Task<>(QString sessionId, QString cmd, QString cwd)> start;
    std::function<QCoro::Task<>(QString sessionId, QString workspaceId)> moveSession;
    std::function<QString()> newSessionId;
    std::function<void(QString location)> go;
    std::function<void()> retry;
    std::function<void()> reloadSyncStatus;
    std::function<int64_t()> nowMs;
    // The new-session sheet offering this machine with the given start (the caller owns it).
    std::function<std::unique_ptr<NewSessionSheetModel>(NewSessionSheetModel::Start)> newSessionSheet;
    // The machine's workspace sheets: reloadStatus, reloadDoc, unlockSheet and createSheet are used.
    WorkspaceOps workspaces;
    std::function<std::unique_ptr<WorkspacesListModel>()> workspacesSheet;
};

// The models of the page's parts; any may be null, and its part is then left out.
struct MachineScreenParts
{
    SessionsViewModel *sessions = nullptr;
    AskFieldModel *askField = nullptr; // fed with the waiting sessions on every change
    VitalsStripModel *vitals = nullptr;
    MachineActionsModel *actions = nullptr;
};

class MachineScreenModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the fleet.")
    Q_PROPERTY(QString machineId READ machineId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString word READ word NOTIFY changed)
    Q_PROPERTY(QString wordColor READ wordColor NOTIFY changed)
    Q_PROPERTY(bool wordFilled READ wordFilled NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(bool red READ red NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    // One row per tab, keyed by kind and workspace id: kind ("all", "unlock", "unavailable",
    // "workspace", "create"), tabId (the workspace id, "__all__" for All), label, count (-1:
    // none shown), tabColor (the workspace's stored colour), chosen and waiting.
    Q_PROPERTY(quenmar::ui::KeyedListModel *tabs READ tabs CONSTANT)
    Q_PROPERTY(QStringList rowIds READ rowIds NOTIFY changed)
    Q_PROPERTY(QStringList waitingIds READ waitingIds NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY changed)
    Q_PROPERTY(QString offlineLine READ offlineLine NOTIFY changed)
    Q_PROPERTY(int sessionCount READ sessionCount NOTIFY changed)
    // The rows under the tabs, keyed by session id: "row", a SessionRowData.
    Q_PROPERTY(quenmar::ui::KeyedListModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(double lastSeenMs READ lastSeenMs NOTIFY changed)
    Q_PROPERTY(int conn READ conn NOTIFY changed)
    Q_PROPERTY(quenmar::ui::SessionsViewModel *sessions READ sessions NOTIFY partsChanged)
    Q_PROPERTY(quenmar::ui::AskFieldModel *askField READ askField NOTIFY partsChanged)
    Q_PROPERTY(quenmar::ui::VitalsStripModel *vitals READ vitals NOTIFY partsChanged)
    Q_PROPERTY(quenmar::ui::MachineActionsModel *actions READ actions NOTIFY partsChanged)

public:
    MachineScreenModel(QString machineId, MachineScreenOps ops, QObject *parent = nullptr);

    void setFleet(const FleetState &fleet);
    void setSyncStatus(const state::AsyncValue<SyncStatus> &sync);
    void setUnreadable(bool unreadable);
    // Takes the parts over (they become children of the model).
    void setParts(MachineScreenParts parts);

    const MachineScreenView &view() const { return m_view; }
    QString machineId() const { return m_machineId; }
    QString title() const;
    QString word() const { return connLook(m_view.conn).word; }
    QString wordColor() const { return connLook(m_view.conn).color; }
    bool wordFilled() const { return connLook(m_view.conn).filled; }
    // "offline", "enrollNeeded", "error", "connecting" or "connected".
    QString body() const;
    bool red() const { return m_view.red; }
    bool connected() const { return m_view.conn == MachineConn::connected; }
    KeyedListModel *tabs() const { return m_tabs; }
    QStringList rowIds() const;
    QStringList waitingIds() const;
    QString emptyTitle() const { return m_view.emptyTitle; }
    QString emptyLine() const { return m_view.emptyLine; }
    QString offlineLine() const;
    int sessionCount() const { return int(m_view.all.size()); }
    // The rows under the tabs, each with its workspace and the machine's workspaces to move
    // into.
    KeyedListModel *rows() const { return m_rows; }
    QString label() const { return m_view.machine.label; }
    double lastSeenMs() const { return m_view.machine.lastSeen ? double(*m_view.machine.lastSeen) : 0.0; }
    int conn() const { return int(m_view.conn); } // a QzConn value
    SessionsViewModel *sessions() const { return m_parts.sessions; }
    AskFieldModel *askField() const { return m_parts.askField; }
    VitalsStripModel *vitals() const { return m_parts.vitals; }
    MachineActionsModel *actions() const { return m_parts.actions; }

    Q_INVOKABLE void selectTab(const QString &workspaceId);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void reloadSyncStatus();
    // The disabled bar's toast.
    Q_INVOKABLE QString offlineStartMessage() const;
    // The new-session sheet's start: starts, moves into the open workspace (a failure there is
    // ignored), then opens "/terminal/<machine>/<session>"; a failure to start is a toast.
    Q_INVOKABLE void startSession(const QString &cmd, const QString &cwd);
    // The "New session" sheet's model (the caller owns it; null while not connected): its start
    // asks the sheet to close, then runs startSession.
    Q_INVOKABLE quenmar::ui::NewSessionSheetModel *newSessionSheet();
    // "Files": "/files/<machine>".
    Q_INVOKABLE void openFiles();
    // One session of the machine as a row (for its actions sheet); an invalid value when unknown.
    Q_INVOKABLE QVariant row(const QString &sessionId) const;
    // The workspace sheets (the caller owns the models; null when not offered).
    Q_INVOKABLE quenmar::ui::WorkspacesUnlockSheetModel *unlockSheet() const;
    Q_INVOKABLE quenmar::ui::WorkspaceCreateModel *createWorkspaceSheet() const;
    Q_INVOKABLE quenmar::ui::WorkspacesListModel *workspacesSheet() const;
    // The unlock sheet closed with `result`: on true the sync status and the machine's workspace
    // document are loaded afresh.
    Q_INVOKABLE void unlockClosed(const QVariant &result);

Q_SIGNALS:
    void changed();
    void partsChanged();
    void toast(const QString &text);

private:
    void rebuild();
    SessionRowData rowOf(const SessionViewPtr &view) const;
    static QCoro::Task<> startFlow(QPointer<MachineScreenModel> self, MachineScreenOps ops, QString machineId,
                                   QString openTab, QString cmd, QString cwd);

    QString m_machineId;
    MachineScreenOps m_ops;
    FleetState m_fleet;
    state::AsyncValue<SyncStatus> m_sync;
    bool m_unreadable = false;
    QString m_chosen = QString::fromLatin1(kAllWorkspaces);
    MachineScreenView m_view;
    MachineScreenParts m_parts;
    KeyedListModel *m_tabs;
    KeyedListModel *m_rows;
};

std::unique_ptr<MachineScreenModel> makeMachineScreenModel(state::Container &container, const QString &machineId,
                                                           std::function<void(QString)> go);

} // namespace quenmar::ui
