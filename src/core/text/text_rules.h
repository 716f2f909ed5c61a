#pragma once

#include <QString>

// Text rules shared by the session engine and the agent conversation code. White space is the
// set a JavaScript-style "\s" matches (tab, line feed, vertical tab, form feed, carriage return,
// space, no-break space, the Unicode space separators, the line and paragraph separators and the
// byte-order mark), never the C library's locale-dependent set. Lengths of user-visible lines
// count Unicode code points, so a cut never splits a surrogate pair.
namespace quenmar::text {

// White space as the peer's text patterns count it: ASCII white space, no-break and other
// Unicode spaces, line and paragraph separators and the byte-order mark.
inline bool isPatternSpace(char16_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isSpace(char16_t c);

// Surrounding white space removed.
QString trimmed(const QString &s);
// Every run of white space replaced by one space, then trimmed.
QString collapsed(const QString &s);
// Every CR LF pair and every lone CR turned into LF.
QString unixLines(const QString &s);
// The control characters removed from user text before it is typed or pasted into a terminal:
// ESC and the other C0 controls except TAB and LF, DEL, and the C1 controls U+0080 to U+009F
// (U+009B is an eight-bit CSI). So the text can carry no escape sequence of its own, nor end
// a bracketed paste early, whatever the program in the terminal decodes.
QString withoutControls(const QString &s);

// Number of code points (a lone surrogate counts as one).
qsizetype codePointCount(const QString &s);
// The first `count` code points, never ending between the halves of a surrogate pair.
QString leftCodePoints(const QString &s, qsizetype count);
// s itself when it has at most `max` code points; otherwise its first `keep` code points
// followed by "…".
QString ellipsized(const QString &s, qsizetype max, qsizetype keep);

} // namespace quenmar::text
