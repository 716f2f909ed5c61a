#include "core/state/detail/graph.h"

#include "core/state/container.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace quenmar::state::detail {

namespace {

// Keeps elements that left the graph in memory while notifications or builds that may still
// hold them are on the stack.
class Busy final
{
public:
    explicit Busy(int &count) : m_count(count) { ++m_count; }
    ~Busy() { --m_count; }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    int &m_count;
};

bool laterFirst(const ElementBase *a, const ElementBase *b)
{
    // Members still in their first build (no registration yet) are the newest.
    const quint64 sa = a->seq == 0 ? std::numeric_limits<quint64>::max() : a->seq;
    const quint64 sb = b->seq == 0 ? std::numeric_limits<quint64>::max() : b->seq;
    return sa > sb;
}

template<typename F>
void runGuarded(const ElementBase &e, const char *what, F &&f)
{
    try {
        f();
    } catch (const std::exception &ex) {
        qWarning("state: %s of %s threw: %s", what, qPrintable(e.name), ex.what());
    } catch (...) {
        qWarning("state: %s of %s threw", what, qPrintable(e.name));
    }
}

} // namespace

void cancel(ListenerRecord &record)
{
    if (record.source)
        record.source->core.removeListener(record);
}

ElementBase::ElementBase(Core &core, std::shared_ptr<const DefinitionBase> def, MemberKey key, QString displayName)
    : core(core), def(std::move(def)), key(std::move(key)), name(std::move(displayName))
{
}

ElementBase::~ElementBase() = default;

Core::Core(const std::vector<Override> &overrides)
    : m_context(std::make_unique<QObject>()), m_thread(QThread::currentThread())
{
    for (const Override &o : overrides) {
        m_overrides.insert(o.m_def.get(), o.m_builder);
        m_overrideDefs.push_back(o.m_def);
    }
}

Core::~Core()
{
    disposeAll();
    m_graveyard.clear();
}

void Core::requireUsable() const
{
    Q_ASSERT_X(QThread::currentThread() == m_thread, "state", "the container is used from its own thread only");
    if (m_disposed || m_disposing)
        throw StateError("the state container is disposed");
}

ElementBase *Core::find(const MemberKey &key) const
{
    const auto it = m_elements.find(key);
    return it == m_elements.end() ? nullptr : it->second.get();
}

void Core::adopt(std::unique_ptr<ElementBase> element)
{
    ElementBase &e = *element;
    m_elements.emplace(e.key, std::move(element));
    // Nothing watches it yet: unless something does by the end of the turn, it goes.
    if (e.autoRelease())
        queueRelease(e);
}

std::shared_ptr<const void> Core::overrideFor(const DefinitionBase *def) const
{
    return m_overrides.value(def);
}

void Core::ensureFresh(ElementBase &e)
{
    if (e.disposed)
        throw StateError(QStringLiteral("%1 was released").arg(e.name).toStdString());
    if (e.building) {
        const auto at = std::find(m_buildStack.begin(), m_buildStack.end(), &e);
        std::vector<ElementBase *> chain(at, m_buildStack.end());
        chain.push_back(&e);
        throwCycle(chain);
    }
    if (e.mark != ElementBase::Mark::Clean && !e.deps.empty()) {
        // Dependencies first, shallow ones first: a dependency that changes while this
        // member builds would otherwise mark it again and cost a second rebuild.
        std::vector<ElementBase *> deps;
        deps.reserve(e.deps.size());
        for (const auto &entry : e.deps)
            deps.push_back(entry.first);
        std::sort(deps.begin(), deps.end(), [](auto *a, auto *b) { return a->depth < b->depth; });
        for (ElementBase *d : deps) {
            if (!d->disposed && d->mark != ElementBase::Mark::Clean)
                ensureFresh(*d);
        }
    }
    if (e.mark == ElementBase::Mark::Check)
        e.mark = ElementBase::Mark::Clean;
    if (e.mark == ElementBase::Mark::Dirty && !e.disposed)
        rebuild(e);
}

