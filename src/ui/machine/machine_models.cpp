#include "ui/machine/machine_models.h"
#include "core/async/spawn.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/ports_providers.h"
#include "core/appstate/session_providers.h"
#include "ui/kit/qz_models.h"
#include "ui/logic/remote_name.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quenmar::ui {

namespace {

QzMenuRow actionRow(MachineAction action)
{
    switch (action) {
    case MachineAction::newSession:
        return {QStringLiteral("newSession"), QStringLiteral("New session here"), QStringLiteral("plus"), false};
    case MachineAction::files:
        return {QStringLiteral("files"), QStringLiteral("Files"), QStringLiteral("folder"), false};
    case MachineAction::ports:
        return {QStringLiteral("ports"), QStringLiteral("Ports and previews"), QStringLiteral("link"), false};
    case MachineAction::workspaces:
        return {QStringLiteral("workspaces"), QStringLiteral("Workspaces"), QStringLiteral("stack"), false};
    case MachineAction::rename:
        return {QStringLiteral("rename"), QStringLiteral("Rename machine"), QStringLiteral("pencil"), false};
    case MachineAction::remove:
        return {QStringLiteral("delete"), QStringLiteral("Delete machine"), QStringLiteral("trash"), true};
    }
    return {};
}

MachineConn connFrom(int conn)
{
    if (conn < int(MachineConn::connecting) || conn > int(MachineConn::offline))
        return MachineConn::connecting;
    return static_cast<MachineConn>(conn);
}

} // namespace

// ---- the actions sheet ------------------------------------------------------------------------

MachineSheetModel::MachineSheetModel(MachineConn conn, Machine machine, int sessions, bool offersNewSession,
                                     int64_t nowMs, QObject *parent)
    : QObject(parent), m_conn(conn), m_machine(std::move(machine)), m_sessions(sessions),
      m_offersNewSession(offersNewSession), m_nowMs(nowMs)
{
}

QString MachineSheetModel::title() const
{
    return shownName(m_machine.displayName());
}

QString MachineSheetModel::statusLine() const
{
    switch (m_conn) {
    case MachineConn::connecting:
        return {};
    case MachineConn::connected:
        return onlineLine(m_sessions);
    case MachineConn::enrollNeeded:
        return QStringLiteral("this phone is not enrolled on it");
    case MachineConn::error:
        return QStringLiteral("could not be reached");
    case MachineConn::offline:
        return offlineLine(m_machine.lastSeen, m_nowMs);
    }
    return {};
}

QVariantList MachineSheetModel::rows() const
{
    QVariantList out;
    for (MachineAction a : machineActionRows(m_conn, m_offersNewSession))
        out.append(QVariant::fromValue(actionRow(a)));
    return out;
}

MachineActionsModel::MachineActionsModel(MachineOps ops, QObject *parent) : ViewModel(parent), m_ops(std::move(ops)) {}

MachineSheetModel *MachineActionsModel::sheet(int conn, const QString &machineId, const QString &label,
                                              double lastSeenMs, int sessions, bool offersNewSession) const
{
    Machine machine;
    machine.id = machineId;
    machine.label = label;
    if (lastSeenMs > 0)
        machine.lastSeen = int64_t(lastSeenMs);
    return sheetFor(connFrom(conn), machine, sessions, offersNewSession);
}

MachineSheetModel *MachineActionsModel::sheetFor(MachineConn conn, const Machine &machine, int sessions,
                                                 bool offersNewSession) const
{
    return new MachineSheetModel(conn, machine, sessions, offersNewSession, m_ops.nowMs ? m_ops.nowMs() : 0);
}

void MachineActionsModel::rename(const QString &machineId, const QString &current, const QVariant &result)
{
    std::optional<QString> typed;
    if (result.isValid() && !result.isNull())
        typed = result.toString();
    const auto label = renameDecision(current, typed);
    if (!label)
        return;
    auto call = m_ops.renameMachine;
    async::spawn(run(
                     QPointer<MachineActionsModel>(this),
                     [call, machineId, label = *label]() { return call(machineId, label); }, m_ops.refreshMachines,
                     QStringLiteral("Could not rename the machine.")),
                 async::ignoreError);
}

