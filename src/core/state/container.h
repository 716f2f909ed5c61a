#pragma once

// The application's state container: named providers whose members are built on first use,
// rebuilt when what they watch changes, and released when nothing watches them.
//
// Providers are typed objects, defined once at namespace scope and shared by everyone. A
// header declares them; one .cpp defines them, so the builders compile once, not in every
// file that reads a provider:
//
//     // in the header
//     extern const Provider<QString> apiBaseProvider;
//     extern const StreamFamily<SessionMap, QString> sessionsProvider;
//     extern const ProviderFamily<int, QString> waitingCountProvider;
//
//     // in the .cpp, which includes the header (so the definitions have external linkage)
//     const Provider<QString> apiBaseProvider("apiBaseProvider",
//         [](Ref &) { return QStringLiteral("https://example.invalid"); });
//     const StreamFamily<SessionMap, QString> sessionsProvider("sessionsProvider",
//         {.release = Release::WhenUnwatched, .accountBound = true},
//         [](StreamRef<SessionMap> &ref, const QString &machineId) { … ref.add(map); … });
//     const ProviderFamily<int, QString> waitingCountProvider("waitingCountProvider",
//         {.release = Release::WhenUnwatched},
//         [](Ref &ref, const QString &machineId) {
//             return countWaiting(ref.watch(sessionsProvider(machineId)).value().value_or(SessionMap()));
//         });
//
// A provider's identity is its object: define each once (a `const` defined in a header would
// make one provider per file that includes it; `inline const` there would compile its builder
// in every such file). Copies of a provider object are the same provider. A provider defines
// what a member is; a Container holds the members. A family is a provider per key (a QString,
// or a KeyPair); `family(key)` names one member. Kinds:
//
//   Provider<T>                  builder `T(Ref &)`; watchers see T.
//   StateNotifierProvider<N>     builder `std::shared_ptr<N>(Ref &)`, N derives from
//                                StateNotifier<S>; watchers see S; `p.notifier()` is the N.
//   FutureProvider<T>            builder `QCoro::Task<T>(Ref &)`; watchers see AsyncValue<T>.
//   AsyncNotifierProvider<N>     N derives from AsyncNotifier<T> (its `build` makes the first
//                                value; it publishes later ones itself); watchers see
//                                AsyncValue<T>; `p.notifier()` is the N.
//   StreamProvider<T>            builder `void(StreamRef<T> &)`, which hooks sources up and
//                                adds values and errors; an error does not end the stream;
//                                watchers see AsyncValue<T>.
//   …Family<…, Key>              the same, builders take `(Ref &, const Key &)` (a
//                                notifier's `build` too); Key is QString or KeyPair.
// For the three asynchronous kinds, `p.future()` is the member's value as a future: it
// settles with the next data or error, and a rebuild's loading state starts a new one (a
// future still pending when its member rebuilds settles with the new build's outcome).
//
// Builds. A builder gets a Ref for that one build. `ref.watch(x)` returns x's value and makes
// the member depend on x: when x changes, the member is rebuilt. Dependencies are collected
// anew on every build: new ones are subscribed before the ones no longer watched are dropped,
// so a dependency watched by both builds is never released or rebuilt in between. (An
// asynchronous build's old dependencies are dropped when its future settles.) Before a
// rebuild, the previous build's onDispose callbacks run, newest first. A stream builder's
// dependencies are those it watched before it returned. `ref.read(x)` reads
// without depending. `ref.listen(x, f)` calls f on every change of x for as long as this
// build is current, and keeps x alive meanwhile. A build that is superseded (rebuilt,
// released, reset or disposed) before its future settles publishes nothing: its result is
// dropped. A Ref whose build is over is inert: watch and read throw StateError, listen does
// nothing, onDispose runs the callback at once. Copy a Ref into callbacks; never keep a
// reference to it beyond the builder (a coroutine builder's `Ref &` stays valid until its
// future settles). A Ref is a handle: its methods are const, so a copy captured by a lambda
// works without `mutable`.
//
// Turns. Changes are batched: a member whose dependencies change is marked and rebuilt once
// at the end of the event-loop turn (a queued call), dependencies before dependents, however
// many changes came in; a read in between rebuilds it on the spot, so a read is never stale.
// Listeners (`listen`) are called synchronously when the value they listen to changes, with
// the member's current value; values equal (==, where T has it) to the previous one notify
// nobody. A listener that throws is reported with qWarning and the others still run. A member
// marked while it builds (say, by invalidateSelf) is rebuilt in the next turn, never in a loop
// within one.
//
// Lifetime. A member lives while anything watches it: a dependent member, a listen (from
// a build or from outside), or a pending `read(x.future())`, which holds a lease until that
// future settles. A member released when unwatched goes at the end of the turn in which its
// last watcher left, unless one returned within that turn; kept members live until the
// container is disposed. `invalidate` rebuilds a member (or every member of a family) this
// turn; `resetAccountScope()` disposes every member of the providers marked account-bound
// (those still watched are built afresh, without their previous value). Disposal (release,
// reset, container disposal) runs in reverse order of registration (the end of a member's
// first build), and nothing is published after it: notifier writes, stream values and build
// results of a disposed member are dropped, and its pending futures fail with
// MemberReleased. A notifier's own waiting coroutines hold it with `keepAlive()`.
//
// Overrides. A Container can be made with overrides that replace a provider's (or a whole
// family's) builder: `Container c({apiProvider.overrideWith(fakeBuilder)})`.
//
// Threading: one thread, the application's event loop; nothing here locks. A QCoreApplication
// must exist (turns are queued calls). Never destroy a Container from inside one of its own
// builders or listeners: dispose() it there, and destroy it later. What it never does: it never runs builders on another
// thread, never swallows a builder's failure (it becomes the member's error: read and watch
// rethrow it for plain and notifier members; asynchronous members carry it in AsyncValue),
// never copies values through QVariant, and never builds a member nobody asked for.
// Dependency cycles are found when they form and fail with DependencyCycle.

