#pragma once

// The desktop console's page for one machine: which of its sessions are shown and in which
// order, which one is current (Single) or selected (Grid), which layout each workspace tab uses,
// and the menu's commands. The panes bind to the controller's PaneRegistry, which holds one
// terminal controller per session: Single and Grid are handed the same controller for a
// session, so switching layouts never rebuilds a terminal or attaches again.
//
// Inputs arrive as snapshots of the machine (MachineFeed); the operations that reach a daemon
// or the service are MachineViewServices. Everything runs on the UI thread; "after the frame"
// is a queued call. Every asynchronous step checks that the controller still lives before it
// touches it.
//
// Two rules keep outside timing from moving the view:
// - A session asked to be shown (by the location, a new terminal or a restart) stays current
//   until it appears or kPendingFor passes; nothing replaces it meanwhile and the shell is told
//   nothing.
// - The stored preferences are read per machine; a read that completes after the view moved to
//   another machine (or started another read) is dropped.

#include "core/api/records.h"
#include "core/async/clock.h"
#include "core/session/session_model.h"
#include "core/sync/fleet.h"
#include "core/sync/workspace_doc.h"
#include "core/termpane/pane_registry.h"
#include "ui/console/pane_items_model.h"
#include "ui/logic/console_prefs.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenmar::ui {

class MachineActionsModel;
class MachineSheetModel;

// What the view shows of its machine at one moment.
struct MachineSnapshot
{
    bool listLoaded = false;
    std::optional<Machine> machine; // the listed machine
    bool sessionsKnown = false;     // the session map has a value
    SessionMap sessions;
    bool sessionsError = false;
    bool noDaemon = false; // the error is that no daemon answered in time
    std::optional<WorkspaceDoc> doc;
    int pinnedCount = 0;
    int filesCount = 0;
};

class MachineFeed
{
public:
    virtual ~MachineFeed() = default;
    // Calls `onChange` with the machine's snapshot now and after every change, and `onRefusal`
    // with each refusal of its daemon, until the handle goes.
    virtual std::shared_ptr<void> watch(const QString &machineId, std::function<void(const MachineSnapshot &)> onChange,
                                        std::function<void(const QString &)> onRefusal) = 0;
};

struct MachineViewServices
{
    // A new shell in the workspace (empty: none); its session id, or nothing.
    std::function<QCoro::Task<std::optional<QString>>(QString machineId, QString workspace)> startShell;
    // Confirms and ends or dismisses the session; true when it went.
    std::function<QCoro::Task<bool>(QString machineId, SessionViewPtr view)> close;
    std::function<QCoro::Task<void>(QString machineId, QString sessionId, QString name)> rename;
    // A new session in place of a finished one; its id, or nothing.
    std::function<QCoro::Task<std::optional<QString>>(QString machineId, SessionViewPtr view,
                                                      std::optional<QString> workspace)>
        startAgain;
    std::function<QCoro::Task<void>(QString machineId, QString sessionId)> dismiss;
    std::function<QCoro::Task<void>(QString machineId, QString sessionId)> forgetPin;
    // Runs after the frame; a queued call when empty.
    std::function<void(std::function<void()>)> afterFrame;
};

class MachineViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ for its machine.")
    Q_PROPERTY(QString machineId READ machineId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString linkText READ linkText NOTIFY changed)
    // "warning", "ring", "pulse", "ok"
    Q_PROPERTY(QString linkMark READ linkMark NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
    Q_PROPERTY(bool enrolNeeded READ enrolNeeded NOTIFY changed)
    Q_PROPERTY(bool unusable READ unusable NOTIFY changed)
    // The machine's connection for its actions sheet (a MachineConn) and its last-seen time
    // (milliseconds since the epoch, 0 when unknown).
    Q_PROPERTY(int conn READ connValue NOTIFY changed)
    Q_PROPERTY(double lastSeen READ lastSeenMs NOTIFY changed)
    Q_PROPERTY(int askingCount READ askingCount NOTIFY changed)
    Q_PROPERTY(bool showAsking READ grid NOTIFY changed)
    Q_PROPERTY(int pinnedCount READ pinnedCount NOTIFY changed)
    Q_PROPERTY(int filesCount READ filesCount NOTIFY changed)
    Q_PROPERTY(int sessionCount READ sessionCount NOTIFY changed)
    Q_PROPERTY(bool filesOpen READ filesOpen NOTIFY changed)
    Q_PROPERTY(QString workspace READ workspace NOTIFY changed)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY changed)
    Q_PROPERTY(bool grid READ grid NOTIFY changed)
    Q_PROPERTY(int cols READ cols NOTIFY changed)
    Q_PROPERTY(QString current READ currentText NOTIFY changed)
    Q_PROPERTY(QString selected READ selectedText NOTIFY changed)
    // The active pane's key in Grid ("<machine>/<session>"), empty when none.
    Q_PROPERTY(QString activeKey READ activeKey NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(quenmar::ui::PaneItemsModel *items READ items CONSTANT)
    Q_PROPERTY(quenmar::termpane::PaneRegistry *registry READ registry CONSTANT)

public:
    static constexpr std::chrono::milliseconds kPendingFor{8000};

    MachineViewState(Clock &clock, MachineFeed &feed, ConsolePrefs &prefs, MachineViewServices services,
                     std::shared_ptr<termpane::PaneRegistry> registry, QObject *parent = nullptr);
    ~MachineViewState() override;

    // The shell's inputs. The first call inserts the view; later ones follow the shell's
    // rebuilds (the same machine shows the named session; another machine starts over).
    void setInputs(const QString &machineId, const std::optional<QString> &sessionId, bool files);

    QString machineId() const { return m_machineId; }
    QString title() const;
    QString linkText() const;
    QString linkMark() const;
    bool offline() const { return m_offline; }
    bool reconnecting() const { return !m_snap.sessionsKnown; }
    bool enrolNeeded() const { return !m_offline && m_snap.noDaemon; }
    bool unusable() const { return reconnecting() || m_offline; }
    MachineConn conn() const;
    int connValue() const { return int(conn()); }
    double lastSeenMs() const
    {
        return m_snap.machine && m_snap.machine->lastSeen ? double(*m_snap.machine->lastSeen) : 0.0;
    }
    int askingCount() const;
    int pinnedCount() const { return m_snap.pinnedCount; }
    int filesCount() const { return m_snap.filesCount; }
    int sessionCount() const { return int(m_all.size()); }
    bool filesOpen() const { return m_filesOpen; }
    QString workspace() const { return m_workspace; }
    QString workspaceName() const;
    Layout layout() const { return layoutFor(m_layouts, m_workspace, m_seed); }
    bool grid() const { return layout().view == PaneView::grid; }
    int cols() const { return layout().cols; }
    std::optional<QString> current() const { return m_current; }
    std::optional<QString> selected() const { return m_selected; }
    QString currentText() const { return m_current.value_or(QString()); }
    QString selectedText() const { return m_selected.value_or(QString()); }
    QString activeKey() const;
    QString emptyTitle() const;
    QString emptyText() const;
    PaneItemsModel *items() { return &m_items; }
    termpane::PaneRegistry *registry() const { return m_registry.get(); }
    const Layout &seed() const { return m_seed; }
    const LayoutMap &layouts() const { return m_layouts; }
    const QStringList &paneOrder() const { return m_paneOrder; }
    QStringList visibleIds() const;
    // The sessions as the last build left them: shown (in the shown layout's order) and all.
    const QList<SessionViewPtr> &visibleViews() const { return m_visible; }
    const QList<SessionViewPtr> &allViews() const { return m_all; }
    const std::optional<WorkspaceDoc> &doc() const { return m_snap.doc; }
    QStringList allIds() const;

    // Commands of the menu.
    Q_INVOKABLE void newTerminal();
    Q_INVOKABLE void closeActive();
    Q_INVOKABLE void clearFinished();
    Q_INVOKABLE void nextAttention();
    Q_INVOKABLE void step(int delta);
    Q_INVOKABLE void selectNth(int n);
    Q_INVOKABLE void toggleView();
    Q_INVOKABLE void toggleFiles();
    // The session the commands act on: selected in Grid, current in Single.
    std::optional<QString> activeId() const;
    // The terminal of the active pane (selected in Grid, current in Single), or null.
    Q_INVOKABLE quenmar::termpane::TerminalPaneController *activePane() const;
    // The machine's actions sheet for one opening (the caller owns it): this view's state, the
    // machine and its session count. The view has its own "New session", so the sheet offers
    // none. Null without `actions`.
    Q_INVOKABLE quenmar::ui::MachineSheetModel *actionsSheet(quenmar::ui::MachineActionsModel *actions) const;

    // The page's controls.
    Q_INVOKABLE void chooseView(const QString &view);
    Q_INVOKABLE void chooseColumns(int cols);
    Q_INVOKABLE void selectWorkspace(const QString &id);
    // The workspace document after a workspace was deleted: layouts of gone workspaces go.
    void workspaceDeleted(const WorkspaceDoc &doc);
    Q_INVOKABLE void show(const QString &sessionId) { showSession(sessionId, true); }
    // The grid's activate action (a pane key).
    Q_INVOKABLE void activate(const QString &key);
    // A pane dropped on another: keys of this machine's panes; anything else changes nothing.
    Q_INVOKABLE void reorder(const QString &draggedKey, const QString &targetKey, bool after);
    // The session's terminal, made on first use.
    Q_INVOKABLE quenmar::termpane::TerminalPaneController *paneFor(const QString &sessionId);
    // The pane actions.
    Q_INVOKABLE void closeSession(const QString &sessionId);
    Q_INVOKABLE void renameSession(const QString &sessionId, const QString &name);
    Q_INVOKABLE void startAgainSession(const QString &sessionId);
    // A command asks to close a pane: the view answers `closeAsked`, with its confirmation
    // before a running session ends.
    void askToClose(const QString &sessionId);

Q_SIGNALS:
    void changed();
    // The session shown in Single changed (the shell writes it into the location).
    void sessionChanged(const QString &sessionId);
    void toast(const QString &text);
    void closeAsked(const QString &sessionId);

private:
    void follow();
    QCoro::Task<void> loadPrefs();
    void setSnapshot(const MachineSnapshot &snap);
    void rebuild();
    void showSession(const QString &id, bool tell);
    void setPending(const QString &id);
    void chooseLayout(const std::function<Layout(const Layout &)> &update);
    SessionViewPtr findInAll(const QString &id) const;
    void afterFrame(std::function<void()> run);
    QCoro::Task<void> runNewTerminal();
    QCoro::Task<void> runClose(SessionViewPtr view);
    QCoro::Task<void> runStartAgain(SessionViewPtr view);
    QCoro::Task<void> runClearFinished(QList<SessionViewPtr> visible);

    Clock &m_clock;
    MachineFeed &m_feed;
    ConsolePrefs &m_prefs;
    MachineViewServices m_services;
    std::shared_ptr<termpane::PaneRegistry> m_registry;
    PaneItemsModel m_items;

    QString m_machineId;
    bool m_inserted = false;
    QString m_workspace = QString::fromLatin1(kAllWorkspaces);
    std::optional<QString> m_current;
    std::optional<QString> m_selected;
    bool m_filesOpen = false;
    Layout m_seed;
    LayoutMap m_layouts;
    QStringList m_paneOrder;
    QList<SessionViewPtr> m_visible;
    QList<SessionViewPtr> m_all;
    QSet<QString> m_paneKeys;
    MachineSnapshot m_snap;
    bool m_offline = false;
    quint64 m_prefsGeneration = 0;
    // Whether the machine's stored layouts and pane order have been read. Until then the user's
    // changes (a layout chosen, panes reordered) show at once and wait here, to be made again
    // on what was read and only then stored: a read that answers late neither undoes them nor
    // has them stored over the machine's other layouts.
    bool m_prefsLoaded = false;
    std::vector<std::function<void()>> m_changesBeforePrefs;
    std::optional<QString> m_pending;
    TimerHandle m_pendingTimer;
    std::shared_ptr<void> m_watch;
};

} // namespace quenmar::ui
