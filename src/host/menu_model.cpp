#include "host/menu_model.h"

#include <QKeySequence>

namespace quenmar::host {

MenuModel::MenuModel(QString title, QObject *parent) : QAbstractListModel(parent), m_title(std::move(title)) {}

int MenuModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MenuModel::data(const QModelIndex &index, int role) const
{
    const Item *i = index.isValid() ? item(index.row()) : nullptr;
    if (!i)
        return {};
    switch (role) {
    case TitleRole:
        return i->title;
    case ShortcutRole:
        return i->sequences.value(0);
    case IdRole:
        return i->id;
    case GroupRole:
        return i->group;
    case SubmenuRole:
        return i->submenu;
    case SequencesRole:
        return i->sequences;
    case AutoRepeatRole:
        return i->autoRepeat;
    case HintRole:
        return i->sequences.isEmpty()
            ? QString()
            : QKeySequence(i->sequences.first(), QKeySequence::PortableText).toString(QKeySequence::NativeText);
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuModel::roleNames() const
{
    return {{TitleRole, "title"},           {ShortcutRole, "shortcut"}, {IdRole, "itemId"},
            {GroupRole, "group"},           {SubmenuRole, "submenu"},   {SequencesRole, "sequences"},
            {AutoRepeatRole, "autoRepeat"}, {HintRole, "hint"}};
}

void MenuModel::insertItem(int index, Item item)
{
    index = std::clamp(index, 0, int(m_items.size()));
    beginInsertRows({}, index, index);
    m_items.insert(m_items.begin() + index, std::move(item));
    endInsertRows();
    Q_EMIT countChanged();
}

void MenuModel::insertItem(int index, const QString &title, std::function<void()> action, const QString &shortcut)
{
    Item item;
    item.title = title;
    item.action = std::move(action);
    if (!shortcut.isEmpty())
        item.sequences << shortcut;
    insertItem(index, std::move(item));
}

void MenuModel::appendItem(const QString &title, std::function<void()> action, const QString &shortcut)
{
    insertItem(int(m_items.size()), title, std::move(action), shortcut);
}

void MenuModel::removeIdentifiedItems()
{
    for (int row = int(m_items.size()) - 1; row >= 0; --row) {
        if (m_items[size_t(row)].id.isEmpty())
            continue;
        beginRemoveRows({}, row, row);
        m_items.erase(m_items.begin() + row);
        endRemoveRows();
        Q_EMIT countChanged();
    }
}

const MenuModel::Item *MenuModel::item(int index) const
{
    return (index >= 0 && index < int(m_items.size())) ? &m_items[size_t(index)] : nullptr;
}

QString MenuModel::itemTitle(int index) const
{
    const Item *i = item(index);
    return i ? i->title : QString();
}

int MenuModel::indexOfTitle(const QString &title) const
{
    for (size_t row = 0; row < m_items.size(); ++row) {
        if (m_items[row].title == title)
            return int(row);
    }
    return -1;
}

QVariantMap MenuModel::itemAt(int index) const
{
    QVariantMap out;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), data(this->index(index), it.key()));
    return out;
}

void MenuModel::trigger(int index)
{
    const Item *i = item(index);
    if (i && i->action) {
        // The action may change this model; it runs on a copy.
        const std::function<void()> action = i->action;
        action();
    }
}

} // namespace quenmar::host
