import QtQuick
import Quenmar.Kit
import Quenmar.Console

// A rounded chip of the workspace row: an optional leading square, icon and label, then the
// trailing views given as children.
Rectangle {
    id: root
    property string label: ""
    property string icon: ""
    property bool selected: false
    property string tooltip: ""
    property color leadColor: "transparent"
    property bool showLead: false
    readonly property bool hovered: hover.hovered
    default property alias trailing: trail.data
    // Items laid over the whole chip, above its contents (drag and drop handling, marks).
    property alias overlay: overlayHolder.data
    signal tapped()
    height: 28
    width: row.implicitWidth + 20
    radius: 8
    color: selected ? Qz.tokens.fg : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: root.label.length > 0 ? root.label : root.tooltip
    Accessible.description: root.label.length > 0 ? root.tooltip : ""
    Accessible.checkable: true
    Accessible.checked: root.selected
    Accessible.onPressAction: root.tapped()
    border.width: 1
    border.color: selected || hover.hovered ? Qz.tokens.fg : Qz.tokens.ruleStrong

    QzHover {
        id: hover
        anchors.fill: parent
        tappable: true
        tooltip: root.tooltip
        onTapped: root.tapped()
    }
    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Rectangle {
            visible: root.showLead
            width: 9; height: 9; radius: 2
            anchors.verticalCenter: parent.verticalCenter
            color: root.leadColor
        }
        QzIcon {
            visible: root.icon.length > 0
            name: root.icon
            size: 14; width: 14; height: 14
            anchors.verticalCenter: parent.verticalCenter
            color: root.selected ? Qz.tokens.onFg : (hover.hovered ? Qz.tokens.fg : Qz.tokens.fgSoft)
        }
        QzText {
            visible: root.label.length > 0
            text: root.label
            textFormat: Text.PlainText
            size: 13
            weight: 600
            anchors.verticalCenter: parent.verticalCenter
            color: root.selected ? Qz.tokens.onFg : (hover.hovered ? Qz.tokens.fg : Qz.tokens.fgSoft)
        }
        Row {
            id: trail
            spacing: 5
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Item {
        id: overlayHolder
        anchors.fill: parent
    }
}
