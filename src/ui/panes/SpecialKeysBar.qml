pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Panes

// The terminal screen's two rows of special keys. Every cap reports press, release and
// slide-off to the pane, which fires, repeats and applies the Ctrl latch. A release is a release
// however long the cap was held (a long hold on a repeating cap must stop its repeats), and a
// finger lifted off the cap, or taken by another item, cancels.
Item {
    id: root
    required property TerminalPaneController pane
    property bool keyboardShown: false
    signal keyboard()
    readonly property PaneTables tables: PaneTables {}
    readonly property int perRow: Math.max(tables.firstRow.length, tables.secondRow.length + 1)
    readonly property real capWidth: (width - 16 - 6 * (perRow - 1)) / perRow
    implicitHeight: 42 * 2 + 6 + 8

    component Cap: Rectangle {
        id: cap
        required property var modelData // a SpecialCap
        readonly property var key: cap.modelData
        readonly property bool armed: key.id === "ctrl" && root.pane.latch.armed
        objectName: "cap-" + key.id
        height: 42
        radius: 7
        color: tap.pressed ? Qz.tokens.ruleStrong : (cap.armed || key.strong ? Qz.tokens.fg : Qz.tokens.rule)
        Accessible.role: Accessible.Button
        Accessible.name: key.id === "ctrl" ? (cap.armed ? "Control, armed" : "Control")
                       : key.id === "keyboard" ? (root.keyboardShown ? "Hide keyboard" : "Show keyboard") : key.semantics
        QzText {
            anchors.centerIn: parent
            visible: cap.key.label.length > 0
            text: cap.key.label
            mono: true
            size: 13
            color: cap.armed ? Qz.tokens.onFg : Qz.tokens.fg
        }
        QzIcon {
            anchors.centerIn: parent
            visible: cap.key.label.length === 0
            width: 20; height: 20
            size: 20
            name: cap.key.label.length > 0 ? "" : cap.key.id === "keyboard" ? (root.keyboardShown ? "keyboard-hide" : "keyboard")
                : cap.key.id === "enter" ? "enter" : "arrow-" + cap.key.id
            color: cap.key.id === "enter" ? Qz.tokens.onFg : cap.key.id === "keyboard" ? Qz.tokens.fgSoft : Qz.tokens.fg
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            onPressed: if (cap.key.id !== "keyboard") root.pane.capPressed(cap.key.id)
            onReleased: (mouse) => {
                if (mouse.x < 0 || mouse.y < 0 || mouse.x >= tap.width || mouse.y >= tap.height)
                    root.pane.capCancelled(cap.key.id)
                else if (cap.key.id === "keyboard")
                    root.keyboard()
                else
                    root.pane.capReleased(cap.key.id)
            }
            onCanceled: root.pane.capCancelled(cap.key.id)
        }
    }

    Column {
        anchors { fill: parent; leftMargin: 8; rightMargin: 8; bottomMargin: 8 }
        spacing: 6
        Row {
            spacing: 6
            Repeater {
                model: root.tables.firstRow
                delegate: Cap { width: root.capWidth }
            }
        }
        Row {
            spacing: 6
            Repeater {
                model: root.tables.secondRow
                delegate: Cap {
                    width: key.id === "enter" ? root.width - 16 - (root.tables.secondRow.length - 1) * (root.capWidth + 6)
                                              : root.capWidth
                }
            }
        }
    }
}
