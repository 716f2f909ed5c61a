#include "host/menu_model.h"

namespace quenmar::host {

MenuModel::MenuModel(QString title, QObject *parent) : QAbstractListModel(parent), m_title(std::move(title)) {}

int MenuModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MenuModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_items.size()))
        return {};
    const Item &item = m_items[size_t(index.row())];
    switch (role) {
    case TitleRole: return item.title;
    case ShortcutRole: return item.shortcut;
    default: return {};
    }
}

QHash<int, QByteArray> MenuModel::roleNames() const
{
    return {{TitleRole, "title"}, {ShortcutRole, "shortcut"}};
}

void MenuModel::insertItem(int index, const QString &title, std::function<void()> action, const QString &shortcut)
{
    index = std::clamp(index, 0, int(m_items.size()));
    beginInsertRows({}, index, index);
    m_items.insert(m_items.begin() + index, Item{title, shortcut, std::move(action)});
    endInsertRows();
}

void MenuModel::appendItem(const QString &title, std::function<void()> action, const QString &shortcut)
{
    insertItem(int(m_items.size()), title, std::move(action), shortcut);
}

QString MenuModel::itemTitle(int index) const
{
    return (index >= 0 && index < int(m_items.size())) ? m_items[size_t(index)].title : QString();
}

void MenuModel::trigger(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return;
    if (auto action = m_items[size_t(index)].action)
        action();
}

} // namespace quenmar::host
