#pragma once

// The rules of the console's look controls: the theme toggle of the place bars and the
// background picker (its tiles, its credit line and the file filter of its picture dialog).
// Pure functions over values; the controls' view models call them.

#include "core/prefs/look_prefs.h"
#include "core/prefs/wallpaper.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenmar {

// ---- theme toggle ----------------------------------------------------------------------------

// Dark when the mode says dark, or when it follows the platform and the platform is dark.
bool themeShowsDark(ThemeMode mode, bool platformDark);

// What the toggle shows and does for the theme as it is drawn now: the sun and "Switch to light"
// over a dark theme, else the moon and "Switch to dark". A click always stores an explicit mode.
struct ThemeToggleLook
{
    QString icon;
    QString tooltip;
    ThemeMode next = ThemeMode::Dark;
};
ThemeToggleLook themeToggleLook(ThemeMode mode, bool platformDark);

// ---- background picker -----------------------------------------------------------------------

enum class WallpaperTileKind { None, Preset, Custom, Choose };

// One tile of the picker, in display order: "None", the presets, the own picture (only while
// there is one) and "choose a picture".
struct WallpaperTile
{
    WallpaperTileKind kind = WallpaperTileKind::None;
    QString presetId; // for a preset
    QString image;    // what the tile draws: a preset's thumbnail asset, the own picture's path
    QString tooltip;
    bool selected = false;

    bool operator==(const WallpaperTile &) const = default;
};
QList<WallpaperTile> wallpaperTiles(const WallpaperPref &pref, const std::optional<QString> &customFile);

// The credit line of a known preset (presetCreditLine), else nothing.
std::optional<QString> wallpaperCredit(const WallpaperPref &pref);
// A preset's credit line ("Photograph by <credit> — Unsplash."), none for a preset without a
// credit.
std::optional<QString> presetCreditLine(const WallpaperPreset &preset);

// The levels can be changed only while a picture is chosen.
bool wallpaperLevelsEnabled(const WallpaperPref &pref);

// A slider's reported position as the level it stores: rounded to the nearest whole number;
// a position that is not a number leaves the level as it is.
int sliderLevel(double position, int current);

// The extensions the picture dialog admits, in order.
QStringList wallpaperPictureExtensions();

// The dialog's one name filter, "images (*.jpg ...)", keeping only the extensions whose format
// this system decodes (`decodable`: lower-case format names as the image reader lists them;
// "jpg" and "jpeg" are one format). Nothing when none is left.
std::optional<QString> wallpaperNameFilter(const QStringList &decodable);

} // namespace quenmar
