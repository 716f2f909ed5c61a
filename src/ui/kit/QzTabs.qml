pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit

// A segmented tab strip. `tabs` is a list of labels; a press on any cell, the selected one
// too, calls `select` with its index. Regular strips share the width equally, compact strips
// are as narrow as their labels.
Item {
    id: root
    property var tabs: []
    property int selected: 0
    property bool compact: false
    signal select(int index)
    implicitHeight: (compact ? 32 : 40) + 6
    implicitWidth: compact ? row.implicitWidth + 6 : 320
    width: compact ? implicitWidth : (parent ? parent.width : implicitWidth)

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: "transparent"
        border.width: 1
        border.color: root.Qz.tokens.ruleStrong
    }
    Row {
        id: row
        x: 3; y: 3
        Repeater {
            model: root.tabs
            delegate: Rectangle {
                id: cell
                objectName: "tab" + index
                required property var modelData
                required property int index
                readonly property bool isSelected: index === root.selected
                height: root.compact ? 32 : 40
                width: root.compact ? label.implicitWidth + 2 * 11
                                    : (root.width - 6) / Math.max(1, root.tabs.length)
                radius: 5
                color: isSelected ? root.Qz.tokens.fg : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.checked: isSelected
                QzText {
                    id: label
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 2 * (root.compact ? 11 : 12))
                    text: cell.modelData
                    size: root.compact ? 14 : 15
                    weight: 600
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: cell.isSelected ? root.Qz.tokens.onFg : root.Qz.tokens.fgSoft
                }
                MouseArea { anchors.fill: parent; onClicked: root.select(cell.index) }
            }
        }
    }
}
