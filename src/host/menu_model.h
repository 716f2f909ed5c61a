#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <functional>
#include <vector>

namespace quenmar::host {

// One menu of the host's menu bar: its items and their actions, drawn by the host's QML.
// An item has an id (empty for the host's own items), a group (the QML draws a separator
// where the group changes), an optional submenu title (consecutive items with one title form
// that submenu), its key sequences in portable text (the first is shown as the hint; every
// one is registered once, as one shortcut) and whether holding the key repeats it.
class MenuModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        ShortcutRole, // the first sequence
        IdRole,
        GroupRole,
        SubmenuRole,
        SequencesRole,
        AutoRepeatRole,
        HintRole, // the first sequence in the platform's own notation
    };

    struct Item
    {
        QString title;
        QStringList sequences;
        std::function<void()> action;
        QString id;
        int group = 0;
        QString submenu;
        bool autoRepeat = false;
    };

    explicit MenuModel(QString title, QObject *parent = nullptr);

    QString title() const { return m_title; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void insertItem(int index, const QString &title, std::function<void()> action, const QString &shortcut = {});
    void appendItem(const QString &title, std::function<void()> action, const QString &shortcut = {});
    void insertItem(int index, Item item);
    // Removes every item whose id is not empty (the application's items).
    void removeIdentifiedItems();
    QString itemTitle(int index) const;
    const Item *item(int index) const;
    // The row of the item with this title, or -1.
    int indexOfTitle(const QString &title) const;
    Q_INVOKABLE void trigger(int index);
    // One item's roles by name, for the menu bar's drawing.
    Q_INVOKABLE QVariantMap itemAt(int index) const;

Q_SIGNALS:
    void countChanged();

private:
    QString m_title;
    std::vector<Item> m_items;
};

} // namespace quenmar::host
