#pragma once

// Short texts for the rows of the account's signed-in sessions: the device a session runs on
// (from the user agent the service recorded), how long ago it started, and its country's flag.
// None of them fails: every input, an absent one too, gives a text.

#include "core/async/clock.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar {

// "quenmar app on <platform>" for this application's own agent ("quenmar-app (<os>)"), else
// "<browser> on <system>", either alone when only one is known, or "Unknown device".
QString describeDevice(const std::optional<QString> &userAgent);

// The age of a moment (milliseconds since the epoch) on `clock`: "just now" under a minute (a
// moment in the future too), then whole minutes "m ago", hours "h ago" and days "d ago".
QString whenText(int64_t momentMs, const Clock &clock);

// The flag of a two-letter country code (either case) as its two regional indicator symbols;
// the empty text for anything else.
QString flagEmoji(const std::optional<QString> &countryCode);

} // namespace quenmar
