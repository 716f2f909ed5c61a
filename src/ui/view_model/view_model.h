#pragma once

// The base of every view model: the one place where a user action runs by the application's
// rule, and where a view model keeps what it watches.
//
// A user action (sign in, rename, stop a session, save a setting) goes through act():
//   1. while an action is running, a second one is refused (a double click submits once);
//   2. busy becomes true and the error is cleared;
//   3. the call is awaited;
//   4. when the view model was destroyed meanwhile, nothing else happens: no property, no
//      signal, no callback of it is touched;
//   5. busy becomes false; on success the result goes to `apply`, on failure `error` becomes
//      humanError() of it.
// So `call` does the work that outlives the screen (requests, engine commands) and must not
// touch the view model after its first wait: it captures what it needs by value (the
// service's pointer, the typed text), and everything that changes the view model is done in
// `apply`, which runs only while the view model is alive.
//
// Watches: keep() holds any handle whose destructor ends a watch (a state subscription, a
// scoped connection) for as long as the view model lives; they end, newest first, when the
// base is destroyed. watch() listens to a member of the state container and keeps that
// subscription the same way, so the member stays alive while the view model does and is
// released after it. A subclass whose watch callbacks read its own members can end them
// earlier with endWatches() in its destructor.
//
// Views get their view model as the required property `viewModel`, set from C++ (see
// view_factory.h), never as a singleton. Use on the GUI thread.

#include "core/async/spawn.h"
#include "core/state/container.h"
#include "ui/logic/human_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quenmar::ui {

class ViewModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ViewModel)
    QML_UNCREATABLE("The base of the view models, which come from C++.")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit ViewModel(QObject *parent = nullptr);
    ~ViewModel() override;

    // An action is running.
    bool busy() const { return m_busy; }
    // The sentence of the last failure, empty when there is none.
    QString error() const { return m_error; }
    // Hides the error (the user edited the form, dismissed the strip).
    Q_INVOKABLE void clearError();

    // Keeps a watch until this view model is destroyed. `Handle` is any movable type whose
    // destructor ends what it watches.
    template<typename Handle>
    void keep(Handle handle)
    {
        m_watches.push_back(std::make_unique<Kept<Handle>>(std::move(handle)));
    }

    // Calls `onValue` with the member's value now (or, with Fire::OnChange, from its next
    // change) and on every change until this view model is destroyed.
    template<typename E, typename F>
    void watch(state::Container &container, const state::Member<E> &member, F &&onValue,
               state::Fire fire = state::Fire::Immediately)
    {
        keep(container.listen(member, std::forward<F>(onValue), fire));
    }

Q_SIGNALS:
    void busyChanged();
    void errorChanged();

protected:
    // Runs a user action by the rule above. `call` takes no arguments and returns a
    // QCoro::Task<T>; `apply` takes the T (nothing for Task<void>). Returns false, doing
    // nothing, while another action runs.
    template<typename Call, typename Apply>
    bool act(Call call, Apply apply);
    // The same without a result to apply.
    template<typename Call>
    bool act(Call call)
    {
        return act(std::move(call), [](auto &&...) {});
    }

    // Shows an error found without a call (a form checked before it is sent).
    void setError(const QString &error);
    // Ends every watch now, newest first.
    void endWatches();

private:
    struct KeptBase
    {
        virtual ~KeptBase() = default;
    };
    template<typename Handle>
    struct Kept final : KeptBase
    {
        explicit Kept(Handle h) : handle(std::move(h)) {}
        Handle handle;
    };

    template<typename Call, typename Apply>
    static QCoro::Task<> run(QPointer<ViewModel> self, Call call, Apply apply);
    void setBusy(bool busy);

    bool m_busy = false;
    QString m_error;
    std::vector<std::unique_ptr<KeptBase>> m_watches;
};

template<typename Call, typename Apply>
bool ViewModel::act(Call call, Apply apply)
{
    if (m_busy)
        return false;
    setBusy(true);
    clearError();
    // Started at once and left to run: the task ends by itself, whatever becomes of `this`;
    // it turns every failure into the error itself.
    async::spawn(run(QPointer<ViewModel>(this), std::move(call), std::move(apply)), async::ignoreError);
    return true;
}

template<typename Call, typename Apply>
QCoro::Task<> ViewModel::run(QPointer<ViewModel> self, Call call, Apply apply)
{
    // `call` and `apply` live in this frame until the action ends, so a lambda's captures
    // stay valid across its waits.
    using Result = typename std::invoke_result_t<Call &>::value_type;
    std::exception_ptr failure;
    [[maybe_unused]] std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    try {
        auto task = call();
        if constexpr (std::is_void_v<Result>)
            co_await std::move(task);
        else
            result = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // Each step may end the view model (a handler of busyChanged closing the screen): look
    // again before the next.
    if (!self)
        co_return;
    self->setBusy(false);
    if (!self)
        co_return;
    if (failure) {
        self->setError(humanError(failure));
        co_return;
    }
    try {
        if constexpr (std::is_void_v<Result>)
            apply();
        else
            apply(std::move(*result));
    } catch (...) {
        if (self)
            self->setError(humanError(std::current_exception()));
    }
}

} // namespace quenmar::ui
