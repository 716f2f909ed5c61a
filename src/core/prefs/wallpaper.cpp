#include "core/prefs/wallpaper.h"

#include "core/wire/strict_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quenmar {

namespace {

int clampInt(int v, int lo, int hi)
{
    return std::clamp(v, lo, hi);
}

// A present number, truncated toward zero and clamped; out-of-range magnitudes clamp too.
int readPercent(const nlohmann::json &obj, const char *key, int fallback, int hi)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        return fallback;
    if (!it->is_number())
        throw wire::JsonShapeError(std::string("\"") + key + "\" is not a number");
    const double v = std::trunc(it->get<double>());
    if (!(v >= 0))
        return 0;
    return v > hi ? hi : static_cast<int>(v);
}

QString kindWord(WallpaperKind kind)
{
    switch (kind) {
    case WallpaperKind::Preset:
        return QStringLiteral("preset");
    case WallpaperKind::Custom:
        return QStringLiteral("custom");
    case WallpaperKind::None:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

const QList<WallpaperPreset> &wallpaperPresets()
{
    // The bundled pictures are drawn for the application (assets/wallpapers/make_wallpapers.cpp),
    // not photographed: nobody to credit.
    static const QList<WallpaperPreset> presets = {
        {QStringLiteral("nightridge"), QStringLiteral("Night ridge"), QString()},
        {QStringLiteral("peakcloud"), QStringLiteral("Peak cloud"), QString()},
        {QStringLiteral("goldwater"), QStringLiteral("Gold water"), QString()},
        {QStringLiteral("bluecurrent"), QStringLiteral("Blue current"), QString()},
        {QStringLiteral("emberfold"), QStringLiteral("Ember fold"), QString()},
        {QStringLiteral("dunes"), QStringLiteral("Dunes"), QString()},
        {QStringLiteral("snowfield"), QStringLiteral("Snowfield"), QString()},
        {QStringLiteral("tilefacade"), QStringLiteral("Tile facade"), QString()},
    };
    return presets;
}

std::optional<WallpaperPreset> presetById(const QString &id)
{
    for (const WallpaperPreset &p : wallpaperPresets()) {
        if (p.id == id)
            return p;
    }
    return std::nullopt;
}

WallpaperPref WallpaperPref::copyWith(const Changes &changes) const
{
    WallpaperPref out = *this;
    if (changes.kind)
        out.kind = *changes.kind;
    if (changes.presetId)
        out.presetId = *changes.presetId;
    out.dim = clampInt(changes.dim.value_or(dim), 0, 90);
    out.glass = clampInt(changes.glass.value_or(glass), 0, 70);
    return out;
}

nlohmann::ordered_json WallpaperPref::toJson() const
{
    nlohmann::ordered_json choice = nlohmann::ordered_json::object();
    choice["kind"] = kindWord(kind).toStdString();
    if (kind == WallpaperKind::Preset)
        choice["id"] = presetId.toStdString();
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["choice"] = choice;
    out["dim"] = dim;
    out["glass"] = glass;
    return out;
}

WallpaperPref WallpaperPref::fromJson(const nlohmann::json &value)
{
    WallpaperPref out;
    if (!value.is_object())
        return out;
    out.dim = readPercent(value, "dim", 45, 90);
    out.glass = readPercent(value, "glass", 0, 70);
    const auto choice = value.find("choice");
    if (choice == value.end() || !choice->is_object())
        return out;
    const auto kind = choice->find("kind");
    if (kind == choice->end() || !kind->is_string())
        return out;
    const std::string word = kind->get<std::string>();
    if (word == "custom") {
        out.kind = WallpaperKind::Custom;
    } else if (word == "preset") {
        const auto id = choice->find("id");
        if (id != choice->end() && id->is_string()) {
            const QString text = QString::fromStdString(id->get<std::string>());
            if (presetById(text)) {
                out.kind = WallpaperKind::Preset;
                out.presetId = text;
            }
        }
    }
    return out;
}

std::optional<QString> wallpaperImage(const WallpaperPref &pref, const std::optional<QString> &customFile)
{
    if (pref.kind == WallpaperKind::Custom && customFile)
        return QUrl::fromLocalFile(*customFile).toString();
    if (pref.kind == WallpaperKind::Preset) {
        if (const auto preset = presetById(pref.presetId))
            return QStringLiteral("qrc:/") + preset->asset();
    }
    return std::nullopt;
}

double termAlpha(const WallpaperPref &pref, const std::optional<QString> &customFile)
{
    if (!wallpaperImage(pref, customFile))
        return 1.0;
    return 1.0 - std::clamp(pref.glass, 0, 70) / 100.0;
}

WallpaperStore::WallpaperStore(KeyValueStore &store, QString supportDir, QObject *parent)
    : QObject(parent), m_store(store), m_supportDir(std::move(supportDir))
{
}

QString WallpaperStore::customPath() const
{
    return QDir(m_supportDir).filePath(QString::fromLatin1(kCustomWallpaperName));
}

QCoro::Task<WallpaperPref> WallpaperStore::read()
{
    try {
        const std::optional<QString> text = co_await m_store.read(QString::fromLatin1(kWallpaperKey));
        if (!text)
            co_return WallpaperPref{};
        co_return WallpaperPref::fromJson(wire::parse(text->toUtf8()));
    } catch (...) {
        co_return WallpaperPref{};
    }
}

QCoro::Task<void> WallpaperStore::write(WallpaperPref pref)
{
    co_await m_store.write(QString::fromLatin1(kWallpaperKey), QString::fromUtf8(wire::dump(pref.toJson())));
}

QCoro::Task<std::optional<QString>> WallpaperStore::customFile()
{
    const QString path = customPath();
    if (QFileInfo(path).isFile())
        co_return path;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> WallpaperStore::saveCustom(QString sourcePath)
{
    const QString path = customPath();
    if (!QDir().mkpath(m_supportDir) || !QFileInfo(sourcePath).isFile())
        co_return std::nullopt;
    // Copy beside the target first, so a failed copy never leaves half a picture in place.
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(sourcePath, temp)) {
        QFile::remove(temp);
        co_return std::nullopt;
    }
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        co_return std::nullopt;
    }
    ++m_revision;
    Q_EMIT customImageChanged();
    co_return path;
}

QCoro::Task<void> WallpaperStore::clearCustom()
{
    const QString path = customPath();
    if (QFileInfo::exists(path)) {
        ++m_revision;
        Q_EMIT customImageChanged();
        QFile::remove(path);
    }
    co_return;
}

} // namespace quenmar
