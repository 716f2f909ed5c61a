#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quenmar::terminal {

// A colour as 0xAARRGGBB.
using Argb = quint32;
constexpr Argb argbOf(int r, int g, int b)
{
    return 0xFF000000u | (quint32(r) << 16) | (quint32(g) << 8) | quint32(b);
}

// A cell colour as the program chose it, packed in 32 bits: the default colour (0), an index
// into the 256-colour palette, or a true colour. It is resolved against a theme when drawn, so
// a change of theme recolours everything already on screen and in the scrollback.
// Layout (kept close to libvterm's so that storing a cell is a copy): byte 0 holds 0x80 for a
// set colour plus 1 for an index; bytes 1-3 hold the index, or red, green and blue.
struct TermColor
{
    enum Kind : quint32 { Default = 0, Indexed = 1, Rgb = 2 };
    static constexpr quint32 kSet = 0x80;

    quint32 packed = 0;

    static TermColor defaultColor() { return {}; }
    static TermColor indexed(int index) { return {kSet | 1u | (quint32(index & 0xFF) << 8)}; }
    static TermColor rgb(quint8 r, quint8 g, quint8 b)
    {
        return {kSet | (quint32(r) << 8) | (quint32(g) << 16) | (quint32(b) << 24)};
    }

    Kind kind() const { return packed == 0 ? Default : (packed & 1u) ? Indexed : Rgb; }
    int index() const { return int((packed >> 8) & 0xFF); }
    // 0xRRGGBB
    quint32 rgbValue() const { return ((packed >> 8) & 0xFF) << 16 | ((packed >> 16) & 0xFF) << 8 | (packed >> 24); }
    friend bool operator==(TermColor, TermColor) = default;
};

// One cell of a line. A wide character occupies its cell (marked Wide) and the next one
// (marked Continuation, with no character). Combining marks after the first code point are
// kept by the line (TermLine::combining).
struct TermCell
{
    enum Attr : quint16 {
        Bold = 1 << 0,
        Italic = 1 << 1,
        UnderlineMask = 3 << 2, // 0 none, 1 single, 2 double, 3 curly
        Blink = 1 << 4,
        Reverse = 1 << 5,
        Strike = 1 << 6,
        Wide = 1 << 7,
        Continuation = 1 << 8,
        Combining = 1 << 9,
    };
    static constexpr int kUnderlineShift = 2;

    char32_t ch = 0; // 0: an empty cell
    TermColor fg;
    TermColor bg;
    quint16 attrs = 0;

    int underline() const { return (attrs & UnderlineMask) >> kUnderlineShift; }
    bool blank() const
    {
        return (ch == 0 || ch == U' ') && bg.kind() == TermColor::Default
            && (attrs & ~quint16(Bold | Italic | Blink)) == 0;
    }
};

// One line of cells, as kept in the scrollback or read from the screen.
struct TermLine
{
    std::vector<TermCell> cells;
    std::vector<std::pair<quint16, std::u32string>> combining; // column -> marks after the base

    void clear()
    {
        cells.clear();
        combining.clear();
    }
    // The marks combined with the character at column, or nullptr.
    const std::u32string *marksAt(int column) const;
    // The characters of a cell as text (base plus marks); empty for empty and continuation cells.
    QString cellText(int column) const;
};

// A place in the buffer, anchored to the absolute number of its line, so that it stays on the
// same text while output scrolls the screen into the scrollback.
struct TermAnchor
{
    qint64 line = 0;
    int column = 0;

    friend bool operator==(const TermAnchor &, const TermAnchor &) = default;
    friend bool operator<(const TermAnchor &a, const TermAnchor &b)
    {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    }
};

// The terminal colour theme: the sixteen ANSI colours and the roles the view draws with.
struct TerminalTheme
{
    Argb cursor = 0xFFF0F0EE;
    Argb selection = 0x40F0F0EE;
    Argb foreground = 0xFFF0F0EE;
    Argb background = 0xFF131311;
    std::array<Argb, 16> ansi = {0xFF252522, 0xFFF5625D, 0xFF49CB7F, 0xFFF0B54F, 0xFF6CA0F5, 0xFFC792EA,
                                 0xFF56C2D6, 0xFFA8A8A2, 0xFF5B5B56, 0xFFF98E8A, 0xFF6FDD9C, 0xFFF7CA7E,
                                 0xFF86B3F8, 0xFFD6A9F0, 0xFF72D2E4, 0xFFF0F0EE};
    Argb searchHitBackground = 0xFFF0B54F;
    Argb currentSearchHitBackground = 0xFFF0F0EE;
    Argb searchHitForeground = 0xFF131311;

    // The application's one terminal theme.
    static const TerminalTheme &standard();

    // The colour of palette entry 0..255: the sixteen theme colours, then the 6x6x6 colour
    // cube and the 24-step grey ramp of the usual 256-colour palette.
    Argb paletteColor(int index) const;
    // A foreground colour; the default is the theme's foreground.
    Argb resolveForeground(TermColor c) const;
    // A background colour; the default is transparent, so what lies under the view shows.
    Argb resolveBackground(TermColor c) const;
    // The colours a cell is drawn in, with reverse video applied. The background may be
    // transparent (alpha 0).
    std::pair<Argb, Argb> cellColors(const TermCell &cell) const;
};

} // namespace quenmar::terminal
