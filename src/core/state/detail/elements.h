#pragma once

// The typed members behind each provider kind, and the templates of container.h. Included at
// the end of container.h; not for use on its own.

#include "core/async/completer.h"

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>

namespace quenmar::state::detail {

// --- keys -------------------------------------------------------------------------------

inline MemberKey memberKey(const DefinitionBase *def, NoKey)
{
    return MemberKey{def, {}, {}};
}
inline MemberKey memberKey(const DefinitionBase *def, const QString &key)
{
    return MemberKey{def, key, {}};
}
inline MemberKey memberKey(const DefinitionBase *def, const KeyPair &key)
{
    return MemberKey{def, key.first, key.second};
}
inline QString displayName(const QString &name, NoKey)
{
    return name;
}
inline QString displayName(const QString &name, const QString &key)
{
    return name + u'(' + key + u')';
}
inline QString displayName(const QString &name, const KeyPair &key)
{
    return QStringLiteral("%1(%2, %3)").arg(name, key.first, key.second);
}

template<typename T>
bool sameValue(const T &a, const T &b)
{
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return false;
}

template<typename B>
struct Definition final : DefinitionBase
{
    Definition(QString name, Options options, std::shared_ptr<const B> builder)
        : DefinitionBase(std::move(name), options), builder(std::move(builder))
    {
    }
    const std::shared_ptr<const B> builder;
};

struct RefAccess
{
    template<typename R>
    static R make(std::weak_ptr<Scope> scope)
    {
        return R(std::move(scope));
    }
    static std::shared_ptr<Scope> scopeOf(const Ref &ref) { return ref.m_scope.lock(); }
};

template<typename K, typename R>
struct KeyedScope final : Scope
{
    explicit KeyedScope(K key) : key(std::move(key)) {}
    K key;
    R ref;
};

template<typename K, typename R, typename B>
std::shared_ptr<Scope> makeKeyedScope(const K &key, const std::shared_ptr<const B> &builder)
{
    auto scope = std::make_shared<KeyedScope<K, R>>(key);
    scope->ref = RefAccess::make<R>(scope);
    scope->builder = builder;
    return scope;
}

template<typename K, typename R>
KeyedScope<K, R> &keyedScope(Scope &scope)
{
    return static_cast<KeyedScope<K, R> &>(scope);
}

// The builder adapters: a provider's `f(ref)` becomes `f(ref, NoKey)`.
template<typename Builder, typename R, typename F>
std::shared_ptr<const Builder> adaptSingleBuilder(F &&f)
{
    return std::make_shared<const Builder>(
        [f = std::forward<F>(f)](R &ref, const NoKey &) -> decltype(auto) { return f(ref); });
}
template<typename Builder, typename F>
std::shared_ptr<const Builder> adaptFamilyBuilder(F &&f)
{
    return std::make_shared<const Builder>(std::forward<F>(f));
}

// What every kind's element holds beside its value: its key and builder, and the scope each
// build gets (the key, and the Ref handed to the builder).
template<typename Base, typename K, typename R, typename B>
class KeyedElement : public Base
{
public:
    using Key = K;
    using RefType = R;
    using Builder = B;
    using Def = Definition<B>;

    KeyedElement(Core &core, std::shared_ptr<const Def> def, MemberKey key, K k, std::shared_ptr<const B> builder)
        : Base(core, def, std::move(key), displayName(def->name, k)), m_key(std::move(k)), m_builder(std::move(builder))
    {
    }

    template<typename F>
    static std::shared_ptr<const B> adaptSingle(F &&f)
    {
        return adaptSingleBuilder<B, R>(std::forward<F>(f));
    }
    template<typename F>
    static std::shared_ptr<const B> adaptFamily(F &&f)
    {
        return adaptFamilyBuilder<B>(std::forward<F>(f));
    }

    std::shared_ptr<Scope> makeScope() override { return makeKeyedScope<K, R>(m_key, m_builder); }

protected:
    KeyedScope<K, R> &currentScope() { return keyedScope<K, R>(*this->scope); }

