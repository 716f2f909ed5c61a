#include "ui/console/pinned_view_state.h"

#include "core/async/spawn.h"
#include "ui/logic/console_rules.h"

#include <QPointer>

namespace quenmar::ui {

namespace {

const char *const kBodies[] = {"unreadable", "loading", "locked", "nothingPinned", "wall", "notRunning"};

template<typename T>
void fire(QCoro::Task<T> task)
{
    async::spawn(std::move(task), async::ignoreError);
}

} // namespace

PinnedViewState::PinnedViewState(WallFeed &feed, ConsolePrefs &prefs, PinnedWallServices services,
                                 std::shared_ptr<termpane::PaneRegistry> registry, QObject *parent)
    : QObject(parent), m_feed(feed), m_prefs(prefs), m_services(std::move(services)), m_registry(std::move(registry))
{
}

PinnedViewState::~PinnedViewState()
{
    m_watch.reset();
    if (m_registry)
        m_registry->releaseAll(this);
}

void PinnedViewState::start()
{
    fire(readCols());
    QPointer<PinnedViewState> self(this);
    m_watch = m_feed.watch([self](const WallSnapshot &snap) {
        if (self)
            self->setSnapshot(snap);
    });
    if (m_wall.body == WallBody::unreadable && m_services.rereadPins)
        m_services.rereadPins();
}

QCoro::Task<void> PinnedViewState::readCols()
{
    QPointer<PinnedViewState> self(this);
    const LayoutMap layouts = co_await m_prefs.readLayouts(QString::fromLatin1(kPinnedScope));
    // The user's own choice, made while the read ran, stands.
    if (!self || self->m_colsChosen)
        co_return;
    for (const auto &[key, layout] : layouts) {
        if (key == QLatin1String(kAllWorkspaces)) {
            self->m_cols = layout.cols;
            Q_EMIT self->changed();
        }
    }
}

void PinnedViewState::setSnapshot(const WallSnapshot &snap)
{
    m_wall = pinnedWall(snap.pins, snap.failed, snap.fleet);
    const QHash<QString, QString> labels = snap.fleet.labels();
    QList<PaneItem> items;
    QSet<QString> shown;
    for (const auto &row : std::as_const(m_wall.rows)) {
        PaneItem item{row.machineId, row.view, snap.fleet.workspaces.value(row.machineId), row.label};
        shown.insert(item.key());
        items.append(std::move(item));
    }
    m_items.setItems(std::move(items));
    // Terminals no pane of the wall shows any more.
    for (const QString &key : QSet<QString>(m_paneKeys)) {
        if (shown.contains(key))
            continue;
        const auto pin = pinOfKey(key);
        m_registry->release(pin->m, pin->s, this);
        m_paneKeys.remove(key);
    }
    Q_EMIT changed();
}

QString PinnedViewState::body() const
{
    return QString::fromLatin1(kBodies[int(m_wall.body)]);
}

QString PinnedViewState::subtitle() const
{
    return m_wall.rows.isEmpty() ? QString() : pinnedSubtitle(int(m_wall.rows.size()), m_wall.machines);
}

QStringList PinnedViewState::keys() const
{
    QStringList out;
    for (const auto &item : m_items.items())
        out.append(item.key());
    return out;
}

void PinnedViewState::setCols(int n)
{
    m_colsChosen = true;
    m_cols = n;
    Q_EMIT changed();
    const Layout layout = Layout{PaneView::grid, 2}.copyWith(std::nullopt, n);
    fire(m_prefs.writeLayouts(QString::fromLatin1(kPinnedScope),
                              LayoutMap{{QString::fromLatin1(kAllWorkspaces), layout}}));
}

void PinnedViewState::activate(const QString &key)
{
    if (key == m_activeKey)
        return;
    m_activeKey = key;
    Q_EMIT changed();
}

const FleetRow *PinnedViewState::rowOf(const QString &key) const
{
    for (const auto &row : m_wall.rows)
        if (row.machineId + QLatin1Char('/') + row.view->id() == key)
            return &row;
    return nullptr;
}

void PinnedViewState::reorder(const QString &draggedKey, const QString &targetKey, bool after)
{
    // Only panes of this wall move, and only onto another one.
    if (draggedKey == targetKey || !rowOf(draggedKey) || !rowOf(targetKey) || !m_services.move)
        return;
    const Side side = after ? Side::after : Side::before;
    const QStringList ids = keys();
    if (quenmar::reorder(ids, draggedKey, targetKey, side) == ids)
        return;
    fire(runMove(*pinOfKey(draggedKey), *pinOfKey(targetKey), side));
}

QCoro::Task<void> PinnedViewState::runMove(Pin pin, Pin target, Side side)
{
    QPointer<PinnedViewState> self(this);
    auto move = m_services.move;
    try {
        co_await move(pin, target, side);
    } catch (...) {
        if (self)
            Q_EMIT self->toast(QStringLiteral("Could not save the order."));
    }
}

termpane::TerminalPaneController *PinnedViewState::paneFor(const QString &key)
{
    const auto pin = pinOfKey(key);
    if (!pin)
        return nullptr;
    m_paneKeys.insert(key);
    return keptByCpp(m_registry->hold(this, pin->m, pin->s));
}

termpane::TerminalPaneController *PinnedViewState::activePane() const
{
    return m_activeKey.isEmpty() ? nullptr : keptByCpp(m_registry->find(m_activeKey));
}

void PinnedViewState::closeSession(const QString &key)
{
    const FleetRow *row = rowOf(key);
    if (!row || !m_services.close)
        return;
    fire(m_services.close(row->machineId, row->view));
}

void PinnedViewState::renameSession(const QString &key, const QString &name)
{
    const FleetRow *row = rowOf(key);
    if (!row || !m_services.rename)
        return;
    fire(m_services.rename(row->machineId, row->view->id(), name));
}

void PinnedViewState::startAgainSession(const QString &key)
{
    const FleetRow *row = rowOf(key);
    if (!row || !m_services.startAgain)
        return;
    std::optional<QString> workspace;
    if (row->workspace)
        workspace = row->workspace->id;
    fire(m_services.startAgain(row->machineId, row->view, workspace));
}

} // namespace quenmar::ui
