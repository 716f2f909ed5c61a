#include "core/prefs/look_prefs.h"

#include "core/async/spawn.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <cmath>

namespace quenmar {

ThemeMode themeModeFromText(const std::optional<QString> &text)
{
    if (text == QStringLiteral("light"))
        return ThemeMode::Light;
    if (text == QStringLiteral("dark"))
        return ThemeMode::Dark;
    return ThemeMode::System;
}

QString themeModeText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

double clampFontSize(double size)
{
    if (std::isnan(size))
        return 13.0;
    if (size < 10.0)
        return 10.0;
    if (size > 22.0)
        return 22.0;
    return size;
}

ThemePrefNotifier::ThemePrefNotifier(KeyValueStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    async::spawn(load(), async::ignoreError); // a failed read leaves the default in place
}

void ThemePrefNotifier::apply(ThemeMode mode)
{
    if (m_state == mode)
        return;
    m_state = mode;
    Q_EMIT stateChanged();
}

QCoro::Task<void> ThemePrefNotifier::load()
{
    QPointer<ThemePrefNotifier> self(this);
    std::optional<QString> text;
    try {
        text = co_await m_store.read(QString::fromLatin1(kThemeModeKey));
    } catch (...) {
        text.reset();
    }
    if (!self)
        co_return;
    if (!m_chosen)
        apply(themeModeFromText(text));
    m_loaded = true;
    Q_EMIT loadFinished();
}

QCoro::Task<void> ThemePrefNotifier::loaded()
{
    while (!m_loaded)
        co_await qCoro(this, &ThemePrefNotifier::loadFinished);
}

QCoro::Task<void> ThemePrefNotifier::set(ThemeMode mode)
{
    m_chosen = true;
    apply(mode);
    co_await m_store.write(QString::fromLatin1(kThemeModeKey), themeModeText(mode));
}

WallpaperNotifier::WallpaperNotifier(WallpaperStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    async::spawn(load(), async::ignoreError); // a failed read leaves the default in place
}

QCoro::Task<void> WallpaperNotifier::load()
{
    QPointer<WallpaperNotifier> self(this);
    const WallpaperPref pref = co_await m_store.read();
    if (!self)
        co_return;
    if (!m_chosen && !(pref == m_state)) {
        m_state = pref;
        Q_EMIT stateChanged();
    }
    m_loaded = true;
    Q_EMIT loadFinished();
}

QCoro::Task<void> WallpaperNotifier::loaded()
{
    while (!m_loaded)
        co_await qCoro(this, &WallpaperNotifier::loadFinished);
}

QCoro::Task<void> WallpaperNotifier::set(WallpaperPref pref)
{
    m_chosen = true;
    if (!(pref == m_state)) {
        m_state = pref;
        Q_EMIT stateChanged();
    }
    co_await m_store.write(pref);
}

CustomWallpaper::CustomWallpaper(WallpaperStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    async::spawn(lookUp(), async::ignoreError); // a failed look-up shows no custom picture
}

void CustomWallpaper::invalidate()
{
    m_loading = true;
    Q_EMIT changed();
    async::spawn(lookUp(), async::ignoreError);
}

QCoro::Task<void> CustomWallpaper::lookUp()
{
    QPointer<CustomWallpaper> self(this);
    const int generation = ++m_generation;
    std::optional<QString> file;
    try {
        file = co_await m_store.customFile();
    } catch (...) {
        file.reset();
    }
    if (!self || generation != m_generation)
        co_return; // a newer look-up owns the answer
    m_file = file;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> CustomWallpaper::loaded()
{
    while (m_loading)
        co_await qCoro(this, &CustomWallpaper::changed);
}

TermAlpha::TermAlpha(WallpaperNotifier &pref, CustomWallpaper &custom, QObject *parent)
    : QObject(parent), m_pref(pref), m_custom(custom)
{
    connect(&pref, &WallpaperNotifier::stateChanged, this, &TermAlpha::recompute);
    connect(&custom, &CustomWallpaper::changed, this, &TermAlpha::recompute);
    recompute();
}

void TermAlpha::recompute()
{
    const double next = termAlpha(m_pref.state(), m_custom.file());
    if (next == m_value)
        return;
    m_value = next;
    Q_EMIT valueChanged();
}

} // namespace quenmar
