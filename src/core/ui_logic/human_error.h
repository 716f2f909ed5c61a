#pragma once

#include <QString>

#include <exception>

namespace quenmar {

// The one mapping from a failure to the sentence the user sees. It never throws. A failure it
// does not recognise gives "Something went wrong — try again." and one debug line that names
// its type and text form, with addresses and secrets blanked out.
QString humanError(const std::exception_ptr &error);
QString humanError(const std::exception &error);

// The debug line's text form of a failure with anything that looks like an address, a ticket,
// a token or a key replaced by a marker.
QString redactForLog(const QString &text);

} // namespace quenmar
