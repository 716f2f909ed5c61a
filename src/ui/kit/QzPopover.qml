import QtQuick
import Quenmar.Kit
import Quenmar.Terminal

// An anchored popover menu. The children are the anchor; `menu` is the panel's content. While
// open, a transparent catcher covers the window under the panel: a press outside the panel
// closes the menu and still reaches whatever lies below. The panel lives in the window's
// overlay but keeps the edition, ground and density of where the popover sits.
Item {
    id: root
    property Component menu
    property int align: QzPopoverState.Right
    property real panelWidth: 220
    property bool above: false
    // With align Beside: the item whose right edge the panel opens beside (default: the anchor).
    property Item besideOf: null
    readonly property bool open: model.open
    readonly property Item panel: panelItem
    default property alias anchorContent: anchorHolder.data
    function toggle() { model.toggle() }
    function close() { model.close() }
    implicitWidth: anchorHolder.childrenRect.width
    implicitHeight: anchorHolder.childrenRect.height

    QzPopoverState { id: model }

    Item { id: anchorHolder; anchors.fill: parent }

    readonly property Item overlayLayer: root.Window.window ? root.Window.window.contentItem : null

    function reposition() {
        if (!model.open || !root.overlayLayer)
            return
        let r = root.mapToItem(root.overlayLayer, 0, 0, root.width, root.height)
        if (root.besideOf) {
            const side = root.besideOf.mapToItem(root.overlayLayer, 0, 0, root.besideOf.width, root.besideOf.height)
            r = Qt.rect(side.x, r.y, side.width, r.height)
        }
        const p = QzKit.popoverPlace(r, Qt.size(panelItem.width, panelItem.height), root.align, root.above)
        panelItem.x = p.x
        panelItem.y = p.y
    }

    Connections {
        target: root.Window.window
        enabled: model.open
        function onAfterAnimating() { root.reposition() }
    }

    MouseArea {
        id: catcher
        objectName: "popoverCatcher"
        parent: root.overlayLayer
        visible: model.open
        anchors.fill: parent
        z: 9998
        onPressed: (mouse) => {
            model.close()
            mouse.accepted = false
        }
    }

    QzMenuPanel {
        id: panelItem
        objectName: "popoverPanel"
        parent: root.overlayLayer
        // Read by the terminals: an open overlay owns the keyboard.
        KeyboardOverlay.open: model.open
        Qz.inheritFrom: root
        visible: model.open
        z: 9999
        panelWidth: root.panelWidth
        onHeightChanged: root.reposition()
        Loader {
            width: parent.width
            active: model.open
            sourceComponent: root.menu
        }
        // Escape closes the menu, as a press outside it does.
        Keys.onEscapePressed: event => {
            event.accepted = true
            model.close()
        }
    }
    // What had the keyboard before the menu opened: the open menu takes it, and gives it back
    // when it closes.
    property Item focusBefore: null
    function panelHoldsKeyboard() {
        let item = panelItem.Window.activeFocusItem
        while (item && item !== panelItem)
            item = item.parent
        return item === panelItem
    }
    Connections {
        target: model
        function onOpenChanged() {
            root.reposition()
            if (model.open) {
                root.focusBefore = panelItem.Window.activeFocusItem
                panelItem.forceActiveFocus()
            } else if (root.panelHoldsKeyboard()) {
                if (root.focusBefore && root.focusBefore.visible)
                    root.focusBefore.forceActiveFocus()
                else
                    panelItem.focus = false
            }
        }
    }
}
