#include "core/terminal/terminal_types.h"

namespace quenmar::terminal {

const std::u32string *TermLine::marksAt(int column) const
{
    for (const auto &entry : combining) {
        if (entry.first == column)
            return &entry.second;
    }
    return nullptr;
}

QString TermLine::cellText(int column) const
{
    if (column < 0 || column >= int(cells.size()))
        return {};
    const TermCell &cell = cells[size_t(column)];
    if (cell.ch == 0 || (cell.attrs & TermCell::Continuation))
        return {};
    QString text = QString::fromUcs4(&cell.ch, 1);
    if (cell.attrs & TermCell::Combining) {
        if (const auto *marks = marksAt(column))
            text += QString::fromUcs4(marks->data(), qsizetype(marks->size()));
    }
    return text;
}

const TerminalTheme &TerminalTheme::standard()
{
    static const TerminalTheme theme;
    return theme;
}

Argb TerminalTheme::paletteColor(int index) const
{
    if (index < 16)
        return ansi[size_t(qMax(0, index))];
    if (index < 232) {
        const int i = index - 16;
        static constexpr int steps[6] = {0, 95, 135, 175, 215, 255};
        return argbOf(steps[i / 36], steps[(i / 6) % 6], steps[i % 6]);
    }
    const int level = 8 + 10 * (qMin(index, 255) - 232);
    return argbOf(level, level, level);
}

Argb TerminalTheme::resolveForeground(TermColor c) const
{
    switch (c.kind()) {
    case TermColor::Indexed:
        return paletteColor(c.index());
    case TermColor::Rgb:
        return 0xFF000000u | c.rgbValue();
    default:
        return foreground;
    }
}

Argb TerminalTheme::resolveBackground(TermColor c) const
{
    switch (c.kind()) {
    case TermColor::Indexed:
        return paletteColor(c.index());
    case TermColor::Rgb:
        return 0xFF000000u | c.rgbValue();
    default:
        return 0x00000000u;
    }
}

std::pair<Argb, Argb> TerminalTheme::cellColors(const TermCell &cell) const
{
    if (!(cell.attrs & TermCell::Reverse))
        return {resolveForeground(cell.fg), resolveBackground(cell.bg)};
    // Reverse video: the default background becomes the theme's opaque background.
    const Argb fg = cell.bg.kind() == TermColor::Default ? background : resolveBackground(cell.bg);
    const Argb bg = resolveForeground(cell.fg);
    return {fg, bg};
}

} // namespace quenmar::terminal
