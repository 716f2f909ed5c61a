#pragma once

#include <QAbstractListModel>

#include <functional>
#include <vector>

namespace quenmar::host {

// One menu of the host's menu bar: titles and their actions, drawn by the host's QML.
class MenuModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    enum Role { TitleRole = Qt::UserRole + 1, ShortcutRole };

    explicit MenuModel(QString title, QObject *parent = nullptr);

    QString title() const { return m_title; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void insertItem(int index, const QString &title, std::function<void()> action, const QString &shortcut = {});
    void appendItem(const QString &title, std::function<void()> action, const QString &shortcut = {});
    QString itemTitle(int index) const;
    Q_INVOKABLE void trigger(int index);

private:
    struct Item
    {
        QString title;
        QString shortcut;
        std::function<void()> action;
    };
    QString m_title;
    std::vector<Item> m_items;
};

} // namespace quenmar::host
