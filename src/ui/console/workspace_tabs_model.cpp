#include "ui/console/workspace_tabs_model.h"

#include "core/appstate/sync_providers.h"
#include "core/async/spawn.h"
#include "core/state/container.h"
#include "ui/kit/fleet_parts.h"

#include <QPointer>

#include <cmath>

namespace quenmar::ui {

// ---- dialog ----------------------------------------------------------------------------------

WorkspaceDialogModel::WorkspaceDialogModel(bool setup, QString initialColor, Done done, QObject *parent)
    : ViewModel(parent), m_setup(setup), m_color(std::move(initialColor)), m_done(std::move(done))
{
}

void WorkspaceDialogModel::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void WorkspaceDialogModel::setColor(const QString &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT changed();
}

void WorkspaceDialogModel::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

QString WorkspaceDialogModel::intro() const
{
    if (m_setup) {
        return QStringLiteral("Encrypted sync. Workspace names and agent assignments sync across your devices, "
                              "encrypted. The key is derived from your password — the control plane stores only "
                              "ciphertext and can't read them.");
    }
    return QStringLiteral("Create a workspace on this machine.");
}

void WorkspaceDialogModel::confirm()
{
    auto result = newWorkspaceResult(m_setup, m_name, m_color, m_password);
    if (!result)
        return;
    // The password leaves the dialog with the result; the dialog keeps no copy.
    m_password.fill(QChar(0));
    m_password.clear();
    if (m_done)
        m_done(std::move(*result));
    Q_EMIT closeRequested();
}

// ---- row -------------------------------------------------------------------------------------

WorkspaceTabsModel::WorkspaceTabsModel(QString machineId, WorkspaceTabsOps ops, WorkspacesUnlockSheetModel *unlock,
                                       QObject *parent)
    : ViewModel(parent), m_machineId(std::move(machineId)), m_ops(std::move(ops)), m_unlock(unlock),
      m_chips(
          new KeyedListModel({QByteArrayLiteral("workspaceName"), QByteArrayLiteral("workspaceColor"),
                              QByteArrayLiteral("sessions"), QByteArrayLiteral("waiting"), QByteArrayLiteral("chosen")},
                             this))
{
    // Every change of the row's state reaches the chips as row changes: a chip keeps its
    // delegate (and a drag or an open menu on it) while its counts or its place change.
    connect(this, &WorkspaceTabsModel::changed, this, &WorkspaceTabsModel::updateChips);
    if (m_unlock) {
        m_unlock->setParent(this);
        connect(m_unlock, &WorkspacesUnlockSheetModel::unlocked, this, &WorkspaceTabsModel::unlocked);
    }
}

void WorkspaceTabsModel::setSyncStatus(const state::AsyncValue<SyncStatus> &status)
{
    m_status = status;
    Q_EMIT changed();
}

void WorkspaceTabsModel::setDoc(const state::AsyncValue<std::optional<WorkspaceDoc>> &doc)
{
    m_doc = doc;
    Q_EMIT changed();
}

void WorkspaceTabsModel::setUnreadable(bool unreadable)
{
    if (unreadable == m_unreadable)
        return;
    m_unreadable = unreadable;
    Q_EMIT changed();
}

void WorkspaceTabsModel::setSessions(const QList<SessionViewPtr> &sessions)
{
    m_sessions = sessions;
    Q_EMIT changed();
}

void WorkspaceTabsModel::setSelected(const QString &workspaceId)
{
    if (workspaceId == m_selected)
        return;
    m_selected = workspaceId;
    Q_EMIT changed();
}

ChipRowPlan WorkspaceTabsModel::plan() const
{
    ChipSync sync;
    sync.failed = m_status.hasError();
    sync.loading = !sync.failed && !m_status.hasValue();
    if (m_status.hasValue())
        sync.status = *m_status.value();
    sync.unreadable = m_unreadable;
    return chipRowPlan(sync);
}

QList<Workspace> WorkspaceTabsModel::ordered() const
{
    if (!m_doc.hasValue())
        return {};
    return orderedWorkspaces(*m_doc.value());
}

int WorkspaceTabsModel::allCount() const
{
    if (allSelected())
        return 0;
    QList<SessionStatus> statuses;
    for (const SessionViewPtr &s : m_sessions)
        statuses.append(s->status());
    return machineWaiting(statuses);
}

void WorkspaceTabsModel::updateChips()
{
    if (!plan().workspaces) {
        m_chips->setRows({});
        return;
    }
    QStringList ids;
    QList<SessionStatus> statuses;
    for (const SessionViewPtr &s : m_sessions) {
        ids.append(s->id());
        statuses.append(s->status());
    }
    const QList<Workspace> list = ordered();
    const QHash<QString, ChipCounts> counts = m_doc.hasValue() && m_doc.value()->has_value()
        ? chipCounts(**m_doc.value(), statuses, ids)
        : QHash<QString, ChipCounts>();
    QList<KeyedListModel::Row> rows;
    rows.reserve(list.size());
    for (const Workspace &w : list) {
        const ChipCounts c = counts.value(w.id);
        rows.append({w.id, {w.name, w.color, c.sessions, c.waiting, w.id == m_selected}});
    }
    m_chips->setRows(std::move(rows));
}

QString WorkspaceTabsModel::markSide() const
{
    if (!m_hint)
        return {};
    return m_hint->second == Side::before ? QStringLiteral("before") : QStringLiteral("after");
}

void WorkspaceTabsModel::select(const QString &workspaceId)
{
    if (m_hooks.select)
        m_hooks.select(workspaceId);
}

void WorkspaceTabsModel::retryStatus()
{
    if (m_ops.sheets.reloadStatus)
        m_ops.sheets.reloadStatus();
}

void WorkspaceTabsModel::dragStarted(const QString &workspaceId, double grabX)
{
    m_dragged = workspaceId;
    m_grabX = std::isfinite(grabX) ? grabX : 0;
    m_hint.reset();
    Q_EMIT dragChanged();
}

void WorkspaceTabsModel::dragEnded()
{
    if (!m_dragged && !m_hint)
        return;
    m_dragged.reset();
    m_hint.reset();
    Q_EMIT dragChanged();
}

double WorkspaceTabsModel::imageLeft(const QString &draggedId, double x) const
{
    return m_dragged == draggedId ? x - m_grabX : x;
}

void WorkspaceTabsModel::hover(const QString &targetId, double x, double width)
{
    if (m_dragged == targetId)
        return; // a chip is never marked as its own target
    m_hint = std::make_pair(targetId, chipDropSide(m_dragged ? imageLeft(*m_dragged, x) : x, width));
    Q_EMIT dragChanged();
}

void WorkspaceTabsModel::leave(const QString &targetId)
{
    if (!m_hint || m_hint->first != targetId)
        return;
    m_hint.reset();
    Q_EMIT dragChanged();
}

void WorkspaceTabsModel::drop(const QString &draggedId, const QString &targetId, double x, double width)
{
    const auto move = chipMove(ordered(), draggedId, targetId, chipDropSide(imageLeft(draggedId, x), width));
    m_dragged.reset();
    m_hint.reset();
    Q_EMIT dragChanged();
    if (!move || !m_ops.move)
        return;
    auto call = m_ops.move;
    act([call, move]() { return call(move->id, move->targetId, move->side); });
}

void WorkspaceTabsModel::act(std::function<QCoro::Task<>()> action, std::function<void()> onSuccess)
{
    QPointer<WorkspaceTabsModel> self(this);
    auto run = [](QPointer<WorkspaceTabsModel> self, std::function<QCoro::Task<>()> action,
                  std::function<void()> onSuccess) -> QCoro::Task<> {
        try {
            co_await action();
        } catch (...) {
            if (self)
                Q_EMIT self->toast(humanError(std::current_exception()));
            co_return;
        }
        if (self && onSuccess)
            onSuccess();
    };
    async::spawn(run(self, std::move(action), std::move(onSuccess)), async::ignoreError);
}

WorkspaceDialogModel *WorkspaceTabsModel::newDialog()
{
    const bool setup = plan().setupOnCreate;
    QPointer<WorkspaceTabsModel> self(this);
    return new WorkspaceDialogModel(setup, paletteColorFor(ordered().size()), [self, setup](NewWorkspace result) {
        if (self)
            self->created(std::move(result), setup);
    });
}

void WorkspaceTabsModel::created(NewWorkspace result, bool setup)
{
    QPointer<WorkspaceTabsModel> self(this);
    auto ops = m_ops.sheets;
    auto run = [](QPointer<WorkspaceTabsModel> self, WorkspaceOps ops, NewWorkspace r, bool setup) -> QCoro::Task<> {
        QString id;
        try {
            // Two statements: a co_await in each arm of one conditional expression runs both.
            if (setup)
                id = co_await ops.setup(r.password, r.name, r.color);
            else
                id = co_await ops.create(r.name, r.color);
        } catch (...) {
            r.password.fill(QChar(0));
            if (self)
                Q_EMIT self->toast(humanError(std::current_exception()));
            co_return;
        }
        r.password.fill(QChar(0));
        if (self)
            self->select(id);
    };
    async::spawn(run(self, std::move(ops), std::move(result), setup), async::ignoreError);
}

void WorkspaceTabsModel::recolor(const QString &workspaceId, const QString &color)
{
    auto call = m_ops.recolor;
    act([call, workspaceId, color]() { return call(workspaceId, color); });
}

void WorkspaceTabsModel::rename(const QString &workspaceId, const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return;
    auto call = m_ops.sheets.rename;
    act([call, workspaceId, name]() { return call(workspaceId, name); });
}

QString WorkspaceTabsModel::deleteTitle(const QString &workspaceId) const
{
    for (const Workspace &w : ordered()) {
        if (w.id == workspaceId)
            return QStringLiteral("Delete ") + w.name + u'?';
    }
    return QStringLiteral("Delete workspace?");
}

void WorkspaceTabsModel::remove(const QString &workspaceId)
{
    if (m_selected == workspaceId)
        select(QString::fromLatin1(kAllWorkspaces));
    // The layout of the workspace is dropped only once the workspace is really gone.
    std::optional<WorkspaceDoc> doc;
    if (m_doc.hasValue())
        doc = *m_doc.value();
    auto call = m_ops.sheets.remove;
    QPointer<WorkspaceTabsModel> self(this);
    act([call, workspaceId]() { return call(workspaceId); },
        [self, doc, workspaceId]() {
            if (self && doc && self->m_hooks.deleted)
                self->m_hooks.deleted(removeWorkspaceDoc(*doc, workspaceId));
        });
}

void WorkspaceTabsModel::unlocked()
{
    if (m_ops.sheets.reloadStatus)
        m_ops.sheets.reloadStatus();
    if (m_ops.sheets.reloadDoc)
        m_ops.sheets.reloadDoc();
}

std::unique_ptr<WorkspaceTabsModel> makeWorkspaceTabsModel(state::Container &container, const QString &machineId)
{
    using namespace appstate;
    WorkspaceTabsOps ops;
    ops.sheets = makeWorkspaceOps(container, machineId);
    auto actions = container.read(workspaceActionsProvider(machineId));
    ops.recolor = [actions](QString id, QString color) { return actions->recolor(std::move(id), std::move(color)); };
    ops.move = [actions](QString id, QString target, Side side) {
        return actions->move(std::move(id), std::move(target), side);
    };
    auto *unlock = new WorkspacesUnlockSheetModel(container.read(workspaceUnlockerProvider));
    auto model = std::make_unique<WorkspaceTabsModel>(machineId, std::move(ops), unlock);
    WorkspaceTabsModel *m = model.get();
    model->watch(container, syncStatusProvider, [m](const state::AsyncValue<SyncStatus> &s) { m->setSyncStatus(s); });
    model->watch(container, workspaceDocProvider(machineId),
                 [m](const state::AsyncValue<std::optional<WorkspaceDoc>> &d) { m->setDoc(d); });
    model->watch(container, workspacesUnreadableProvider(machineId), [m](bool u) { m->setUnreadable(u); });
    return model;
}

} // namespace quenmar::ui
