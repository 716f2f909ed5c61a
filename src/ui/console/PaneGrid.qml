pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Console

// Session panes in 1 to 4 columns, reordered by dragging a pane's head onto another pane. The
// dragged card carries the pane key as application/x-quenmar-pane; each cell accepts only that
// type, so text or a workspace chip from elsewhere changes nothing. The side is worked out from
// the card's left edge (the pointer minus the grab point, where the card is held) against the
// cell's middle.
Item {
    id: root
    required property var model
    property int columns: 2
    property string activeKey: ""
    property bool pinnedWall: false
    property bool canStartAgain: true
    property PaneChrome chrome: null
    property real termAlpha: 1
    property real fontSize: 13
    // pane key -> the session's TerminalPaneController (the owner keeps one per session)
    required property var paneOf
    property string draggedKey: ""
    property string hoverKey: ""
    property bool hoverAfter: false
    readonly property var geo: ConsoleRules.gridGeometry(root.model.count, root.columns, root.height)
    readonly property var darkTokens: QzKit.tokensFor(Qz.Paper, Qz.Dark)
    signal activated(string key)
    signal reordered(string draggedKey, string targetKey, bool after)
    signal closeRequested(string key)
    signal renameRequested(string key, string name)
    signal startAgainRequested(string key)
    signal openMachine(string key)
    objectName: "pane-grid"

    readonly property real cellWidth: (root.width - (root.geo.columns - 1)) / root.geo.columns

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        interactive: root.geo.scrolls
        contentWidth: width
        contentHeight: root.geo.scrolls ? root.geo.contentHeight : height
        Item {
            id: lanes
            width: flick.width
            height: flick.contentHeight
            // The 1-pixel dividers between columns and between rows: lines of their own, so
            // that translucent terminals show the picture behind the grid, not a divider fill.
            readonly property color dividerColor: root.termAlpha < 1 ? root.darkTokens.ruleStrong : root.darkTokens.rule
            Repeater {
                model: Math.max(0, root.geo.columns - 1)
                delegate: Rectangle {
                    required property int index
                    objectName: "column-divider"
                    x: (index + 1) * (root.cellWidth + 1) - 1
                    width: 1
                    height: flick.contentHeight
                    color: lanes.dividerColor
                }
            }
            Repeater {
                model: Math.max(0, root.geo.rows - 1)
                delegate: Rectangle {
                    required property int index
                    objectName: "row-divider"
                    y: (index + 1) * (root.geo.rowHeight + 1) - 1
                    width: flick.width
                    height: 1
                    color: lanes.dividerColor
                }
            }
            Repeater {
                model: root.geo.fillers
                delegate: Rectangle {
                    required property int index
                    readonly property int slot: root.model.count + index
                    x: (slot % root.geo.columns) * (root.cellWidth + 1)
                    y: Math.floor(slot / root.geo.columns) * (root.geo.rowHeight + 1)
                    width: root.cellWidth
                    height: root.geo.rowHeight
                    color: root.Qz.tokens.bg
                }
            }
            Repeater {
                model: root.model
                delegate: Item {
                    id: cell
                    required property int index
                    required property var model
                    readonly property string key: cell.model.paneKey
                    objectName: "cell-" + key
                    x: (index % root.geo.columns) * (root.cellWidth + 1)
                    y: Math.floor(index / root.geo.columns) * (root.geo.rowHeight + 1)
                    width: root.cellWidth
                    height: root.geo.rowHeight

                    SessionPane {
                        id: pane
                        anchors.fill: parent
                        opacity: root.draggedKey === cell.key ? 0.4 : 1
                        item: cell.model.row
                        pane: root.paneOf(cell.key) // qmllint disable
                        active: root.activeKey === cell.key
                        pinnedWall: root.pinnedWall
                        canStartAgain: root.canStartAgain
                        chrome: root.chrome
                        inPaneAsk: true
                        termAlpha: root.termAlpha
                        fontSize: root.fontSize
                        onActivated: root.activated(cell.key)
                        onCloseRequested: root.closeRequested(cell.key)
                        onRenameRequested: name => root.renameRequested(cell.key, name)
                        onStartAgainRequested: root.startAgainRequested(cell.key)
                        onOpenMachine: root.openMachine(cell.key)
                    }
                    Connections {
                        target: pane.head.grabArea
                        function onPressed(mouse) {
                            const origin = pane.head.mapToItem(root, 0, 0)
                            card.x = origin.x
                            card.y = origin.y
                            card.paneKey = cell.key
                            card.title = cell.model.displayName
                            card.Drag.hotSpot = Qt.point(mouse.x, mouse.y)
                            pane.head.grabArea.drag.target = card
                        }
                        function onReleased() {
                            if (card.Drag.active)
                                card.Drag.drop()
                            pane.head.grabArea.drag.target = null
                            root.draggedKey = ""
                            root.hoverKey = ""
                        }
                        // Another item took the pointer (or the window lost it) mid-drag: the
                        // drag ends where it is, dropping nothing, and the card goes.
                        function onCanceled() {
                            pane.head.grabArea.drag.target = null
                            root.draggedKey = ""
                            root.hoverKey = ""
                        }
                    }
                    Binding {
                        target: pane.head.grabArea
                        property: "cursorShape"
                        value: root.draggedKey === cell.key ? Qt.ArrowCursor : Qt.OpenHandCursor
                    }
                    Connections {
                        target: pane.head.grabArea.drag
                        function onActiveChanged() {
                            if (pane.head.grabArea.drag.active)
                                root.draggedKey = cell.key
                        }
                    }
                    DropArea {
                        id: dropArea
                        anchors.fill: parent
                        keys: ["application/x-quenmar-pane"]
                        // The card's left edge in this cell: the drag reports where its hot
                        // spot (the grab point) is, so the grab point comes off.
                        function sideAfter(drag) {
                            return ConsoleRules.dropAfter(drag.x - drag.source.Drag.hotSpot.x, width)
                        }
                        onEntered: drag => {
                            root.hoverKey = cell.key
                            root.hoverAfter = sideAfter(drag)
                            if (drag.source.paneKey === cell.key)
                                drag.accepted = false
                        }
                        // The marker follows the card across the cell.
                        onPositionChanged: drag => {
                            if (root.hoverKey === cell.key)
                                root.hoverAfter = sideAfter(drag)
                        }
                        onExited: if (root.hoverKey === cell.key) root.hoverKey = ""
                        onDropped: drop => {
                            const after = sideAfter(drop)
                            const dragged = drop.source.paneKey
                            root.hoverKey = ""
                            root.draggedKey = ""
                            drop.accept()
                            if (dragged !== cell.key)
                                root.reordered(dragged, cell.key, after)
                        }
                    }
                    Rectangle {
                        objectName: "drop-marker"
                        visible: root.hoverKey === cell.key && root.draggedKey !== cell.key
                        width: 3
                        height: parent.height
                        x: root.hoverAfter ? parent.width - width : 0
                        color: root.darkTokens.fg
                    }
                }
            }
        }
    }

    // The card the pointer carries while a head is dragged.
    Rectangle {
        id: card
        property string paneKey: ""
        property string title: ""
        objectName: "drag-card"
        visible: Drag.active
        width: Math.min(240, label.implicitWidth + 24)
        height: 30
        radius: 8
        color: "#1C1C1A"
        Drag.active: root.draggedKey !== ""
        Drag.keys: ["application/x-quenmar-pane"]
        Drag.mimeData: ({ "application/x-quenmar-pane": card.paneKey })
        Drag.source: card
        QzText {
            id: label
            anchors.centerIn: parent
            text: card.title
            textFormat: Text.PlainText
            size: 13
            color: "#FAFAF8"
            elide: Text.ElideRight
        }
    }
}
