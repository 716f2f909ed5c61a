#pragma once

#include <QString>

namespace quenmar::terminal {

// What a paste may carry into a program: the text without C0 controls other than tab, line
// feed and carriage return, without DEL and C1 controls, and without the bracketed-paste
// markers ESC [ 200 ~ and ESC [ 201 ~ (removed before the controls, so no "[200~" stays
// behind). So pasted text can neither end a bracketed paste early nor send escape sequences
// of its own.
QString filterPaste(const QString &text);

} // namespace quenmar::terminal
