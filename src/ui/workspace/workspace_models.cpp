#include "ui/workspace/workspace_models.h"
#include "core/async/spawn.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/sync_providers.h"
#include "ui/kit/fleet_parts.h"
#include "ui/logic/remote_name.h"
#include "ui/logic/workspace_color.h"

namespace quenmar::ui {

// ---- colours ----------------------------------------------------------------------------------

QColor QzWorkspaceColor::of(const QString &text, const QColor &fallback) const
{
    return QColor::fromRgba(workspaceColor(text, fallback.rgba()));
}

QStringList QzWorkspaceColor::presets() const
{
    return workspaceColorPresets();
}

// ---- the list ---------------------------------------------------------------------------------

WorkspacesListModel::WorkspacesListModel(QString machineId, WorkspaceOps ops, QObject *parent)
    : ViewModel(parent), m_machineId(std::move(machineId)), m_ops(std::move(ops)),
      m_rows(new KeyedListModel({QByteArrayLiteral("workspaceName"), QByteArrayLiteral("workspaceColor")}, this))
{
    // A new document reaches the rows as row changes: a workspace's row keeps its delegate
    // while it stays in the document.
    connect(this, &WorkspacesListModel::changed, this, &WorkspacesListModel::updateRows);
}

void WorkspacesListModel::setSyncStatus(const state::AsyncValue<SyncStatus> &status)
{
    m_status = status;
    Q_EMIT changed();
}

void WorkspacesListModel::setDoc(const state::AsyncValue<std::optional<WorkspaceDoc>> &doc)
{
    m_doc = doc;
    Q_EMIT changed();
}

void WorkspacesListModel::setUnreadable(bool unreadable)
{
    m_unreadable = unreadable;
    Q_EMIT changed();
}

QString WorkspacesListModel::mode() const
{
    if (m_status.hasError() && !m_status.hasValue())
        return QStringLiteral("failed");
    if (m_unreadable)
        return QStringLiteral("unreadable");
    if (m_status.value() == SyncStatus::locked)
        return QStringLiteral("locked");
    return QStringLiteral("list");
}

QString WorkspacesListModel::failureLine() const
{
    if (!m_status.hasError())
        return {};
    return QStringLiteral("Couldn’t reach your workspaces — ") + humanError(m_status.error());
}

void WorkspacesListModel::updateRows()
{
    QList<KeyedListModel::Row> rows;
    if (m_doc.value() && *m_doc.value()) {
        for (const Workspace &w : (*m_doc.value())->workspaces)
            rows.append({w.id, {shownName(w.name), w.color}});
    }
    m_rows->setRows(std::move(rows));
}

std::optional<Workspace> WorkspacesListModel::workspace(const QString &id) const
{
    if (m_doc.value() && *m_doc.value()) {
        for (const Workspace &w : (*m_doc.value())->workspaces) {
            if (w.id == id)
                return w;
        }
    }
    return std::nullopt;
}

void WorkspacesListModel::retry()
{
    if (m_ops.reloadStatus)
        m_ops.reloadStatus();
}

void WorkspacesListModel::unlockClosed(const QVariant &result)
{
    if (result.typeId() != QMetaType::Bool || !result.toBool())
        return;
    const bool unreadable = m_unreadable;
    if (m_ops.reloadStatus)
        m_ops.reloadStatus();
    if (unreadable && m_ops.reloadDoc)
        m_ops.reloadDoc();
}

WorkspacesUnlockSheetModel *WorkspacesListModel::unlockSheet() const
{
    return m_ops.unlockSheet ? m_ops.unlockSheet() : nullptr;
}

WorkspaceCreateModel *WorkspacesListModel::createSheet() const
{
    if (m_ops.createSheet)
        return m_ops.createSheet();
    auto *model = new WorkspaceCreateModel(m_ops);
    model->setSyncStatus(m_status);
    return model;
}

WorkspaceRenameModel *WorkspacesListModel::renameSheet(const QString &workspaceId) const
{
    const auto w = workspace(workspaceId);
    return new WorkspaceRenameModel(m_ops, workspaceId, w ? w->name : QString());
}

void WorkspacesListModel::remove(const QString &workspaceId)
{
    async::spawn(
        [](QPointer<WorkspacesListModel> self, WorkspaceOps ops, QString id) -> QCoro::Task<> {
            try {
                co_await ops.remove(id);
            } catch (...) {
                if (self)
                    Q_EMIT self->toast(QStringLiteral("Could not delete the workspace."));
            }
        }(QPointer<WorkspacesListModel>(this), m_ops, workspaceId),
        async::ignoreError);
}

// ---- create -----------------------------------------------------------------------------------

WorkspaceCreateModel::WorkspaceCreateModel(WorkspaceOps ops, QObject *parent)
    : ViewModel(parent), m_ops(std::move(ops)), m_color(QString::fromLatin1(kDefaultWorkspaceColor))
{
}

void WorkspaceCreateModel::setSyncStatus(const state::AsyncValue<SyncStatus> &status)
{
    m_status = status;
    Q_EMIT changed();
}

QString WorkspaceCreateModel::phase() const
{
    if (m_status.isData() || (m_status.hasValue() && !m_status.hasError()))
        return QStringLiteral("form");
    if (m_status.hasError())
        return QStringLiteral("failed");
    return QStringLiteral("loading");
}

bool WorkspaceCreateModel::needsSetup() const
{
    return m_status.value() == SyncStatus::none;
}

void WorkspaceCreateModel::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void WorkspaceCreateModel::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void WorkspaceCreateModel::setColor(const QString &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT changed();
}

void WorkspaceCreateModel::retryStatus()
{
    if (m_ops.reloadStatus)
        m_ops.reloadStatus();
}

void WorkspaceCreateModel::save()
{
    if (busy() || phase() != QLatin1String("form"))
        return;
    const QString trimmed = m_name.trimmed();
    const QString name = trimmed.isEmpty() ? QStringLiteral("Personal") : trimmed;
    const QString color = m_color;
    if (needsSetup()) {
        if (m_password.isEmpty()) {
            clearError();
            setError(QStringLiteral("Enter your account password"));
            return;
        }
        act([ops = m_ops, password = m_password, name,
             color]() -> QCoro::Task<> { co_await ops.setup(password, name, color); },
            [this] { Q_EMIT closeRequested(); });
        return;
    }
    act([ops = m_ops, name, color]() -> QCoro::Task<> { co_await ops.create(name, color); },
        [this] { Q_EMIT closeRequested(); });
}

// ---- rename -----------------------------------------------------------------------------------

WorkspaceRenameModel::WorkspaceRenameModel(WorkspaceOps ops, QString workspaceId, QString name, QObject *parent)
    : ViewModel(parent), m_ops(std::move(ops)), m_id(std::move(workspaceId)), m_name(std::move(name))
{
    connect(this, &ViewModel::errorChanged, this, [this] {
        if (!error().isEmpty())
            Q_EMIT toast(error());
    });
}

void WorkspaceRenameModel::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void WorkspaceRenameModel::save()
{
    const QString name = m_name.trimmed();
    if (name.isEmpty())
        return;
    act([ops = m_ops, id = m_id, name]() { return ops.rename(id, name); }, [this] { Q_EMIT closeRequested(); });
}

// ---- in the application -----------------------------------------------------------------------

WorkspaceOps makeWorkspaceOps(state::Container &container, const QString &machineId)
{
    using namespace appstate;
    state::Container *c = &container;
    WorkspaceOps ops;
    ops.reloadStatus = [c]() { c->invalidate(syncStatusProvider); };
    ops.reloadDoc = [c, machineId]() { c->invalidate(workspaceDocProvider(machineId)); };
    auto actions = container.read(workspaceActionsProvider(machineId));
    auto keys = container.read(syncKeysProvider);
    ops.setup = [actions, keys](QString password, QString name, QString color) {
        return actions->setup(*keys, std::move(password), std::move(name), std::move(color));
    };
    ops.create = [actions](QString name, QString color) { return actions->create(std::move(name), std::move(color)); };
    ops.rename = [actions](QString id, QString name) { return actions->rename(std::move(id), std::move(name)); };
    ops.remove = [actions](QString id) { return actions->remove(std::move(id)); };
    auto unlocker = container.read(workspaceUnlockerProvider);
    ops.unlockSheet = [unlocker]() { return new WorkspacesUnlockSheetModel(unlocker); };
    ops.createSheet = [c, machineId]() { return makeWorkspaceCreateModel(*c, machineId).release(); };
    return ops;
}

std::unique_ptr<WorkspacesListModel> makeWorkspacesListModel(state::Container &container, const QString &machineId)
{
    using namespace appstate;
    auto model = std::make_unique<WorkspacesListModel>(machineId, makeWorkspaceOps(container, machineId));
    WorkspacesListModel *m = model.get();
    model->watch(container, syncStatusProvider, [m](const state::AsyncValue<SyncStatus> &s) { m->setSyncStatus(s); });
    model->watch(container, workspaceDocProvider(machineId),
                 [m](const state::AsyncValue<std::optional<WorkspaceDoc>> &d) { m->setDoc(d); });
    model->watch(container, workspacesUnreadableProvider(machineId), [m](bool u) { m->setUnreadable(u); });
    return model;
}

std::unique_ptr<WorkspaceCreateModel> makeWorkspaceCreateModel(state::Container &container, const QString &machineId)
{
    using namespace appstate;
    WorkspaceOps ops = makeWorkspaceOps(container, machineId);
    ops.createSheet = nullptr;
    auto model = std::make_unique<WorkspaceCreateModel>(std::move(ops));
    WorkspaceCreateModel *m = model.get();
    model->watch(container, syncStatusProvider, [m](const state::AsyncValue<SyncStatus> &s) { m->setSyncStatus(s); });
    return model;
}

} // namespace quenmar::ui
