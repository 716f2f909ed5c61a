#include "app/sign_out_hook.h"

namespace quenmar::app {

SignOutHook::SignOutHook(std::shared_ptr<AuthController> auth, Navigator &navigator)
    : m_auth(std::move(auth)), m_navigator(navigator)
{
}

SignOutHook::~SignOutHook()
{
    m_state->alive = false;
}

QCoro::Task<> SignOutHook::run()
{
    return go(m_state, m_auth, &m_navigator);
}

ApiClient::UnauthorizedHook SignOutHook::callback()
{
    return [weak = std::weak_ptr<State>(m_state), this]() -> QCoro::Task<> {
        const auto state = weak.lock();
        if (!state || !state->alive)
            return []() -> QCoro::Task<> { co_return; }();
        return run();
    };
}

QCoro::Task<> SignOutHook::go(std::shared_ptr<State> state, std::shared_ptr<AuthController> auth, Navigator *navigator)
{
    if (state->running)
        co_return;
    state->running = true;
    ++state->runs;
    try {
        co_await auth->endSession();
    } catch (...) {
        // The session has ended in memory; a token the store kept is refused at the next start.
    }
    state->running = false;
    if (state->alive)
        navigator->go(QStringLiteral("/login"));
}

} // namespace quenmar::app
