#pragma once

// Reading a KeyedListModel the way a view does, by role name.

#include "ui/view_model/keyed_list_model.h"

#include <QVariantMap>

namespace quenmar::testing {

// The row at `i` by role name ("key" and the others); empty past the end.
inline QVariantMap keyedRow(const ui::KeyedListModel &list, int i)
{
    if (i < 0 || i >= list.rowCount())
        return {};
    const QModelIndex at = list.index(i);
    const QHash<int, QByteArray> roles = list.roleNames();
    QVariantMap row;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        row.insert(QString::fromLatin1(it.value()), list.data(at, it.key()));
    return row;
}

// One role of every row, in order.
inline QVariantList keyedColumn(const ui::KeyedListModel &list, const QByteArray &role)
{
    QVariantList out;
    const int r = list.role(role);
    for (int i = 0; i < list.rowCount(); ++i)
        out.append(list.data(list.index(i), r));
    return out;
}

} // namespace quenmar::testing