    K m_key;
    std::shared_ptr<const B> m_builder;
};

// --- futures ----------------------------------------------------------------------------

// One future of an asynchronous member is a Completer: completed once, awaited by any number
// of coroutines, which resume from the event loop (never inside the container's own work).
template<typename T>
void settlePromise(async::Completer<T> &promise, const AsyncValue<T> &v)
{
    if (v.hasError())
        promise.completeError(v.error());
    else
        promise.complete(v.value());
}

template<typename T>
QCoro::Task<T> awaitPromise(async::Completer<T> promise, std::shared_ptr<ListenerRecord> lease)
{
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        value = co_await promise.future();
    } catch (...) {
        failure = std::current_exception();
    }
    if (lease)
        cancel(*lease);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*value); // this reader's own copy (future() copies the shared value)
}

// --- elements ---------------------------------------------------------------------------

template<typename T, typename K>
class PlainElement final : public KeyedElement<ElementBase, K, Ref, std::function<T(Ref &, const K &)>>
{
public:
    using Value = T;
    static constexpr bool isPlain = true;
    using PlainElement::KeyedElement::KeyedElement;

    ElementBase::BuildResult runBuild() override
    {
        auto &s = this->currentScope();
        try {
            T next = (*this->m_builder)(s.ref, s.key);
            if (m_value && !m_error && sameValue(*m_value, next))
                return {0, true};
            m_error = nullptr;
            m_value.emplace(std::move(next));
        } catch (...) {
            m_error = std::current_exception();
            m_value.reset();
        }
        return {ValueChannel, true};
    }

    void dropValue(bool) override
    {
        m_value.reset();
        m_error = nullptr;
    }

    const T *current() const { return m_error || !m_value ? nullptr : &*m_value; }
    T get() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw StateError(QStringLiteral("%1 has no value").arg(this->name).toStdString());
        return *m_value;
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

struct NotifierAccess
{
    static void attach(NotifierLink &n, const Ref &ref) { n.m_ref = ref; }
    template<typename T>
    static void freeze(AsyncNotifierBase<T> &n, const AsyncValue<T> &value)
    {
        n.m_frozen = value;
    }
};

template<typename N, typename K>
class StateNotifierElement final
    : public KeyedElement<ElementBase, K, Ref, std::function<std::shared_ptr<N>(Ref &, const K &)>>
{
public:
    using Notifier = N;
    using State = typename N::State;
    using Value = State;
    using Builder = std::function<std::shared_ptr<N>(Ref &, const K &)>;
    static constexpr bool isPlain = false;
    static_assert(std::is_base_of_v<StateNotifier<State>, N>, "the notifier derives from StateNotifier<State>");
    using StateNotifierElement::KeyedElement::KeyedElement;

    static std::shared_ptr<const Builder> defaultBuilder() requires std::default_initializable<N>
    {
        return std::make_shared<const Builder>([](Ref &, const K &) { return std::make_shared<N>(); });
    }

    ElementBase::BuildResult runBuild() override
    {
        auto &s = this->currentScope();
        try {
            std::shared_ptr<N> next = (*this->m_builder)(s.ref, s.key);
            if (!next)
                throw StateError(QStringLiteral("%1: the builder returned no notifier").arg(this->name).toStdString());
            NotifierAccess::attach(*next, s.ref);
            const std::shared_ptr<N> previous = std::exchange(m_notifier, std::move(next));
            const bool same = previous && !m_error && sameValue(previous->state(), m_notifier->state());
            m_error = nullptr;
            return {quint8(NotifierChannel | (same ? 0 : ValueChannel)), true};
        } catch (...) {
            m_error = std::current_exception();
            m_notifier.reset();
            return {quint8(NotifierChannel | ValueChannel), true};
        }
    }

    void dropValue(bool) override
    {
        m_notifier.reset();
        m_error = nullptr;
    }

    const State *current() const { return m_notifier ? &m_notifier->state() : nullptr; }
    State get() const { return notifier()->state(); }
    std::shared_ptr<N> notifier() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_notifier)
            throw StateError(QStringLiteral("%1 has no notifier").arg(this->name).toStdString());
        return m_notifier;
    }

