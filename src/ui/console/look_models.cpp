#include "ui/console/look_models.h"

#include "core/appstate/app_providers.h"
#include "core/async/spawn.h"
#include "ui/kit/qz_appearance.h"
#include "ui/media/quick_file_chooser.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace quenmar::ui {

// ---- theme toggle ----------------------------------------------------------------------------

ThemeToggleModel::ThemeToggleModel(Store store, QObject *parent) : ViewModel(parent), m_store(std::move(store)) {}

void ThemeToggleModel::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void ThemeToggleModel::setPlatformDark(bool dark)
{
    if (dark == m_platformDark)
        return;
    m_platformDark = dark;
    Q_EMIT changed();
}

void ThemeToggleModel::toggle()
{
    // The store makes the mode current at once; a failed write keeps it for this run.
    async::spawn(m_store(look().next), async::ignoreError);
}

// ---- background picker -----------------------------------------------------------------------

namespace {

QString kindWord(WallpaperTileKind kind)
{
    switch (kind) {
    case WallpaperTileKind::Preset:
        return QStringLiteral("preset");
    case WallpaperTileKind::Custom:
        return QStringLiteral("custom");
    case WallpaperTileKind::Choose:
        return QStringLiteral("choose");
    case WallpaperTileKind::None:
        break;
    }
    return QStringLiteral("none");
}

// A preset's asset is served from the resources; the own picture is a local file.
QString tileUrl(const WallpaperTile &tile)
{
    if (tile.image.isEmpty())
        return {};
    if (tile.kind == WallpaperTileKind::Preset)
        return QStringLiteral("qrc:/") + tile.image;
    return QUrl::fromLocalFile(tile.image).toString();
}

} // namespace

WallpaperPickerModel::WallpaperPickerModel(WallpaperPickerOps ops, QObject *parent)
    : ViewModel(parent), m_ops(std::move(ops)),
      m_tiles(new KeyedListModel({QByteArrayLiteral("kind"), QByteArrayLiteral("image"), QByteArrayLiteral("tooltip"),
                                  QByteArrayLiteral("chosen")},
                                 this))
{
    updateTiles();
    connect(this, &WallpaperPickerModel::changed, this, &WallpaperPickerModel::updateTiles);
}

void WallpaperPickerModel::setPref(const WallpaperPref &pref)
{
    if (pref == m_pref)
        return;
    m_pref = pref;
    Q_EMIT changed();
}

void WallpaperPickerModel::setCustomFile(const std::optional<QString> &file)
{
    if (file == m_custom)
        return;
    m_custom = file;
    Q_EMIT changed();
}

void WallpaperPickerModel::updateTiles()
{
    QList<KeyedListModel::Row> rows;
    for (const WallpaperTile &t : wallpaperTiles(m_pref, m_custom)) {
        const QString kind = kindWord(t.kind);
        rows.append({kind + QLatin1Char(':') + t.presetId, {kind, tileUrl(t), t.tooltip, t.selected}});
    }
    m_tiles->setRows(std::move(rows));
}

void WallpaperPickerModel::store(const WallpaperPref::Changes &changes)
{
    async::spawn(m_ops.set(m_pref.copyWith(changes)), async::ignoreError);
}

void WallpaperPickerModel::tapTile(int index)
{
    const QList<WallpaperTile> all = wallpaperTiles(m_pref, m_custom);
    if (index < 0 || index >= all.size())
        return;
    const WallpaperTile &tile = all.at(index);
    switch (tile.kind) {
    case WallpaperTileKind::None:
        store({.kind = WallpaperKind::None, .presetId = QString()});
        break;
    case WallpaperTileKind::Preset:
        store({.kind = WallpaperKind::Preset, .presetId = tile.presetId});
        break;
    case WallpaperTileKind::Custom:
        store({.kind = WallpaperKind::Custom, .presetId = QString()});
        break;
    case WallpaperTileKind::Choose:
        pick();
        break;
    }
}

void WallpaperPickerModel::moveDim(double position)
{
    if (levelsEnabled())
        store({.dim = sliderLevel(position, m_pref.dim)});
}

void WallpaperPickerModel::moveGlass(double position)
{
    if (levelsEnabled())
        store({.glass = sliderLevel(position, m_pref.glass)});
}

void WallpaperPickerModel::pick()
{
    clearError();
    async::spawn(pickFlow(this, m_ops), async::ignoreError);
}

QCoro::Task<> WallpaperPickerModel::pickFlow(QPointer<WallpaperPickerModel> self, WallpaperPickerOps ops)
{
    const auto filter = wallpaperNameFilter(ops.decodable ? ops.decodable() : QStringList());
    if (!filter) {
        if (self)
            self->setError(unreadablePicture());
        co_return;
    }
    const QStringList filters{*filter};
    const QStringList paths = co_await ops.choose(filters);
    if (paths.isEmpty())
        co_return;
    // A file the filter let through may still not be a picture this system can draw; it never
    // replaces the picture that is there.
    if (!ops.decodes(paths.first())) {
        if (self)
            self->setError(unreadablePicture());
        co_return;
    }
    const auto saved = co_await ops.saveCustom(paths.first());
    if (!saved || !self)
        co_return;
    ops.reloadCustom();
    self->store({.kind = WallpaperKind::Custom, .presetId = QString()});
}

void WallpaperPickerModel::removeCustom()
{
    async::spawn(removeFlow(this, m_ops), async::ignoreError);
}

