#pragma once

// The untyped engine behind the container: members (elements), their dependency edges and
// listeners, builds and their scopes, the per-turn flush. Not for use outside core/state.

#include "core/state/options.h"
#include "core/state/state_error.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class QObject;
class QThread;

namespace quenmar::state {

class Override;

namespace detail {

class Core;
class ElementBase;

struct DefinitionBase
{
    DefinitionBase(QString name, Options options) : name(std::move(name)), options(options) {}
    virtual ~DefinitionBase() = default;
    DefinitionBase(const DefinitionBase &) = delete;
    DefinitionBase &operator=(const DefinitionBase &) = delete;

    const QString name;
    const Options options;
};

// One member: its definition and its key (empty for a provider outside a family).
struct MemberKey
{
    const DefinitionBase *def = nullptr;
    QString first;
    QString second;
    friend bool operator==(const MemberKey &, const MemberKey &) = default;
};

struct MemberKeyHash
{
    std::size_t operator()(const MemberKey &k) const noexcept
    {
        return qHashMulti(0, quintptr(k.def), k.first, k.second);
    }
};

// What changed on a member, so that each listener hears only what it asked for.
enum Channel : quint8 {
    ValueChannel = 1,    // the value watchers see
    NotifierChannel = 2, // a new notifier object (a rebuild)
    FutureChannel = 4,   // a new future
};

// One hold on a member: a dependent member's edge, an outside or in-build callback, or a
// lease. While active (source set) it keeps the member alive.
struct ListenerRecord
{
    ElementBase *source = nullptr;    // null once cancelled or once the member is gone
    ElementBase *dependent = nullptr; // a member that depends on the source
    std::function<void()> onChange;   // otherwise, called on a change (may be empty: a lease)
    quint8 channels = 0;
};

// Cancels a record: removes it from its member (which may then be released). Idempotent.
void cancel(ListenerRecord &record);

// A move-only action run once (onDispose callbacks).
class Action
{
public:
    Action() = default;
    template<typename F>
    requires(!std::is_same_v<std::decay_t<F>, Action>) explicit Action(F &&f)
        : m_impl(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f)))
    {
    }
    void operator()()
    {
        if (m_impl)
            m_impl->run();
    }

private:
    struct Base
    {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template<typename F>
    struct Impl final : Base
    {
        explicit Impl(F &&f) : f(std::move(f)) {}
        explicit Impl(const F &f) : f(f) {}
        void run() override { f(); }
        F f;
    };
    std::unique_ptr<Base> m_impl;
};

// One build of one member. Refs point at it weakly; it stays live until the member is
// rebuilt, released, reset or disposed, and a Ref whose scope is no longer live does
// nothing (or throws where a result is needed).
struct Scope
{
    virtual ~Scope() = default;

    Core *core = nullptr;
    ElementBase *element = nullptr;
    quint64 generation = 0;
    bool live = true;
    bool closed = false; // a stream closed by its builder
    std::vector<Action> disposers;
    std::vector<std::shared_ptr<ListenerRecord>> listens;
    std::shared_ptr<const void> builder; // what the build runs, kept while it runs
    std::shared_ptr<void> owner;         // the notifier whose build this is, likewise
};

class ElementBase
{
public:
    ElementBase(Core &core, std::shared_ptr<const DefinitionBase> def, MemberKey key, QString displayName);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    struct BuildResult
    {
        quint8 changed = 0;
        // Whether the build has watched everything it will: stale dependencies are dropped
        // then. An asynchronous build completes when its future settles.
        bool complete = true;
    };
    // Runs the synchronous part of a build in `scope`, which is current. Never throws: a
    // failing builder becomes the member's error.
    virtual BuildResult runBuild() = 0;
    // A new scope (typed: it holds the key and the Ref handed to the builder).
    virtual std::shared_ptr<Scope> makeScope() = 0;
    // Called as the current scope ends, before its onDispose callbacks.
    virtual void scopeEnding() {}
    // Drops the value for good (`fresh` false: released) or for a fresh build (`fresh` true:
    // the previous value must not show through). Futures still pending fail with
    // MemberReleased.
    virtual void dropValue(bool fresh) = 0;

