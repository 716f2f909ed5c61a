#pragma once

// The two ordering functions behind every drag-to-reorder and every stored order (workspaces,
// pinned sessions, panes). Pure: inputs are never changed.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace quenmar {

// Where a dragged item goes relative to the item it was dropped on.
enum class Side { before, after };

// `ids` with `id` moved next to `targetId` on `side`. Every occurrence of `id` is taken out and
// one is put back. An unchanged copy when `id` is `targetId`, or either is missing.
QStringList reorder(const QStringList &ids, const QString &id, const QString &targetId, Side side);

// `items` in the stored `order` of their keys: items whose key the order lists come first, in
// its order (a key listed twice counts at its later place), the rest follow as they were. An
// empty order gives the items as they are.
template<typename T, typename KeyOf>
QList<T> applyOrder(const QList<T> &items, const QStringList &order, KeyOf keyOf)
{
    if (order.isEmpty())
        return items;
    QHash<QString, qsizetype> rank;
    for (qsizetype i = 0; i < order.size(); ++i)
        rank.insert(order.at(i), i);
    QList<std::pair<qsizetype, const T *>> ranked;
    QList<const T *> rest;
    for (const T &item : items) {
        const auto it = rank.constFind(keyOf(item));
        if (it != rank.constEnd())
            ranked.append({*it, &item});
        else
            rest.append(&item);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<T> out;
    out.reserve(items.size());
    for (const auto &r : std::as_const(ranked))
        out.append(*r.second);
    for (const T *item : std::as_const(rest))
        out.append(*item);
    return out;
}

} // namespace quenmar
