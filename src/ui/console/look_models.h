#pragma once

// The view models of the console's look controls: the theme toggle of the place bars, the
// background picker with its popover, and the backdrop every console page paints (the picture,
// its dim layer and the terminals' glass). Each takes what it calls as functions; the make*
// functions wire them to the application's state container. UI thread only.

#include "ui/logic/console_looks.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QSize>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;

namespace quenmar::state {
class Container;
}

namespace quenmar::ui {

// The sun or moon glyph that flips the theme between light and dark.
class ThemeToggleModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ over the theme preference.")
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)

public:
    // `store` makes a mode the preference and stores it.
    using Store = std::function<QCoro::Task<>(ThemeMode)>;
    explicit ThemeToggleModel(Store store, QObject *parent = nullptr);

    void setMode(ThemeMode mode);
    void setPlatformDark(bool dark);

    QString icon() const { return look().icon; }
    QString tooltip() const { return look().tooltip; }
    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void changed();

private:
    ThemeToggleLook look() const { return themeToggleLook(m_mode, m_platformDark); }

    Store m_store;
    ThemeMode m_mode = ThemeMode::System;
    bool m_platformDark = false;
};

// What the background picker calls.
struct WallpaperPickerOps
{
    // WallpaperNotifier.set: the preference is current at once, then stored.
    std::function<QCoro::Task<>(WallpaperPref)> set;
    std::function<QCoro::Task<std::optional<QString>>(QString path)> saveCustom;
    std::function<QCoro::Task<>()> clearCustom;
    // Makes the own picture be looked up again.
    std::function<void()> reloadCustom;
    // The file-open dialog for one file with these name filters; empty when cancelled.
    std::function<QCoro::Task<QStringList>(QStringList nameFilters)> choose;
    // The picture at a path decodes (at screen size).
    std::function<bool(const QString &path)> decodes;
    // The image formats this system decodes, lower case. Asked when a picture is picked: the
    // answer loads every image plugin, which the console's start need not wait for.
    std::function<QStringList()> decodable;
};

// The popover of the background picker: tiles, the two levels, the credit line and the own
// picture's removal. Every change is a copy of the preference as last shown, changed in one
// field, handed to `set`; every reported slider movement is stored.
class WallpaperPickerModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ over the wallpaper preference.")
    // One row per tile, in order: kind ("none", "preset", "custom", "choose"), image (URL
    // text, may be empty), tooltip and chosen; keyed by kind and preset.
    Q_PROPERTY(quenmar::ui::KeyedListModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(int dim READ dim NOTIFY changed)
    Q_PROPERTY(int glass READ glass NOTIFY changed)
    Q_PROPERTY(bool levelsEnabled READ levelsEnabled NOTIFY changed)
    Q_PROPERTY(QString credit READ credit NOTIFY changed)
    Q_PROPERTY(bool hasCustom READ hasCustom NOTIFY changed)

public:
    explicit WallpaperPickerModel(WallpaperPickerOps ops, QObject *parent = nullptr);

    void setPref(const WallpaperPref &pref);
    void setCustomFile(const std::optional<QString> &file);
    const WallpaperPref &pref() const { return m_pref; }

    KeyedListModel *tiles() const { return m_tiles; }
    int dim() const { return m_pref.dim; }
    int glass() const { return m_pref.glass; }
    bool levelsEnabled() const { return wallpaperLevelsEnabled(m_pref); }
    QString credit() const { return wallpaperCredit(m_pref).value_or(QString()); }
    bool hasCustom() const { return m_custom.has_value(); }

    // A tap on the tile at row `index` of tiles().
    Q_INVOKABLE void tapTile(int index);
    Q_INVOKABLE void moveDim(double position);
    Q_INVOKABLE void moveGlass(double position);
    Q_INVOKABLE void pick();
    Q_INVOKABLE void removeCustom();

    static QString unreadablePicture() { return QStringLiteral("Could not read that image"); }

Q_SIGNALS:
    void changed();

private:
    void store(const WallpaperPref::Changes &changes);
    void updateTiles();
    static QCoro::Task<> pickFlow(QPointer<WallpaperPickerModel> self, WallpaperPickerOps ops);
    static QCoro::Task<> removeFlow(QPointer<WallpaperPickerModel> self, WallpaperPickerOps ops);

    WallpaperPickerOps m_ops;
    WallpaperPref m_pref;
    std::optional<QString> m_custom;
    KeyedListModel *m_tiles;
};

// The console's backdrop: the picture to draw (a URL, empty for none), its dim level, and the
// terminals' background opacity over it.
class ConsoleBackdropModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ over the wallpaper preference.")
    Q_PROPERTY(QString image READ image NOTIFY changed)
    Q_PROPERTY(int dim READ dim NOTIFY changed)
    Q_PROPERTY(double termAlpha READ termAlpha NOTIFY changed)

public:
    using ViewModel::ViewModel;

    void setPref(const WallpaperPref &pref);
    void setCustomFile(const std::optional<QString> &file);
    // Bumped when the own picture is replaced, so a view reloads a file of the same name.
    void setRevision(int revision);
    void setTermAlpha(double alpha);

    QString image() const;
    int dim() const { return m_pref.dim; }
    double termAlpha() const { return m_alpha; }

Q_SIGNALS:
    void changed();

private:
    WallpaperPref m_pref;
    std::optional<QString> m_custom;
    int m_revision = 0;
    double m_alpha = 1.0;
};

// Clamps for the views (the field's dim layer).
class ConsoleLooks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // dim clamped to 0..90, as an opacity (0..0.9).
    Q_INVOKABLE static double dimOpacity(double dim);
};

// The picture decodes at no more than `screen` (scaled down to cover it when larger).
bool pictureDecodes(const QString &path, const QSize &screen);
// The formats QImageReader decodes on this system, lower case.
QStringList decodableImageFormats();

std::unique_ptr<ThemeToggleModel> makeThemeToggleModel(state::Container &container);
// The picture dialog is the application's file chooser, or one made from `engine` when none is installed.
std::unique_ptr<WallpaperPickerModel> makeWallpaperPickerModel(state::Container &container,
                                                               QQmlEngine *engine = nullptr);
std::unique_ptr<ConsoleBackdropModel> makeConsoleBackdropModel(state::Container &container);

} // namespace quenmar::ui
