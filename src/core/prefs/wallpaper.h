#pragma once

#include "core/storage/key_value_store.h"

#include <nlohmann/json_fwd.hpp>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quenmar {

enum class WallpaperKind { None, Preset, Custom };

// A picture that comes with the application; its assets are "assets/wallpapers/wp-<id>.webp"
// and "assets/wallpapers/wp-<id>-thumb.webp".
struct WallpaperPreset
{
    QString id;
    QString title;
    QString credit; // the photographer; empty for a picture nobody took
    QString asset() const { return QStringLiteral("assets/wallpapers/wp-") + id + QStringLiteral(".webp"); }
    QString thumb() const { return QStringLiteral("assets/wallpapers/wp-") + id + QStringLiteral("-thumb.webp"); }
};

// The eight presets in display order.
const QList<WallpaperPreset> &wallpaperPresets();
std::optional<WallpaperPreset> presetById(const QString &id);

// What is drawn behind the terminals: nothing, a preset or the user's own picture, dimmed by
// `dim` percent (0..90); `glass` percent (0..70) of it shows through the terminal background.
struct WallpaperPref
{
    WallpaperKind kind = WallpaperKind::None;
    QString presetId;
    int dim = 45;
    int glass = 0;

    bool operator==(const WallpaperPref &) const = default;

    struct Changes
    {
        std::optional<int> dim{};
        std::optional<int> glass{};
        std::optional<WallpaperKind> kind{};
        std::optional<QString> presetId{};
    };
    // Each given field replaces the old one; dim and glass are clamped, also when not given.
    WallpaperPref copyWith(const Changes &changes) const;

    nlohmann::ordered_json toJson() const;
    // A value that is not an object gives the default; a "dim" or "glass" that is present but
    // not a number throws wire::JsonShapeError.
    static WallpaperPref fromJson(const nlohmann::json &value);
};

inline constexpr auto kWallpaperKey = "quenmar:wallpaper";
inline constexpr auto kCustomWallpaperName = "wallpaper-custom";

// The picture to draw for a preference: a file URL of the custom picture, a "qrc:/" URL of a
// preset's picture, or nothing.
std::optional<QString> wallpaperImage(const WallpaperPref &pref, const std::optional<QString> &customFile);

// The opacity of the terminal background over the wallpaper: 1.0 without a picture, else
// 1 − glass/100 with glass clamped to 0..70.
double termAlpha(const WallpaperPref &pref, const std::optional<QString> &customFile);

// The persisted wallpaper preference and the user's own picture in the application-support
// folder.
class WallpaperStore final : public QObject
{
    Q_OBJECT
public:
    WallpaperStore(KeyValueStore &store, QString supportDir, QObject *parent = nullptr);

    // The stored preference; absent, undecodable or foreign text gives the default.
    QCoro::Task<WallpaperPref> read();
    QCoro::Task<void> write(WallpaperPref pref);
    // The custom picture's path when the file exists.
    QCoro::Task<std::optional<QString>> customFile();
    // Copies the file over the custom picture; nothing on any failure.
    QCoro::Task<std::optional<QString>> saveCustom(QString sourcePath);
    QCoro::Task<void> clearCustom();

    QString customPath() const;
    // Grows whenever the custom picture is replaced or removed, so views can drop a cached copy.
    int customRevision() const { return m_revision; }

Q_SIGNALS:
    void customImageChanged();

private:
    KeyValueStore &m_store;
    QString m_supportDir;
    int m_revision = 0;
};

} // namespace quenmar