private:
    std::shared_ptr<N> m_notifier;
    std::exception_ptr m_error;
};

// What the three asynchronous kinds share: an AsyncValue and its future.
template<typename T>
class AsyncElement : public ElementBase
{
public:
    using Data = T;
    using Value = AsyncValue<T>;
    static constexpr bool isPlain = false;

    using ElementBase::ElementBase;

    const AsyncValue<T> *current() const { return &m_value; }
    AsyncValue<T> get() const { return m_value; }
    const async::Completer<T> &promise() const { return m_promise; }

    // Sets the value; a new future replaces a settled one when the value moves on. Called only
    // for the live build.
    void publish(AsyncValue<T> next)
    {
        quint8 changed = 0;
        if (!sameValue(m_value, next)) {
            m_value = std::move(next);
            changed |= ValueChannel;
        }
        if (m_value.isLoading()) {
            if (m_promise.isCompleted()) {
                m_promise = async::Completer<T>();
                changed |= FutureChannel;
            }
        } else if (!m_promise.isCompleted()) {
            settlePromise(m_promise, m_value);
        } else if (changed) {
            m_promise = async::Completer<T>();
            settlePromise(m_promise, m_value);
            changed |= FutureChannel;
        }
        if (building)
            m_pending |= changed;
        else if (changed)
            core.changed(*this, changed);
    }

    // The asynchronous part of a build settled (inside the build when it never waited).
    void settleBuild(AsyncValue<T> result, const Scope &scope)
    {
        publish(std::move(result));
        if (building)
            m_settledInBuild = true;
        else
            core.buildSettled(*this, scope.generation);
    }

    void dropValue(bool fresh) override
    {
        m_promise.fail(
            MemberReleased(QStringLiteral("%1 was released before its value was ready").arg(name).toStdString()));
        if (fresh) {
            m_value = AsyncValue<T>();
            m_promise = async::Completer<T>();
        }
    }

protected:
    BuildResult finishBuild() { return {std::exchange(m_pending, 0), std::exchange(m_settledInBuild, false)}; }

    AsyncValue<T> m_value;
    async::Completer<T> m_promise;
    quint8 m_pending = 0;
    bool m_settledInBuild = false;
};

// Publishes a build's outcome unless the build was superseded meanwhile.
template<typename T>
QCoro::Task<void> settleWhenDone(std::shared_ptr<Scope> scope, QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    if (!scope->live)
        co_return;
    auto &element = static_cast<AsyncElement<T> &>(*scope->element);
    element.settleBuild(value ? AsyncValue<T>::data(std::move(*value)) : element.get().withError(error), *scope);
}

template<typename T>
void startDriving(const std::shared_ptr<Scope> &scope, QCoro::Task<T> task)
{
    // The driver's own task is let go: it runs on until the build settles.
    [[maybe_unused]] QCoro::Task<void> driver = settleWhenDone<T>(scope, std::move(task));
}

template<typename T, typename K>
class FutureElement final
    : public KeyedElement<AsyncElement<T>, K, Ref, std::function<QCoro::Task<T>(Ref &, const K &)>>
{
public:
    using FutureElement::KeyedElement::KeyedElement;

    ElementBase::BuildResult runBuild() override
    {
        const std::shared_ptr<Scope> scope = this->scope;
        auto &s = this->currentScope();
        this->publish(this->m_value.asLoading());
        try {
            startDriving<T>(scope, (*this->m_builder)(s.ref, s.key));
        } catch (...) {
            this->settleBuild(this->m_value.withError(std::current_exception()), *scope);
        }
        return this->finishBuild();
    }
};

