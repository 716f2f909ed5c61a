#include "ui/logic/console_looks.h"

#include <cmath>

namespace quenmar {

bool themeShowsDark(ThemeMode mode, bool platformDark)
{
    return mode == ThemeMode::Dark || (mode == ThemeMode::System && platformDark);
}

ThemeToggleLook themeToggleLook(ThemeMode mode, bool platformDark)
{
    if (themeShowsDark(mode, platformDark))
        return {QStringLiteral("sun"), QStringLiteral("Switch to light"), ThemeMode::Light};
    return {QStringLiteral("moon"), QStringLiteral("Switch to dark"), ThemeMode::Dark};
}

QList<WallpaperTile> wallpaperTiles(const WallpaperPref &pref, const std::optional<QString> &customFile)
{
    QList<WallpaperTile> tiles;
    tiles.append({WallpaperTileKind::None, {}, {}, {}, pref.kind == WallpaperKind::None});
    for (const WallpaperPreset &p : wallpaperPresets()) {
        tiles.append({WallpaperTileKind::Preset, p.id, p.thumb(),
                      p.credit.isEmpty() ? p.title : p.title + QStringLiteral(" · ") + p.credit,
                      pref.kind == WallpaperKind::Preset && pref.presetId == p.id});
    }
    if (customFile) {
        tiles.append({WallpaperTileKind::Custom,
                      {},
                      *customFile,
                      QStringLiteral("your picture"),
                      pref.kind == WallpaperKind::Custom});
    }
    tiles.append({WallpaperTileKind::Choose, {}, {}, QStringLiteral("choose a picture"), false});
    return tiles;
}

std::optional<QString> wallpaperCredit(const WallpaperPref &pref)
{
    if (pref.kind != WallpaperKind::Preset)
        return std::nullopt;
    const auto preset = presetById(pref.presetId);
    return preset ? presetCreditLine(*preset) : std::nullopt;
}

std::optional<QString> presetCreditLine(const WallpaperPreset &preset)
{
    if (preset.credit.isEmpty())
        return std::nullopt;
    return QStringLiteral("Photograph by ") + preset.credit + QStringLiteral(" — Unsplash.");
}

bool wallpaperLevelsEnabled(const WallpaperPref &pref)
{
    return pref.kind != WallpaperKind::None;
}

int sliderLevel(double position, int current)
{
    if (!std::isfinite(position))
        return current;
    // Clamped to int's range before the conversion; the preference clamps to its own range.
    const double r = std::round(position);
    if (r >= 1e9)
        return 1'000'000'000;
    if (r <= -1e9)
        return -1'000'000'000;
    return static_cast<int>(r);
}

QStringList wallpaperPictureExtensions()
{
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
            QStringLiteral("heic")};
}

std::optional<QString> wallpaperNameFilter(const QStringList &decodable)
{
    QStringList kept;
    for (const QString &ext : wallpaperPictureExtensions()) {
        const bool jpeg = ext == u"jpg" || ext == u"jpeg";
        if (decodable.contains(ext) || (jpeg && (decodable.contains(u"jpg") || decodable.contains(u"jpeg"))))
            kept.append(QStringLiteral("*.") + ext);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return QStringLiteral("images (") + kept.join(u' ') + u')';
}

} // namespace quenmar
