#include "ui/machine/machine_screen_model.h"
#include "core/async/spawn.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"
#include "core/appstate/sync_providers.h"
#include "ui/logic/remote_name.h"
#include "ui/sessions/session_views.h"

#include <QRandomGenerator>

namespace quenmar::ui {

namespace {

int waitingIn(const QList<SessionViewPtr> &views)
{
    return int(std::count_if(views.begin(), views.end(),
                             [](const SessionViewPtr &v) { return v->status() == SessionStatus::waiting; }));
}

// A tab without a count, a colour or a selection.
MachineTab plainTab(MachineTab::Kind kind, const QString &label)
{
    MachineTab tab;
    tab.kind = kind;
    tab.label = label;
    return tab;
}

} // namespace

MachineScreenView machineScreenView(const QString &machineId, const FleetState &fleet,
                                    const state::AsyncValue<SyncStatus> &sync, bool unreadable,
                                    const QString &chosenTab)
{
    MachineScreenView v;
    v.machine.id = machineId;
    v.machine.label = machineId;
    for (const Machine &m : fleet.machineList()) {
        if (m.id == machineId)
            v.machine = m;
    }
    v.conn = fleet.conn.value(machineId, MachineConn::connecting);
    const std::optional<WorkspaceDoc> doc = fleet.workspaces.value(machineId);
    if (fleet.sessions.contains(machineId))
        v.all = orderForMachine(fleet.sessions.value(machineId).views());

    bool chosenExists = false;
    if (doc) {
        for (const Workspace &w : doc->workspaces)
            chosenExists = chosenExists || w.id == chosenTab;
    }
    v.openTab = (chosenTab == QLatin1String(kAllWorkspaces) || !doc || chosenExists)
        ? chosenTab
        : QString::fromLatin1(kAllWorkspaces);
    for (const SessionViewPtr &s : v.all) {
        const bool inTab =
            v.openTab == QLatin1String(kAllWorkspaces) || (doc && doc->members.value(s->id()) == v.openTab);
        if (!inTab)
            continue;
        v.shown.append(s);
        if (v.conn == MachineConn::connected && s->status() == SessionStatus::waiting)
            v.waiting.append(s);
        else if (s->status() != SessionStatus::waiting)
            v.rows.append(s);
    }
    v.red = !v.waiting.isEmpty();
    if (v.shown.isEmpty()) {
        if (!v.all.isEmpty()) {
            v.emptyTitle = QStringLiteral("Nothing in this workspace.");
            v.emptyLine = QStringLiteral("Move a session into it from its long-press menu, or start one while this "
                                         "workspace is open.");
        } else {
            v.emptyTitle = QStringLiteral("Nothing is running here.");
            v.emptyLine = QStringLiteral("Start a session and it shows up in this list.");
        }
    }

    v.tabs.append({MachineTab::Kind::all, QString::fromLatin1(kAllWorkspaces), QStringLiteral("All"), int(v.all.size()),
                   QString(), v.openTab == QLatin1String(kAllWorkspaces), waitingIn(v.all)});
    const bool locked = sync.value() == SyncStatus::locked && !sync.hasError();
    if (locked || unreadable) {
        v.tabs.append(
            plainTab(MachineTab::Kind::unlock,
                     unreadable ? QStringLiteral("Workspaces need unlocking") : QStringLiteral("Unlock workspaces")));
    } else if (!sync.isData()) {
        v.tabs.append(plainTab(MachineTab::Kind::unavailable, QStringLiteral("Workspaces unavailable")));
    } else {
        if (doc) {
            for (const Workspace &w : doc->workspaces) {
                QList<SessionViewPtr> members;
                for (const SessionViewPtr &s : v.all) {
                    if (doc->members.value(s->id()) == w.id)
                        members.append(s);
                }
                v.tabs.append({MachineTab::Kind::workspace, w.id, shownName(w.name), int(members.size()), w.color,
                               v.openTab == w.id, waitingIn(members)});
            }
        }
        v.tabs.append(plainTab(MachineTab::Kind::create, QStringLiteral("New workspace")));
    }
    return v;
}

QString offlineSentence(const std::optional<int64_t> &lastSeenMs, int64_t nowMs)
{
    return QStringLiteral("Last seen ") + qzAgo(lastSeenMs, nowMs)
        + QStringLiteral(" ago. Its sessions keep running on the box; they show up here when it reconnects.");
}

MachineScreenModel::MachineScreenModel(QString machineId, MachineScreenOps ops, QObject *parent)
    : ViewModel(parent), m_machineId(std::move(machineId)), m_ops(std::move(ops)),
      m_tabs(new KeyedListModel({QByteArrayLiteral("kind"), QByteArrayLiteral("tabId"), QByteArrayLiteral("label"),
                                 QByteArrayLiteral("count"), QByteArrayLiteral("tabColor"), QByteArrayLiteral("chosen"),
                                 QByteArrayLiteral("waiting")},
                                this)),
      m_rows(new KeyedListModel({QByteArrayLiteral("row")}, this))
{
    rebuild();
}

void MachineScreenModel::setFleet(const FleetState &fleet)
{
    m_fleet = fleet;
    rebuild();
}

void MachineScreenModel::setSyncStatus(const state::AsyncValue<SyncStatus> &sync)
{
    m_sync = sync;
    rebuild();
}

void MachineScreenModel::setUnreadable(bool unreadable)
{
    m_unreadable = unreadable;
    rebuild();
}

void MachineScreenModel::setParts(MachineScreenParts parts)
{
    m_parts = parts;
    for (QObject *part :
         std::initializer_list<QObject *>{parts.sessions, parts.askField, parts.vitals, parts.actions}) {
        if (part)
            part->setParent(this);
    }
    if (m_parts.askField) {
        connect(m_parts.askField, &AskFieldModel::openSession, this,
                [this](const QString &machine, const QString &session) {
                    if (m_ops.go)
                        m_ops.go(QStringLiteral("/terminal/") + machine + QLatin1Char('/') + session);
                });
    }
    Q_EMIT partsChanged();
    rebuild();
}

void MachineScreenModel::rebuild()
{
    m_view = machineScreenView(m_machineId, m_fleet, m_sync, m_unreadable, m_chosen);
    static const char *kinds[] = {"all", "unlock", "unavailable", "workspace", "create"};
    QList<KeyedListModel::Row> tabs;
    tabs.reserve(m_view.tabs.size());
    for (const MachineTab &t : std::as_const(m_view.tabs)) {
        const QString kind = QString::fromLatin1(kinds[int(t.kind)]);
        tabs.append({kind + QLatin1Char(':') + t.id, {kind, t.id, t.label, t.count, t.color, t.selected, t.waiting}});
    }
    m_tabs->setRows(std::move(tabs));
    QList<KeyedListModel::Row> rows;
    rows.reserve(m_view.rows.size());
    for (const SessionViewPtr &s : std::as_const(m_view.rows))
        rows.append({s->id(), {QVariant::fromValue(rowOf(s))}});
    m_rows->setRows(std::move(rows));
    if (m_parts.askField) {
        const std::optional<WorkspaceDoc> doc = m_fleet.workspaces.value(m_machineId);
        QList<FleetRow> waiting;
        for (const SessionViewPtr &s : m_view.waiting)
            waiting.append(
                {m_machineId, m_view.machine.displayName(), s, doc ? doc->workspaceOf(s->id()) : std::nullopt});
        m_parts.askField->setRows(waiting);
    }
    Q_EMIT changed();
}

SessionRowData MachineScreenModel::rowOf(const SessionViewPtr &view) const
{
    const std::optional<WorkspaceDoc> doc = m_fleet.workspaces.value(m_machineId);
    return SessionRowData::of(m_machineId, view, QString(), doc ? doc->workspaceOf(view->id()) : std::nullopt,
                              doc ? doc->workspaces : QList<Workspace>{});
}

QVariant MachineScreenModel::row(const QString &sessionId) const
{
    for (const SessionViewPtr &s : m_view.all) {
        if (s->id() == sessionId)
            return QVariant::fromValue(rowOf(s));
    }
    return {};
}

NewSessionSheetModel *MachineScreenModel::newSessionSheet()
{
    if (!connected() || !m_ops.newSessionSheet)
        return nullptr;
    auto sheet = std::make_shared<QPointer<NewSessionSheetModel>>();
    QPointer<MachineScreenModel> self(this);
    std::unique_ptr<NewSessionSheetModel> made =
        m_ops.newSessionSheet([self, sheet](QString, QString cmd, QString cwd) {
            if (*sheet)
                (*sheet)->requestClose();
            if (self)
                self->startSession(cmd, cwd);
        });
    *sheet = made.get();
    return made.release();
}

void MachineScreenModel::openFiles()
{
    if (connected() && m_ops.go)
        m_ops.go(QStringLiteral("/files/") + m_machineId);
}

WorkspacesUnlockSheetModel *MachineScreenModel::unlockSheet() const
{
    return m_ops.workspaces.unlockSheet ? m_ops.workspaces.unlockSheet() : nullptr;
}

WorkspaceCreateModel *MachineScreenModel::createWorkspaceSheet() const
{
    return m_ops.workspaces.createSheet ? m_ops.workspaces.createSheet() : nullptr;
}

WorkspacesListModel *MachineScreenModel::workspacesSheet() const
{
    return m_ops.workspacesSheet ? m_ops.workspacesSheet().release() : nullptr;
}

void MachineScreenModel::unlockClosed(const QVariant &result)
{
    if (!(result.typeId() == QMetaType::Bool && result.toBool()))
        return;
    if (m_ops.workspaces.reloadStatus)
        m_ops.workspaces.reloadStatus();
    if (m_ops.workspaces.reloadDoc)
        m_ops.workspaces.reloadDoc();
}

QString MachineScreenModel::title() const
{
    return shownName(m_view.machine.displayName());
}

QString MachineScreenModel::body() const
{
    switch (m_view.conn) {
    case MachineConn::offline:
        return QStringLiteral("offline");
    case MachineConn::enrollNeeded:
        return QStringLiteral("enrollNeeded");
    case MachineConn::error:
        return QStringLiteral("error");
    case MachineConn::connecting:
        return QStringLiteral("connecting");
    case MachineConn::connected:
        return QStringLiteral("connected");
    }
    return {};
}

QStringList MachineScreenModel::rowIds() const
{
    QStringList out;
    for (const SessionViewPtr &s : m_view.rows)
        out << s->id();
    return out;
}

QStringList MachineScreenModel::waitingIds() const
{
    QStringList out;
    for (const SessionViewPtr &s : m_view.waiting)
        out << s->id();
    return out;
}

QString MachineScreenModel::offlineLine() const
{
    return offlineSentence(m_view.machine.lastSeen, m_ops.nowMs ? m_ops.nowMs() : 0);
}

void MachineScreenModel::selectTab(const QString &workspaceId)
{
    m_chosen = workspaceId;
    rebuild();
}

void MachineScreenModel::retry()
{
    if (m_ops.retry)
        m_ops.retry();
}

void MachineScreenModel::reloadSyncStatus()
{
    if (m_ops.reloadSyncStatus)
        m_ops.reloadSyncStatus();
}

QString MachineScreenModel::offlineStartMessage() const
{
    return QStringLiteral("This machine has to be online to start a session.");
}

void MachineScreenModel::startSession(const QString &cmd, const QString &cwd)
{
    async::spawn(startFlow(QPointer<MachineScreenModel>(this), m_ops, m_machineId, m_view.openTab, cmd, cwd),
                 async::ignoreError);
}

QCoro::Task<> MachineScreenModel::startFlow(QPointer<MachineScreenModel> self, MachineScreenOps ops, QString machineId,
                                            QString openTab, QString cmd, QString cwd)
{
    const QString sessionId = ops.newSessionId();
    try {
        co_await ops.start(sessionId, cmd, cwd);
    } catch (...) {
        if (self)
            Q_EMIT self->toast(QStringLiteral("Could not start the session — check the machine and try again."));
        co_return;
    }
    if (openTab != QLatin1String(kAllWorkspaces) && ops.moveSession) {
        try {
            co_await ops.moveSession(sessionId, openTab);
        } catch (...) {
            // The session still opens, outside the workspace.
        }
    }
    if (self && ops.go)
        ops.go(QStringLiteral("/terminal/") + machineId + QLatin1Char('/') + sessionId);
}

std::unique_ptr<MachineScreenModel> makeMachineScreenModel(state::Container &container, const QString &machineId,
                                                           std::function<void(QString)> go)
{
    using namespace appstate;
    state::Container *c = &container;
    MachineScreenOps ops;
    ops.start = [c, machineId](QString sessionId, QString cmd, QString cwd) -> QCoro::Task<> {
        const EnginePtr engine = co_await c->read(terminalSessionProvider(machineId).future());
        co_await engine->start(sessionId, cmd, cwd);
    };
    auto actions = container.read(workspaceActionsProvider(machineId));
    ops.moveSession = [actions](QString sessionId, QString workspaceId) {
        return actions->moveSession(std::move(sessionId), std::optional<QString>(std::move(workspaceId)));
    };
    ops.newSessionId = [] { return TerminalSession::newSessionId(); };
    ops.go = std::move(go);
    ops.retry = [c, machineId] { c->invalidate(sessionsProvider(machineId)); };
    ops.reloadSyncStatus = [c] { c->invalidate(syncStatusProvider); };
    Clock *clock = container.read(clockProvider);
    ops.nowMs = [clock] { return clock->nowMs(); };
    ops.newSessionSheet = [c, machineId](NewSessionSheetModel::Start start) {
        Machine machine{machineId, machineId, std::nullopt, std::nullopt};
        const FleetState fleet = c->read(fleetProvider);
        for (const Machine &m : fleet.machineList()) {
            if (m.id == machineId)
                machine = m;
        }
        return makeNewSessionSheet(*c, {machine}, machineId, std::move(start));
    };
    ops.workspaces = makeWorkspaceOps(container, machineId);
    ops.workspacesSheet = [c, machineId] { return makeWorkspacesListModel(*c, machineId); };
    auto model = std::make_unique<MachineScreenModel>(machineId, std::move(ops));
    MachineScreenModel *m = model.get();
    model->watch(container, fleetProvider, [m](const FleetState &f) { m->setFleet(f); });
    model->watch(container, syncStatusProvider, [m](const state::AsyncValue<SyncStatus> &s) { m->setSyncStatus(s); });
    model->watch(container, workspacesUnreadableProvider(machineId), [m](bool u) { m->setUnreadable(u); });

    MachineScreenParts parts;
    parts.sessions = makeSessionsViewModel(container).release();
    auto asks = std::make_shared<AskStore>(*clock, container.read(sessionInputQueueProvider));
    parts.askField = new AskFieldModel(std::move(asks), false);
    parts.vitals = makeVitalsStrip(container, m->view().machine).release();
    parts.actions = makeMachineActionsModel(container).release();
    model->setParts(parts);
    return model;
}

} // namespace quenmar::ui
