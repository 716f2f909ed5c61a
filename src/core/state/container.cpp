#include "core/state/container.h"

namespace quenmar::state {

Container::Container() : Container(std::vector<Override>{}) {}

Container::Container(std::vector<Override> overrides) : m_core(std::make_unique<detail::Core>(overrides)) {}

Container::~Container() = default;

void Container::resetAccountScope()
{
    m_core->resetAccountScope();
}

void Container::dispose()
{
    m_core->disposeAll();
}

bool Container::isDisposed() const
{
    return m_core->isDisposed();
}

int Container::memberCount() const
{
    return m_core->memberCount();
}

} // namespace quenmar::state
