#include "core/termpane/pane_registry.h"

namespace quenmar::termpane {

PaneRegistry::PaneRegistry(Clock &clock, std::shared_ptr<SessionSource> source, PaneServices services, QObject *parent)
    : QObject(parent), m_clock(clock), m_source(std::move(source)), m_services(std::move(services))
{
    // The panes share one output budget, unless their owner gave them a wider one.
    if (!m_services.outputBudget)
        m_services.outputBudget = std::make_shared<OutputBudget>(m_clock);
}

PaneRegistry::~PaneRegistry()
{
    // Watches end before their controllers go.
    for (auto &e : m_entries)
        e->watch.reset();
}

QString PaneRegistry::keyOf(const QString &machineId, const QString &sessionId)
{
    return machineId + QLatin1Char('/') + sessionId;
}

TerminalPaneController *PaneRegistry::pane(const QString &machineId, const QString &sessionId)
{
    return pane(machineId, sessionId, PaneConfig::pane());
}

TerminalPaneController *PaneRegistry::hold(const void *holder, const QString &machineId, const QString &sessionId)
{
    return pane(machineId, sessionId, PaneConfig::pane(), holder);
}

TerminalPaneController *PaneRegistry::pane(const QString &machineId, const QString &sessionId, const PaneConfig &config,
                                           const void *holder)
{
    const QString key = keyOf(machineId, sessionId);
    if (const auto it = m_entries.constFind(key); it != m_entries.cend()) {
        (*it)->holders.insert(holder);
        return (*it)->controller.get();
    }
    auto entry = std::make_shared<Entry>();
    entry->holders.insert(holder);
    entry->controller = std::make_unique<TerminalPaneController>(machineId, sessionId, config, m_clock, m_services);
    auto *controller = entry->controller.get();
    m_entries.insert(key, entry);
    if (m_source) {
        QPointer<TerminalPaneController> guard = controller;
        entry->watch = m_source->watch(
            machineId,
            [guard](PaneLinkPtr link) {
                if (guard)
                    guard->wire(std::move(link));
            },
            [guard](bool loading) {
                if (guard)
                    guard->setLoading(loading);
            });
    }
    return controller;
}

TerminalPaneController *PaneRegistry::find(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.cend() ? nullptr : (*it)->controller.get();
}

void PaneRegistry::release(const QString &machineId, const QString &sessionId)
{
    release(machineId, sessionId, nullptr);
}

void PaneRegistry::release(const QString &machineId, const QString &sessionId, const void *holder)
{
    const QString key = keyOf(machineId, sessionId);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return;
    (*it)->holders.remove(holder);
    if ((*it)->holders.isEmpty())
        drop(key);
}

void PaneRegistry::releaseAll(const void *holder)
{
    QStringList dropped;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if ((*it)->holders.remove(holder) && (*it)->holders.isEmpty())
            dropped << it.key();
    }
    for (const QString &key : std::as_const(dropped))
        drop(key);
}

bool PaneRegistry::holds(const void *holder, const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it != m_entries.cend() && (*it)->holders.contains(holder);
}

void PaneRegistry::drop(const QString &key)
{
    const auto entry = m_entries.take(key);
    if (!entry)
        return;
    entry->watch.reset();
    if (m_focused == entry->controller.get()) {
        m_focused = nullptr;
        Q_EMIT focusedChanged();
    }
}

void PaneRegistry::setFocused(TerminalPaneController *pane)
{
    if (pane == m_focused)
        return;
    m_focused = pane;
    Q_EMIT focusedChanged();
}

bool PaneRegistry::run(PaneOp op)
{
    TerminalPaneController *p = m_focused;
    if (!p)
        return false;
    switch (op) {
    case PaneOp::Copy:
        p->transfers()->copySelection();
        break;
    case PaneOp::Paste:
        p->transfers()->pasteClipboard();
        break;
    case PaneOp::Find:
        p->toggleSearch();
        break;
    case PaneOp::PasteImage:
        p->transfers()->attachImage();
        break;
    case PaneOp::AttachFiles:
        p->transfers()->attachFiles();
        break;
    }
    return true;
}

bool PaneRegistry::run(const QString &opId)
{
    const std::optional<PaneOp> op = paneOpFromId(opId);
    return op && run(*op);
}

} // namespace quenmar::termpane
