#pragma once

// How the user arranges the desktop console on this device: per scope (a machine id, or
// "__pinned__" for the pinned wall) a layout for each workspace tab and an order of panes,
// plus one seed layout that tabs without a layout of their own start from.
//
// ConsolePrefs reads and writes these values in the key-value store and keeps nothing itself.
// Bad stored data never fails a read: it yields the default seed, an empty map or an empty
// list. Layout maps are values kept in insertion order; every change makes a new map.
//
// Keys and values (all text):
//   "quenmar:view"            "grid" or "single" (the seed's view)
//   "quenmar:cols"            the seed's columns, decimal digits
//   "quenmar:order:<scope>"   a JSON array of session ids
//   "quenmar:layout:<scope>"  a JSON object: layout key -> {"view": ..., "cols": n}

#include "core/storage/key_value_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quenmar {

// The console's four places, in this order; their names are the location's "place" values.
enum class DeskPlace { agents, machines, pinned, settings };
QString deskPlaceName(DeskPlace place);
std::optional<DeskPlace> deskPlaceFromName(const QString &name);

// How a machine's panes are laid out.
enum class PaneView { grid, single };
QString paneViewText(PaneView view);

inline constexpr auto kAllWorkspaces = "__all__";
inline constexpr auto kPinnedScope = "__pinned__";

// A stored layout member whose "cols" is present but not a number: the whole scope is unread.
class LayoutTypeError final : public std::runtime_error
{
public:
    LayoutTypeError() : std::runtime_error("layout cols is not a number") {}
};

struct Layout
{
    PaneView view = PaneView::single;
    int cols = 2; // 1..4, kept while the view is single

    // A layout from any JSON value; nullopt when it is not one. Throws LayoutTypeError for a
    // "cols" that is present but not a number.
    static std::optional<Layout> fromJson(const nlohmann::json &value);
    nlohmann::ordered_json toJson() const;
    // A copy with the given fields replaced, cols clamped to 1..4.
    Layout copyWith(std::optional<PaneView> view = std::nullopt, std::optional<int> cols = std::nullopt) const;

    friend bool operator==(const Layout &, const Layout &) = default;
};

// Layout key ("__all__" or a workspace id) -> layout, in insertion order.
using LayoutMap = QList<std::pair<QString, Layout>>;

QString orderKey(const QString &scope);
QString layoutKey(const QString &scope);

Layout layoutFor(const LayoutMap &layouts, const QString &key, const Layout &fallback);
// A copy of `layouts` whose entry for `key` is `update` of layoutFor(layouts, key, fallback),
// replaced in place or added at the end.
LayoutMap setLayout(const LayoutMap &layouts, const QString &key, const std::function<Layout(const Layout &)> &update,
                    const Layout &fallback);
// Only the entries whose keys are in `keep`, in their former order.
LayoutMap pruneLayouts(const LayoutMap &layouts, const QSet<QString> &keep);

// The stored texts decoded and encoded, without the store.
Layout seedFromTexts(const std::optional<QString> &view, const std::optional<QString> &cols);
LayoutMap layoutsFromText(const std::optional<QString> &text);
QString layoutsToText(const LayoutMap &layouts);
QStringList orderFromText(const std::optional<QString> &text);
QString orderToText(const QStringList &ids);

class ConsolePrefs final
{
public:
    explicit ConsolePrefs(KeyValueStore &store) : m_store(store) {}

    QCoro::Task<Layout> readSeed();
    // The view first; the columns once the view is written.
    QCoro::Task<void> writeSeed(Layout layout);
    QCoro::Task<LayoutMap> readLayouts(QString scope);
    QCoro::Task<void> writeLayouts(QString scope, LayoutMap layouts);
    QCoro::Task<QStringList> readOrder(QString scope);
    QCoro::Task<void> writeOrder(QString scope, QStringList ids);

private:
    KeyValueStore &m_store;
};

} // namespace quenmar