template<typename N, typename K>
class AsyncNotifierElement final
    : public KeyedElement<AsyncElement<typename N::Data>, K, Ref, std::function<std::shared_ptr<N>()>>
{
public:
    using T = typename N::Data;
    using Notifier = N;
    using Builder = std::function<std::shared_ptr<N>()>;
    static_assert(std::is_base_of_v<AsyncNotifierBase<T>, N>, "the notifier derives from AsyncNotifier");
    using AsyncNotifierElement::KeyedElement::KeyedElement;

    // The builder of a notifier kind makes the notifier (say, a fake subclass in a test).
    template<typename F>
    static std::shared_ptr<const Builder> adaptSingle(F &&f)
    {
        return std::make_shared<const Builder>(std::forward<F>(f));
    }
    template<typename F>
    static std::shared_ptr<const Builder> adaptFamily(F &&f)
    {
        return std::make_shared<const Builder>(std::forward<F>(f));
    }
    static std::shared_ptr<const Builder> defaultBuilder() requires std::default_initializable<N>
    {
        return std::make_shared<const Builder>([] { return std::make_shared<N>(); });
    }

    void scopeEnding() override
    {
        if (m_notifier)
            NotifierAccess::freeze<T>(*m_notifier, this->m_value);
    }

    ElementBase::BuildResult runBuild() override
    {
        const std::shared_ptr<Scope> scope = this->scope;
        auto &s = this->currentScope();
        this->publish(this->m_value.asLoading());
        try {
            std::shared_ptr<N> next = (*this->m_builder)();
            if (!next)
                throw StateError(QStringLiteral("%1: the builder returned no notifier").arg(this->name).toStdString());
            NotifierAccess::attach(*next, s.ref);
            m_notifier = next;
            scope->owner = next; // its build may outlive its member: keep it until it settles
            this->m_pending |= NotifierChannel;
            if constexpr (std::is_same_v<K, NoKey>)
                startDriving<T>(scope, next->build(s.ref));
            else
                startDriving<T>(scope, next->build(s.ref, s.key));
        } catch (...) {
            this->settleBuild(this->m_value.withError(std::current_exception()), *scope);
        }
        return this->finishBuild();
    }

    void dropValue(bool fresh) override
    {
        AsyncElement<T>::dropValue(fresh);
        m_notifier.reset();
    }

    std::shared_ptr<N> notifier() const
    {
        if (!m_notifier) {
            if (auto error = this->m_value.error())
                std::rethrow_exception(error);
            throw StateError(QStringLiteral("%1 has no notifier").arg(this->name).toStdString());
        }
        return m_notifier;
    }

private:
    std::shared_ptr<N> m_notifier;
};

template<typename T, typename K>
class StreamElement final
    : public KeyedElement<AsyncElement<T>, K, StreamRef<T>, std::function<void(StreamRef<T> &, const K &)>>
{
public:
    using StreamElement::KeyedElement::KeyedElement;

    ElementBase::BuildResult runBuild() override
    {
        auto &s = this->currentScope();
        this->publish(this->m_value.asLoading());
        try {
            (*this->m_builder)(s.ref, s.key);
        } catch (...) {
            this->publish(this->m_value.withError(std::current_exception()));
        }
        // A stream's dependencies are those its builder watched.
        this->m_settledInBuild = true;
        return this->finishBuild();
    }
};

// Finds or makes the element of a member (not built yet when new).
template<typename E>
E &obtain(Core &core, const Member<E> &member)
{
    core.requireUsable();
    MemberKey key = memberKey(member.definition().get(), member.key());
    if (ElementBase *found = core.find(key))
        return static_cast<E &>(*found);
    std::shared_ptr<const typename E::Builder> builder = member.definition()->builder;
    if (std::shared_ptr<const void> replaced = core.overrideFor(member.definition().get()))
        builder = std::static_pointer_cast<const typename E::Builder>(replaced);
    auto element = std::make_unique<E>(core, member.definition(), std::move(key), member.key(), std::move(builder));
    E &e = *element;
    core.adopt(std::move(element));
    return e;
}

template<typename E, typename F>
std::function<void()> listenerCallback(E &element, F &&onValue)
{
    return [el = &element, f = std::forward<F>(onValue)]() mutable {
        if (const auto *value = el->current())
            f(*value);
    };
}

