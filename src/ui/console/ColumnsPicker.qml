pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Console

// 1 to 4 grid columns, each segment drawn as that many bars.
Item {
    id: root
    property int columns: 2
    property string tooltip: ""
    signal picked(int n)
    objectName: "columns-picker"
    implicitWidth: row.implicitWidth + 6
    implicitHeight: 32

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: "transparent"
        border.width: 1
        border.color: root.Qz.tokens.ruleStrong
    }
    Row {
        id: row
        x: 3
        y: 3
        Repeater {
            model: 4
            delegate: Item {
                id: seg
                required property int index
                readonly property int n: index + 1
                readonly property bool selected: n === root.columns
                objectName: "columns-" + n
                width: 34
                Accessible.role: Accessible.Button
                Accessible.name: ConsoleRules.columnsTip(seg.n)
                Accessible.checkable: true
                Accessible.checked: seg.selected
                Accessible.onPressAction: root.picked(seg.n)
                height: 26
                Rectangle {
                    anchors.fill: parent
                    radius: 5
                    color: seg.selected ? Qz.tokens.fg : "transparent"
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 2
                    Repeater {
                        model: seg.n
                        delegate: Rectangle {
                            width: seg.n > 2 ? 2 : 3
                            height: 12
                            radius: 1
                            color: seg.selected ? Qz.tokens.onFg : (hover.hovered ? Qz.tokens.fg : Qz.tokens.fgSoft)
                        }
                    }
                }
                QzHover {
                    id: hover
                    anchors.fill: parent
                    tappable: true
                    tooltip: ConsoleRules.columnsTip(seg.n)
                    onTapped: root.picked(seg.n)
                }
            }
        }
    }
    // The whole control's tip; a segment with a tip of its own shows that one instead (QzTips:
    // the innermost control's tip).
    QzTooltip { text: root.tooltip; hovered: wholeHover.hovered }
    HoverHandler { id: wholeHover }
}
