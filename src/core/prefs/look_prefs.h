#pragma once

#include "core/prefs/wallpaper.h"
#include "core/storage/key_value_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace quenmar {

// How the application picks its edition: follow the platform, always light, always dark.
enum class ThemeMode { System, Light, Dark };

inline constexpr auto kThemeModeKey = "theme:mode";

// "light" and "dark" exactly; anything else (absent, empty, other case) is system.
ThemeMode themeModeFromText(const std::optional<QString> &text);
QString themeModeText(ThemeMode mode);

// The terminal font size clamped to 10..22; a size that is not a number is the default 13.
double clampFontSize(double size);

// The user's theme mode. It starts as system and takes the stored mode once read, unless the
// user chose one in the meantime.
class ThemePrefNotifier final : public QObject
{
    Q_OBJECT
public:
    explicit ThemePrefNotifier(KeyValueStore &store, QObject *parent = nullptr);

    ThemeMode state() const { return m_state; }
    // The mode becomes the state at once; the task fails when the write fails (the state stays).
    QCoro::Task<void> set(ThemeMode mode);
    // Completes when the initial read has finished (for callers that must wait for it).
    QCoro::Task<void> loaded();

Q_SIGNALS:
    void stateChanged();
    void loadFinished();

private:
    QCoro::Task<void> load();
    void apply(ThemeMode mode);

    KeyValueStore &m_store;
    ThemeMode m_state = ThemeMode::System;
    bool m_chosen = false;
    bool m_loaded = false;
};

// The wallpaper preference, loaded through the store like the theme mode.
class WallpaperNotifier final : public QObject
{
    Q_OBJECT
public:
    explicit WallpaperNotifier(WallpaperStore &store, QObject *parent = nullptr);

    const WallpaperPref &state() const { return m_state; }
    QCoro::Task<void> set(WallpaperPref pref);
    QCoro::Task<void> loaded();

Q_SIGNALS:
    void stateChanged();
    void loadFinished();

private:
    QCoro::Task<void> load();

    WallpaperStore &m_store;
    WallpaperPref m_state;
    bool m_chosen = false;
    bool m_loaded = false;
};

// The user's own picture: looked up once, again after invalidate(). While the look-up runs
// there is no file.
class CustomWallpaper final : public QObject
{
    Q_OBJECT
public:
    explicit CustomWallpaper(WallpaperStore &store, QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    std::optional<QString> file() const { return m_loading ? std::nullopt : m_file; }
    void invalidate();
    QCoro::Task<void> loaded();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> lookUp();

    WallpaperStore &m_store;
    std::optional<QString> m_file;
    bool m_loading = true;
    int m_generation = 0;
};

// The terminal background's opacity, kept up to date with the preference and the picture.
class TermAlpha final : public QObject
{
    Q_OBJECT
public:
    TermAlpha(WallpaperNotifier &pref, CustomWallpaper &custom, QObject *parent = nullptr);
    double value() const { return m_value; }

Q_SIGNALS:
    void valueChanged();

private:
    void recompute();

    WallpaperNotifier &m_pref;
    CustomWallpaper &m_custom;
    double m_value = 1.0;
};

} // namespace quenmar