QString MachineActionsModel::deleteMessage(const QString &label) const
{
    return shownName(label) + QStringLiteral(" will be disconnected and must be paired again.");
}

void MachineActionsModel::remove(const QString &machineId)
{
    auto call = m_ops.deleteMachine;
    async::spawn(run(
                     QPointer<MachineActionsModel>(this), [call, machineId]() { return call(machineId); },
                     m_ops.refreshMachines, QStringLiteral("Could not delete the machine.")),
                 async::ignoreError);
}

void MachineActionsModel::retry(const QString &machineId)
{
    if (m_ops.retry)
        m_ops.retry(machineId);
}

PortsSheetModel *MachineActionsModel::portsSheet(const QString &machineId) const
{
    return m_ops.portsSheet ? m_ops.portsSheet(machineId).release() : nullptr;
}

WorkspacesListModel *MachineActionsModel::workspacesSheet(const QString &machineId) const
{
    return m_ops.workspacesSheet ? m_ops.workspacesSheet(machineId).release() : nullptr;
}

EnrollPanelModel *MachineActionsModel::enrollPanel() const
{
    return m_ops.enrollPanel ? m_ops.enrollPanel().release() : nullptr;
}

QCoro::Task<> MachineActionsModel::run(QPointer<MachineActionsModel> self, std::function<QCoro::Task<>()> call,
                                       std::function<QCoro::Task<>()> refresh, QString failure)
{
    try {
        co_await call();
    } catch (...) {
        if (self)
            Q_EMIT self->toast(failure);
        co_return;
    }
    if (refresh)
        co_await refresh();
}

// ---- the enrol panel --------------------------------------------------------------------------

EnrollPanelModel::EnrollPanelModel(LoadDevice load, QObject *parent) : ViewModel(parent), m_load(std::move(load))
{
    connect(this, &ViewModel::errorChanged, this, &EnrollPanelModel::changed);
    this->load();
}

QString EnrollPanelModel::phase() const
{
    if (!m_command.isEmpty())
        return QStringLiteral("ready");
    return error().isEmpty() ? QStringLiteral("loading") : QStringLiteral("failed");
}

void EnrollPanelModel::load()
{
    const bool started = act([load = m_load]() { return load(); },
                             [this](crypto::Device device) {
                                 m_command = enrollCommand(device.pub);
                                 Q_EMIT changed();
                             });
    if (started)
        Q_EMIT changed();
}

// ---- add a machine ----------------------------------------------------------------------------

AddMachineModel::AddMachineModel(CreatePairing create, Refresh refresh, QString installScriptUrl, QObject *parent)
    : ViewModel(parent), m_create(std::move(create)), m_refresh(std::move(refresh)),
      m_installUrl(std::move(installScriptUrl))
{
}

void AddMachineModel::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    Q_EMIT labelChanged();
}

void AddMachineModel::create()
{
    if (paired())
        return;
    act([create = m_create, label = pairingLabel(m_label)]() { return create(label); },
        [this](PairingInfo info) {
            if (!isShowableCommand(info.command)) {
                setError(unshowableCommandMessage());
                return;
            }
            m_command = info.command;
            Q_EMIT pairedChanged();
        });
}

void AddMachineModel::done()
{
    act([refresh = m_refresh]() { return refresh(); }, [this] { Q_EMIT closeRequested(); });
}

// ---- ports and previews -----------------------------------------------------------------------

