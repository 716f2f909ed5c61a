#pragma once

// The application's menus in the host's menu bar. The application sends its item list on
// "quenmar/menu" ("set"; an empty list takes its menus away); a chosen item goes back as
// "select" {"id"}.
//
// Items of the "quenmar" menu join the host's application menu, after the host's own items
// and before the host's last item (Quit), which stays last; every other menu ("Edit",
// "Session", "View") follows the application menu in the order the list first names it.
// Each key sequence is registered once: a sequence that an earlier item (the host's own
// items first) already holds is dropped from the later item, since one key bound twice makes
// both ambiguous.

#include "channels/messenger.h"
#include "channels/value.h"
#include "host/menu_model.h"

#include <QObject>
#include <QPointer>

namespace quenmar::host {

class AppMenus final : public QObject
{
    Q_OBJECT
    // The application's menus after the application menu, as MenuModel objects.
    Q_PROPERTY(QList<QObject *> menus READ menus NOTIFY menusChanged)
public:
    static const QString kChannel; // "quenmar/menu"

    AppMenus(MenuModel *applicationMenu, QObject *parent = nullptr);

    QList<QObject *> menus() const;
    MenuModel *menu(const QString &title) const;

    // Replaces the application's items with `items` (a list of maps {id, label, menu, group,
    // submenu, sequences, autoRepeat}); entries without an id or a label are skipped.
    // `select` is called with the id of a chosen item.
    void apply(const channels::Value &items, std::function<void(const QString &id)> select);

    // Answers "set" on `messenger` at once and applies the list on the next turn of the event
    // loop; sends choices through `towardsApplication`.
    void install(channels::BinaryMessenger *messenger, channels::BinaryMessenger *towardsApplication);

Q_SIGNALS:
    void menusChanged();

private:
    QPointer<MenuModel> m_applicationMenu;
    std::vector<MenuModel *> m_menus;
};

} // namespace quenmar::host