void Core::rebuild(ElementBase &e)
{
    if (m_disposed)
        return;
    Busy busy(m_busy);
    endScope(e);
    std::shared_ptr<Scope> scope = e.makeScope();
    scope->core = this;
    scope->element = &e;
    scope->generation = ++e.generation;
    e.scope = scope;
    e.mark = ElementBase::Mark::Clean;
    e.building = true;
    m_buildStack.push_back(&e);
    ElementBase::BuildResult result;
    try {
        result = e.runBuild();
    } catch (...) {
        m_buildStack.pop_back();
        e.building = false;
        throw;
    }
    m_buildStack.pop_back();
    e.building = false;
    e.built = true;
    if (e.seq == 0)
        e.seq = ++m_nextSeq;
    if (m_flushing)
        e.rebuiltInFlush = m_flushCount;
    if (result.complete && scope->live)
        dropDependencies(e, scope->generation);
    if (result.changed)
        changed(e, result.changed);
}

void Core::endScope(ElementBase &e)
{
    if (!e.scope)
        return;
    e.scopeEnding();
    const std::shared_ptr<Scope> scope = std::move(e.scope);
    scope->live = false;
    const auto listens = std::move(scope->listens);
    for (const auto &record : listens)
        removeListener(*record);
    auto disposers = std::move(scope->disposers);
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it)
        runGuarded(e, "an onDispose callback", *it);
}

void Core::dropDependencies(ElementBase &e, quint64 olderThan)
{
    for (auto it = e.deps.begin(); it != e.deps.end();) {
        if (it->second.generation < olderThan) {
            const auto record = std::move(it->second.record);
            it = e.deps.erase(it);
            removeListener(*record);
        } else {
            ++it;
        }
    }
}

void Core::depend(Scope &scope, ElementBase &source, quint8 channels)
{
    if (!scope.live)
        return;
    ElementBase &e = *scope.element;
    if (&source == &e)
        throwCycle({&e, &e});
    const auto it = e.deps.find(&source);
    if (it != e.deps.end()) {
        it->second.generation = scope.generation;
        it->second.record->channels |= channels;
        return;
    }
    // `source` can reach `e` only from above it.
    if (source.depth > e.depth) {
        std::vector<ElementBase *> path;
        if (reaches(source, e, path)) {
            std::vector<ElementBase *> chain{&e};
            chain.insert(chain.end(), path.begin(), path.end());
            throwCycle(chain);
        }
    }
    auto record = addListener(source, {}, channels, &e);
    e.deps.emplace(&source, ElementBase::Dependency{std::move(record), scope.generation});
    raiseDepth(e, source.depth + 1);
}

bool Core::reaches(ElementBase &from, ElementBase &target, std::vector<ElementBase *> &path)
{
    std::unordered_set<ElementBase *> seen;
    std::function<bool(ElementBase &)> visit = [&](ElementBase &at) {
        path.push_back(&at);
        if (&at == &target)
            return true;
        if (seen.insert(&at).second && at.depth > target.depth) {
            for (const auto &entry : at.deps) {
                if (visit(*entry.first))
                    return true;
            }
        }
        path.pop_back();
        return false;
    };
    return visit(from);
}

void Core::raiseDepth(ElementBase &e, int depth)
{
    if (e.depth >= depth)
        return;
    e.depth = depth;
    for (const auto &record : e.listeners) {
        if (record->source && record->dependent)
            raiseDepth(*record->dependent, depth + 1);
    }
}

std::shared_ptr<ListenerRecord> Core::addListener(ElementBase &source, std::function<void()> onChange, quint8 channels,
                                                  ElementBase *dependent)
{
    auto record = std::make_shared<ListenerRecord>();
    record->source = &source;
    record->dependent = dependent;
    record->onChange = std::move(onChange);
    record->channels = channels;
    source.listeners.push_back(record);
    ++source.activeListeners;
    return record;
}

void Core::removeListener(ListenerRecord &record)
{
    ElementBase *source = record.source;
    if (!source)
        return;
    record.source = nullptr;
    --source->activeListeners;
    if (source->notifying > 0) {
        source->needsCompaction = true;
    } else {
        const auto it = std::find_if(source->listeners.begin(), source->listeners.end(),
                                     [&](const auto &r) { return r.get() == &record; });
        if (it != source->listeners.end())
            source->listeners.erase(it);
    }
    if (source->activeListeners == 0 && source->autoRelease() && !source->disposed)
        queueRelease(*source);
}

