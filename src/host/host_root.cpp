#include "host/host_root.h"

namespace quenmar::host {

void HostRootBase::setContentArea(QQuickItem *area)
{
    if (m_contentArea == area)
        return;
    m_contentArea = area;
    Q_EMIT contentAreaChanged();
}

} // namespace quenmar::host