#include "core/state/async_value.h"
#include "core/state/detail/graph.h"
#include "core/state/options.h"
#include "core/state/state_error.h"
#include "core/state/subscription.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quenmar::state {

// The key of a family keyed by two texts.
using KeyPair = std::pair<QString, QString>;

// When a listener hears first: at once with the current value, or at the first change.
enum class Fire { OnChange, Immediately };

class Container;
class Override;
template<typename E>
class Member;
template<typename E>
class Family;
template<typename E, detail::Channel C>
class Aspect;
template<typename E>
using NotifierOf = Aspect<E, detail::NotifierChannel>;
template<typename E>
using FutureOf = Aspect<E, detail::FutureChannel>;

namespace detail {
struct NoKey
{
    friend bool operator==(NoKey, NoKey) { return true; }
};
struct RefAccess;
struct NotifierAccess;
template<typename T, typename K>
class PlainElement;
template<typename N, typename K>
class StateNotifierElement;
template<typename T, typename K>
class FutureElement;
template<typename N, typename K>
class AsyncNotifierElement;
template<typename T, typename K>
class StreamElement;
template<typename T>
class AsyncElement;
} // namespace detail

// A builder's handle on the container, valid for one build (see the top of this file).
class Ref
{
public:
    Ref() = default;

    // The member's value; the building member depends on it.
    template<typename E>
    typename E::Value watch(const Member<E> &member) const;
    // The notifier; the building member depends on it being replaced (rebuilt), not on its state.
    template<typename E>
    std::shared_ptr<typename E::Notifier> watch(const NotifierOf<E> &notifier) const;
    // The value as a future; the building member is rebuilt when a new future replaces it.
    template<typename E>
    QCoro::Task<typename E::Data> watch(const FutureOf<E> &future) const;

    // The same without depending. Reading a future holds the member alive until it settles.
    template<typename E>
    typename E::Value read(const Member<E> &member) const;
    template<typename E>
    std::shared_ptr<typename E::Notifier> read(const NotifierOf<E> &notifier) const;
    template<typename E>
    QCoro::Task<typename E::Data> read(const FutureOf<E> &future) const;

