#include "core/session/session_types.h"

#include <QHashFunctions>

namespace quenmar {

QString PtySize::toString() const
{
    return QStringLiteral("PtySize(%1x%2%3)").arg(cols).arg(rows).arg(mine ? QStringLiteral(", mine") : QString());
}

size_t qHash(const PtySize &size, size_t seed)
{
    return qHashMulti(seed, size.cols, size.rows, size.mine);
}

} // namespace quenmar
