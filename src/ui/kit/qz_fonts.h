#pragma once

#include <QStringList>

namespace quenmar::ui {

// Registers the theme's font files with the font database and maps the family names the
// styles use ("SchibstedGrotesk" with "GolosText" after it, "JetBrainsMono") onto the names
// inside the files. Safe to call more than once; answers the families that were loaded.
QStringList loadQzFonts();

} // namespace quenmar::ui
