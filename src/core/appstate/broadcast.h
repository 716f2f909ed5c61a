#pragma once

// A broadcast of values to whoever listens now: a listener gets what is added after it
// subscribed, until it cancels or the broadcast is closed. Adding to a closed broadcast does
// nothing. UI thread only; a listener may cancel itself or others, or add, from its callback.

#include "core/session/terminal_session.h" // StreamSubscription

#include <functional>
#include <map>
#include <memory>

namespace quenmar::appstate {

template<typename T>
class Broadcast final
{
public:
    Broadcast() = default;
    Broadcast(const Broadcast &) = delete;
    Broadcast &operator=(const Broadcast &) = delete;

    StreamSubscription listen(std::function<void(const T &)> onValue)
    {
        if (m_state->closed)
            return {};
        const uint64_t id = m_state->nextId++;
        m_state->listeners.emplace(id, std::make_shared<std::function<void(const T &)>>(std::move(onValue)));
        return StreamSubscription([weak = std::weak_ptr<State>(m_state), id] {
            if (auto state = weak.lock())
                state->listeners.erase(id);
        });
    }

    void add(const T &value)
    {
        if (m_state->closed)
            return;
        // A copy of the list: a callback may change it; one cancelled meanwhile hears nothing.
        const auto state = m_state;
        const auto listeners = state->listeners;
        for (const auto &[id, callback] : listeners) {
            if (state->listeners.count(id))
                (*callback)(value);
        }
    }

    void close()
    {
        m_state->closed = true;
        m_state->listeners.clear();
    }
    bool isClosed() const { return m_state->closed; }
    int listenerCount() const { return int(m_state->listeners.size()); }

private:
    struct State
    {
        std::map<uint64_t, std::shared_ptr<std::function<void(const T &)>>> listeners;
        uint64_t nextId = 0;
        bool closed = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quenmar::appstate
