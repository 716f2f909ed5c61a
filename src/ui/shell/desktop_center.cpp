#include "ui/shell/desktop_center.h"

namespace quenmar::ui {

void DesktopCenterBase::setArea(QQuickItem *area)
{
    if (m_area == area)
        return;
    m_area = area;
    Q_EMIT areaChanged();
}

bool DesktopCenterBase::hold(QQuickItem *screen)
{
    if (!m_area || !screen)
        return false;
    screen->setParent(this);
    screen->setParentItem(m_area);
    return true;
}

} // namespace quenmar::ui