void Core::compact(ElementBase &e)
{
    std::erase_if(e.listeners, [](const auto &r) { return r->source == nullptr; });
    e.needsCompaction = false;
}

void Core::changed(ElementBase &e, quint8 channels)
{
    if (m_disposed || e.disposed || channels == 0)
        return;
    Busy busy(m_busy);
    ++e.notifying;
    // Listeners added while this runs already saw the new value; those cancelled are skipped.
    const std::size_t count = e.listeners.size();
    for (std::size_t i = 0; i < count && i < e.listeners.size(); ++i) {
        ListenerRecord *record = e.listeners[i].get();
        if (!record->source || !(record->channels & channels))
            continue;
        if (record->dependent)
            markDirty(*record->dependent);
        else if (record->onChange)
            runGuarded(e, "a listener", record->onChange);
        if (e.disposed)
            break;
    }
    if (--e.notifying == 0 && e.needsCompaction)
        compact(e);
}

void Core::buildSettled(ElementBase &e, quint64 generation)
{
    if (!e.disposed && e.generation == generation)
        dropDependencies(e, generation);
}

void Core::markDirty(ElementBase &e)
{
    if (e.disposed || m_disposing || e.mark == ElementBase::Mark::Dirty)
        return;
    e.mark = ElementBase::Mark::Dirty;
    // Within a flush, a member marked while it builds, or rebuilt in this flush already,
    // waits for the next turn: a member invalidating itself cannot spin.
    if (m_flushing && (e.building || e.rebuiltInFlush == m_flushCount))
        m_nextTurn.push_back(&e);
    else
        enqueue(e);
    for (const auto &record : e.listeners) {
        if (record->source && record->dependent)
            markCheck(*record->dependent);
    }
    scheduleFlush();
}

void Core::markCheck(ElementBase &e)
{
    if (e.disposed || e.mark != ElementBase::Mark::Clean)
        return;
    e.mark = ElementBase::Mark::Check;
    enqueue(e);
    for (const auto &record : e.listeners) {
        if (record->source && record->dependent)
            markCheck(*record->dependent);
    }
}

namespace {
struct LaterInQueue
{
    template<typename Q>
    bool operator()(const Q &a, const Q &b) const
    {
        return a.depth != b.depth ? a.depth > b.depth : a.order > b.order;
    }
};
} // namespace

void Core::enqueue(ElementBase &e)
{
    if (e.queued)
        return;
    e.queued = true;
    m_heap.push_back(Queued{e.depth, ++m_order, &e});
    std::push_heap(m_heap.begin(), m_heap.end(), LaterInQueue{});
    scheduleFlush();
}

void Core::queueRelease(ElementBase &e)
{
    if (e.releaseQueued)
        return;
    e.releaseQueued = true;
    m_pendingRelease.push_back(&e);
    scheduleFlush();
}

void Core::invalidate(ElementBase &e)
{
    if (e.disposed || (!e.built && !e.building))
        return;
    markDirty(e);
}

void Core::invalidateFamily(const DefinitionBase *def)
{
    std::vector<ElementBase *> members;
    for (const auto &[key, element] : m_elements) {
        if (key.def == def)
            members.push_back(element.get());
    }
    for (ElementBase *e : members)
        invalidate(*e);
}

void Core::resetAccountScope()
{
    requireUsable();
    std::vector<ElementBase *> bound;
    for (const auto &entry : m_elements) {
        if (entry.second->accountBound())
            bound.push_back(entry.second.get());
    }
    std::sort(bound.begin(), bound.end(), laterFirst);
    for (ElementBase *e : bound) {
        if (e->disposed)
            continue;
        // Leases belong to futures that fail now: they keep nothing.
        const bool watched = std::any_of(e->listeners.begin(), e->listeners.end(),
                                         [](const auto &r) { return r->source && (r->dependent || r->onChange); });
        if (!watched) {
            dispose(*e);
            continue;
        }
        // Still watched: its state goes now, and it is built afresh this turn, so that
        // nothing of the previous account shows through.
        endScope(*e);
        dropDependencies(*e, std::numeric_limits<quint64>::max());
        e->dropValue(true);
        e->built = false;
        changed(*e, ValueChannel | NotifierChannel | FutureChannel);
        e->mark = ElementBase::Mark::Clean;
        markDirty(*e);
    }
    scheduleFlush();
}

