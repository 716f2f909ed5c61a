#include "host/menu_bar_state.h"

#include <algorithm>

namespace quenmar::host {

void MenuBarState::setCount(int count)
{
    count = std::max(0, count);
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT countChanged();
    if (m_open >= m_count)
        setOpen(-1);
}

void MenuBarState::setOpen(int index)
{
    if (index < 0 || index >= m_count)
        index = -1;
    if (index == m_open)
        return;
    m_open = index;
    Q_EMIT openIndexChanged();
}

void MenuBarState::click(int index)
{
    setOpen(index == m_open ? -1 : index);
}

void MenuBarState::hover(int index)
{
    if (m_open >= 0 && index >= 0 && index < m_count)
        setOpen(index);
}

void MenuBarState::closed(int index)
{
    if (index == m_open)
        setOpen(-1);
}

void MenuBarState::reset()
{
    setOpen(-1);
}

} // namespace quenmar::host