    // Calls `onValue(const Value &)` on every change of the member while this build is
    // current (and once at once with Fire::Immediately); keeps the member alive meanwhile.
    template<typename E, typename F>
    void listen(const Member<E> &member, F &&onValue, Fire fire = Fire::OnChange) const;

    // Runs `action` when this build ends (rebuild, release, reset, disposal); at once when it
    // has ended already. Move-only callables are fine.
    template<typename F>
    void onDispose(F &&action) const;

    // Rebuilds the member this build belongs to, this turn (the next one when called while
    // it builds).
    void invalidateSelf() const;
    template<typename E>
    void invalidate(const Member<E> &member) const;
    template<typename E>
    void invalidate(const Family<E> &family) const;

    // Whether this build is still the member's current one.
    bool isLive() const;

protected:
    explicit Ref(std::weak_ptr<detail::Scope> scope) : m_scope(std::move(scope)) {}
    std::shared_ptr<detail::Scope> liveScope() const;
    std::shared_ptr<detail::Scope> requireLive() const;

private:
    friend struct detail::RefAccess;
    template<typename E>
    E &track(const Member<E> &member, quint8 channels) const;
    template<typename E>
    E &fetch(const Member<E> &member) const;

    std::weak_ptr<detail::Scope> m_scope;
};

// The Ref of a stream builder: it also feeds the stream.
template<typename T>
class StreamRef final : public Ref
{
public:
    StreamRef() = default;

    // Publishes a value (it replaces an error shown before it). Nothing happens once the
    // build is over or the stream was closed.
    void add(T value) const;
    // Publishes an error (keeping the previous value); the stream goes on.
    void addError(std::exception_ptr error) const;
    template<typename X>
    void addError(X error) const
    {
        addError(std::make_exception_ptr(std::move(error)));
    }
    // Ends this build's stream: later values are ignored; the last value stays.
    void close() const;

private:
    friend struct detail::RefAccess;
    using Ref::Ref;
    detail::AsyncElement<T> *element() const;
};

namespace detail {
// What every notifier shares: its link to the build that made it. Notifiers are owned by
// shared_ptr (their builders make them so).
class NotifierLink : public std::enable_shared_from_this<NotifierLink>
{
public:
    virtual ~NotifierLink() = default;
    NotifierLink(const NotifierLink &) = delete;
    NotifierLink &operator=(const NotifierLink &) = delete;

    // Whether this notifier is still its member's current one (not replaced by a rebuild,
    // not released, reset or disposed). Writes of an inactive notifier publish nothing.
    bool isActive() const { return m_ref.isLive(); }

protected:
    NotifierLink() = default;
    // The Ref of the build that made this notifier: read other members, listen, onDispose.
    Ref &ref() { return m_ref; }
    // Keeps this notifier alive while held: a coroutine of the notifier that waits holds one,
    // since a released member lets go of its notifier (`build` itself needs none).
    std::shared_ptr<NotifierLink> keepAlive() { return shared_from_this(); }
    void publish(quint8 channels);
    std::shared_ptr<Scope> liveScope() const;

private:
    friend struct NotifierAccess;
    Ref m_ref;
};

template<typename T>
class AsyncNotifierBase : public NotifierLink
{
public:
    using Data = T;
    // The member's current value (once inactive: its value when this notifier was replaced
    // or released).
    AsyncValue<T> state() const;

protected:
    // Each publishes only while active.
    void setLoading();
    void setData(T value);
    void setError(std::exception_ptr error);

private:
    friend struct NotifierAccess;
    AsyncElement<T> *liveElement() const;
    AsyncValue<T> m_frozen;
};
} // namespace detail