template<typename E, typename F>
std::shared_ptr<ListenerRecord> listenTo(Core &core, E &element, F &&onValue, Fire fire)
{
    using V = typename E::Value;
    static_assert(std::is_invocable_v<std::decay_t<F> &, const V &>,
                  "the listener takes the member's value (const V &)");
    auto callback = listenerCallback(element, std::forward<F>(onValue));
    auto record = core.addListener(element, callback, ValueChannel);
    if (fire == Fire::Immediately) {
        try {
            callback();
        } catch (...) {
            core.removeListener(*record);
            throw;
        }
    }
    return record;
}

template<typename T>
AsyncValue<T> AsyncNotifierBase<T>::state() const
{
    if (AsyncElement<T> *e = liveElement())
        return e->get();
    return m_frozen;
}

template<typename T>
void AsyncNotifierBase<T>::setLoading()
{
    if (AsyncElement<T> *e = liveElement())
        e->publish(e->get().asLoading());
}

template<typename T>
void AsyncNotifierBase<T>::setData(T value)
{
    if (AsyncElement<T> *e = liveElement())
        e->publish(AsyncValue<T>::data(std::move(value)));
}

template<typename T>
void AsyncNotifierBase<T>::setError(std::exception_ptr error)
{
    if (AsyncElement<T> *e = liveElement())
        e->publish(e->get().withError(std::move(error)));
}

inline std::shared_ptr<Scope> NotifierLink::liveScope() const
{
    auto scope = RefAccess::scopeOf(m_ref);
    return scope && scope->live ? scope : nullptr;
}

inline void NotifierLink::publish(quint8 channels)
{
    if (const auto scope = liveScope())
        scope->core->changed(*scope->element, channels);
}

template<typename T>
AsyncElement<T> *AsyncNotifierBase<T>::liveElement() const
{
    const auto scope = this->liveScope();
    return scope ? static_cast<AsyncElement<T> *>(scope->element) : nullptr;
}

} // namespace quenmar::state::detail

