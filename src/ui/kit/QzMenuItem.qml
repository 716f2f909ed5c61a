import QtQuick
import Quenmar.Kit

// One row of a menu; destructive rows are drawn in `dangerText`.
Item {
    id: root
    Accessible.role: Accessible.MenuItem
    Accessible.name: label
    Accessible.onPressAction: root.tapped()
    property string label: ""
    property bool danger: false
    signal tapped()
    width: parent ? parent.width : implicitWidth
    implicitWidth: text.implicitWidth + 20
    implicitHeight: 32
    Rectangle {
        anchors.fill: parent
        radius: 5
        color: hover.hovered ? QzKit.alpha(root.Qz.tokens.fg, 0.07) : "transparent"
    }
    QzText {
        id: text
        x: 10
        width: parent.width - 20
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        size: 14.5
        weight: 500
        lineFactor: 1.3
        elide: Text.ElideRight
        color: root.danger ? root.Qz.tokens.dangerText : root.Qz.tokens.fg
    }
    QzHover { id: hover; anchors.fill: parent; tappable: true; onTapped: root.tapped() }
}
