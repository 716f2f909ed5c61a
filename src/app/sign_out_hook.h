#pragma once

// The API client's sign-out hook: what happens when the service rejects the current token.
// It ends the session (AuthController::endSession: token, account data and machine list gone
// from memory and store) and goes to "/login", also when the store failed to delete something.
// One run at a time: a rejection that arrives while a run is going joins it and starts nothing.
//
// UI thread only. Navigation happens only while the hook object lives.

#include "core/account/auth_controller.h"
#include "ui/logic/quenmar_router.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace quenmar::app {

class SignOutHook final
{
public:
    SignOutHook(std::shared_ptr<AuthController> auth, Navigator &navigator);
    ~SignOutHook();
    SignOutHook(const SignOutHook &) = delete;
    SignOutHook &operator=(const SignOutHook &) = delete;

    // Starts a run unless one is going.
    QCoro::Task<> run();
    // What ApiClient::setOnUnauthorized takes; safe to call after the hook is gone (it then
    // does nothing).
    ApiClient::UnauthorizedHook callback();

    bool running() const { return m_state->running; }
    // The runs started so far.
    int runs() const { return m_state->runs; }

private:
    struct State
    {
        bool alive = true;
        bool running = false;
        int runs = 0;
    };
    static QCoro::Task<> go(std::shared_ptr<State> state, std::shared_ptr<AuthController> auth, Navigator *navigator);

    std::shared_ptr<AuthController> m_auth;
    Navigator &m_navigator;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quenmar::app