namespace quenmar::state {

// --- Ref --------------------------------------------------------------------------------

inline bool Ref::isLive() const
{
    const auto scope = m_scope.lock();
    return scope && scope->live;
}

inline std::shared_ptr<detail::Scope> Ref::liveScope() const
{
    auto scope = m_scope.lock();
    return scope && scope->live ? scope : nullptr;
}

inline std::shared_ptr<detail::Scope> Ref::requireLive() const
{
    auto scope = liveScope();
    if (!scope)
        throw StateError("this Ref's build is over");
    scope->core->requireUsable();
    return scope;
}

template<typename E>
E &Ref::track(const Member<E> &member, quint8 channels) const
{
    const auto scope = requireLive();
    E &e = detail::obtain(*scope->core, member);
    scope->core->ensureFresh(e);
    scope->core->depend(*scope, e, channels);
    return e;
}

template<typename E>
E &Ref::fetch(const Member<E> &member) const
{
    const auto scope = requireLive();
    E &e = detail::obtain(*scope->core, member);
    scope->core->ensureFresh(e);
    return e;
}

template<typename E>
typename E::Value Ref::watch(const Member<E> &member) const
{
    return track(member, detail::ValueChannel).get();
}

template<typename E>
std::shared_ptr<typename E::Notifier> Ref::watch(const NotifierOf<E> &notifier) const
{
    return track(notifier.member(), detail::NotifierChannel).notifier();
}

template<typename E>
QCoro::Task<typename E::Data> Ref::watch(const FutureOf<E> &future) const
{
    return detail::awaitPromise(track(future.member(), detail::FutureChannel).promise(), nullptr);
}

template<typename E>
typename E::Value Ref::read(const Member<E> &member) const
{
    return fetch(member).get();
}

template<typename E>
std::shared_ptr<typename E::Notifier> Ref::read(const NotifierOf<E> &notifier) const
{
    return fetch(notifier.member()).notifier();
}

template<typename E>
QCoro::Task<typename E::Data> Ref::read(const FutureOf<E> &future) const
{
    const auto scope = requireLive();
    E &e = fetch(future.member());
    return detail::awaitPromise(e.promise(), scope->core->addListener(e, {}, 0));
}

template<typename E, typename F>
void Ref::listen(const Member<E> &member, F &&onValue, Fire fire) const
{
    const auto scope = liveScope();
    if (!scope)
        return;
    E &e = fetch(member);
    scope->listens.push_back(detail::listenTo(*scope->core, e, std::forward<F>(onValue), fire));
}

template<typename F>
void Ref::onDispose(F &&action) const
{
    const auto scope = liveScope();
    if (!scope) {
        action();
        return;
    }
    scope->disposers.emplace_back(std::forward<F>(action));
}

inline void Ref::invalidateSelf() const
{
    if (const auto scope = liveScope())
        scope->core->invalidate(*scope->element);
}

template<typename E>
void Ref::invalidate(const Member<E> &member) const
{
    if (const auto scope = liveScope()) {
        if (detail::ElementBase *e = scope->core->find(detail::memberKey(member.definition().get(), member.key())))
            scope->core->invalidate(*e);
    }
}

template<typename E>
void Ref::invalidate(const Family<E> &family) const
{
    if (const auto scope = liveScope())
        scope->core->invalidateFamily(family.definition().get());
}

// --- StreamRef --------------------------------------------------------------------------

template<typename T>
detail::AsyncElement<T> *StreamRef<T>::element() const
{
    const auto scope = liveScope();
    return scope && !scope->closed ? static_cast<detail::AsyncElement<T> *>(scope->element) : nullptr;
}

template<typename T>
void StreamRef<T>::add(T value) const
{
    if (auto *e = element())
        e->publish(AsyncValue<T>::data(std::move(value)));
}

template<typename T>
void StreamRef<T>::addError(std::exception_ptr error) const
{
    if (auto *e = element())
        e->publish(e->get().withError(std::move(error)));
}

template<typename T>
void StreamRef<T>::close() const
{
    if (const auto scope = liveScope())
        scope->closed = true;
}

// --- StateNotifier ----------------------------------------------------------------------

template<typename S>
void StateNotifier<S>::setState(S next)
{
    if (detail::sameValue(m_state, next))
        return;
    m_state = std::move(next);
    publish(detail::ValueChannel);
}

// --- Container --------------------------------------------------------------------------

template<typename E>
typename E::Value Container::read(const Member<E> &member)
{
    E &e = detail::obtain(*m_core, member);
    m_core->ensureFresh(e);
    return e.get();
}

template<typename E>
std::shared_ptr<typename E::Notifier> Container::read(const NotifierOf<E> &notifier)
{
    E &e = detail::obtain(*m_core, notifier.member());
    m_core->ensureFresh(e);
    return e.notifier();
}

template<typename E>
QCoro::Task<typename E::Data> Container::read(const FutureOf<E> &future)
{
    E &e = detail::obtain(*m_core, future.member());
    m_core->ensureFresh(e);
    return detail::awaitPromise(e.promise(), m_core->addListener(e, {}, 0));
}

template<typename E, typename F>
Subscription Container::listen(const Member<E> &member, F &&onValue, Fire fire)
{
    E &e = detail::obtain(*m_core, member);
    m_core->ensureFresh(e);
    return Subscription(detail::listenTo(*m_core, e, std::forward<F>(onValue), fire));
}

template<typename E>
void Container::invalidate(const Member<E> &member)
{
    m_core->requireUsable();
    if (detail::ElementBase *e = m_core->find(detail::memberKey(member.definition().get(), member.key())))
        m_core->invalidate(*e);
}

template<typename E>
void Container::invalidate(const Family<E> &family)
{
    m_core->requireUsable();
    m_core->invalidateFamily(family.definition().get());
}

template<typename E>
bool Container::contains(const Member<E> &member) const
{
    return m_core->find(detail::memberKey(member.definition().get(), member.key())) != nullptr;
}

} // namespace quenmar::state
