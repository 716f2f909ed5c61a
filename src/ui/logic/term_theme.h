#pragma once

#include <cstdint>

namespace quenmar {

// The one colour theme of every terminal view, as 0xAARRGGBB. The emulator derives its
// 256-colour palette from the sixteen ANSI colours in its usual way.
struct TermTheme
{
    uint32_t cursor, selection, foreground, background;
    uint32_t black, red, green, yellow, blue, magenta, cyan, white;
    uint32_t brightBlack, brightRed, brightGreen, brightYellow, brightBlue, brightMagenta, brightCyan, brightWhite;
    uint32_t searchHitBackground, searchHitBackgroundCurrent, searchHitForeground;
};

inline constexpr TermTheme termTheme{
    0xFFF0F0EE, 0x40F0F0EE, 0xFFF0F0EE, 0xFF131311, 0xFF252522, 0xFFF5625D, 0xFF49CB7F, 0xFFF0B54F,
    0xFF6CA0F5, 0xFFC792EA, 0xFF56C2D6, 0xFFA8A8A2, 0xFF5B5B56, 0xFFF98E8A, 0xFF6FDD9C, 0xFFF7CA7E,
    0xFF86B3F8, 0xFFD6A9F0, 0xFF72D2E4, 0xFFF0F0EE, 0xFFF0B54F, 0xFFF0F0EE, 0xFF131311,
};

} // namespace quenmar
