#pragma once

#include "core/async/clock.h"

#include <QString>
#include <QTimeZone>

namespace quenmar {

// The name the service shows for a passkey registered on this computer: "Linux · " and the
// local date of `clock`'s current time in `zone` as YYYY-MM-DD (a passkey registered just after
// local midnight carries the new local date).
QString passkeyLabel(const Clock &clock, const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace quenmar