PortsSheetModel::PortsSheetModel(PortsOps ops, QObject *parent)
    : ViewModel(parent), m_ops(std::move(ops)),
      m_rows(new KeyedListModel({QByteArrayLiteral("port"), QByteArrayLiteral("label"), QByteArrayLiteral("listening"),
                                 QByteArrayLiteral("busy"), QByteArrayLiteral("canExpose"),
                                 QByteArrayLiteral("hasPreview"), QByteArrayLiteral("previewToken"),
                                 QByteArrayLiteral("previewUrl"), QByteArrayLiteral("previewLinkable")},
                                this))
{
    // A change of the ports, the previews or the busy port reaches the rows as row changes: a
    // row keeps its delegate while its port stays.
    connect(this, &PortsSheetModel::changed, this, &PortsSheetModel::updateRows);
}

void PortsSheetModel::setPorts(const QList<PortInfo> &ports)
{
    m_ports = ports;
    Q_EMIT changed();
}

void PortsSheetModel::setPreviews(const state::AsyncValue<QList<Preview>> &previews)
{
    m_previews = previews;
    Q_EMIT changed();
}

QList<Preview> PortsSheetModel::previewsNow() const
{
    // A failed load counts as no previews; a reload keeps the list it had.
    return m_previews.hasError() ? QList<Preview>() : m_previews.value().value_or(QList<Preview>());
}

QList<PortRow> PortsSheetModel::portRowsNow() const
{
    return portRows(m_ports, previewsNow(), m_busyPort);
}

bool PortsSheetModel::nothingListens() const
{
    return !loading() && portRowsNow().isEmpty();
}

void PortsSheetModel::updateRows()
{
    QList<KeyedListModel::Row> rows;
    for (const PortRow &r : portRowsNow()) {
        const PreviewLine preview = r.preview.value_or(PreviewLine());
        rows.append({portRowKey(r),
                     {int(r.port), r.label, r.listening, r.busy, r.canExpose, r.preview.has_value(), preview.token,
                      preview.url, preview.linkable}});
    }
    m_rows->setRows(std::move(rows));
}

void PortsSheetModel::begin(int64_t port)
{
    m_busyPort = port;
    clearError();
    Q_EMIT changed();
}

void PortsSheetModel::end(const std::exception_ptr &failure)
{
    if (failure)
        setError(humanError(failure));
    m_busyPort.reset();
    Q_EMIT changed();
}

void PortsSheetModel::expose(double port, const QString &label)
{
    begin(int64_t(port));
    async::spawn(settle(QPointer<PortsSheetModel>(this), m_ops.reloadPreviews, exposeStep(m_ops, int64_t(port), label)),
                 async::ignoreError);
}

void PortsSheetModel::revoke(const QString &token, double port)
{
    const auto p = int64_t(port);
    begin(p);
    async::spawn(settle(QPointer<PortsSheetModel>(this), m_ops.reloadPreviews, revokeStep(m_ops, token, p)),
                 async::ignoreError);
}

bool PortsSheetModel::submitManual(const QString &typed)
{
    if (anyBusy())
        return false;
    const auto port = parseManualPort(typed);
    if (!port) {
        setError(badPortMessage());
        return false;
    }
    expose(*port, QString());
    return true;
}

void PortsSheetModel::copyLink(const QString &url)
{
    if (m_ops.copyText)
        m_ops.copyText(url);
    Q_EMIT toast(QStringLiteral("Link copied."));
}

QCoro::Task<> PortsSheetModel::exposeStep(PortsOps ops, int64_t port, QString label)
{
    // A daemon step that fails leaves the service's preview as it is; the error says why.
    co_await ops.createPreview(port, label);
    co_await ops.expose(port);
}

QCoro::Task<> PortsSheetModel::revokeStep(PortsOps ops, QString token, int64_t port)
{
    co_await ops.deletePreview(token);
    co_await ops.unexpose(port);
}

