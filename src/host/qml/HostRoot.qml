pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quenmar.Host

// The host's frame around the application: the menu bar, the content area that the
// application's root view fills, and the small dialog that tells how an update check ended.
// The menu bar holds the application menu (the host's items with the application's joined)
// and then the application's own menus; every item's keys are registered once, as one
// Shortcut, and the menu items only show them.
HostRootBase {
    id: root
    property var applicationMenu
    property var appMenus
    contentArea: content
    // What the dialog says and whether it shows.
    readonly property string noticeText: noticeText.text
    readonly property bool noticeShown: notice.visible
    // The outcome of an update check shows in the dialog.
    onNoticeRequested: text => {
        noticeText.text = text
        notice.open()
    }

    // Fills `menu` from `model`: a separator where the group changes, consecutive items with a
    // submenu title in that submenu; then lays each menu's labels and key hints out in two
    // columns.
    // Every item and submenu is a child of the menu that holds it, so none is left to the
    // garbage collector while a menu still points at it; an item is made in the menu's content
    // item (a menu itself is no item of the scene) until the menu takes it.
    function fill(menu, model) {
        clear(menu)
        let group = null
        let sub = null
        let subTitle = ""
        for (let i = 0; i < model.count; ++i) {
            const it = model.itemAt(i)
            if (group !== null && it.group !== group && !(sub && it.submenu === subTitle))
                menu.addItem(separatorItem.createObject(menu.contentItem))
            group = it.group
            if (it.submenu !== "") {
                if (!sub || it.submenu !== subTitle) {
                    sub = submenuItem.createObject(menu, { title: it.submenu })
                    subTitle = it.submenu
                    menu.addMenu(sub)
                }
                sub.addItem(actionItem.createObject(sub.contentItem, { model: model, row: i, label: it.title, hint: it.hint }))
                continue
            }
            sub = null
            menu.addItem(actionItem.createObject(menu.contentItem, { model: model, row: i, label: it.title, hint: it.hint }))
        }
        columns(menu)
    }

    // The widest label and the widest hint of `menu` (submenus each on their own) set the two
    // columns of every item and the menu's width.
    function columns(menu) {
        let labels = 0
        let hints = 0
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.subMenu) {
                columns(item.subMenu)
                labels = Math.max(labels, item.implicitContentWidth + 24)
            } else if (item.labelWidth !== undefined) {
                labels = Math.max(labels, item.labelWidth)
                hints = Math.max(hints, item.hintWidth)
            }
        }
        for (let j = 0; j < menu.count; ++j) {
            const entry = menu.itemAt(j)
            if (entry.labelWidth !== undefined) {
                entry.labelColumn = labels
                entry.hintColumn = hints
            }
        }
        menu.width = Math.max(160, labels + (hints > 0 ? root.columnGap + hints : 0) + 2 * root.itemPadding + 8)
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

    readonly property int columnGap: 32
    readonly property int itemPadding: 12

    Component {
        id: actionItem
        MenuItem {
            id: entry
            property var model
            property int row
            property string label
            property string hint
            readonly property real labelWidth: Math.ceil(labelMetrics.advanceWidth)
            readonly property real hintWidth: hint.length > 0 ? Math.ceil(hintMetrics.advanceWidth) : 0
            property real labelColumn: labelWidth
            property real hintColumn: hintWidth
            text: label
            Accessible.name: label
            leftPadding: root.itemPadding
            rightPadding: root.itemPadding
            TextMetrics { id: labelMetrics; font: entry.font; text: entry.label }
            TextMetrics { id: hintMetrics; font: entry.font; text: entry.hint }
            contentItem: Item {
                implicitWidth: entry.labelColumn + (entry.hintColumn > 0 ? root.columnGap + entry.hintColumn : 0)
                implicitHeight: Math.ceil(labelMetrics.height)
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.label
                    textFormat: Text.PlainText
                    color: entry.palette.windowText
                }
                // The hints start at one edge, in a column of their own.
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    x: entry.labelColumn + root.columnGap
                    text: entry.hint
                    textFormat: Text.PlainText
                    color: entry.palette.windowText
                    opacity: 0.6
                    visible: entry.hint.length > 0
                }
            }
            onTriggered: model.trigger(row)
        }
    }
    Component { id: separatorItem; MenuSeparator {} }
    Component { id: submenuItem; Menu {} }

    // The menu bar: the application menu's title, then the application's menus. A title is
    // highlighted exactly while its menu is open; which one is open is the bar state's.
    readonly property var menuModels: (root.applicationMenu ? [root.applicationMenu] : [])
                                      .concat(root.appMenus ? root.appMenus.menus : [])
    SystemPalette { id: system }
    MenuBarState {
        id: menuState
        count: titles.count
    }
    Connections {
        target: root.appMenus
        function onMenusChanged() { menuState.reset() }
    }
    Rectangle {
        id: bar
        objectName: "hostMenuBar"
        width: parent.width
        implicitHeight: 28
        height: implicitHeight
        color: system.window
        Row {
            height: parent.height
            leftPadding: 4
            Repeater {
                id: titles
                model: root.menuModels
                delegate: Item {
                    id: title
                    required property var modelData
                    required property int index
                    readonly property bool open: menuState.openIndex === index
                    objectName: "hostMenu-" + modelData.title
                    implicitWidth: titleText.implicitWidth + 20
                    height: parent.height
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData.title
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 2
                        radius: 4
                        color: system.highlight
                        opacity: title.open ? 1 : (titleHover.hovered ? 0.25 : 0)
                    }
                    Label {
                        id: titleText
                        anchors.centerIn: parent
                        text: title.modelData.title
                        color: title.open ? system.highlightedText : system.windowText
                    }
                    HoverHandler {
                        id: titleHover
                        onHoveredChanged: if (hovered) menuState.hover(title.index)
                    }
                    TapHandler { onTapped: menuState.click(title.index) }
                    onOpenChanged: open ? menu.open() : menu.close()
                    Menu {
                        id: menu
                        objectName: title.index === 0 ? "hostApplicationMenu" : ""
                        y: title.height
                        // A press on its own title closes it through the title's click.
                        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                        onClosed: menuState.closed(title.index)
                        Component.onCompleted: root.fill(menu, title.modelData)
                        property Connections refill: Connections {
                            target: title.modelData
                            function onCountChanged() { root.fill(menu, title.modelData) }
                        }
                    }
                }
            }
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
