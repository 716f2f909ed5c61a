#pragma once

// Names that come from a machine (file names of its exchange folder, session and machine labels)
// as this computer shows and stores them. A name is shown without the characters that change how
// the text around it reads (C0 and C1 controls, DEL, the bidirectional marks, embeddings,
// overrides and isolates); actions sent back to the machine keep using the real name. A name
// saved on this computer is cleaned the same way and is never a path.

#include <QString>

namespace quenmar {

// Whether a UTF-16 unit is hidden from shown names: U+0000-U+001F, U+007F-U+009F, U+200E, U+200F,
// U+202A-U+202E and U+2066-U+2069.
bool isHiddenInNames(char16_t unit);

// The name without the hidden characters.
QString shownName(const QString &name);

// The name under which a remote file is saved here: the hidden characters removed; "", "." and
// ".." become "file"; cut to at most 255 bytes of UTF-8 keeping its extension (the part from the
// last "." that does not start the name, when the extension itself is shorter than 32 bytes) and
// never splitting a character.
QString savedFileName(const QString &baseName);

} // namespace quenmar