void Core::dispose(ElementBase &e)
{
    if (e.disposed)
        return;
    Busy busy(m_busy);
    e.disposed = true;
    endScope(e);
    dropDependencies(e, std::numeric_limits<quint64>::max());
    e.dropValue(false);
    for (const auto &record : e.listeners) {
        if (!record->source)
            continue;
        record->source = nullptr;
        if (record->dependent && !m_disposing) {
            ElementBase *dependent = record->dependent;
            dependent->deps.erase(&e);
            markDirty(*dependent);
        }
    }
    e.listeners.clear();
    e.activeListeners = 0;
    const auto it = m_elements.find(e.key);
    if (it != m_elements.end() && it->second.get() == &e) {
        m_graveyard.push_back(std::move(it->second));
        m_elements.erase(it);
    }
    scheduleFlush();
}

void Core::disposeAll()
{
    if (m_disposed)
        return;
    m_disposing = true;
    std::vector<ElementBase *> all;
    all.reserve(m_elements.size());
    for (const auto &entry : m_elements)
        all.push_back(entry.second.get());
    std::sort(all.begin(), all.end(), laterFirst);
    for (ElementBase *e : all)
        dispose(*e);
    m_disposed = true;
    m_disposing = false;
    m_heap.clear();
    m_nextTurn.clear();
    m_pendingRelease.clear();
    if (m_busy == 0 && !m_flushing)
        m_graveyard.clear();
}

void Core::throwCycle(const std::vector<ElementBase *> &chain) const
{
    QStringList names;
    for (const ElementBase *e : chain)
        names << e->name;
    throw DependencyCycle(QStringLiteral("dependency cycle: %1").arg(names.join(QStringLiteral(" → "))).toStdString());
}

void Core::scheduleFlush()
{
    if (m_flushPosted)
        return;
    m_flushPosted = true;
    QMetaObject::invokeMethod(
        m_context.get(), [this] { flush(); }, Qt::QueuedConnection);
}

void Core::flush()
{
    m_flushPosted = false;
    if (m_flushing)
        return;
    m_flushing = true;
    ++m_flushCount;
    while (!m_disposed) {
        // Rebuilds, shallowest first, so a member that watches several others that changed
        // is rebuilt once, after them.
        while (!m_heap.empty()) {
            std::pop_heap(m_heap.begin(), m_heap.end(), LaterInQueue{});
            ElementBase *e = m_heap.back().element;
            m_heap.pop_back();
            e->queued = false;
            if (e->disposed || e->mark == ElementBase::Mark::Clean)
                continue;
            if (e->autoRelease() && e->activeListeners == 0) {
                dispose(*e);
                continue;
            }
            runGuarded(*e, "a rebuild", [&] { ensureFresh(*e); });
        }
        if (m_pendingRelease.empty())
            break;
        // Releases, newest first; a released member's dependencies may follow in this pass.
        auto batch = std::exchange(m_pendingRelease, {});
        std::sort(batch.begin(), batch.end(), laterFirst);
        for (ElementBase *e : batch) {
            e->releaseQueued = false;
            if (!e->disposed && e->autoRelease() && e->activeListeners == 0)
                dispose(*e);
        }
    }
    for (ElementBase *e : std::exchange(m_nextTurn, {})) {
        if (!e->disposed && e->mark != ElementBase::Mark::Clean)
            enqueue(*e);
    }
    m_flushing = false;
    if (m_busy == 0)
        m_graveyard.clear();
    else if (!m_graveyard.empty())
        scheduleFlush();
}

} // namespace quenmar::state::detail
