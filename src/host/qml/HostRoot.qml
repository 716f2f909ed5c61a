pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The host's frame around the application: the menu bar, the content area that the
// application's root view fills, and the small dialog that tells how an update check ended.
// The menu bar holds the application menu (the host's items with the application's joined)
// and then the application's own menus; every item's keys are registered once, as one
// Shortcut, and the menu items only show them.
Item {
    id: root
    property var applicationMenu
    property var appMenus
    readonly property Item contentArea: content
    readonly property MenuBar menuBar: bar
    // What the dialog says and whether it shows.
    readonly property string noticeText: noticeText.text
    readonly property bool noticeShown: notice.visible
    // Shows the outcome of an update check in the dialog.
    function showNotice(text) {
        noticeText.text = text
        notice.open()
    }

    // Fills `menu` from `model`: a separator where the group changes, consecutive items with a
    // submenu title in that submenu.
    // Every item and submenu is a child of the menu that holds it, so none is left to the
    // garbage collector while a menu still points at it.
    function fill(menu, model) {
        clear(menu)
        let group = null
        let sub = null
        let subTitle = ""
        for (let i = 0; i < model.count; ++i) {
            const it = model.itemAt(i)
            if (group !== null && it.group !== group && !(sub && it.submenu === subTitle))
                menu.addItem(separatorItem.createObject(menu))
            group = it.group
            if (it.submenu !== "") {
                if (!sub || it.submenu !== subTitle) {
                    sub = submenuItem.createObject(menu, { title: it.submenu })
                    subTitle = it.submenu
                    menu.addMenu(sub)
                }
                sub.addItem(actionItem.createObject(sub, { model: model, row: i, label: it.title, hint: it.hint }))
                continue
            }
            sub = null
            menu.addItem(actionItem.createObject(menu, { model: model, row: i, label: it.title, hint: it.hint }))
        }
    }

    // Empties `menu`: each item is taken out before it goes, a submenu after its own items.
    function clear(menu) {
        while (menu.count > 0) {
            const item = menu.takeItem(0)
            const sub = item.subMenu
            if (sub)
                clear(sub)
            item.destroy()
            if (sub)
                sub.destroy()
        }
    }

    Component {
        id: actionItem
        MenuItem {
            id: entry
            property var model
            property int row
            property string label
            property string hint
            text: label
            Accessible.name: label
            contentItem: Row {
                spacing: 32
                Label { text: entry.label; textFormat: Text.PlainText }
                Label { text: entry.hint; textFormat: Text.PlainText; opacity: 0.6; visible: entry.hint.length > 0 }
            }
            onTriggered: model.trigger(row)
        }
    }
    Component { id: separatorItem; MenuSeparator {} }
    Component { id: submenuItem; Menu {} }
    Component {
        id: appMenuComponent
        Menu {
            id: menu
            property var model
            title: model ? model.title : ""
            Component.onCompleted: root.fill(menu, model)
            property Connections refill: Connections {
                target: menu.model
                function onCountChanged() { root.fill(menu, menu.model) }
            }
        }
    }

    MenuBar {
        id: bar
        width: parent.width
        Menu {
            id: appMenu
            objectName: "hostApplicationMenu"
            title: root.applicationMenu ? root.applicationMenu.title : ""
            Component.onCompleted: if (root.applicationMenu) root.fill(appMenu, root.applicationMenu)
            property Connections refill: Connections {
                target: root.applicationMenu
                function onCountChanged() { root.fill(appMenu, root.applicationMenu) }
            }
        }
    }

    // The application's menus after the application menu, rebuilt when the list changes.
    Connections {
        target: root.appMenus
        function onMenusChanged() {
            while (bar.count > 1) {
                const gone = bar.takeMenu(1)
                root.clear(gone)
                gone.destroy()
            }
            const menus = root.appMenus.menus
            for (let i = 0; i < menus.length; ++i)
                bar.addMenu(appMenuComponent.createObject(bar, { model: menus[i] }))
        }
    }

    // One shortcut per item, with all its sequences.
    Component {
        id: shortcutsOf
        Instantiator {
            id: shortcuts
            property var menu
            model: menu
            delegate: Shortcut {
                required property int index
                required property var model
                context: Qt.ApplicationShortcut
                sequences: model.sequences
                autoRepeat: model.autoRepeat
                enabled: model.sequences.length > 0
                onActivated: shortcuts.menu.trigger(index)
            }
        }
    }
    Instantiator {
        model: root.applicationMenu ? [root.applicationMenu] : []
        delegate: QtObject {
            id: hostKeys
            required property var modelData
            property var shortcuts: shortcutsOf.createObject(hostKeys, { menu: hostKeys.modelData })
        }
    }
    Instantiator {
        model: root.appMenus ? root.appMenus.menus : []
        delegate: QtObject {
            id: holder
            required property var modelData
            property var shortcuts: shortcutsOf.createObject(holder, { menu: holder.modelData })
        }
    }

    Item {
        id: content
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Dialog {
        id: notice
        objectName: "hostNotice"
        anchors.centerIn: parent
        modal: true
        title: "Software Update"
        standardButtons: Dialog.Ok
        Label {
            id: noticeText
            objectName: "hostNoticeText"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            width: Math.min(360, root.width - 80)
        }
    }
}
