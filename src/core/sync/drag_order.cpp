#include "core/sync/drag_order.h"

namespace quenmar {

QStringList reorder(const QStringList &ids, const QString &id, const QString &targetId, Side side)
{
    if (id == targetId || !ids.contains(id))
        return ids;
    QStringList out = ids;
    out.removeAll(id);
    const qsizetype target = out.indexOf(targetId);
    if (target < 0)
        return ids;
    out.insert(side == Side::before ? target : target + 1, id);
    return out;
}

} // namespace quenmar
