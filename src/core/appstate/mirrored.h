#pragma once

// A state notifier that mirrors a value of a QObject: the value is read once at construction
// and again every time the object emits the given signal, so container watchers are rebuilt
// when it changes (equal values notify nobody). The object is shared with the notifier and
// reached with object() for its actions.
//
// UI thread only. The connection ends with the notifier.

#include "core/state/container.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quenmar::appstate {

template<typename Object, typename S>
class Mirrored final : public state::StateNotifier<S>
{
public:
    template<typename Signal>
    Mirrored(std::shared_ptr<Object> object, Signal changed, std::function<S(const Object &)> read)
        : state::StateNotifier<S>(read(*object)), m_object(std::move(object)), m_read(std::move(read))
    {
        QObject::connect(m_object.get(), changed, &m_context, [this] { this->setState(m_read(*m_object)); });
    }

    Object &object() const { return *m_object; }
    const std::shared_ptr<Object> &shared() const { return m_object; }

private:
    std::shared_ptr<Object> m_object;
    std::function<S(const Object &)> m_read;
    QObject m_context; // ends the connection with the notifier
};

} // namespace quenmar::appstate
