#include "ui/shell/console_factory.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/pane_sessions.h"
#include "core/appstate/session_providers.h"
#include "core/appstate/sync_providers.h"
#include "core/async/throttle.h"
#include "core/session/terminal_session.h"
#include "ui/chat/ask_models.h"
#include "ui/console/console_backend.h"
#include "ui/console/machine_view_parts.h"
#include "ui/console/session_operations.h"
#include "ui/kit/fleet_parts.h"
#include "ui/kit/qz_appearance.h"
#include "ui/machine/machine_models.h"
#include "ui/sessions/session_views.h"
#include "ui/shell/account_email.h"

#include <QPointer>
#include <QQmlEngine>

namespace quenmar::ui {

namespace {

QStringList connectedOf(const FleetState &fleet)
{
    QStringList out;
    for (const Machine &m : fleet.machineList()) {
        if (fleet.conn.value(m.id, MachineConn::connecting) == MachineConn::connected)
            out << m.id;
    }
    return out;
}

template<typename T>
T *handedToQml(std::unique_ptr<T> model)
{
    T *raw = model.release();
    QQmlEngine::setObjectOwnership(raw, QQmlEngine::JavaScriptOwnership);
    return raw;
}

// The views' starts through the session operations (their toasts included); nothing once the
// operations have gone.
QCoro::Task<std::optional<QString>> startShellWith(QPointer<SessionOperations> ops, QString machineId,
                                                   QString workspace)
{
    if (!ops)
        co_return std::nullopt;
    // The workspace is named before the await: GCC 12 destroys a temporary made by a conditional
    // inside a co_await operand twice, which corrupts the heap.
    const QString target = workspace.isEmpty() ? QString::fromLatin1(kAllWorkspaces) : workspace;
    auto started = ops->startShell(machineId, target);
    co_return co_await std::move(started);
}

QCoro::Task<std::optional<QString>> startAgainWith(QPointer<SessionOperations> ops, QString machineId,
                                                   SessionViewPtr view, std::optional<QString> workspace)
{
    if (!ops)
        co_return std::nullopt;
    co_return co_await ops->startAgain(machineId, view, workspace);
}

} // namespace

void wireNewSession(ShellViewModel::Console &console, ShellViewModel &page, SessionOperations *operations)
{
    QPointer<ShellViewModel> self(&page);
    QPointer<SessionOperations> ops(operations);
    if (ops) {
        QObject::connect(ops, &SessionOperations::openSession, &page,
                         [self](const QString &machine, const QString &session) {
                             if (self)
                                 self->openMachineAt(machine, session);
                         });
    }
    console.seams.showNewSession = [self, ops](std::optional<QString> machineId, QStringList) {
        if (!self || !ops)
            return;
        // Null after the operations' toast when no machine can take a session.
        if (NewSessionSheetModel *model = ops->newSessionSheet(machineId.value_or(QString()))) {
            QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
            Q_EMIT self->newSessionRequested(model);
        }
    };
}

void attachConsole(ShellViewModel &page, state::Container &container, Navigator &navigator,
                   channels::BinaryMessenger *messenger, QQmlEngine *engine)
{
    using namespace appstate;
    state::Container *c = &container;
    QPointer<ShellViewModel> self(&page);
    auto machinesNotifier = container.read(machinesProvider.notifier())->shared();
    auto push = container.read(pushRegistrarProvider);
    auto fontSize = container.read(termFontSizeProvider.notifier());
    auto themePref = container.read(themePrefProvider.notifier())->shared();

    ShellViewModel::Console console;
    DesktopShellSeams &seams = console.seams;
    seams.navigator = &navigator;
    seams.messenger = messenger;
    seams.store = container.read(secureStoreProvider);
    seams.fontSize = [c] { return clampFontSize(c->read(termFontSizeProvider)); };
    seams.setFontSize = [fontSize](double size) { fontSize->set(size); };
    seams.loadMachines = [machinesNotifier] { machinesNotifier->start(); };
    seams.syncPush = [push] { async::spawn(push->sync(), async::ignoreError); };
    seams.connected = [c] { return connectedOf(c->read(fleetProvider)); };
    // The views' shared controls; their session operations also serve the shell's "New
    // session" sheet, which closes on start and leads to the new session.
    ConsoleTools *tools = makeConsoleTools(container, engine).release();
    QPointer<SessionOperations> ops(tools->operations());
    wireNewSession(console, page, ops);
    seams.showAddMachine = [self] {
        if (self)
            Q_EMIT self->addMachineRequested();
    };
    seams.showJump = [self, c, &navigator](QList<DeskJumpEntry> entries) {
        if (!self)
            return;
        QList<JumpTarget> extra;
        for (const DeskJumpEntry &e : entries) {
            JumpTarget t;
            t.title = e.title;
            t.subtitle = e.subtitle;
            const DeskCommand command = e.command;
            t.action = [self, command] {
                if (self && self->controller())
                    self->controller()->run(command);
            };
            extra << t;
        }
        auto onOpen = [self](QString machine, std::optional<QString> session) {
            if (self)
                self->openMachineAt(machine, session.value_or(QString()));
        };
        Navigator *nav = &navigator;
        auto route = [nav](QString location) { nav->go(location); };
        Q_EMIT self->jumpRequested(handedToQml(makeJumpSheet(*c, extra, onOpen, route)));
    };
    seams.dark = [themePref] {
        return isDark(themePref->state(), QzAppearance::instance()->platformEdition() == QzEdition::Dark);
    };
    seams.setDark = [themePref](bool dark) {
        async::spawn(themePref->set(dark ? ThemeMode::Dark : ThemeMode::Light), async::ignoreError);
    };

    auto store = std::make_shared<AskStore>(*container.read(clockProvider), container.read(sessionInputQueueProvider));
    auto *field = new AskFieldModel(store, true);
    const auto dismisser = container.read(sessionDismisserProvider);
    console.agents = new AgentsPageModel(
        field, makeSessionsViewModel(container).release(),
        [dismisser](QString machine, QString session) { return dismisser(machine, session); },
        [machinesNotifier] { async::spawn(machinesNotifier->refresh(), async::ignoreError); });
    const Clock *clock = container.read(clockProvider);
    console.machines =
        new MachinesPageModel([clock] { return clock->nowMs(); },
                              [machinesNotifier] { async::spawn(machinesNotifier->refresh(), async::ignoreError); });
    console.makeAddMachine = [c]() -> QObject * { return makeAddMachineModel(*c).release(); };
    console.machineActions = makeMachineActionsModel(container).release();
    console.staleBanner = new QzStaleBannerModel(*container.read(clockProvider),
                                                 [machinesNotifier] { return machinesNotifier->refresh(); });
    console.unlockRow = new WorkspacesUnlockRowModel(container.read(workspaceUnlockerProvider));
    console.tools = tools;
    auto backend =
        std::make_shared<ConsoleBackend>(container, *container.read(clockProvider), appPaneServices(container, engine));
    console.keep = backend;
    console.makeMachineView = [backend, ops]() {
        MachineViewServices extra;
        if (ops) {
            extra.startShell = [ops](QString machineId, QString workspace) {
                return startShellWith(ops, std::move(machineId), std::move(workspace));
            };
            extra.startAgain = [ops](QString machineId, SessionViewPtr view, std::optional<QString> workspace) {
                return startAgainWith(ops, std::move(machineId), std::move(view), std::move(workspace));
            };
        }
        return backend->makeMachineView(std::move(extra));
    };
    console.makeMachineParts = [c](MachineViewState *view) { return makeMachineViewParts(*c, view); };
    console.makePinnedWall = [backend, ops]() {
        PinnedWallServices extra;
        if (ops) {
            extra.startAgain = [ops](QString machineId, SessionViewPtr view, std::optional<QString> workspace) {
                return startAgainWith(ops, std::move(machineId), std::move(view), std::move(workspace));
            };
        }
        return backend->makePinnedWall(std::move(extra));
    };
    AgentsPageModel *agents = console.agents;
    MachinesPageModel *machines = console.machines;
    page.attachConsole(std::move(console));

    // The counts of the navigation column and the pages follow the state.
    struct Counts
    {
        FleetState fleet;
        std::optional<PinnedState> pins;
    };
    auto counts = std::make_shared<Counts>();
    const auto publish = [self, counts] {
        if (!self)
            return;
        const int pinned = counts->pins && counts->pins->usable ? int(counts->pins->doc.pins.size()) : -1;
        self->setCounts(fleetAsking(counts->fleet), pinned, int(connectedOf(counts->fleet).size()),
                        int(counts->fleet.machineList().size()));
    };
    // The fleet changes with every session list that arrives: hundreds of times while a large
    // fleet connects. The pages follow it at most once a frame, with its latest state, so that
    // they are not rebuilt for each machine in turn; a lone change still shows at once.
    auto showFleet = std::make_shared<async::Throttle>(*container.read(clockProvider), async::Throttle::kFrame,
                                                       [counts, publish, agents, machines] {
                                                           agents->setFleet(counts->fleet);
                                                           machines->setFleet(counts->fleet);
                                                           publish();
                                                       });
    page.watch(container, fleetProvider, [counts, showFleet](const FleetState &fleet) {
        counts->fleet = fleet;
        showFleet->request();
    });
    page.watch(container, pinnedProvider, [counts, publish, agents](const state::AsyncValue<PinnedState> &pinned) {
        counts->pins = pinned.hasValue() ? pinned.value() : std::nullopt;
        agents->setPins(pinned.hasValue() && pinned.value()->usable
                            ? std::optional<QList<Pin>>(pinned.value()->doc.pins)
                            : std::nullopt);
        publish();
    });
    page.watch(container, syncStatusProvider, [agents](const state::AsyncValue<SyncStatus> &status) {
        agents->setSyncLocked(status.isData() && *status.value() == SyncStatus::locked);
    });
    page.watch(container, termFontSizeProvider, [self](const double &size) {
        if (self)
            self->setFontSize(clampFontSize(size));
    });
    page.watch(container, accountEmailProvider, [self](const state::AsyncValue<QString> &email) {
        if (self)
            self->setAccountEmail(email.isData() ? *email.value() : QString());
    });
}

} // namespace quenmar::ui