    bool autoRelease() const { return def->options.release == Release::WhenUnwatched; }
    bool accountBound() const { return def->options.accountBound; }

    enum class Mark : quint8 { Clean, Check, Dirty };

    Core &core;
    const std::shared_ptr<const DefinitionBase> def;
    const MemberKey key;
    const QString name;

    quint64 seq = 0; // registration order: when its first build returned
    int depth = 0;   // above every dependency's
    Mark mark = Mark::Dirty;
    bool built = false;
    bool building = false;
    bool disposed = false;
    bool queued = false;
    bool releaseQueued = false;
    quint64 rebuiltInFlush = 0;

    std::vector<std::shared_ptr<ListenerRecord>> listeners;
    int activeListeners = 0;
    int notifying = 0;
    bool needsCompaction = false;

    struct Dependency
    {
        std::shared_ptr<ListenerRecord> record;
        quint64 generation = 0; // the build that last watched it
    };
    std::unordered_map<ElementBase *, Dependency> deps;

    std::shared_ptr<Scope> scope;
    quint64 generation = 0;
};

class Core final
{
public:
    explicit Core(const std::vector<Override> &overrides);
    ~Core();
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    bool isDisposed() const { return m_disposed; }
    void requireUsable() const;

    ElementBase *find(const MemberKey &key) const;
    void adopt(std::unique_ptr<ElementBase> element);
    std::shared_ptr<const void> overrideFor(const DefinitionBase *def) const;

    // Brings a member up to date: builds it the first time, rebuilds it when a dependency
    // changed. Throws DependencyCycle when it is being built further up the stack.
    void ensureFresh(ElementBase &e);
    // The scope's member depends on `source` (stamped with the scope's build).
    void depend(Scope &scope, ElementBase &source, quint8 channels);
    std::shared_ptr<ListenerRecord> addListener(ElementBase &source, std::function<void()> onChange, quint8 channels,
                                                ElementBase *dependent = nullptr);
    void removeListener(ListenerRecord &record);
    // Tells the member's listeners; dependents are marked for a rebuild this turn.
    void changed(ElementBase &e, quint8 channels);
    // An asynchronous build settled: drops what that build no longer watched.
    void buildSettled(ElementBase &e, quint64 generation);
    void invalidate(ElementBase &e);
    void invalidateFamily(const DefinitionBase *def);
    void resetAccountScope();
    void disposeAll();

    // For tests and diagnostics.
    int memberCount() const { return int(m_elements.size()); }

private:
    void rebuild(ElementBase &e);
    void endScope(ElementBase &e);
    void dropDependencies(ElementBase &e, quint64 olderThan);
    void markDirty(ElementBase &e);
    void markCheck(ElementBase &e);
    void enqueue(ElementBase &e);
    void queueRelease(ElementBase &e);
    void raiseDepth(ElementBase &e, int depth);
    bool reaches(ElementBase &from, ElementBase &target, std::vector<ElementBase *> &path);
    void dispose(ElementBase &e);
    void compact(ElementBase &e);
    [[noreturn]] void throwCycle(const std::vector<ElementBase *> &chain) const;
    void scheduleFlush();
    void flush();

    std::unordered_map<MemberKey, std::unique_ptr<ElementBase>, MemberKeyHash> m_elements;
    QHash<const DefinitionBase *, std::shared_ptr<const void>> m_overrides;
    std::vector<std::shared_ptr<const DefinitionBase>> m_overrideDefs;

    struct Queued
    {
        int depth;
        quint64 order;
        ElementBase *element;
    };
    std::vector<Queued> m_heap;
    std::vector<ElementBase *> m_nextTurn;
    std::vector<ElementBase *> m_pendingRelease;
    std::vector<std::unique_ptr<ElementBase>> m_graveyard;
    std::vector<ElementBase *> m_buildStack;

    std::unique_ptr<QObject> m_context;
    QThread *m_thread = nullptr;
    quint64 m_order = 0;
    quint64 m_nextSeq = 0;
    quint64 m_flushCount = 0;
    int m_busy = 0; // notifications and builds on the stack: the graveyard waits for them
    bool m_flushPosted = false;
    bool m_flushing = false;
    bool m_disposed = false;
    bool m_disposing = false;
};

} // namespace detail
} // namespace quenmar::state