// Base of the notifier held by a StateNotifierProvider: a state S that it changes itself.
template<typename S>
class StateNotifier : public detail::NotifierLink
{
public:
    using State = S;
    explicit StateNotifier(S initial) : m_state(std::move(initial)) {}
    const S &state() const { return m_state; }

protected:
    // Replaces the state and tells the watchers (equal states notify nobody). An inactive
    // notifier keeps the new state to itself.
    void setState(S next);

private:
    S m_state;
};

// Base of the notifier held by an AsyncNotifierProvider (Key void) or an AsyncNotifierFamily:
// `build` makes the first value; the notifier publishes later ones with setLoading, setData
// and setError. A rebuild makes a new notifier; the old one turns inactive.
template<typename T, typename Key = void>
class AsyncNotifier : public detail::AsyncNotifierBase<T>
{
public:
    virtual QCoro::Task<T> build(Ref &ref, const Key &key) = 0;
};

template<typename T>
class AsyncNotifier<T, void> : public detail::AsyncNotifierBase<T>
{
public:
    virtual QCoro::Task<T> build(Ref &ref) = 0;
};

// Replaces a provider's (or a family's) builder in one container.
class Override final
{
public:
    Override(std::shared_ptr<const detail::DefinitionBase> def, std::shared_ptr<const void> builder)
        : m_def(std::move(def)), m_builder(std::move(builder))
    {
    }

private:
    friend class detail::Core;
    std::shared_ptr<const detail::DefinitionBase> m_def;
    std::shared_ptr<const void> m_builder;
};

// One member: a provider, or one key of a family. Cheap to copy; compares by identity.
template<typename E>
class Member
{
public:
    using Element = E;
    using Key = typename E::Key;

    Member(std::shared_ptr<const typename E::Def> def, Key key) : m_def(std::move(def)), m_key(std::move(key)) {}

    // The notifier of a notifier member.
    NotifierOf<E> notifier() const requires requires { typename E::Notifier; }
    {
        return NotifierOf<E>(*this);
    }
    // The value of an asynchronous member as a future: it settles with the next data or
    // error (at once when the member has settled already).
    FutureOf<E> future() const requires requires { typename E::Data; }
    {
        return FutureOf<E>(*this);
    }

    const std::shared_ptr<const typename E::Def> &definition() const { return m_def; }
    const Key &key() const { return m_key; }

private:
    std::shared_ptr<const typename E::Def> m_def;
    Key m_key;
};

// A member seen through one aspect: its notifier (NotifierOf) or its future (FutureOf).
template<typename E, detail::Channel C>
class Aspect final
{
public:
    explicit Aspect(Member<E> member) : m_member(std::move(member)) {}
    const Member<E> &member() const { return m_member; }

private:
    Member<E> m_member;
};

// A provider outside a family (the kinds below name it).
template<typename E>
class Single final : public Member<E>
{
public:
    template<typename F>
    requires(!std::is_same_v<std::decay_t<F>, Options>) Single(QString name, F &&build)
        : Single(std::move(name), Options{}, std::forward<F>(build))
    {
    }
    template<typename F>
    Single(QString name, Options options, F &&build)
        : Member<E>(
            std::make_shared<const typename E::Def>(std::move(name), options, E::adaptSingle(std::forward<F>(build))),
            detail::NoKey{})
    {
    }
    // Notifier kinds whose notifier is default-constructible need no builder.
    explicit Single(QString name, Options options = {}) requires requires
    {
        E::defaultBuilder();
    } : Member<E>(std::make_shared<const typename E::Def>(std::move(name), options, E::defaultBuilder()),
                  detail::NoKey{})
    {
    }

    // This provider with another builder (same shape as the constructor's).
    template<typename F>
    Override overrideWith(F &&build) const
    {
        return Override(this->definition(), E::adaptSingle(std::forward<F>(build)));
    }
    // A plain provider that yields `value`.
    Override overrideWithValue(typename E::Value value) const requires E::isPlain
    {
        return overrideWith([value = std::move(value)](Ref &) { return value; });
    }
};

// A provider per key; `family(key)` is the member for that key.
template<typename E>
class Family final
{
public:
    using Key = typename E::Key;
    static_assert(std::is_same_v<Key, QString> || std::is_same_v<Key, KeyPair>,
                  "a family is keyed by QString or KeyPair");

