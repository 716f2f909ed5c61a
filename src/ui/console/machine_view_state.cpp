#include "ui/console/machine_view_state.h"

#include "core/account/machines_notifier.h"
#include "core/async/spawn.h"
#include "ui/logic/console_rules.h"
#include "ui/machine/machine_models.h"

#include <QMetaObject>

#include <utility>

namespace quenmar::ui {

namespace {

const QString kAll = QString::fromLatin1(kAllWorkspaces);

QString markName(LinkMark mark)
{
    switch (mark) {
    case LinkMark::warning:
        return QStringLiteral("warning");
    case LinkMark::ring:
        return QStringLiteral("ring");
    case LinkMark::pulse:
        return QStringLiteral("pulse");
    case LinkMark::ok:
        break;
    }
    return QStringLiteral("ok");
}

// Runs a task to its end without waiting; its failure changes nothing here.
template<typename T>
void fire(QCoro::Task<T> task)
{
    async::spawn(std::move(task), async::ignoreError);
}

} // namespace

MachineViewState::MachineViewState(Clock &clock, MachineFeed &feed, ConsolePrefs &prefs, MachineViewServices services,
                                   std::shared_ptr<termpane::PaneRegistry> registry, QObject *parent)
    : QObject(parent), m_clock(clock), m_feed(feed), m_prefs(prefs), m_services(std::move(services)),
      m_registry(std::move(registry))
{
}

MachineViewState::~MachineViewState()
{
    m_watch.reset();
    m_pendingTimer.reset();
    if (m_registry)
        m_registry->releaseAll(this);
}

void MachineViewState::setInputs(const QString &machineId, const std::optional<QString> &sessionId, bool files)
{
    const bool sameMachine = m_inserted && machineId == m_machineId;
    if (sameMachine) {
        if (files && !m_filesOpen)
            m_filesOpen = true;
        if (sessionId && !sessionId->isEmpty() && sessionId != m_current)
            showSession(*sessionId, false);
        else
            rebuild();
        return;
    }
    m_inserted = true;
    m_machineId = machineId;
    m_current = sessionId && !sessionId->isEmpty() ? sessionId : std::nullopt;
    m_selected = m_current;
    m_workspace = kAll;
    m_filesOpen = files;
    m_snap = MachineSnapshot{};
    m_pending.reset();
    m_pendingTimer.reset();
    if (m_current)
        setPending(*m_current);
    m_prefsLoaded = false;
    m_changesBeforePrefs.clear();
    fire(loadPrefs());
    follow();
}

void MachineViewState::follow()
{
    m_watch.reset();
    QPointer<MachineViewState> self(this);
    const QString machine = m_machineId;
    m_watch = m_feed.watch(
        machine,
        [self, machine](const MachineSnapshot &snap) {
            if (self && self->m_machineId == machine)
                self->setSnapshot(snap);
        },
        [self](const QString &text) {
            if (self)
                Q_EMIT self->toast(text);
        });
}

QCoro::Task<void> MachineViewState::loadPrefs()
{
    const quint64 generation = ++m_prefsGeneration;
    const QString machine = m_machineId;
    QPointer<MachineViewState> self(this);
    ConsolePrefs &prefs = m_prefs;
    const Layout seed = co_await prefs.readSeed();
    const LayoutMap layouts = co_await prefs.readLayouts(machine);
    const QStringList order = co_await prefs.readOrder(machine);
    // A later read, or another machine, owns the view now.
    if (!self || self->m_prefsGeneration != generation || self->m_machineId != machine)
        co_return;
    self->m_seed = seed;
    self->m_layouts = layouts;
    self->m_paneOrder = order;
    self->m_prefsLoaded = true;
    const std::vector<std::function<void()>> changes = std::exchange(self->m_changesBeforePrefs, {});
    for (const auto &change : changes)
        change();
    self->rebuild();
    if (!changes.empty()) {
        fire(self->m_prefs.writeSeed(self->m_seed));
        fire(self->m_prefs.writeLayouts(machine, self->m_layouts));
        fire(self->m_prefs.writeOrder(machine, self->m_paneOrder));
    }
}

void MachineViewState::setSnapshot(const MachineSnapshot &snap)
{
    m_snap = snap;
    rebuild();
}

void MachineViewState::setPending(const QString &id)
{
    m_pending = id;
    QPointer<MachineViewState> self(this);
    m_pendingTimer = m_clock.singleShot(kPendingFor, [self] {
        if (!self)
            return;
        self->m_pending.reset();
        self->rebuild();
    });
}

void MachineViewState::rebuild()
{
    const int64_t now = m_clock.nowMs();
    const bool listed = m_snap.machine.has_value();
    m_offline = machineOffline(m_snap.listLoaded, listed, listed ? m_snap.machine->lastSeen : std::nullopt, now);

    m_all = m_snap.sessionsKnown ? applyPaneOrder(m_snap.sessions.views(), m_paneOrder) : QList<SessionViewPtr>{};
    const QStringList allIds = idsOf(m_all);

    QList<SessionViewPtr> filtered;
    if (m_workspace == kAll) {
        filtered = m_all;
    } else if (m_snap.doc) {
        for (const auto &v : std::as_const(m_all))
            if (m_snap.doc->members.value(v->id()) == m_workspace)
                filtered.append(v);
    }
    const bool isGrid = grid();
    m_visible = isGrid ? filtered : listOrder(filtered);
    const QStringList visibleIds = idsOf(m_visible);

    if (m_pending && allIds.contains(*m_pending)) {
        m_pending.reset();
        m_pendingTimer.reset();
    }
    const bool currentValid = m_current && visibleIds.contains(*m_current);
    if (!currentValid && !m_pending && !isGrid && !m_visible.isEmpty()) {
        const QString next = m_visible.first()->id();
        m_current = next;
        QPointer<MachineViewState> self(this);
        afterFrame([self, next] {
            if (self)
                Q_EMIT self->sessionChanged(next);
        });
    }

    QList<PaneItem> items;
    items.reserve(m_visible.size());
    for (const auto &v : std::as_const(m_visible))
        items.append(PaneItem{m_machineId, v, m_snap.doc, QString()});
    m_items.setItems(std::move(items));

    // Terminals of sessions that are gone, once no pane of this view shows them. While the map
    // is unknown (a reconnect) nothing goes.
    if (m_snap.sessionsKnown) {
        const QSet<QString> keep(allIds.cbegin(), allIds.cend());
        for (const QString &key : QSet<QString>(m_paneKeys)) {
            const qsizetype slash = key.indexOf(QLatin1Char('/'));
            const QString machine = key.left(slash);
            const QString session = key.mid(slash + 1);
            if (machine != m_machineId || !keep.contains(session)) {
                m_registry->release(machine, session, this);
                m_paneKeys.remove(key);
            }
        }
    }
    Q_EMIT changed();
}

void MachineViewState::afterFrame(std::function<void()> run)
{
    if (m_services.afterFrame) {
        m_services.afterFrame(std::move(run));
        return;
    }
    QMetaObject::invokeMethod(this, std::move(run), Qt::QueuedConnection);
}

QString MachineViewState::title() const
{
    if (m_snap.machine && !m_snap.machine->label.isEmpty())
        return m_snap.machine->label;
    return shortId(m_machineId);
}

QString MachineViewState::linkText() const
{
    const auto seen = m_offline && m_snap.machine
        ? std::optional<QString>(lastSeenText(m_snap.machine->lastSeen, m_clock.nowMs()))
        : std::nullopt;
    return linkState(reconnecting(), m_offline, seen, enrolNeeded()).text;
}

QString MachineViewState::linkMark() const
{
    return markName(linkState(reconnecting(), m_offline, std::nullopt, enrolNeeded()).mark);
}

int MachineViewState::askingCount() const
{
    return int(std::count_if(m_all.cbegin(), m_all.cend(),
                             [](const SessionViewPtr &v) { return v->status() == SessionStatus::waiting; }));
}

QString MachineViewState::workspaceName() const
{
    if (m_workspace != kAll && m_snap.doc)
        for (const auto &w : m_snap.doc->workspaces)
            if (w.id == m_workspace)
                return w.name;
    return QStringLiteral("All");
}

QString MachineViewState::activeKey() const
{
    return m_selected ? termpane::PaneRegistry::keyOf(m_machineId, *m_selected) : QString();
}

QString MachineViewState::emptyTitle() const
{
    if (m_workspace == kAll)
        return QStringLiteral("No sessions here.");
    return QStringLiteral("Nothing in ") + workspaceName() + QLatin1Char('.');
}

QString MachineViewState::emptyText() const
{
    return unusable() ? QStringLiteral("This machine is not connected right now.")
                      : QStringLiteral("Start a terminal on this machine and it opens here.");
}

QStringList MachineViewState::visibleIds() const
{
    return idsOf(m_visible);
}

QStringList MachineViewState::allIds() const
{
    return idsOf(m_all);
}

MachineConn MachineViewState::conn() const
{
    if (m_offline)
        return MachineConn::offline;
    if (enrolNeeded())
        return MachineConn::enrollNeeded;
    if (m_snap.sessionsError)
        return MachineConn::error;
    if (!m_snap.sessionsKnown)
        return MachineConn::connecting;
    return MachineConn::connected;
}

MachineSheetModel *MachineViewState::actionsSheet(MachineActionsModel *actions) const
{
    if (!actions)
        return nullptr;
    Machine machine = m_snap.machine.value_or(Machine{});
    machine.id = m_machineId;
    return actions->sheetFor(conn(), machine, sessionCount(), false);
}

std::optional<QString> MachineViewState::activeId() const
{
    return grid() ? m_selected : m_current;
}

SessionViewPtr MachineViewState::findInAll(const QString &id) const
{
    for (const auto &v : m_all)
        if (v->id() == id)
            return v;
    return nullptr;
}

void MachineViewState::showSession(const QString &id, bool tell)
{
    if (m_workspace != kAll && (!m_snap.doc || m_snap.doc->members.value(id) != m_workspace))
        m_workspace = kAll;
    m_current = id;
    m_selected = id;
    if (!findInAll(id))
        setPending(id);
    rebuild();
    if (tell)
        Q_EMIT sessionChanged(id);
    QPointer<MachineViewState> self(this);
    afterFrame([self, id] {
        if (!self)
            return;
        if (auto *pane = self->m_registry->find(termpane::PaneRegistry::keyOf(self->m_machineId, id)))
            pane->focusTerminal();
    });
}

void MachineViewState::newTerminal()
{
    if (unusable() || !m_services.startShell)
        return;
    fire(runNewTerminal());
}

QCoro::Task<void> MachineViewState::runNewTerminal()
{
    QPointer<MachineViewState> self(this);
    const QString machine = m_machineId;
    const QString workspace = m_workspace == kAll ? QString() : m_workspace;
    auto start = m_services.startShell;
    const auto id = co_await start(machine, workspace);
    if (id && self && self->m_machineId == machine)
        self->showSession(*id, true);
}

void MachineViewState::closeActive()
{
    const auto id = activeId();
    if (!id)
        return;
    if (auto view = findInAll(*id))
        fire(runClose(view));
}

void MachineViewState::closeSession(const QString &sessionId)
{
    if (auto view = findInAll(sessionId))
        fire(runClose(view));
}

QCoro::Task<void> MachineViewState::runClose(SessionViewPtr view)
{
    if (!m_services.close)
        co_return;
    QPointer<MachineViewState> self(this);
    auto close = m_services.close;
    const bool closed = co_await close(m_machineId, view);
    if (closed && self && self->m_current == view->id()) {
        self->m_current.reset();
        self->rebuild();
    }
}

void MachineViewState::renameSession(const QString &sessionId, const QString &name)
{
    if (!m_services.rename)
        return;
    auto rename = m_services.rename;
    fire([](auto rename, QString machine, QString id, QString name) -> QCoro::Task<void> {
        try {
            co_await rename(machine, id, name);
        } catch (...) {
            // A failed rename is silent: the old name stays.
        }
    }(rename, m_machineId, sessionId, name));
}

void MachineViewState::askToClose(const QString &sessionId)
{
    Q_EMIT closeAsked(sessionId);
}

void MachineViewState::startAgainSession(const QString &sessionId)
{
    if (unusable())
        return;
    if (auto view = findInAll(sessionId))
        fire(runStartAgain(view));
}

QCoro::Task<void> MachineViewState::runStartAgain(SessionViewPtr view)
{
    if (!m_services.startAgain)
        co_return;
    QPointer<MachineViewState> self(this);
    const QString machine = m_machineId;
    const std::optional<QString> workspace = m_snap.doc && m_snap.doc->members.contains(view->id())
        ? std::optional<QString>(m_snap.doc->members.value(view->id()))
        : std::nullopt;
    auto startAgain = m_services.startAgain;
    const auto id = co_await startAgain(machine, view, workspace);
    if (id && self && self->m_machineId == machine)
        self->showSession(*id, true);
}

void MachineViewState::clearFinished()
{
    fire(runClearFinished(m_visible));
}

QCoro::Task<void> MachineViewState::runClearFinished(QList<SessionViewPtr> visible)
{
    const QString machine = m_machineId;
    auto dismiss = m_services.dismiss;
    auto forget = m_services.forgetPin;
    for (const auto &v : visible) {
        if (!isFinished(v->status()))
            continue;
        try {
            if (dismiss)
                co_await dismiss(machine, v->id());
            if (forget)
                co_await forget(machine, v->id());
        } catch (...) {
            // One session that cannot go does not stop the others.
        }
    }
}

void MachineViewState::nextAttention()
{
    if (const auto target = nextAttentionId(m_all, activeId()))
        showSession(*target, true);
}

void MachineViewState::step(int delta)
{
    const QStringList ids = visibleIds();
    if (const auto index = stepIndex(ids, activeId(), delta))
        showSession(ids.at(*index), true);
}

void MachineViewState::selectNth(int n)
{
    if (const auto id = nthId(visibleIds(), n))
        showSession(*id, true);
}

void MachineViewState::chooseLayout(const std::function<Layout(const Layout &)> &update)
{
    const QString workspace = m_workspace;
    const auto apply = [this, update, workspace] {
        m_seed = update(m_seed);
        m_layouts = setLayout(m_layouts, workspace, update, m_seed);
    };
    apply();
    rebuild();
    if (!m_prefsLoaded) {
        m_changesBeforePrefs.push_back(apply);
        return;
    }
    fire(m_prefs.writeSeed(m_seed));
    fire(m_prefs.writeLayouts(m_machineId, m_layouts));
}

void MachineViewState::toggleView()
{
    const PaneView next = grid() ? PaneView::single : PaneView::grid;
    chooseLayout([next](const Layout &l) { return l.copyWith(next); });
}

void MachineViewState::chooseView(const QString &view)
{
    const PaneView next = view == QLatin1String("grid") ? PaneView::grid : PaneView::single;
    chooseLayout([next](const Layout &l) { return l.copyWith(next); });
}

void MachineViewState::chooseColumns(int cols)
{
    chooseLayout([cols](const Layout &l) { return l.copyWith(std::nullopt, cols); });
}

void MachineViewState::toggleFiles()
{
    m_filesOpen = !m_filesOpen;
    rebuild();
}

void MachineViewState::selectWorkspace(const QString &id)
{
    m_workspace = id.isEmpty() ? kAll : id;
    rebuild();
}

void MachineViewState::workspaceDeleted(const WorkspaceDoc &doc)
{
    QSet<QString> keep{kAll};
    for (const auto &w : doc.workspaces)
        keep.insert(w.id);
    if (!keep.contains(m_workspace))
        m_workspace = kAll;
    const auto prune = [this, keep] { m_layouts = pruneLayouts(m_layouts, keep); };
    prune();
    rebuild();
    if (!m_prefsLoaded) {
        m_changesBeforePrefs.push_back(prune);
        return;
    }
    fire(m_prefs.writeLayouts(m_machineId, m_layouts));
}

void MachineViewState::activate(const QString &key)
{
    const QString prefix = m_machineId + QLatin1Char('/');
    if (!key.startsWith(prefix))
        return;
    const QString id = key.mid(prefix.size());
    if (id == m_selected)
        return;
    m_selected = id;
    rebuild();
}

void MachineViewState::reorder(const QString &draggedKey, const QString &targetKey, bool after)
{
    const QString prefix = m_machineId + QLatin1Char('/');
    if (!draggedKey.startsWith(prefix) || !targetKey.startsWith(prefix))
        return;
    const QString dragged = draggedKey.mid(prefix.size());
    const QString target = targetKey.mid(prefix.size());
    const Side side = after ? Side::after : Side::before;
    const QStringList ids = allIds();
    const QStringList next = quenmar::reorder(ids, dragged, target, side);
    if (next == ids)
        return; // dropped on itself, or a pane that is not here: nothing to store
    m_paneOrder = next;
    rebuild();
    if (!m_prefsLoaded) {
        // Made again on the stored order once it is read.
        m_changesBeforePrefs.push_back([this, dragged, target, side] {
            const QStringList stored = idsOf(applyPaneOrder(m_snap.sessions.views(), m_paneOrder));
            m_paneOrder = quenmar::reorder(stored, dragged, target, side);
        });
        return;
    }
    fire(m_prefs.writeOrder(m_machineId, next));
}

termpane::TerminalPaneController *MachineViewState::paneFor(const QString &sessionId)
{
    if (sessionId.isEmpty() || m_machineId.isEmpty())
        return nullptr;
    m_paneKeys.insert(termpane::PaneRegistry::keyOf(m_machineId, sessionId));
    return keptByCpp(m_registry->hold(this, m_machineId, sessionId));
}

termpane::TerminalPaneController *MachineViewState::activePane() const
{
    const auto id = activeId();
    if (!id)
        return nullptr;
    return keptByCpp(m_registry->find(termpane::PaneRegistry::keyOf(m_machineId, *id)));
}

} // namespace quenmar::ui
