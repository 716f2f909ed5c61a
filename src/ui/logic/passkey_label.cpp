#include "ui/logic/passkey_label.h"

#include <QDateTime>

namespace quenmar {

QString passkeyLabel(const Clock &clock, const QTimeZone &zone)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(clock.nowMs(), zone);
    return QStringLiteral("Linux \u00b7 ") + local.date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace quenmar
