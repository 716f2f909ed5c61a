#pragma once

#include <QStringView>

namespace quenmar {

// The file names the daemon gives uploads: "up-" or "img-", one or more decimal digits, "-",
// six lower-case hexadecimal digits, "." and an extension of letters a-z and digits.

// How many characters at the start of `text` make such a name, taking at most eight
// characters of extension; 0 when no such name starts there.
qsizetype uploadNameLength(QStringView text);
// The whole of `name` is such a name, with an extension of one to eight characters.
bool isUploadName(QStringView name);

} // namespace quenmar