    template<typename F>
    requires(!std::is_same_v<std::decay_t<F>, Options>) Family(QString name, F &&build)
        : Family(std::move(name), Options{}, std::forward<F>(build))
    {
    }
    template<typename F>
    Family(QString name, Options options, F &&build)
        : m_def(
            std::make_shared<const typename E::Def>(std::move(name), options, E::adaptFamily(std::forward<F>(build))))
    {
    }
    explicit Family(QString name, Options options = {}) requires requires
    {
        E::defaultBuilder();
    } : m_def(std::make_shared<const typename E::Def>(std::move(name), options, E::defaultBuilder())) {}

    Member<E> operator()(Key key) const { return Member<E>(m_def, std::move(key)); }

    template<typename F>
    Override overrideWith(F &&build) const
    {
        return Override(m_def, E::adaptFamily(std::forward<F>(build)));
    }

    const std::shared_ptr<const typename E::Def> &definition() const { return m_def; }

private:
    std::shared_ptr<const typename E::Def> m_def;
};

template<typename T>
using Provider = Single<detail::PlainElement<T, detail::NoKey>>;
template<typename T, typename Key>
using ProviderFamily = Family<detail::PlainElement<T, Key>>;
template<typename N>
using StateNotifierProvider = Single<detail::StateNotifierElement<N, detail::NoKey>>;
template<typename N, typename Key>
using StateNotifierFamily = Family<detail::StateNotifierElement<N, Key>>;
template<typename T>
using FutureProvider = Single<detail::FutureElement<T, detail::NoKey>>;
template<typename T, typename Key>
using FutureFamily = Family<detail::FutureElement<T, Key>>;
template<typename N>
using AsyncNotifierProvider = Single<detail::AsyncNotifierElement<N, detail::NoKey>>;
template<typename N, typename Key>
using AsyncNotifierFamily = Family<detail::AsyncNotifierElement<N, Key>>;
template<typename T>
using StreamProvider = Single<detail::StreamElement<T, detail::NoKey>>;
template<typename T, typename Key>
using StreamFamily = Family<detail::StreamElement<T, Key>>;

// The one application-wide container (tests make their own). Not copyable; disposing it (or
// destroying it) disposes every member.
class Container final
{
public:
    Container();
    explicit Container(std::vector<Override> overrides);
    ~Container();
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;

    // Current values, built if needed; nothing is kept alive by a read (an unwatched member
    // released when unwatched goes at the end of the turn), except that reading a future
    // holds its member until the future settles. Plain and notifier members rethrow their
    // build's error. Throws StateError once disposed.
    template<typename E>
    typename E::Value read(const Member<E> &member);
    template<typename E>
    std::shared_ptr<typename E::Notifier> read(const NotifierOf<E> &notifier);
    template<typename E>
    QCoro::Task<typename E::Data> read(const FutureOf<E> &future);

    // Calls `onValue(const Value &)` on every change of the member until the subscription
    // ends (and once at once with Fire::Immediately); keeps the member alive meanwhile.
    template<typename E, typename F>
    [[nodiscard]] Subscription listen(const Member<E> &member, F &&onValue, Fire fire = Fire::OnChange);

    // Rebuilds a member, or every member of a family that exists, this turn (an unwatched
    // member released when unwatched is released instead).
    template<typename E>
    void invalidate(const Member<E> &member);
    template<typename E>
    void invalidate(const Family<E> &family);

    // Disposes every member of the providers marked account-bound, newest first; those still
    // watched are built afresh this turn.
    void resetAccountScope();

    // Disposes every member, newest first; later calls throw StateError.
    void dispose();
    bool isDisposed() const;

    // Whether the member exists now (tests and diagnostics).
    template<typename E>
    bool contains(const Member<E> &member) const;
    int memberCount() const;

private:
    std::unique_ptr<detail::Core> m_core;
};

} // namespace quenmar::state

#include "core/state/detail/elements.h"