QCoro::Task<> WallpaperPickerModel::removeFlow(QPointer<WallpaperPickerModel> self, WallpaperPickerOps ops)
{
    try {
        co_await ops.clearCustom();
    } catch (...) {
        // The file stays; the preference still falls back below.
    }
    ops.reloadCustom();
    if (self && self->m_pref.kind == WallpaperKind::Custom)
        self->store({.kind = WallpaperKind::None, .presetId = QString()});
}

// ---- backdrop --------------------------------------------------------------------------------

void ConsoleBackdropModel::setPref(const WallpaperPref &pref)
{
    if (pref == m_pref)
        return;
    m_pref = pref;
    Q_EMIT changed();
}

void ConsoleBackdropModel::setCustomFile(const std::optional<QString> &file)
{
    if (file == m_custom)
        return;
    m_custom = file;
    Q_EMIT changed();
}

void ConsoleBackdropModel::setRevision(int revision)
{
    if (revision == m_revision)
        return;
    m_revision = revision;
    Q_EMIT changed();
}

void ConsoleBackdropModel::setTermAlpha(double alpha)
{
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    Q_EMIT changed();
}

QString ConsoleBackdropModel::image() const
{
    const auto image = wallpaperImage(m_pref, m_custom);
    if (!image)
        return {};
    // The own picture keeps its file name when replaced; the revision makes it a new source.
    if (m_pref.kind == WallpaperKind::Custom && m_revision > 0)
        return *image + QStringLiteral("#") + QString::number(m_revision);
    return *image;
}

double ConsoleLooks::dimOpacity(double dim)
{
    if (!(dim > 0))
        return 0;
    return std::min(dim, 90.0) / 100.0;
}

// ---- pictures --------------------------------------------------------------------------------

bool pictureDecodes(const QString &path, const QSize &screen)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return false;
    const QSize size = reader.size();
    if (size.isValid() && screen.isValid() && (size.width() > screen.width() || size.height() > screen.height()))
        reader.setScaledSize(size.scaled(screen, Qt::KeepAspectRatioByExpanding));
    return !reader.read().isNull();
}

QStringList decodableImageFormats()
{
    QStringList out;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        out.append(QString::fromLatin1(f).toLower());
    return out;
}

namespace {

QSize screenPixels()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(3840, 2160);
    return (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
}

} // namespace

std::unique_ptr<ThemeToggleModel> makeThemeToggleModel(state::Container &container)
{
    using namespace appstate;
    auto notifier = container.read(themePrefProvider.notifier())->shared();
    auto model = std::make_unique<ThemeToggleModel>([notifier](ThemeMode mode) { return notifier->set(mode); });
    ThemeToggleModel *m = model.get();
    model->watch(container, themePrefProvider, [m](ThemeMode mode) { m->setMode(mode); });
    QzAppearance *look = QzAppearance::instance();
    m->setPlatformDark(look->platformEdition() == QzEdition::Dark);
    QObject::connect(look, &QzAppearance::targetEditionChanged, m,
                     [m, look] { m->setPlatformDark(look->platformEdition() == QzEdition::Dark); });
    return model;
}

std::unique_ptr<WallpaperPickerModel> makeWallpaperPickerModel(state::Container &container, QQmlEngine *engine)
{
    using namespace appstate;
    state::Container *c = &container;
    auto notifier = container.read(wallpaperPrefProvider.notifier())->shared();
    auto wallpapers = container.read(wallpaperStoreProvider);
    std::shared_ptr<media::FileChooser> chooser = container.read(fileChooserProvider);
    if (!chooser && engine)
        chooser = std::make_shared<media::QuickFileChooser>(engine);
    WallpaperPickerOps ops;
    ops.set = [notifier](WallpaperPref pref) { return notifier->set(std::move(pref)); };
    ops.saveCustom = [wallpapers](QString path) { return wallpapers->saveCustom(std::move(path)); };
    ops.clearCustom = [wallpapers]() { return wallpapers->clearCustom(); };
    ops.reloadCustom = [c]() { c->invalidate(customWallpaperProvider); };
    ops.choose = [chooser](QStringList filters) -> QCoro::Task<QStringList> {
        if (!chooser)
            co_return QStringList();
        co_return co_await chooser->chooseMatching(std::move(filters), false);
    };
    ops.decodes = [](const QString &path) { return pictureDecodes(path, screenPixels()); };
    ops.decodable = decodableImageFormats;
    auto model = std::make_unique<WallpaperPickerModel>(std::move(ops));
    WallpaperPickerModel *m = model.get();
    model->watch(container, wallpaperPrefProvider, [m](const WallpaperPref &p) { m->setPref(p); });
    model->watch(container, customWallpaperProvider, [m](const state::AsyncValue<std::optional<QString>> &f) {
        m->setCustomFile(f.isData() ? *f.value() : std::nullopt);
    });
    return model;
}

std::unique_ptr<ConsoleBackdropModel> makeConsoleBackdropModel(state::Container &container)
{
    using namespace appstate;
    auto model = std::make_unique<ConsoleBackdropModel>();
    ConsoleBackdropModel *m = model.get();
    auto wallpapers = container.read(wallpaperStoreProvider);
    model->watch(container, wallpaperPrefProvider, [m](const WallpaperPref &p) { m->setPref(p); });
    model->watch(container, customWallpaperProvider,
                 [m, wallpapers](const state::AsyncValue<std::optional<QString>> &f) {
                     m->setRevision(wallpapers->customRevision());
                     m->setCustomFile(f.isData() ? *f.value() : std::nullopt);
                 });
    model->watch(container, termAlphaProvider, [m](double a) { m->setTermAlpha(a); });
    return model;
}

} // namespace quenmar::ui
