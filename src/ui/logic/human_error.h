#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace quenmar {

// The one mapping from a failure to the sentence the user sees. It never throws. A failure it
// does not recognise gives "Something went wrong — try again." and one debug line that names
// its type and text form, with addresses and secrets blanked out.
QString humanError(const std::exception_ptr &error);
QString humanError(const std::exception &error);

// What to tell the user of a machine daemon's refusal as the session engine reports it
// ("<session id>: <message>", or the message alone): nothing when the session it names has
// already ended ("no such session": an exit overtook a command), else the daemon's message
// without the session id.
std::optional<QString> refusalSentence(const QString &refusal);

// The debug line's text form of a failure with anything that looks like an address, a ticket,
// a token or a key replaced by a marker.
QString redactForLog(const QString &text);

} // namespace quenmar