QCoro::Task<> PortsSheetModel::settle(QPointer<PortsSheetModel> self, std::function<void()> reloadPreviews,
                                      QCoro::Task<> step)
{
    std::exception_ptr failure;
    try {
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a step that went through reloads the previews; after a failure the rows keep the
    // list they had until it is reloaded.
    if (!failure && reloadPreviews)
        reloadPreviews();
    if (self)
        self->end(failure);
}

// ---- in the application -----------------------------------------------------------------------

std::unique_ptr<MachineActionsModel> makeMachineActionsModel(state::Container &container)
{
    using namespace appstate;
    state::Container *c = &container;
    MachineOps ops;
    auto api = container.read(apiClientProvider);
    ops.renameMachine = [api](QString id, QString label) -> QCoro::Task<> { co_await api->renameMachine(id, label); };
    ops.deleteMachine = [api](QString id) { return api->deleteMachine(id); };
    auto machines = container.read(machinesProvider.notifier())->shared();
    ops.refreshMachines = [machines]() { return machines->refresh(); };
    ops.retry = [c](QString id) { c->invalidate(sessionsProvider(id)); };
    ops.portsSheet = [c](QString id) { return makePortsSheetModel(*c, id); };
    ops.workspacesSheet = [c](QString id) { return makeWorkspacesListModel(*c, id); };
    ops.enrollPanel = [c]() { return makeEnrollPanelModel(*c); };
    const Clock *clock = container.read(clockProvider);
    ops.nowMs = [clock]() { return clock->nowMs(); };
    return std::make_unique<MachineActionsModel>(std::move(ops));
}

std::unique_ptr<EnrollPanelModel> makeEnrollPanelModel(state::Container &container)
{
    auto store = container.read(appstate::secureStoreProvider);
    return std::make_unique<EnrollPanelModel>([store]() { return crypto::loadOrCreateDevice(*store); });
}

std::unique_ptr<AddMachineModel> makeAddMachineModel(state::Container &container)
{
    using namespace appstate;
    auto api = container.read(apiClientProvider);
    auto machines = container.read(machinesProvider.notifier())->shared();
    return std::make_unique<AddMachineModel>([api](QString label) { return api->createPairing(label); },
                                             [machines]() { return machines->refresh(); },
                                             container.read(installScriptUrlProvider));
}

std::unique_ptr<PortsSheetModel> makePortsSheetModel(state::Container &container, const QString &machineId)
{
    using namespace appstate;
    state::Container *c = &container;
    auto api = container.read(apiClientProvider);
    PortsOps ops;
    ops.createPreview = [api, machineId](int64_t port, QString label) {
        return api->createPreview(machineId, port, label.isEmpty() ? std::nullopt : std::optional<QString>(label));
    };
    ops.deletePreview = [api](QString token) { return api->deletePreview(token); };
    // The daemon's step needs a live daemon: the machine must have answered with its session
    // list (a machine without one fails with NoDaemonResponse), so a preview is never left
    // pointing at a port nobody opened.
    ops.expose = [c, machineId](int64_t port) -> QCoro::Task<> {
        const EnginePtr engine = co_await c->read(terminalSessionProvider(machineId).future());
        co_await c->read(sessionsProvider(machineId).future());
        co_await engine->expose(port);
    };
    ops.unexpose = [c, machineId](int64_t port) -> QCoro::Task<> {
        co_await (co_await c->read(terminalSessionProvider(machineId).future()))->unexpose(port);
    };
    ops.reloadPreviews = [c, machineId]() { c->invalidate(machinePreviewsProvider(machineId)); };
    ops.copyText = [](QString text) { QGuiApplication::clipboard()->setText(text); };
    auto model = std::make_unique<PortsSheetModel>(std::move(ops));
    PortsSheetModel *m = model.get();
    model->watch(container, machinePortsProvider(machineId), [m](const state::AsyncValue<QList<PortInfo>> &ports) {
        m->setPorts(ports.value().value_or(QList<PortInfo>()));
    });
    model->watch(container, machinePreviewsProvider(machineId),
                 [m](const state::AsyncValue<QList<Preview>> &previews) { m->setPreviews(previews); });
    return model;
}

} // namespace quenmar::ui
