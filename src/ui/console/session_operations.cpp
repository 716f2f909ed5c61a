#include "ui/console/session_operations.h"

#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"
#include "core/appstate/sync_providers.h"
#include "core/async/spawn.h"
#include "core/session/terminal_session.h"
#include "core/state/container.h"
#include "ui/logic/human_error.h"
#include "ui/logic/workspace_chips.h"
#include "ui/sessions/new_session_model.h"
#include "ui/sessions/session_views.h"

namespace quenmar::ui {

namespace {

bool isFinished(const SessionView &view)
{
    return view.status() == SessionStatus::done || view.status() == SessionStatus::crashed;
}

} // namespace

SessionOperations::SessionOperations(SessionOpsServices services, QObject *parent)
    : QObject(parent), m_s(std::move(services))
{
}

QCoro::Task<std::optional<QString>> SessionOperations::startShell(QString machineId, QString workspaceId, QString cmd,
                                                                  QString cwd)
{
    QPointer<SessionOperations> self(this);
    SessionOpsServices s = m_s; // the object may go while the steps run
    const QString id = s.newId();
    try {
        co_await s.start(machineId, id, cmd, cwd);
    } catch (...) {
        if (self)
            Q_EMIT self->toast(startFailed());
        co_return std::nullopt;
    }
    if (workspaceId != QLatin1String(kAllWorkspaces)) {
        try {
            co_await s.backend->moveSession(machineId, id, workspaceId);
        } catch (...) {
            // The session runs, without a workspace.
        }
    }
    if (self)
        Q_EMIT self->started(machineId, id);
    co_return id;
}

QCoro::Task<bool> SessionOperations::closeSession(QString machineId, SessionViewPtr view, bool confirmed)
{
    if (!view)
        co_return false;
    const bool finished = isFinished(*view);
    if (!finished && !confirmed)
        co_return false;
    QPointer<SessionOperations> self(this);
    std::shared_ptr<SessionBackend> backend = m_s.backend;
    const QString id = view->id();
    bool done = true;
    try {
        // A finished session leaves this client's list; a live one is stopped by its daemon.
        if (finished)
            co_await backend->dismiss(machineId, id);
        else
            co_await backend->stop(machineId, id);
    } catch (...) {
        done = false;
        if (self)
            Q_EMIT self->toast(humanError(std::current_exception()));
    }
    if (done) // a closed session's pin does not outlive it
        async::spawn(backend->forgetPin(machineId, id), async::ignoreError);
    co_return done;
}

QCoro::Task<std::optional<QString>> SessionOperations::startAgain(QString machineId, SessionViewPtr view,
                                                                  std::optional<QString> workspaceId)
{
    if (!view)
        co_return std::nullopt;
    QPointer<SessionOperations> self(this);
    std::shared_ptr<SessionBackend> backend = m_s.backend;
    const QString oldId = view->id();
    const QString name = view->name();
    const QString workspace = workspaceId.value_or(QString::fromLatin1(kAllWorkspaces));
    const std::optional<QString> newId = co_await startShell(machineId, workspace, view->cmd());
    if (!newId || !self)
        co_return newId;
    try {
        if (!name.isEmpty())
            co_await backend->rename(machineId, *newId, name);
        co_await backend->dismiss(machineId, oldId);
    } catch (...) {
        // The new session runs; the old one may stay listed.
        if (self)
            Q_EMIT self->toast(humanError(std::current_exception()));
    }
    const SessionBackend::Pins pins = backend->pins(machineId, oldId);
    if (pins.loaded && pins.usable && pins.pinned) {
        try {
            co_await backend->togglePin(machineId, *newId);
            co_await backend->forgetPin(machineId, oldId);
        } catch (...) {
            // The pin stays where it was.
        }
    }
    co_return newId;
}

bool SessionOperations::closeNeedsConfirm(const QString &machineId, const QString &sessionId) const
{
    const SessionViewPtr view = m_s.viewOf ? m_s.viewOf(machineId, sessionId) : nullptr;
    return view && !isFinished(*view);
}

QString SessionOperations::closeTitle(const QString &machineId, const QString &sessionId) const
{
    const SessionViewPtr view = m_s.viewOf ? m_s.viewOf(machineId, sessionId) : nullptr;
    return QStringLiteral("Close ") + (view ? view->displayName() : sessionId) + u'?';
}

void SessionOperations::close(const QString &machineId, const QString &sessionId, bool confirmed)
{
    const SessionViewPtr view = m_s.viewOf ? m_s.viewOf(machineId, sessionId) : nullptr;
    async::spawn(closeSession(machineId, view, confirmed), async::ignoreError);
}

void SessionOperations::restart(const QString &machineId, const QString &sessionId, const QString &workspaceId)
{
    const SessionViewPtr view = m_s.viewOf ? m_s.viewOf(machineId, sessionId) : nullptr;
    if (!view || !isFinished(*view))
        return;
    async::spawn(
        startAgain(machineId, view, workspaceId.isEmpty() ? std::nullopt : std::optional<QString>(workspaceId)),
        async::ignoreError);
}

void SessionOperations::newShell(const QString &machineId, const QString &workspaceId)
{
    async::spawn(startShell(machineId, workspaceId.isEmpty() ? QString::fromLatin1(kAllWorkspaces) : workspaceId),
                 async::ignoreError);
}

NewSessionSheetModel *SessionOperations::newSessionSheet(const QString &machineId)
{
    const QList<Machine> machines = m_s.machines ? m_s.machines() : QList<Machine>();
    if (machines.isEmpty() || !m_s.newSessionSheet) {
        Q_EMIT toast(noMachine());
        return nullptr;
    }
    QPointer<SessionOperations> self(this);
    // The sheet closes first, whoever opened it; the session opens once it has started.
    auto sheet = std::make_shared<QPointer<NewSessionSheetModel>>();
    auto start = [self, sheet](QString machine, QString command, QString directory) {
        if (*sheet)
            (*sheet)->requestClose();
        if (!self)
            return;
        Q_EMIT self->newSessionStarting();
        auto flow = [](QPointer<SessionOperations> self, QString machine, QString command,
                       QString directory) -> QCoro::Task<> {
            if (!self)
                co_return;
            // A session started here goes into no workspace.
            const auto id = co_await self->startShell(machine, QString::fromLatin1(kAllWorkspaces), command, directory);
            if (id && self)
                Q_EMIT self->openSession(machine, *id);
        };
        async::spawn(flow(self, std::move(machine), std::move(command), std::move(directory)), async::ignoreError);
    };
    NewSessionSheetModel *model =
        m_s.newSessionSheet(machines, machineId.isEmpty() ? std::nullopt : std::optional<QString>(machineId), start);
    *sheet = model;
    return model;
}

std::unique_ptr<SessionOperations> makeSessionOperations(state::Container &container)
{
    using namespace appstate;
    state::Container *c = &container;
    SessionOpsServices s;
    s.backend = std::make_shared<ContainerSessionBackend>(container);
    s.start = [c](QString machineId, QString id, QString cmd, QString cwd) -> QCoro::Task<> {
        const auto engine = co_await c->read(terminalSessionProvider(machineId).future());
        co_await engine->start(std::move(id), std::move(cmd), std::move(cwd));
    };
    s.newId = [] { return TerminalSession::newSessionId(); };
    s.viewOf = [c](const QString &machineId, const QString &sessionId) -> SessionViewPtr {
        const FleetState fleet = c->read(fleetProvider);
        const auto it = fleet.sessions.constFind(machineId);
        return it == fleet.sessions.constEnd() ? nullptr : it->value(sessionId);
    };
    s.machines = [c]() {
        const FleetState fleet = c->read(fleetProvider);
        QList<Machine> out;
        for (const Machine &m : fleet.machineList()) {
            if (fleet.conn.value(m.id, MachineConn::offline) == MachineConn::connected)
                out.append(m);
        }
        return out;
    };
    s.newSessionSheet = [c](QList<Machine> machines, std::optional<QString> machineId,
                            std::function<void(QString, QString, QString)> start) {
        return makeNewSessionSheet(*c, std::move(machines), std::move(machineId), std::move(start)).release();
    };
    return std::make_unique<SessionOperations>(std::move(s));
}

} // namespace quenmar::ui
