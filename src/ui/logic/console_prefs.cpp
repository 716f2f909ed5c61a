#include "ui/logic/console_prefs.h"

#include "core/wire/strict_json.h"

#include <cmath>

namespace quenmar {

namespace {

constexpr const char *kPlaceNames[] = {"agents", "machines", "pinned", "settings"};
const QString kViewKey = QStringLiteral("quenmar:view");
const QString kColsKey = QStringLiteral("quenmar:cols");

std::optional<PaneView> paneViewFrom(const nlohmann::json &value)
{
    if (value == "grid")
        return PaneView::grid;
    if (value == "single")
        return PaneView::single;
    return std::nullopt;
}

int clampCols(int cols)
{
    return std::clamp(cols, 1, 4);
}

// A read that fails (the store is locked) reads as absent: preferences never fail a view.
QCoro::Task<std::optional<QString>> readOrNothing(KeyValueStore &store, QString key)
{
    try {
        co_return co_await store.read(std::move(key));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace

QString deskPlaceName(DeskPlace place)
{
    return QString::fromLatin1(kPlaceNames[int(place)]);
}

std::optional<DeskPlace> deskPlaceFromName(const QString &name)
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kPlaceNames[i]))
            return DeskPlace(i);
    return std::nullopt;
}

QString paneViewText(PaneView view)
{
    return view == PaneView::grid ? QStringLiteral("grid") : QStringLiteral("single");
}

std::optional<Layout> Layout::fromJson(const nlohmann::json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto viewIt = value.find("view");
    const std::optional<PaneView> view = viewIt == value.end() ? std::nullopt : paneViewFrom(*viewIt);
    std::optional<int> cols;
    const auto colsIt = value.find("cols");
    if (colsIt != value.end() && !colsIt->is_null()) {
        if (!colsIt->is_number())
            throw LayoutTypeError();
        // The range is checked on the number as stored, before it is truncated: a huge or
        // fractional value never reaches an integer conversion out of range.
        const double n = colsIt->get<double>();
        if (n >= 1 && n < 5)
            cols = int(std::trunc(n));
        else
            return std::nullopt;
    }
    if (!view || !cols)
        return std::nullopt;
    return Layout{*view, *cols};
}

nlohmann::ordered_json Layout::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["view"] = paneViewText(view).toStdString();
    out["cols"] = cols;
    return out;
}

Layout Layout::copyWith(std::optional<PaneView> newView, std::optional<int> newCols) const
{
    return Layout{newView.value_or(view), clampCols(newCols.value_or(cols))};
}

QString orderKey(const QString &scope)
{
    return QStringLiteral("quenmar:order:") + scope;
}

QString layoutKey(const QString &scope)
{
    return QStringLiteral("quenmar:layout:") + scope;
}

Layout layoutFor(const LayoutMap &layouts, const QString &key, const Layout &fallback)
{
    for (const auto &[k, layout] : layouts)
        if (k == key)
            return layout;
    return fallback;
}

LayoutMap setLayout(const LayoutMap &layouts, const QString &key, const std::function<Layout(const Layout &)> &update,
                    const Layout &fallback)
{
    LayoutMap out = layouts;
    const Layout next = update(layoutFor(layouts, key, fallback));
    for (auto &entry : out) {
        if (entry.first == key) {
            entry.second = next;
            return out;
        }
    }
    out.append({key, next});
    return out;
}

LayoutMap pruneLayouts(const LayoutMap &layouts, const QSet<QString> &keep)
{
    LayoutMap out;
    for (const auto &entry : layouts)
        if (keep.contains(entry.first))
            out.append(entry);
    return out;
}

Layout seedFromTexts(const std::optional<QString> &view, const std::optional<QString> &cols)
{
    nlohmann::json value = nlohmann::json::object();
    value["view"] = view ? nlohmann::json(view->toStdString()) : nlohmann::json();
    bool ok = false;
    const int n = cols ? cols->trimmed().toInt(&ok, 10) : 0;
    value["cols"] = ok ? nlohmann::json(n) : nlohmann::json();
    try {
        if (auto layout = Layout::fromJson(value))
            return *layout;
    } catch (const LayoutTypeError &) {
    }
    return Layout{};
}

LayoutMap layoutsFromText(const std::optional<QString> &text)
{
    if (!text)
        return {};
    const auto doc = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return {};
    LayoutMap out;
    try {
        for (const auto &[name, value] : doc.items()) {
            if (auto layout = Layout::fromJson(nlohmann::json(value)))
                out.append({QString::fromStdString(name), *layout});
        }
    } catch (const LayoutTypeError &) {
        return {};
    }
    return out;
}

QString layoutsToText(const LayoutMap &layouts)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto &[key, layout] : layouts)
        out[key.toStdString()] = layout.toJson();
    return QString::fromStdString(out.dump());
}

QStringList orderFromText(const std::optional<QString> &text)
{
    if (!text)
        return {};
    const auto doc = nlohmann::json::parse(text->toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        return {};
    QStringList out;
    for (const auto &element : doc)
        if (element.is_string())
            out.append(QString::fromStdString(element.get<std::string>()));
    return out;
}

QString orderToText(const QStringList &ids)
{
    nlohmann::json out = nlohmann::json::array();
    for (const QString &id : ids)
        out.push_back(id.toStdString());
    return QString::fromStdString(out.dump());
}

QCoro::Task<Layout> ConsolePrefs::readSeed()
{
    const auto view = co_await readOrNothing(m_store, kViewKey);
    const auto cols = co_await readOrNothing(m_store, kColsKey);
    co_return seedFromTexts(view, cols);
}

QCoro::Task<void> ConsolePrefs::writeSeed(Layout layout)
{
    co_await m_store.write(kViewKey, paneViewText(layout.view));
    co_await m_store.write(kColsKey, QString::number(layout.cols));
}

QCoro::Task<LayoutMap> ConsolePrefs::readLayouts(QString scope)
{
    co_return layoutsFromText(co_await readOrNothing(m_store, layoutKey(scope)));
}

QCoro::Task<void> ConsolePrefs::writeLayouts(QString scope, LayoutMap layouts)
{
    co_await m_store.write(layoutKey(scope), layoutsToText(layouts));
}

QCoro::Task<QStringList> ConsolePrefs::readOrder(QString scope)
{
    co_return orderFromText(co_await readOrNothing(m_store, orderKey(scope)));
}

QCoro::Task<void> ConsolePrefs::writeOrder(QString scope, QStringList ids)
{
    co_await m_store.write(orderKey(scope), orderToText(ids));
}

} // namespace quenmar
